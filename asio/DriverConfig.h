#pragma once
// The configuration the installation writes for the driver, read from
// HKEY_LOCAL_MACHINE\Software\Tarnwell\Audio\Drivers\{6A3F0C1E-...}.
//
// Each value is read into 260 bytes with its terminating zero; a longer value
// counts as missing ("DriverName": 260 bytes or more). A composed path is
// "SoftwarePath", a separator and the second value, within 260 bytes.
// The driver name, the device interface library path and the control panel
// path are looked up once per process: a complete result is kept, a failed
// lookup is tried afresh the next time.
#include "Hwlink/Hwlink.h"

#include <cstddef>
#include <string>

namespace Auralis {

inline constexpr const char* kDriverKeyPath =
    "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
inline constexpr std::size_t kValueBufferSize = 260;
inline constexpr std::size_t kComposedPathSize = 261;
inline constexpr std::size_t kDriverNameSize = 32;

// The separator of composed file-system paths, and the device interface
// library's file name beside a host program, in the platform's own forms.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kDefaultHwlinkFile = "Hwlink.dll";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kDefaultHwlinkFile = "libHwlink.so";
#endif

// The driver name hosts see: "DriverName" (32-bit view) followed by " ASIO",
// composed by two bounded appends into 32 bytes, where an append that does
// not fit empties the whole name. False, with an empty name, when the value
// is missing.
bool GetDriverAsioName(char (&name)[kDriverNameSize]);

// "SoftwarePath" + separator + "HwlinkLib", both in the native view of this
// build. False, with an empty path, when there is none.
bool GetHwlinkLibraryPath(char (&path)[kComposedPathSize]);

// "SoftwarePath" + separator + "ControlPanelApp", both in the 32-bit view.
bool GetControlPanelPath(char (&path)[kComposedPathSize]);

// The device's kernel path: "LastPath" in the 32-bit view below
// <first 16 bytes>\Instances\<last 16 bytes> of the driver key. Not kept.
bool GetDeviceLastPath(const XDI_DeviceID& id, char (&path)[kValueBufferSize]);

// The device's key below the driver key: each half of the identifier as 32
// upper-case hexadecimal digits, byte by byte, high nibble first.
std::string DeviceInstanceKeyPath(const XDI_DeviceID& id);

// Forgets the values kept for this process (tests start afresh with it).
void ForgetKeptConfiguration();

} // namespace Auralis
