#pragma once
// Hot-key tables: hot-key names mapped to the key records that fire them.
// A table is bound to the posting receiver of one notification queue; a key
// that fires a hot key posts a notification named after it to that queue.
//
// Key descriptions (string-table texts) are upper-cased first. "CTRL",
// "ALT" and "SHIFT" anywhere name the modifiers. With "VKEY_" the rest of
// the text names a key (unknown names give key 0) and the record is a
// key-down code with Ctrl, Shift and Alt bits. Otherwise "[n]" gives the
// character code n, else the description's last character as written is
// the character; a character record keeps only the Alt bit.
//
// Matching: equal key codes; when neither code has a virtual key, the Ctrl
// and Shift bits are ignored.
//
// GUI thread only, like the queues' delivery.
#include "ObjectBase/NotificationQueue.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringMap.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Oryx {

struct LKeyRecord {
    std::uint32_t keyCode = 0;
    std::uint32_t sides = 0;
    std::uint8_t repeat = 0;

    friend bool operator==(const LKeyRecord&, const LKeyRecord&) = default;
};

// The record a key description stands for.
LKeyRecord ParseHotKeyDescription(const String& description);
// Whether a key event fires a hot key recorded as `hotKey`.
bool HotKeyMatches(const LKeyRecord& hotKey, const LKeyRecord& event) noexcept;

class LGlobalHotKeyManager : public virtual LRefCountedObject {
public:
    // Posts through `receiver` (the posting receiver of a queue).
    explicit LGlobalHotKeyManager(RCPtr<LNotificationQueue::LPostingReceiver> receiver);

    // Adds every entry of `table` whose key begins with prefix + ".": the
    // name is the key's text after its last ".", the description its text.
    // E_INVALIDARG for a null table; otherwise 0 (refused entries are
    // skipped, as AddHotKey reports them).
    ORYXRESULT AddHotKeys(const RCPtr<LStringTable>& table, const String& prefix);
    // 0 when added; 1 when an equal record is listed for the name already;
    // E_INVALIDARG for an empty name or a record that fires another name.
    ORYXRESULT AddHotKey(const LKeyRecord& record, const String& name);
    // The name the record fires (names in order, each name's records from
    // the last to the first); empty when none.
    String FindHotKey(const LKeyRecord& record) const;
    // Posts the notification named after the hot key the record fires:
    // 0 when one fired, 1 otherwise.
    ORYXRESULT HandleHotKey(const LKeyRecord& record);

    void RemoveAll() { m_hotKeys.clear(); }
    std::int32_t GetCount() const noexcept { return static_cast<std::int32_t>(m_hotKeys.size()); }

private:
    RCPtr<LNotificationQueue::LPostingReceiver> m_receiver;
    std::map<String, std::vector<LKeyRecord>> m_hotKeys;
};

} // namespace Oryx
