// The registry's system-independent part: root names, typed queries over
// QueryValue and typed writes over SetValue. Each system keeps its store.
#include "Platform/Registry.h"

#include <iterator>

namespace Oryx::Platform {

namespace {

constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                           "HKEY_USERS"};

// "HKEY_LOCAL_MACHINE\Software\..." of an open key, for messages.
std::string DisplayPath(const RegistryKey& key) {
    // An empty path gives the root name alone, with no trailing backslash.
    const std::string path = key.Path();
    return std::string(Registry::RootName(key.Root())) + (path.empty() ? "" : "\\" + path);
}

// The code is NotFound, so callers that check only the code treat a value of the wrong type as a
// missing one.
RegistryError NotOfType(const RegistryKey& key, std::string_view name, std::string_view type) {
    return RegistryError{RegistryCode::NotFound, "registry value \"" + std::string(name) + "\" in " +
                                                     DisplayPath(key) + " is not a " + std::string(type)};
}

} // namespace

RegistryResult<std::string> RegistryKey::QueryString(std::string_view name) const {
    auto value = QueryValue(name);
    if (!value)
        return value.Error();
    if (value->type != RegistryType::String)
        return NotOfType(*this, name, "string");
    return std::string(value->Text());
}

// Errors from QueryValue pass through unchanged.
RegistryResult<std::uint32_t> RegistryKey::QueryDword(std::string_view name) const {
    auto value = QueryValue(name);
    if (!value)
        return value.Error();
    // Exactly four bytes, read little-endian: {0x78,0x56,0x34,0x12} gives 0x12345678.
    if (value->type != RegistryType::Dword || value->data.size() != 4)
        return NotOfType(*this, name, "dword");
    const auto& d = value->data;
    return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
           static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}

namespace Registry {

// Indexes kRootNames by the enum's value; any value past the four names gives an empty view.
std::string_view RootName(RegistryRoot root) noexcept {
    const auto index = static_cast<std::size_t>(root);
    return index < std::size(kRootNames) ? kRootNames[index] : std::string_view();
}

// Stores the text's bytes without a terminating NUL.
RegistryResult<void> SetString(RegistryRoot root, std::string_view path, std::string_view name,
                               std::string_view text, RegistryView view) {
    return SetValue(root, path, name, RegistryValue{RegistryType::String, {text.begin(), text.end()}}, view);
}

// Writes little-endian, the mirror of QueryDword: 0x12345678 is stored as {0x78,0x56,0x34,0x12}.
RegistryResult<void> SetDword(RegistryRoot root, std::string_view path, std::string_view name,
                              std::uint32_t value, RegistryView view) {
    return SetValue(
        root, path, name,
        RegistryValue{RegistryType::Dword,
                      {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}},
        view);
}

// Copies the bytes as they are.
RegistryResult<void> SetBinary(RegistryRoot root, std::string_view path, std::string_view name,
                               std::span<const std::uint8_t> data, RegistryView view) {
    return SetValue(root, path, name, RegistryValue{RegistryType::Binary, {data.begin(), data.end()}}, view);
}

} // namespace Registry

} // namespace Oryx::Platform
