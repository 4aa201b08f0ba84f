#pragma once
// The system's description of an error code, for the Windows implementations'
// error texts.
#include "Platform/Windows/WidePath.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace Oryx::Platform {

// FormatMessage's text for code in UTF-8, without the trailing line end and
// blanks (nor any of alsoTrim at the end); empty when the system has none.
inline std::string SystemErrorText(DWORD code, std::string_view alsoTrim = {}) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = length > 0 ? WidePath::Narrow(std::wstring(buffer, length)) : std::string();
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             alsoTrim.find(text.back()) != std::string_view::npos))
        text.pop_back();
    return text;
}

} // namespace Oryx::Platform
