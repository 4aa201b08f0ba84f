#pragma once
// Opening a web address in the user's browser. Only absolute "http" and
// "https" addresses without blanks or control characters are opened; the
// desktop's opener ("xdg-open", found on PATH) gets the address as its one
// argument, never through a shell.
//
// Tests install an opener of their own (SetUrlOpener), or name a file in
// ORYX_OPEN_URL_LOG: the default opener then appends each address to that
// file as one line instead of starting a browser.
//
// Thread rule: any thread may call these; the opener hook is guarded by a
// lock, and an installed opener is called on the calling thread.
#include <string>
#include <string_view>

namespace Oryx::Platform {

// Whether `url` is an address OpenUrl accepts.
bool IsOpenableUrl(std::string_view url) noexcept;

// Opens `url`; false (error says why, when given) when it was refused or
// could not be handed on. Does not wait for the browser.
bool OpenUrl(const std::string& url, std::string* error = nullptr);

// Opens one accepted address; returns whether it was handed on.
using UrlOpener = bool (*)(const std::string& url, void* context);
// Installs the process's opener (a test hook); null restores the default.
void SetUrlOpener(UrlOpener opener, void* context) noexcept;

inline constexpr std::string_view kOpenUrlLogVariable = "ORYX_OPEN_URL_LOG";

} // namespace Oryx::Platform
