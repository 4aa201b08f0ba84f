/*
 * Keeps the program's version block and the error strings in file-level state and builds Version
 * objects from them. SetProgramVersionInfo and SetVersionErrorStrings store these; the default
 * constructor reads the stored block and uses the platform's user language for both the user and
 * the system choice. The other constructor picks one translation and copies its language and code
 * page; QueryValue then looks keys up in it. Failures go through RaiseVersionError, which builds
 * its text from the error strings.
 */
#include "Application/Version.h"

#include "Platform/Locale.h"
#include "Utilities/Storage/Exception.h"

#include <string>
#include <mutex>

namespace Oryx {

namespace {

const VersionInfo* g_programInfo = nullptr;
std::mutex g_stringsLock;
RCPtr<LStringTable> g_errorStrings;

// The table pointer is copied under the lock and the text is formatted outside it. Only the first
// "%d" is replaced: "Error %d" with 900 gives "Error 900", and a text without "%d" is used
// unchanged and carries no number.
[[noreturn]] void RaiseVersionError(int number, int line) {
    String text;
    RCPtr<LStringTable> strings;
    {
        std::lock_guard lock(g_stringsLock);
        strings = g_errorStrings;
    }
    std::string description;
    if (strings && strings->GetString(String(u"EXCEPTION_ID"), text)) {
        const std::string format(NarrowString(text.GetString()).GetString());
        // The table's text holds the number as "%d".
        const std::size_t at = format.find("%d");
        description = at == std::string::npos ? format
                                              : format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
    } else {
        description = "The application encountered problems during startup and will now close.  (Error code = " +
                      std::to_string(number) + ")";
    }
    RaiseError<RuntimeError>(description, "Oryx::Version::Version", "application/Version", line);
}

} // namespace

void SetProgramVersionInfo(const VersionInfo* info) noexcept {
    g_programInfo = info;
}

void SetVersionErrorStrings(const RCPtr<LStringTable>& strings) {
    std::lock_guard lock(g_stringsLock);
    g_errorStrings = strings;
}

Version::Version() : Version(g_programInfo, Platform::GetUserLanguageId(), Platform::GetUserLanguageId()) {}

Version::Version(const VersionInfo* info, std::uint16_t userLanguage, std::uint16_t systemLanguage) {
    if (info == nullptr)
        RaiseVersionError(902, 145);
    if (info->translations.empty())
        RaiseVersionError(900, 130);
    // Only the low 10 bits are compared, so 0x0809 and 0x0409 both reduce to 9 and match each
    // other.
    auto findPrimary = [&](std::uint16_t primary) -> const VersionTranslation* {
        for (const VersionTranslation& t : info->translations)
            if ((t.language & 0x3FF) == (primary & 0x3FF))
                return &t;
        return nullptr;
    };
    m_selected = findPrimary(userLanguage);
    if (m_selected == nullptr)
        m_selected = findPrimary(systemLanguage);
    if (m_selected == nullptr)
        m_selected = findPrimary(9);
    if (m_selected == nullptr)
        m_selected = &info->translations.front();
    m_language = m_selected->language;
    m_codePage = m_selected->codePage;
}

String Version::QueryValue(const String& key) const {
    if (m_selected == nullptr)
        return String();
    const auto found = m_selected->values.find(key);
    return found == m_selected->values.end() ? String() : found->second;
}

} // namespace Oryx
