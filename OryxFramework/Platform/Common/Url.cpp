/*
 * Checks a web address and opens it, either through an opener the program installed or through the
 * system. The opener and its context live in globals under one mutex and are always stored and
 * read together, so a call never pairs one opener with another's context. OpenUrl copies both
 * under the lock and calls the opener after releasing it, so an opener may itself call
 * SetUrlOpener. Every address goes through IsOpenableUrl before either path sees it.
 */
#include "Platform/Url.h"

#include "Platform/Common/SystemUrlOpener.h"

#include <mutex>

namespace Oryx::Platform {

namespace {

std::mutex g_openerMutex;
UrlOpener g_opener = nullptr;
void* g_openerContext = nullptr;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsOpenableUrl(std::string_view url) noexcept {
    std::size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    // A host must follow.
    if (url.size() <= rest || url[rest] == '/')
        return false;
    // Any space, control byte or DEL anywhere in the address rejects all of it.
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool OpenUrl(const std::string& url, std::string* error) {
    if (!IsOpenableUrl(url)) {
        if (error != nullptr)
            *error = "not an http or https address";
        return false;
    }
    UrlOpener opener = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
        context = g_openerContext;
    }
    // The opener's answer is returned as it is, and error is left unset.
    if (opener != nullptr)
        return opener(url, context);
    return OpenUrlWithSystem(url, error);
}

// A null opener sends later calls back to OpenUrlWithSystem.
void SetUrlOpener(UrlOpener opener, void* context) noexcept {
    std::lock_guard lock(g_openerMutex);
    g_opener = opener;
    g_openerContext = context;
}

} // namespace Oryx::Platform
