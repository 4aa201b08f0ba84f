// The single-instance rule on Windows: the running instance's window is
// found by its class (FindWindowW) and handed data with WM_COPYDATA; the
// first copy is told by a named mutex.
#include "Platform/SingleInstance.h"

#include "Platform/Common/InstanceCommandLine.h"

#include "Platform/Windows/WidePath.h"

#include <future>
#include <windows.h>

namespace Oryx::Platform {

namespace {

// How long a sender waits for a running instance that does not answer.
constexpr UINT kSendTimeoutMs = 10000;

// The id is registered on first call and cached. Every process registering the same name gets the
// same id, so senders and listeners agree on it without sharing anything else.
UINT ActivateMessage() {
    static const UINT message = RegisterWindowMessageW(L"OryxActivateInstance");
    return message;
}

// A window class name: the Windows limit is 256 characters.
bool IsUsableClass(std::string_view windowClass) {
    // The size counts UTF-8 bytes before widening. An embedded NUL is rejected because it would
    // end the wide class name early.
    return !windowClass.empty() && windowClass.size() < 256 &&
           windowClass.find('\0') == std::string_view::npos;
}

// For an unusable name it returns nullptr without asking the system. Otherwise it matches any
// top-level window of that class, whatever its title.
HWND FindInstanceWindow(std::string_view windowClass) {
    if (!IsUsableClass(windowClass))
        return nullptr;
    return FindWindowW(WidePath::Widen(std::string(windowClass)).c_str(), nullptr);
}

// Sends WM_COPYDATA and waits for the window to answer; nullopt when it
// could not be delivered.
std::optional<LRESULT> SendCopyData(HWND window, std::uint32_t id, std::span<const std::uint8_t> data) {
    // For WM_COPYDATA the system copies lpData into the receiving process, so the span only has to
    // live until SendMessageTimeoutW returns.
    COPYDATASTRUCT copy{};
    copy.dwData = id;
    copy.cbData = static_cast<DWORD>(data.size());
    // An empty span is sent as a null pointer with size 0. The receiver accepts this, because its
    // null check applies only when cbData is above 0.
    copy.lpData = data.empty() ? nullptr : const_cast<std::uint8_t*>(data.data());
    DWORD_PTR answer = 0;
    // With SMTO_ABORTIFHUNG a hung window fails at once; otherwise the call waits up to
    // kSendTimeoutMs. A zero result (failure or timeout) becomes nullopt, and the window
    // procedure's TRUE or FALSE comes back in answer.
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                            kSendTimeoutMs, &answer) == 0)
        return std::nullopt;
    return static_cast<LRESULT>(answer);
}

} // namespace

// The listener's window procedure, with access to the listener.
struct InstanceWindow {
    // Messages that arrive before WM_NCCREATE find a zero user-data value, so they get no listener
    // and go to DefWindowProcW.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // Stores the InstanceListener that Listen passed as the last CreateWindowExW argument,
            // for every later message.
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* listener = reinterpret_cast<InstanceListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (listener != nullptr && message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // dwData is pointer-sized, so ids beyond 32 bits are refused, together with oversized
            // data and a non-zero size without data. The FALSE answer makes
            // SendCommandLineToRunningInstance report failure.
            if (copy == nullptr || copy->cbData > kInstanceMessageMaxData || copy->dwData > 0xFFFFFFFFu ||
                (copy->cbData > 0 && copy->lpData == nullptr))
                return FALSE;
            InstanceMessage received{InstanceMessageKind::Data, static_cast<std::uint32_t>(copy->dwData), {}};
            const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
            // The bytes are copied because lpData is valid only while this message is being
            // handled.
            received.data.assign(bytes, bytes + copy->cbData);
            // Only command-line payloads are checked for their format; other ids are delivered as
            // received.
            if (received.id == kCommandLineId && !IsCommandLine(received.data))
                return FALSE;
            Deliver(*listener, std::move(received));
            return TRUE;
        }
        // If registration failed, ActivateMessage() is 0, and the check keeps WM_NULL from being
        // taken as an activation.
        if (listener != nullptr && message == ActivateMessage() && message != 0) {
            Deliver(*listener, InstanceMessage{InstanceMessageKind::Activate, 0, {}});
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // With a handler, as InstanceServer sets one, the message is handled at once on the window's
    // thread; without one it is queued in m_pending for Accept. Exceptions from the handler or the
    // queue drop the message, so none unwinds through the system's call of the window procedure.
    static void Deliver(InstanceListener& listener, InstanceMessage message) {
        try {
            if (listener.m_handler)
                listener.m_handler(std::move(message));
            else
                listener.m_pending.push_back(std::move(message));
        } catch (...) {
        }
    }

    // Finds the module that contains Procedure, so the class is registered under the EXE or DLL
    // holding this code. UNCHANGED_REFCOUNT means no FreeLibrary has to match this call.
    static HINSTANCE ThisModule() {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&Procedure), &module);
        return module;
    }
};

