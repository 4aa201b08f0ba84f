#pragma once
// Registry: keys with named, typed values under four roots, and the
// 32-bit and 64-bit views of the machine's software keys.
//
// Key paths use "\" between key names; key and value names compare without
// regard to ASCII case. A value of type String carries UTF-8 text (no
// terminating zero); every other type carries its raw bytes.
//
// Reads are cheap enough to be done per operation. Failures come back as a
// RegistryError whose message names the file and line when a stored file is
// malformed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Oryx::Platform {

enum class RegistryRoot : std::uint32_t {
    ClassesRoot = 0,  // HKEY_CLASSES_ROOT
    CurrentUser = 1,  // HKEY_CURRENT_USER
    LocalMachine = 2, // HKEY_LOCAL_MACHINE
    Users = 3,        // HKEY_USERS
};

// Native is the view of this build: the 64-bit view for 64-bit code, the
// 32-bit view for 32-bit code.
enum class RegistryView : std::uint32_t { Native = 0, Bits64 = 1, Bits32 = 2 };

// Value types, numbered as the registry numbers them. Other numbers are
// kept as they come.
enum class RegistryType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    Qword = 11,
};

enum class RegistryCode {
    Ok,
    NotFound,        // key or value missing
    Malformed,       // a stored file cannot be read (message: file and line)
    LimitExceeded,   // a line, path, name, value or file is too big
    InvalidArgument, // a name or path that cannot be stored
    IoError,         // the file system refused
};

// Bounds on what is read and written.
inline constexpr std::size_t kRegistryMaxKeyNameChars = 255;
inline constexpr std::size_t kRegistryMaxValueNameChars = 16383;
inline constexpr std::size_t kRegistryMaxDepth = 512;
inline constexpr std::size_t kRegistryMaxValueBytes = std::size_t{1} << 20;
inline constexpr std::size_t kRegistryMaxLineBytes = std::size_t{4} << 20;
inline constexpr std::uint64_t kRegistryMaxFileBytes = std::uint64_t{64} << 20;

struct RegistryError {
    RegistryCode code = RegistryCode::IoError;
    std::string message;
};

struct RegistryValue {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;

    // The text of a String value.
    std::string_view Text() const noexcept {
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }
};

// A value or the error that prevented it.
template <class T> class RegistryResult {
public:
    RegistryResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    RegistryResult(RegistryError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return Ok(); }
    RegistryCode Code() const noexcept { return Ok() ? RegistryCode::Ok : std::get<1>(m_state).code; }

    T& Value() & { return std::get<0>(m_state); }
    const T& Value() const& { return std::get<0>(m_state); }
    T&& Value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    const RegistryError& Error() const { return std::get<1>(m_state); }

private:
    std::variant<T, RegistryError> m_state;
};

template <> class RegistryResult<void> {
public:
    RegistryResult() = default;
    RegistryResult(RegistryError error) : m_error(std::move(error)) {}

    bool Ok() const noexcept { return !m_error; }
    explicit operator bool() const noexcept { return Ok(); }
    RegistryCode Code() const noexcept { return m_error ? m_error->code : RegistryCode::Ok; }
    const RegistryError& Error() const { return *m_error; }

private:
    std::optional<RegistryError> m_error;
};

// An open key. It names the key in the store it was opened in; every query
// sees the store's current contents, and fails with NotFound once the key
// has been deleted.
class RegistryKey {
public:
    RegistryRoot Root() const noexcept { return m_root; }
    RegistryView View() const noexcept { return m_view; }
    // The path as stored, after the view was applied.
    std::string Path() const;

    RegistryResult<RegistryValue> QueryValue(std::string_view name) const;
    // The text of a String value; a value of another type is NotFound.
    RegistryResult<std::string> QueryString(std::string_view name) const;
    // A Dword value; a value of another type is NotFound.
    RegistryResult<std::uint32_t> QueryDword(std::string_view name) const;
    // Subkey names in case-insensitive order.
    RegistryResult<std::vector<std::string>> EnumSubkeys() const;
    RegistryResult<std::uint32_t> SubkeyCount() const;
    // Value names in stored order; the default value is "".
    RegistryResult<std::vector<std::string>> EnumValueNames() const;
    // A direct subkey, in the same store and view.
    RegistryResult<RegistryKey> OpenSubkey(std::string_view name) const;

private:
    friend struct RegistryAccess;
    RegistryKey() = default;

    std::string m_file;
    RegistryRoot m_root = RegistryRoot::LocalMachine;
    RegistryView m_view = RegistryView::Native;
    std::vector<std::string> m_components;
};

namespace Registry {

// The folder holding the root files: $KESTREL_REGISTRY when set, else
// $XDG_CONFIG_HOME/kestrel/registry, else ~/.config/kestrel/registry.
RegistryResult<std::string> Folder();

// Name of a root as written in the files ("HKEY_LOCAL_MACHINE").
std::string_view RootName(RegistryRoot root) noexcept;

RegistryResult<RegistryKey> OpenKey(RegistryRoot root, std::string_view path,
                                    RegistryView view = RegistryView::Native);

// Writes. Each one is atomic and safe against other writers, also in other
// processes. Setting a value creates its key and the keys above it.
RegistryResult<void> CreateKey(RegistryRoot root, std::string_view path,
                               RegistryView view = RegistryView::Native);
RegistryResult<void> SetString(RegistryRoot root, std::string_view path, std::string_view name,
                               std::string_view text, RegistryView view = RegistryView::Native);
RegistryResult<void> SetDword(RegistryRoot root, std::string_view path, std::string_view name,
                              std::uint32_t value, RegistryView view = RegistryView::Native);
RegistryResult<void> SetBinary(RegistryRoot root, std::string_view path, std::string_view name,
                               std::span<const std::uint8_t> data, RegistryView view = RegistryView::Native);
// Any type; for String the data is UTF-8 text, as QueryValue returns it.
RegistryResult<void> SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                              const RegistryValue& value, RegistryView view = RegistryView::Native);
RegistryResult<void> DeleteValue(RegistryRoot root, std::string_view path, std::string_view name,
                                 RegistryView view = RegistryView::Native);
// Deletes the key with all its subkeys and values. A root cannot be deleted.
RegistryResult<void> DeleteKeyTree(RegistryRoot root, std::string_view path,
                                   RegistryView view = RegistryView::Native);

} // namespace Registry

} // namespace Oryx::Platform
