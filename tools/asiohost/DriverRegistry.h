#pragma once
// ASIO drivers as hosts find them: each key below HKLM\Software\ASIO names a
// driver by its "CLSID"; the COM class key HKCR\CLSID\{...}\InprocServer32
// holds the path of the library that serves it.
#include "ComTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace asiohost {

struct RegisteredDriver {
    std::string name;        // the key name below Software\ASIO
    std::string description; // "Description", may be empty
    std::string classIdText; // "CLSID" as registered
    std::optional<CLSID> classId;
    std::string libraryPath; // empty when the class is not registered
    std::string problem;     // why the driver cannot be loaded, empty when it can
};

// Every registered driver, in the registry's order. An unreadable registry
// gives an error text and no drivers.
std::vector<RegisteredDriver> ListDrivers(std::string* error = nullptr);

// The driver whose name (without regard to case) or class id is `which`.
const RegisteredDriver* FindDriver(const std::vector<RegisteredDriver>& drivers, std::string_view which);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", either case.
std::optional<GUID> ParseGuid(std::string_view text);
std::string FormatGuid(const GUID& guid);

} // namespace asiohost
