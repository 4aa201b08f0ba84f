/*
 * Lists the installed ASIO drivers from the registry. ListDrivers opens Software\ASIO under the
 * local-machine root and, for each subkey it can open, reads Description and CLSID. It parses the
 * CLSID with ParseGuid, then reads the library path from CLSID\{...}\InprocServer32 under the
 * classes root. A driver that fails a later step is still listed, with problem saying why.
 * FindDriver then picks one entry by name or by CLSID text, without regard to case.
 */
#include "DriverRegistry.h"

#include "Platform/Registry.h"

#include <cctype>
#include <cstdio>

namespace asiohost {

namespace {

using Oryx::Platform::RegistryRoot;
namespace Registry = Oryx::Platform::Registry;

// Relative to the local-machine root; ListDrivers opens it as the parent of every driver key.
constexpr std::string_view kAsioKey = "Software\\ASIO";

// Maps one hex digit to 0–15, for example 'B' to 11; any other character gives -1, which ParseGuid
// rejects.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative char values
// other than EOF.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::optional<GUID> ParseGuid(std::string_view text) {
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    // The 36 characters between the braces: dashes at offsets 8, 13, 18 and 23, and 32 hex digits
    // read as 16 pairs.
    const std::string_view body = text.substr(1, 36);
    unsigned char bytes[16];
    std::size_t byte = 0;
    for (std::size_t i = 0; i < body.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (body[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(body[i]);
        const int low = HexValue(body[i + 1]);
        // The byte check keeps bytes within its 16 entries even if the dash layout lets extra
        // pairs through.
        if (high < 0 || low < 0 || byte >= sizeof bytes)
            return std::nullopt;
        // The first digit of a pair is the high nibble, so "A5" gives 0xA5.
        bytes[byte++] = static_cast<unsigned char>(high << 4 | low);
        i += 2;
    }
    if (byte != sizeof bytes)
        return std::nullopt;
    GUID guid{};
    // The text's first eight digits are read as one big-endian number, so "{12345678-..." gives
    // Data1 0x12345678 whatever the host byte order; Data4 keeps the text's byte order.
    guid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

std::string FormatGuid(const GUID& guid) {
    // 38 characters plus the terminator. Hex is uppercase, so a lowercase CLSID comes back in
    // uppercase form.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::vector<RegisteredDriver> ListDrivers(std::string* error) {
    std::vector<RegisteredDriver> drivers;
    auto asio = Registry::OpenKey(RegistryRoot::LocalMachine, kAsioKey);
    if (!asio) {
        // No ASIO key: no drivers installed.
        if (asio.Code() != Oryx::Platform::RegistryCode::NotFound && error != nullptr)
            *error = asio.Error().message;
        return drivers;
    }
    auto names = asio->EnumSubkeys();
    if (!names) {
        if (error != nullptr)
            *error = names.Error().message;
        return drivers;
    }
    for (const std::string& name : names.Value()) {
        RegisteredDriver driver;
        driver.name = name;
        auto key = asio->OpenSubkey(name);
        // A subkey that cannot be opened is skipped and does not appear in the list at all.
        if (!key)
            continue;
        if (auto description = key->QueryString("Description"))
            driver.description = description.Value();
        if (auto classId = key->QueryString("CLSID"))
            driver.classIdText = classId.Value();
        // A missing CLSID leaves classIdText empty, which fails ParseGuid's length check and is
        // reported as "no CLSID".
        driver.classId = ParseGuid(driver.classIdText);
        if (!driver.classId) {
            driver.problem = driver.classIdText.empty() ? "no CLSID" : "malformed CLSID \"" + driver.classIdText + "\"";
        } else {
            // Built from the reformatted GUID rather than the registered text, so the lookup key
            // always has the uppercase braced form.
            const std::string classKey = "CLSID\\" + FormatGuid(*driver.classId) + "\\InprocServer32";
            auto server = Registry::OpenKey(RegistryRoot::ClassesRoot, classKey);
            if (server) {
                // The empty name reads the key's default value.
                if (auto path = server->QueryString(""))
                    driver.libraryPath = path.Value();
            }
            // Both a missing class key and a missing or empty default value end up here.
            if (driver.libraryPath.empty())
                driver.problem = "class " + FormatGuid(*driver.classId) + " is not registered";
        }
        drivers.push_back(std::move(driver));
    }
    return drivers;
}

// Returns the first match in list order. The CLSID is compared as registered text, so `which` must
// include the braces to match it.
const RegisteredDriver* FindDriver(const std::vector<RegisteredDriver>& drivers, std::string_view which) {
    for (const RegisteredDriver& driver : drivers) {
        if (EqualNoCase(driver.name, which) || EqualNoCase(driver.classIdText, which))
            return &driver;
    }
    return nullptr;
}

} // namespace asiohost
