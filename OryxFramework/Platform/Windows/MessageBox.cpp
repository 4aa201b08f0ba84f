#include "Platform/Common/SystemMessageBox.h"

#include "Platform/Windows/WidePath.h"

#include <cstdlib>
#include <string>
#include <windows.h>

namespace Oryx::Platform {

namespace {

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

MessageBoxResult PresentWithSystem(const MessageBoxRequest& request) {
    if (DesktopShowsBoxes()) {
        AppendMessageBoxLog(request);
        return PresentWithSystemBox(request);
    }
    return PresentOnStandardError(request);
}

} // namespace Oryx::Platform
