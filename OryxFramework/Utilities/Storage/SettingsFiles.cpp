/*
 * Builds both settings paths once at construction, then opens each file in the LInivault store on
 * its first request and caches the handle in m_handles.
 */
#include "Utilities/Storage/SettingsFiles.h"

#include "Utilities/Storage/OryxFile.h"

#include <utility>

namespace Oryx {

namespace {

constexpr const char16_t* kFileNames[] = {u"AppSettings.ini", u"UserSettings.ini"};
constexpr const char16_t* kVersionText = u"1_0_0";

} // namespace

LSettingsFiles::LSettingsFiles(RCPtr<LInivault> store, const String& applicationFolder,
                               const String& userFolder, const String& productName)
    : m_store(std::move(store)), m_paths{CombinePath(applicationFolder, String(kFileNames[0])),
                                         CombinePath(userFolder, String(kFileNames[1]))},
      m_productName(productName) {}

std::int32_t LSettingsFiles::GetSettingsFile(std::int32_t file) {
    if (file != kApplicationSettings && file != kUserSettings)
        return 0;
    std::int32_t& handle = m_handles[static_cast<std::size_t>(file)];
    // A handle of 0 means not open. A failed open leaves it at 0, so the next call tries again,
    // and with no store every call returns 0.
    if (handle == 0 && m_store) {
        std::int32_t opened = 0;
        if (m_store->OpenIniFile(m_paths[static_cast<std::size_t>(file)], String(kVersionText), m_productName,
                                 opened) >= 0)
            handle = opened;
    }
    return handle;
}

} // namespace Oryx
