#pragma once
// The registry's file format (the registry editor's text files): one key
// tree per file, parsed into memory and written back.
//
// Read: "Windows Registry Editor Version 5.00" and "REGEDIT4" files in
// UTF-16LE with a byte-order mark, UTF-8 with or without one, or 8-bit text.
// Lines the registry editor skips (values it cannot read, free text) are
// skipped here too, and kept verbatim in their key so that writing the tree
// back loses none of them. Written: version 5, UTF-16LE with a byte-order
// mark and CRLF line ends, as the registry editor writes them.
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

    // Lines of the file that were skipped inside this key (the root's: also
    // those outside any key), as read; one entry per skipped value, its
    // lines separated by "\n".
    const std::vector<std::string>& SkippedLines() const noexcept { return m_skipped; }
    void AddSkippedLines(std::string lines) { m_skipped.push_back(std::move(lines)); }

private:
    std::string m_name;
    std::map<std::string, std::unique_ptr<Key>> m_children;
    std::vector<NamedValue> m_values;
    std::unordered_map<std::string, std::size_t> m_valueIndex;
    std::vector<std::string> m_skipped;
};

// Parses a file's bytes. rootName is the one root the file may hold;
// fileName goes into error messages ("file:line: what"). Each skipped line
// adds a note in that form to notes, when given.
RegistryResult<std::unique_ptr<Key>> Parse(std::string_view bytes, std::string_view rootName,
                                           std::string_view fileName, std::vector<std::string>* notes = nullptr);

// The file's bytes for a tree under rootName (UTF-16LE, see above); parsing
// them gives the same tree back.
std::string Serialize(const Key& root, std::string_view rootName);

} // namespace Oryx::Platform::RegistryFile
