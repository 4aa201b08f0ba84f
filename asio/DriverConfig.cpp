#include "DriverConfig.h"

#include "Platform/Registry.h"

#include <cstring>
#include <mutex>

namespace Auralis {

namespace {

using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryType;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

constexpr const char kAsioSuffix[] = " ASIO";

// Reads a text value of the driver key (or of a key below it) into dest,
// which holds room bytes. The reported size counts the terminating zero; a
// size above maxSize, or above room, counts as missing. On success *size
// (when given) receives the reported size.
bool ReadValue(const std::string& keyPath, const char* name, RegistryView view, char* dest, std::size_t room,
               std::size_t maxSize, std::size_t* size) {
    auto key = Registry::OpenKey(RegistryRoot::LocalMachine, keyPath, view);
    if (!key)
        return false;
    auto value = key->QueryValue(name);
    if (!value)
        return false;
    if (value->type != RegistryType::String && value->type != RegistryType::ExpandString)
        return false;
    const std::size_t reported = value->data.size() + 1;
    if (reported > maxSize || reported > room)
        return false;
    if (!value->data.empty())
        std::memcpy(dest, value->data.data(), value->data.size());
    dest[value->data.size()] = '\0';
    if (size != nullptr)
        *size = reported;
    return true;
}

// SoftwarePath, a separator, then the second value, in one 261-byte buffer:
// the second value gets the room of 260 bytes that the first left.
bool ComposePath(const char* secondName, RegistryView view, char (&path)[kComposedPathSize]) {
    path[0] = '\0';
    std::size_t used = 0;
    if (!ReadValue(kDriverKeyPath, "SoftwarePath", view, path, kValueBufferSize, kValueBufferSize, &used))
        return false;
    // The terminating zero becomes the separator.
    path[used - 1] = kPathSeparator;
    std::size_t second = 0;
    if (!ReadValue(kDriverKeyPath, secondName, view, path + used, kValueBufferSize - used, kValueBufferSize,
                   &second)) {
        path[0] = '\0';
        return false;
    }
    path[used + second - 1] = '\0';
    return true;
}

// Appends text when it fits with its terminating zero; otherwise empties
// the whole buffer. False when it did not fit.
bool BoundedAppend(char (&buffer)[kDriverNameSize], const char* text) {
    const std::size_t length = std::strlen(buffer);
    const std::size_t extra = std::strlen(text);
    if (length + extra + 1 > kDriverNameSize) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer + length, text, extra + 1);
    return true;
}

// Values kept for the whole process once they were read completely.
struct KeptText {
    bool valid = false;
    char text[kComposedPathSize] = {};
};

std::mutex g_keptMutex;
KeptText g_driverName;
KeptText g_hwlinkPath;
KeptText g_controlPanelPath;

template <std::size_t N> void CopyKept(const KeptText& kept, char (&out)[N]) {
    static_assert(N <= kComposedPathSize);
    std::memcpy(out, kept.text, N - 1);
    out[N - 1] = '\0';
}

} // namespace

bool GetDriverAsioName(char (&name)[kDriverNameSize]) {
    std::lock_guard lock(g_keptMutex);
    if (!g_driverName.valid) {
        char value[kValueBufferSize];
        // "DriverName" counts as missing from 260 bytes on.
        if (!ReadValue(kDriverKeyPath, "DriverName", RegistryView::Bits32, value, sizeof value,
                       kValueBufferSize - 1, nullptr)) {
            name[0] = '\0';
            return false;
        }
        char composed[kDriverNameSize] = {};
        BoundedAppend(composed, value);
        BoundedAppend(composed, kAsioSuffix);
        std::memset(g_driverName.text, 0, sizeof g_driverName.text);
        std::memcpy(g_driverName.text, composed, sizeof composed);
        g_driverName.valid = true;
    }
    CopyKept(g_driverName, name);
    return true;
}

bool GetHwlinkLibraryPath(char (&path)[kComposedPathSize]) {
    std::lock_guard lock(g_keptMutex);
    if (!g_hwlinkPath.valid) {
        if (!ComposePath("HwlinkLib", RegistryView::Native, g_hwlinkPath.text)) {
            path[0] = '\0';
            return false;
        }
        g_hwlinkPath.valid = true;
    }
    CopyKept(g_hwlinkPath, path);
    return true;
}

bool GetControlPanelPath(char (&path)[kComposedPathSize]) {
    std::lock_guard lock(g_keptMutex);
    if (!g_controlPanelPath.valid) {
        if (!ComposePath("ControlPanelApp", RegistryView::Bits32, g_controlPanelPath.text)) {
            path[0] = '\0';
            return false;
        }
        g_controlPanelPath.valid = true;
    }
    CopyKept(g_controlPanelPath, path);
    return true;
}

std::string DeviceInstanceKeyPath(const XDI_DeviceID& id) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    constexpr std::size_t kHalf = sizeof id.bytes / 2;
    std::string path;
    path.reserve(2 * kHalf * 2 + 11);
    for (std::size_t i = 0; i < sizeof id.bytes; ++i) {
        if (i == kHalf)
            path += "\\Instances\\";
        path += kDigits[id.bytes[i] >> 4];
        path += kDigits[id.bytes[i] & 0x0F];
    }
    return path;
}

bool GetDeviceLastPath(const XDI_DeviceID& id, char (&path)[kValueBufferSize]) {
    path[0] = '\0';
    const std::string key = std::string(kDriverKeyPath) + "\\" + DeviceInstanceKeyPath(id);
    return ReadValue(key, "LastPath", RegistryView::Bits32, path, sizeof path, kValueBufferSize, nullptr);
}

void ForgetKeptConfiguration() {
    std::lock_guard lock(g_keptMutex);
    g_driverName = KeptText{};
    g_hwlinkPath = KeptText{};
    g_controlPanelPath = KeptText{};
}

} // namespace Auralis
