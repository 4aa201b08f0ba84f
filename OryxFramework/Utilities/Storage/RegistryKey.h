#pragma once
// LRegistryKey: read-only access to one registry key. The key is opened for
// each operation and closed again after it, under the key's own lock, so a
// key object may be shared between threads and never holds a handle for
// long.
#include "ObjectBase/RefCountedObject.h"
#include "Platform/RecursiveLock.h"
#include "Platform/Registry.h"
#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/Holder.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringArray.h"

#include <cstdint>
#include <optional>

namespace Oryx {

// Registry value types as GetValue reports them.
inline constexpr std::uint32_t kRegistryTypeString = 1; // REG_SZ
inline constexpr std::uint32_t kRegistryTypeBinary = 3; // REG_BINARY
inline constexpr std::uint32_t kRegistryTypeDword = 4;  // REG_DWORD

// A value read by LRegistryKey::GetValue: its type and its bytes. A string
// value (kRegistryTypeString) holds its UTF-8 text without a terminating
// zero; a value of any other type holds its raw bytes.
struct RegistryValueData {
    std::uint32_t type = 0;
    ByteBuffer data;

    bool IsString() const noexcept { return type == kRegistryTypeString; }
    // The text of a string value; the empty text for other types.
    NarrowString GetText() const;
    String GetWideText() const { return GetText().ToUTF16(); }
};

// The out holder of GetValue.
using LRegistryValue = LHolder<RegistryValueData>;

class LRegistryKey : public virtual LRefCountedObject {
public:
    // `path` is the subkey path below the root, with "\" between the names.
    // With `view64` the key is read in the 64-bit registry view, else in the
    // view of this build.
    LRegistryKey(Platform::RegistryRoot root, const String& path, bool view64 = false);
    ~LRegistryKey() override;
    LRegistryKey(const LRegistryKey&) = delete;
    LRegistryKey& operator=(const LRegistryKey&) = delete;

    // Reads a value ("" is the key's default value) into a new holder.
    // 0, or E_FAIL when the key or the value is missing (`value` is then
    // left as it was).
    ORYXRESULT GetValue(const String& name, RCPtr<LRegistryValue>& value);
    // The names of the direct subkeys, in the registry's order. E_FAIL when
    // the key cannot be opened or enumerated (`names` then holds what was
    // read before the failure, the rest empty).
    ORYXRESULT GetSubkeyNames(StringArray& names);
    // The subkey `name` (same root and view), or null when the key has no
    // such subkey.
    RCPtr<LRegistryKey> OpenSubkey(const String& name);

    Platform::RegistryRoot GetRoot() const noexcept { return m_root; }
    const String& GetPath() const noexcept { return m_path; }
    bool IsView64() const noexcept { return m_view64; }

private:
    // Opens the key if it is not open; true when this call opened it.
    // Called with the lock held; false in `ok` when the key cannot be opened.
    bool OpenIfClosed(bool& ok);

    Platform::RegistryRoot m_root;
    String m_path;
    bool m_view64;
    std::optional<Platform::RegistryKey> m_key; // empty while closed
    Platform::RecursiveLock m_lock;
};

} // namespace Oryx
