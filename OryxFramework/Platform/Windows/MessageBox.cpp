#include "Platform/MessageBox.h"

#include "Platform/DebugOutput.h"
#include "Platform/Windows/WidePath.h"

#include <cstdlib>
#include <mutex>
#include <windows.h>

namespace Oryx::Platform {

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter = nullptr;
void* g_presenterContext = nullptr;
MessageBoxPresenter g_windowPresenter = nullptr;
void* g_windowPresenterContext = nullptr;

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// True when this process's window station is shown to a user: not so for a
// service, nor under Wine without a display driver (ORYX_NO_DESKTOP set by
// the test runner), where a box would wait for a click that never comes.
bool DesktopShowsBoxes() {
    if (const char* none = std::getenv("ORYX_NO_DESKTOP"); none != nullptr && *none != '\0')
        return false;
    USEROBJECTFLAGS flags{};
    const HWINSTA station = GetProcessWindowStation();
    if (station == nullptr ||
        !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

MessageBoxResult PresentWithSystemBox(const MessageBoxRequest& request) {
    UINT type = MB_SETFOREGROUND;
    switch (request.buttons) {
    case MessageBoxButtons::Ok:
        type |= MB_OK;
        break;
    case MessageBoxButtons::OkCancel:
        type |= MB_OKCANCEL;
        break;
    case MessageBoxButtons::YesNo:
        type |= MB_YESNO;
        break;
    case MessageBoxButtons::YesNoCancel:
        type |= MB_YESNOCANCEL;
        break;
    }
    switch (request.icon) {
    case MessageBoxIcon::Information:
        type |= MB_ICONINFORMATION;
        break;
    case MessageBoxIcon::Warning:
        type |= MB_ICONWARNING;
        break;
    case MessageBoxIcon::Error:
        type |= MB_ICONERROR;
        break;
    case MessageBoxIcon::None:
        break;
    }
    // A box without owner stays above the other windows.
    if (!request.hasOwner)
        type |= MB_TOPMOST;
    const int answer = MessageBoxW(request.hasOwner ? GetActiveWindow() : nullptr,
                                   WidePath::Widen(request.text).c_str(), WidePath::Widen(request.caption).c_str(), type);
    switch (answer) {
    case IDOK:
        return MessageBoxResult::Ok;
    case IDYES:
        return MessageBoxResult::Yes;
    case IDNO:
        return MessageBoxResult::No;
    case IDCANCEL:
        return MessageBoxResult::Cancel;
    default:
        // No box could be shown.
        return PresentOnStandardError(request, false);
    }
}

} // namespace

void AppendMessageBoxLog(const MessageBoxRequest& request) {
    if (const char* log = std::getenv(std::string(kMessageBoxLogVariable).c_str()); log != nullptr && *log != '\0') {
        // Appended in one write, so that boxes of several processes do not mix.
        const HANDLE file = CreateFileW(WidePath::Widen(log).c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const std::string record = FormatMessageBoxRecord(request);
            DWORD written = 0;
            WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
}

MessageBoxResult PresentOnStandardError(const MessageBoxRequest& request, bool log) {
    WriteStandardError(request.caption + ": " + request.text + "\n");
    if (log)
        AppendMessageBoxLog(request);
    return DefaultAnswer(request.buttons);
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
    MessageBoxPresenter presenter = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter != nullptr ? g_presenter : g_windowPresenter;
        context = g_presenter != nullptr ? g_presenterContext : g_windowPresenterContext;
    }
    if (presenter != nullptr)
        return presenter(request, context);
    if (DesktopShowsBoxes()) {
        AppendMessageBoxLog(request);
        return PresentWithSystemBox(request);
    }
    return PresentOnStandardError(request);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = presenter;
    g_presenterContext = presenter != nullptr ? context : nullptr;
}

void SetWindowMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept {
    std::lock_guard lock(g_presenterMutex);
    g_windowPresenter = presenter;
    g_windowPresenterContext = presenter != nullptr ? context : nullptr;
}

MessageBoxResult DefaultAnswer(MessageBoxButtons buttons) noexcept {
    switch (buttons) {
    case MessageBoxButtons::YesNo:
    case MessageBoxButtons::YesNoCancel:
        return MessageBoxResult::Yes;
    case MessageBoxButtons::Ok:
    case MessageBoxButtons::OkCancel:
        break;
    }
    return MessageBoxResult::Ok;
}

std::string FormatMessageBoxRecord(const MessageBoxRequest& request) {
    return "caption: " + Escape(request.caption) + "\ntext: " + Escape(request.text) +
           "\nbuttons: " + std::to_string(static_cast<int>(request.buttons)) + "\n\n";
}

} // namespace Oryx::Platform
