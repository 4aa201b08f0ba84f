#pragma once
// The registry's file format (REGEDIT5 text, as the Windows registry editor
// exports it): one key tree per file, parsed into memory and written back.
#include "Platform/Registry.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Oryx::Platform::RegistryFile {

// Key and value names compare by this form (ASCII letters folded).
std::string FoldName(std::string_view name);

// Number of characters of UTF-8 text (bytes that do not continue one).
std::size_t CountChars(std::string_view text) noexcept;
bool IsValidUtf8(std::string_view text) noexcept;

struct NamedValue {
    std::string name;
    RegistryValue value;
};

class Key {
public:
    explicit Key(std::string name) : m_name(std::move(name)) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::string& Name() const noexcept { return m_name; }

    const Key* FindChild(std::string_view name) const;
    Key* FindChild(std::string_view name);
    // The child of that name, created when missing.
    Key& ObtainChild(std::string_view name);
    bool RemoveChild(std::string_view name);
    // Children in case-insensitive order of their names.
    const std::map<std::string, std::unique_ptr<Key>>& Children() const noexcept { return m_children; }

    const RegistryValue* FindValue(std::string_view name) const;
    void SetValue(std::string_view name, RegistryValue value);
    bool RemoveValue(std::string_view name);
    // Values in the order they were first set.
    const std::vector<NamedValue>& Values() const noexcept { return m_values; }

private:
    std::string m_name;
    std::map<std::string, std::unique_ptr<Key>> m_children;
    std::vector<NamedValue> m_values;
    std::unordered_map<std::string, std::size_t> m_valueIndex;
};

// Parses a file's bytes. rootName is the one root the file may hold;
// fileName goes into error messages ("file:line: what").
RegistryResult<std::unique_ptr<Key>> Parse(std::string_view bytes, std::string_view rootName,
                                           std::string_view fileName);

// The file text (UTF-8) for a tree under rootName; parsing it gives the
// same tree back.
std::string Serialize(const Key& root, std::string_view rootName);

} // namespace Oryx::Platform::RegistryFile
