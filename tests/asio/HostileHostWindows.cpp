// The hostile hosts' Windows side: thread ids, thread names from the
// descriptions of this process's threads (Toolhelp snapshot), and a control
// panel whose window stops answering messages.
#include "HostileHostSystem.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <string>
#include <windows.h>
#include <tlhelp32.h>

namespace auralis_test {

std::uint64_t CurrentThreadId() {
    return GetCurrentThreadId();
}

namespace {

// GetThreadDescription exists from Windows 10 1607 on: looked up, not linked.
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

GetDescription ThreadDescriptionFunction() {
    static const auto function = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel != nullptr ? reinterpret_cast<GetDescription>(
                                       reinterpret_cast<void*>(GetProcAddress(kernel, "GetThreadDescription")))
                                 : nullptr;
    }();
    return function;
}

std::wstring Widen(std::string_view text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Closes a handle at the end of the scope.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

} // namespace

int ThreadsNamed(const char* name) {
    const GetDescription describe = ThreadDescriptionFunction();
    if (describe == nullptr) {
        ADD_FAILURE() << "this system has no thread descriptions (GetThreadDescription)";
        return -1;
    }
    const std::wstring wanted = Widen(name);
    const HandleCloser snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
    if (snapshot.handle == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no thread snapshot: error " << GetLastError();
        return -1;
    }
    const DWORD process = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.handle, &entry); more; more = Thread32Next(snapshot.handle, &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        // A thread that ended since the snapshot cannot be opened: not counted.
        const HandleCloser thread{OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID)};
        if (thread.handle == nullptr)
            continue;
        // A thread that has ended but whose handle is still open is not running.
        DWORD exitCode = 0;
        if (GetExitCodeThread(thread.handle, &exitCode) != 0 && exitCode != STILL_ACTIVE)
            continue;
        PWSTR description = nullptr;
        if (SUCCEEDED(describe(thread.handle, &description)) && description != nullptr) {
            count += wanted == description ? 1 : 0;
            LocalFree(description);
        }
    }
    return count;
}

struct UnresponsivePanel::Impl {
    std::wstring windowClass;
    std::string error;
    bool ready = false;
    // Set when the window may answer again, and when its thread is to end.
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // What making the window said (empty: made).
    std::promise<std::string> made;
    std::thread thread;

    ~Impl() {
        if (letGo != nullptr)
            CloseHandle(letGo);
        if (end != nullptr)
            CloseHandle(end);
    }

    static void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // The panel's thread: makes the window, then neither pumps nor waits in a
    // way that delivers sent messages until let go.
    void Run(PanelWindow shown) {
        const HINSTANCE module = GetModuleHandleW(nullptr);
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        info.lpfnWndProc = &DefWindowProcW;
        info.hInstance = module;
        info.lpszClassName = windowClass.c_str();
        if (RegisterClassExW(&info) == 0) {
            made.set_value("RegisterClassExW failed: error " + std::to_string(GetLastError()));
            return;
        }
        HWND window = CreateWindowExW(0, windowClass.c_str(), L"Kestrel", WS_OVERLAPPEDWINDOW, 0, 0, 324, 200,
                                      nullptr, nullptr, module, nullptr);
        if (window == nullptr) {
            made.set_value("CreateWindowExW failed: error " + std::to_string(GetLastError()));
            UnregisterClassW(windowClass.c_str(), module);
            return;
        }
        ShowWindow(window, shown == PanelWindow::Minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
        Pump();
        if (shown == PanelWindow::Minimised && IsIconic(window) == 0)
            made.set_value("the window could not be minimised");
        else
            made.set_value(std::string());
        // Hung: a plain wait delivers no sent messages.
        WaitForSingleObject(letGo, INFINITE);
        for (;;) {
            Pump();
            if (MsgWaitForMultipleObjects(1, &end, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
                break;
        }
        DestroyWindow(window);
        Pump();
        UnregisterClassW(windowClass.c_str(), module);
    }
};

UnresponsivePanel::UnresponsivePanel(std::string_view windowClass, PanelWindow window)
    : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    if (impl.letGo == nullptr || impl.end == nullptr) {
        impl.error = "CreateEventW failed";
        return;
    }
    impl.windowClass = Widen(windowClass);
    std::future<std::string> result = impl.made.get_future();
    impl.thread = std::thread([&impl, window] { impl.Run(window); });
    impl.error = result.get();
    impl.ready = impl.error.empty();
}

UnresponsivePanel::~UnresponsivePanel() {
    LetGo();
    if (m_impl->end != nullptr)
        SetEvent(m_impl->end);
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

bool UnresponsivePanel::Ready() const noexcept {
    return m_impl->ready;
}

const std::string& UnresponsivePanel::Error() const noexcept {
    return m_impl->error;
}

void UnresponsivePanel::LetGo() noexcept {
    if (m_impl->letGo != nullptr)
        SetEvent(m_impl->letGo);
}

} // namespace auralis_test