// There is no socket path on Windows; the empty result stands for none.
std::string InstanceSocketPath(std::string_view /*windowClass*/) {
    return std::string();
}

// Returns true as soon as the window is found; whether it actually came to the foreground is not
// reported.
bool ActivateRunningInstance(std::string_view windowClass) {
    const HWND window = FindInstanceWindow(windowClass);
    if (window == nullptr)
        return false;
    // Asynchronous: the window belongs to another thread, and ShowWindow
    // would wait for it to answer, forever when it hangs.
    if (IsIconic(window))
        ShowWindowAsync(window, SW_RESTORE);
    // The result is ignored; the system may refuse to move another process's window to the
    // foreground.
    SetForegroundWindow(window);
    // Not waited for.
    SendNotifyMessageW(window, ActivateMessage(), 0, 0);
    return true;
}

// Oversized data is refused before any window lookup. True means delivered within the timeout,
// even when the receiver answered FALSE.
bool SendToRunningInstance(std::string_view windowClass, std::uint32_t id, std::span<const std::uint8_t> data) {
    if (data.size() > kInstanceMessageMaxData)
        return false;
    const HWND window = FindInstanceWindow(windowClass);
    return window != nullptr && SendCopyData(window, id, data).has_value();
}

bool SendCommandLineToRunningInstance(std::string_view windowClass, std::string_view utf8) {
    // Text that CommandLineData cannot encode fails here, before any window is looked up.
    const std::optional<std::vector<std::uint8_t>> data = CommandLineData(utf8);
    if (!data)
        return false;
    const HWND window = FindInstanceWindow(windowClass);
    if (window == nullptr)
        return false;
    const auto answer = SendCopyData(window, kCommandLineId, *data);
    // Unlike SendToRunningInstance, this needs the receiver's TRUE, so a command line that fails
    // IsCommandLine counts as not sent.
    return answer.has_value() && *answer != FALSE;
}

InstanceLock::~InstanceLock() {
    Release();
}

// Release first, so repeated calls hold a single handle. The mutex name for class "Oryx" is
// "Local\OryxPrevent", so the lock covers only the current session. A backslash in the class would
// add a further part to that name, so such classes are refused.
bool InstanceLock::Acquire(std::string_view windowClass) {
    Release();
    if (!IsUsableClass(windowClass) || windowClass.find('\\') != std::string_view::npos)
        return false;
    const std::wstring name = L"Local\\" + WidePath::Widen(std::string(windowClass) + "Prevent");
    // Every copy holds the name; the first one created it.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return false;
    // GetLastError is read right after CreateMutexW, before any other call can change it. A later
    // copy gets false but still keeps its handle until Release.
    const bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    m_mutex = mutex;
    return first;
}

// Safe to call repeatedly; the null reset lets the destructor and Acquire call it again.
void InstanceLock::Release() noexcept {
    if (m_mutex != nullptr) {
        CloseHandle(static_cast<HANDLE>(m_mutex));
        m_mutex = nullptr;
    }
}

InstanceListener::~InstanceListener() {
    Close();
}

// Fails when a window of this class already exists, which means another listener is running. The
// wide name is kept in m_class for the later UnregisterClassW in Close.
bool InstanceListener::Listen(std::string_view windowClass) {
    Close();
    if (!IsUsableClass(windowClass) || FindInstanceWindow(windowClass) != nullptr)
        return false;
    m_class = WidePath::Widen(std::string(windowClass));
    WNDCLASSEXW windowClassInfo{};
    windowClassInfo.cbSize = sizeof windowClassInfo;
    windowClassInfo.lpfnWndProc = &InstanceWindow::Procedure;
    windowClassInfo.hInstance = InstanceWindow::ThisModule();
    windowClassInfo.lpszClassName = m_class.c_str();
    // A class this module left registered is reused instead of failing.
    if (RegisterClassExW(&windowClassInfo) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // A hidden top-level window (not message-only: FindWindowW finds it).
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, m_class.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  InstanceWindow::ThisModule(), this);
    // The class is unregistered again, so a failed Listen leaves nothing behind.
    if (window == nullptr) {
        UnregisterClassW(m_class.c_str(), InstanceWindow::ThisModule());
        return false;
    }
    m_window = window;
    return true;
}

