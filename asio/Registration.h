#pragma once
// The COM and ASIO registration of the driver, written by its
// DllRegisterServer and by the installation tool alike:
//
//   HKEY_CLASSES_ROOT\CLSID\{6A3F0C1E-...}                (default) "Kestrel ASIO"
//   HKEY_CLASSES_ROOT\CLSID\{6A3F0C1E-...}\InprocServer32 (default) <module path>
//                                                        "ThreadingModel" "Apartment"
//   HKEY_LOCAL_MACHINE\Software\ASIO\Kestrel ASIO        "CLSID" "{6A3F0C1E-...}"
//                                                        "Description" "Kestrel ASIO"
//
// Hosts list the keys below Software\ASIO and create the class they name.
// Any thread may call these; the registry layer serialises the writes.
#include "Platform/Registry.h"

#include <string>
#include <string_view>

namespace Auralis {

// The name hosts list the driver under (the key below Software\ASIO and its
// "Description"); the driver itself reports "DriverName" + " ASIO".
inline constexpr std::string_view kAsioRegistrationName = "Kestrel ASIO";
inline constexpr std::string_view kAsioKeyPath = "Software\\ASIO\\Kestrel ASIO";
inline constexpr std::string_view kClassKeyPath = "CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
inline constexpr std::string_view kThreadingModel = "Apartment";

struct RegistrationResult {
    bool ok = true;
    bool changed = false; // something was there to remove (RemoveServerRegistration)
    std::string error;    // names the key that could not be written and why
};

// Writes the class and ASIO keys in one registry view, the class served by
// the module at modulePath. Writing again changes nothing.
RegistrationResult WriteServerRegistration(std::string_view modulePath, Oryx::Platform::RegistryView view);

// Removes both keys with everything below them from one view, and nothing
// else. Not finding them is no failure.
RegistrationResult RemoveServerRegistration(Oryx::Platform::RegistryView view);

} // namespace Auralis
