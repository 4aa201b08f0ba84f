#pragma once
// LSettingsFiles: the application's two settings files in the settings
// store. File 0, "AppSettings.ini", lives in the common settings folder and
// is shared by every user of the machine; file 1, "UserSettings.ini", lives
// in the user's own settings folder. Each is opened on its first request
// and kept open for the application's lifetime; a file that could not be
// opened is tried again at every request.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/InivaultStore.h"
#include "Utilities/Storage/String.h"

#include <array>
#include <cstdint>

namespace Oryx {

class LSettingsFiles {
public:
    static constexpr std::int32_t kApplicationSettings = 0;
    static constexpr std::int32_t kUserSettings = 1;

    // The folders are those of the common (kind 2) and the per-user (kind 3)
    // settings folders; the product name is recorded as the application.
    LSettingsFiles(RCPtr<LInivault> store, const String& applicationFolder, const String& userFolder,
                   const String& productName);

    // The handle of file 0 or 1, 0 when it cannot be opened (or for any
    // other number).
    std::int32_t GetSettingsFile(std::int32_t file);

    const RCPtr<LInivault>& GetSettingsStore() const noexcept { return m_store; }

private:
    RCPtr<LInivault> m_store;
    std::array<String, 2> m_paths;
    String m_productName;
    std::array<std::int32_t, 2> m_handles{};
};

} // namespace Oryx
