#pragma once
// Version: the version values a program carries (company name, product
// name, product version, ...), one set per translation (language and code
// page). The program registers its block at start-up (SetProgramVersionInfo,
// values from the project version); a Version reads it, picks the
// translation for the user's language and answers QueryValue.
//
// Translation choice: the first whose primary language (low 10 bits) is the
// user's, else the system's, else English (9), else the first one.
//
// Errors (runtime errors of Oryx::Version::Version): 902 when the program
// carries no version values, 900 when they list no translation. Their text
// is the framework string "EXCEPTION_ID" with the number when the framework
// strings hold it, else the built-in start-up text with the number.
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringMap.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Oryx {

struct VersionTranslation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    std::map<String, String> values;
};

struct VersionInfo {
    std::vector<VersionTranslation> translations;
};

// The program's version values; null removes them. The block must outlive
// every Version read from it (static data of the program).
void SetProgramVersionInfo(const VersionInfo* info) noexcept;
// The framework strings used for the error texts (may be null).
void SetVersionErrorStrings(const RCPtr<LStringTable>& strings);

class Version {
public:
    // Reads the program's block with the languages of the platform.
    Version();
    // Reads `info` choosing for the given user and system languages.
    Version(const VersionInfo* info, std::uint16_t userLanguage, std::uint16_t systemLanguage);

    // The value of the selected translation; empty when it has none.
    String QueryValue(const String& key) const;
    std::uint16_t GetLanguage() const noexcept { return m_language; }
    std::uint16_t GetCodePage() const noexcept { return m_codePage; }

private:
    const VersionTranslation* m_selected = nullptr;
    std::uint16_t m_language = 0;
    std::uint16_t m_codePage = 0;
};

} // namespace Oryx
