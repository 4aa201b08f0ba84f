#pragma once
// The registry entries that an installation of the Kestrel software writes,
// and the per-device entries through which the driver finds each device's
// kernel device path.
//
// Values that the driver reads in the 32-bit view and the control panel in
// its native view are written to both views, so that 32-bit and 64-bit
// builds of either find them.
#include "devsim/DeviceId.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrelsim {

inline constexpr std::string_view kDriverKey =
    "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
// The driver reports "DriverName" followed by " ASIO"; hosts list it under
// that name.
inline constexpr std::string_view kDriverName = "Kestrel";
// The installer's product code: names the uninstall entry.
inline constexpr std::string_view kProductCode = "{C4D2E8B1-5A3F-4E7C-8B19-7F0A2D6E3C54}";
inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
#ifdef _WIN32
inline constexpr std::string_view kControlPanelApp = "Kestrel.exe";
inline constexpr std::string_view kDriverLibrary = "Auralis.dll";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr std::string_view kControlPanelApp = "Kestrel";
inline constexpr std::string_view kDriverLibrary = "libAuralis.so";
inline constexpr char kPathSeparator = '/';
#endif
// Kernel device paths of simulated devices: this prefix and the identifier's
// 64 hexadecimal digits. The platform's device I/O serves them (on Windows
// only in test builds; no real device has such a path).
inline constexpr std::string_view kDevicePathPrefix = "/dev/kestrel/";
// Each value is read into 260 bytes with its terminating zero.
inline constexpr std::size_t kMaxValueChars = 259;

// Where the installed files are.
struct InstallLayout {
    std::string softwarePath; // folder of the device interface library and the control panel
    std::string hwlinkLib;    // file name of the device interface library
    std::string driverPath;   // full path of the driver library
};

// The files of this build, where the build put them.
InstallLayout BuildTreeLayout();
// Every file in one folder (made absolute). Usage error for a folder name
// with control characters, failure for one too long for the driver.
InstallLayout PrefixLayout(std::string_view prefix);

// Writes every entry of an installation; writing again changes nothing.
// Failure when the registry cannot be written.
void Install(const InstallLayout& layout, std::string_view version);
// Removes them, with the device entries. False when none was there.
bool Uninstall();

std::string DevicePath(const devsim::DeviceId& id);
// The device's key below the driver key: first half, "Instances", second half.
std::string InstanceKeyPath(const devsim::DeviceId& id);
// Writes "LastPath" of the device.
void WriteDeviceEntry(const devsim::DeviceId& id);
// The device's "LastPath"; nullopt when it has none.
std::optional<std::string> ReadDeviceEntry(const devsim::DeviceId& id);
// Removes the device's key (and the keys above it that it leaves empty).
// False when there was none.
bool RemoveDeviceEntry(const devsim::DeviceId& id);

} // namespace kestrelsim