// Must run on the thread that called Listen, because sent messages reach a window only on its
// creating thread. The cancelFd is ignored and client is always -1. A negative timeout waits with
// no deadline. Example: timeoutMs 500 at tick 1000 sets the deadline to 1500; woken at 1200 with
// nothing queued, it waits 300 more.
std::optional<InstanceMessage> InstanceListener::Accept(int timeoutMs, int /*cancelFd*/, int& client) {
    client = -1;
    if (m_window == nullptr)
        return std::nullopt;
    const ULONGLONG deadline = timeoutMs < 0 ? 0 : GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        MSG message;
        // Pumping stops once one message is queued. This pumps messages for every window of this
        // thread, and sent messages such as WM_COPYDATA reach Procedure during PeekMessageW.
        while (m_pending.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!m_pending.empty()) {
            // Messages are returned oldest first.
            InstanceMessage first = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
            return first;
        }
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return std::nullopt;
            wait = static_cast<DWORD>(deadline - now);
        }
        // Sent messages are delivered while waiting for posted input.
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Receive is Accept with the client value thrown away.
std::optional<InstanceMessage> InstanceListener::Receive(int timeoutMs, int cancelFd) {
    int client = -1;
    return Accept(timeoutMs, cancelFd, client);
}

// DestroyWindow must run on the window's own thread, which is why InstanceServer calls Close from
// its loop thread. Queued messages are dropped even when no window exists.
void InstanceListener::Close() noexcept {
    if (m_window != nullptr) {
        DestroyWindow(static_cast<HWND>(m_window));
        UnregisterClassW(m_class.c_str(), InstanceWindow::ThisModule());
        m_window = nullptr;
    }
    m_pending.clear();
}

InstanceServer::~InstanceServer() {
    Stop();
}

// The class name is copied into the thread because the caller's view may not outlive Start.
// listening is captured by reference, which works only because Start blocks in result.get() until
// the thread has set it.
bool InstanceServer::Start(std::string_view windowClass, Handler handler) {
    Stop();
    // The window belongs to the thread that pumps its messages: made there.
    std::promise<bool> listening;
    std::future<bool> result = listening.get_future();
    try {
        m_thread = std::thread([this, windowClass = std::string(windowClass), handler = std::move(handler),
                                &listening]() mutable {
            // The handler is set before Listen, so no message is ever queued in m_pending. An
            // empty handler becomes a no-op, so messages are dropped instead of piling up with no
            // one to read them.
            m_listener.m_handler = std::move(handler);
            if (!m_listener.m_handler)
                m_listener.m_handler = [](InstanceMessage) {};
            // Set before set_value, so a Stop that follows a successful Start posts to the right
            // thread.
            m_threadId = GetCurrentThreadId();
            const bool ok = m_listener.Listen(windowClass);
            listening.set_value(ok);
            if (!ok)
                return;
            MSG message;
            // GetMessageW returns 0 at WM_QUIT and -1 on error; either one ends the loop.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            m_listener.Close();
            m_listener.m_handler = nullptr;
        });
    } catch (...) {
        // Thread creation failed, so the promise was never set and there is nothing to wait for.
        return false;
    }
    // Blocks until Listen has finished. On failure the thread has already returned, so the join
    // does not hang.
    if (!result.get()) {
        m_thread.join();
        m_threadId = 0;
        return false;
    }
    return true;
}

// Creating the window gave the thread a message queue, so the posted WM_QUIT reaches the loop.
// After a failed Start the thread is not joinable and only the id is reset.
void InstanceServer::Stop() noexcept {
    if (m_thread.joinable()) {
        // Its message loop ends at WM_QUIT; the thread's queue exists (it
        // made a window before Start returned).
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    m_threadId = 0;
}

} // namespace Oryx::Platform
