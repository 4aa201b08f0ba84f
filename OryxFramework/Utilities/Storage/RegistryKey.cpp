/*
 * Reads the values and subkey names of one registry key through Platform::Registry. Each public
 * method takes the key's recursive lock and opens the platform key with OpenIfClosed when it is
 * not open yet. A CloseIfOpened guard then closes it on return, but only if that same call opened
 * it. Because the lock is recursive, OpenSubkey can hold it while GetSubkeyNames opens and closes
 * the key inside. Values are copied into RegistryValueData holders, so nothing that was read keeps
 * the key open.
 */
#include "Utilities/Storage/RegistryKey.h"

#include <cstring>
#include <string>
#include <utility>

namespace Oryx {

NarrowString RegistryValueData::GetText() const {
    if (!IsString() || data.GetSize() == 0)
        return NarrowString();
    // The text ends at its first zero, if any.
    return NarrowString(reinterpret_cast<const char*>(data.GetData()),
                        static_cast<std::int32_t>(data.GetSize()));
}

LRegistryKey::LRegistryKey(Platform::RegistryRoot root, const String& path, bool view64)
    : m_root(root), m_path(path), m_view64(view64) {}

LRegistryKey::~LRegistryKey() = default;

bool LRegistryKey::OpenIfClosed(bool& ok) {
    ok = true;
    // When the key is already open this returns false with ok true, so the caller's guard leaves
    // the key to whoever opened it.
    if (m_key)
        return false;
    auto key = Platform::Registry::OpenKey(m_root, m_path.ToUTF8().ToStd(),
                                           m_view64 ? Platform::RegistryView::Bits64
                                                    : Platform::RegistryView::Native);
    if (!key) {
        ok = false;
        return false;
    }
    m_key.emplace(std::move(key).Value());
    return true;
}

namespace {

// Closes the key at the end of an operation that opened it.
class CloseIfOpened {
public:
    CloseIfOpened(std::optional<Platform::RegistryKey>& key, bool opened) : m_key(key), m_opened(opened) {}
    ~CloseIfOpened() {
        if (m_opened)
            m_key.reset();
    }
    CloseIfOpened(const CloseIfOpened&) = delete;
    CloseIfOpened& operator=(const CloseIfOpened&) = delete;

private:
    std::optional<Platform::RegistryKey>& m_key;
    bool m_opened;
};

} // namespace

ORYXRESULT LRegistryKey::GetValue(const String& name, RCPtr<LRegistryValue>& value) {
    Platform::RecursiveLockGuard guard(m_lock);
    bool ok = false;
    // The guard is built before any return, so the key is closed on every exit, including the
    // E_FAIL paths after it was opened.
    const CloseIfOpened closer(m_key, OpenIfClosed(ok));
    if (!ok)
        return E_FAIL;

    auto stored = m_key->QueryValue(name.ToUTF8().ToStd());
    if (!stored)
        return E_FAIL;
    RegistryValueData data;
    data.type = static_cast<std::uint32_t>(stored->type);
    data.data.Allocate(stored->data.size());
    // An empty value gets an empty buffer and no copy.
    if (!stored->data.empty())
        std::memcpy(data.data.GetData(), stored->data.data(), stored->data.size());
    value = new LRegistryValue(std::move(data));
    return S_OK;
}

ORYXRESULT LRegistryKey::GetSubkeyNames(StringArray& names) {
    Platform::RecursiveLockGuard guard(m_lock);
    bool ok = false;
    const CloseIfOpened closer(m_key, OpenIfClosed(ok));
    if (!ok)
        return E_FAIL;

    const auto count = m_key->SubkeyCount();
    if (!count)
        return E_FAIL;
    // Example: a count of 3 and an enumeration that finds 2 fill names 0 and 1, leave name 2 empty
    // and return E_FAIL. If the enumeration finds more than the count, the extra names are
    // dropped.
    names.SetCount(static_cast<std::int32_t>(count.Value()));
    const auto found = m_key->EnumSubkeys();
    if (!found)
        return E_FAIL;
    // The key may have changed between the two reads: names past the ones
    // found count as a failed enumeration.
    const std::int32_t wanted = names.GetCount();
    const std::int32_t have = static_cast<std::int32_t>(found->size());
    for (std::int32_t i = 0; i < wanted && i < have; ++i)
        names[i] = String(found.Value()[static_cast<std::size_t>(i)].c_str());
    return have < wanted ? E_FAIL : S_OK;
}

RCPtr<LRegistryKey> LRegistryKey::OpenSubkey(const String& name) {
    Platform::RecursiveLockGuard guard(m_lock);
    StringArray names;
    if (GetSubkeyNames(names) < 0)
        return nullptr;
    // Key names compare without regard to case, as the registry compares them.
    bool present = false;
    for (const String& candidate : names) {
        if (candidate.CompareNoCase(name) == 0) {
            present = true;
            break;
        }
    }
    if (!present)
        return nullptr;
    // Example: path "Software" and name "Tools" give "Software\Tools". The caller's spelling of
    // the name is kept, not the registry's.
    const String path = m_path.IsEmpty() ? name : m_path + u"\\" + name;
    return RCPtr<LRegistryKey>(new LRegistryKey(m_root, path, m_view64));
}

} // namespace Oryx
