/*
 * Turns key descriptions into key records, matches key events against them, and keeps hot keys in
 * a map from name to records. AddHotKeys passes table entries through the parser into AddHotKey.
 * HandleHotKey finds the name with FindHotKey and posts through the receiver given at
 * construction.
 */
#include "System/GlobalHotKeyManager.h"

#include "ObjectBase/Notification.h"
#include "System/KeyCodes.h"
#include "System/KeyNames.h"

namespace Oryx {

LKeyRecord ParseHotKeyDescription(const String& description) {
    String upper = description;
    upper.MakeUpper();
    const bool ctrl = upper.Find(u"CTRL") >= 0;
    const bool alt = upper.Find(u"ALT") >= 0;
    const bool shift = upper.Find(u"SHIFT") >= 0;
    LKeyRecord record;
    if (const std::int32_t at = upper.Find(u"VKEY_"); at >= 0) {
        // The lookup gets the upper-cased text from "VKEY_" to the end.
        const std::uint32_t key = LookupKeyName(upper.Mid(at));
        record.keyCode = (key << Keys::kVirtualKeyShift) | Keys::kKeyDownBit;
        if (ctrl)
            record.keyCode |= Keys::kCtrlBit;
        if (shift)
            record.keyCode |= Keys::kShiftBit;
        if (alt)
            record.keyCode |= Keys::kAltBit;
        return record;
    }
    std::uint32_t character = 0;
    const std::int32_t open = upper.Find(u'[');
    const std::int32_t close = open >= 0 ? upper.Find(u']', open + 1) : -1;
    // Only the digits right after the bracket count: "[65]" gives 65, "[6x]" gives 6, and "[x]" or
    // "[]" give 0.
    if (close > open && open >= 0) {
        for (std::int32_t i = open + 1; i < close; ++i) {
            const char16_t c = upper[i];
            if (c < u'0' || c > u'9')
                break;
            character = (character * 10 + (c - u'0')) & Keys::kCharacterMask;
        }
    } else if (description.GetLength() > 0) {
        // The text as written, not upper-cased: "Ctrl+a" gives 0x61, and its Ctrl is dropped.
        character = description[description.GetLength() - 1];
    }
    record.keyCode = character & Keys::kCharacterMask;
    if (alt)
        record.keyCode |= Keys::kAltBit;
    return record;
}

bool HotKeyMatches(const LKeyRecord& hotKey, const LKeyRecord& event) noexcept {
    // Character events can carry Ctrl and Shift, which parsed character records lack, so the event
    // "a" with Alt and Shift still fires "a" with Alt. Key codes must be equal, so a release,
    // which lacks the key-down bit, never fires a parsed key record. Sides and repeat are never
    // compared.
    if (Keys::VirtualKeyOf(hotKey.keyCode) == 0 && Keys::VirtualKeyOf(event.keyCode) == 0) {
        constexpr std::uint32_t ignored = Keys::kCtrlBit | Keys::kShiftBit;
        return (hotKey.keyCode & ~ignored) == (event.keyCode & ~ignored);
    }
    return hotKey.keyCode == event.keyCode;
}

LGlobalHotKeyManager::LGlobalHotKeyManager(RCPtr<LNotificationQueue::LPostingReceiver> receiver)
    : m_receiver(std::move(receiver)) {}

ORYXRESULT LGlobalHotKeyManager::AddHotKeys(const RCPtr<LStringTable>& table, const String& prefix) {
    if (!table)
        return E_INVALIDARG;
    const String start = prefix + u".";
    for (const auto& [key, text] : *table) {
        // With prefix "Keys", the key "Keys.Edit.Copy" adds the name "Copy".
        if (key.Find(start) != 0)
            continue;
        const String name = key.Mid(key.ReverseFind(u'.') + 1);
        AddHotKey(ParseHotKeyDescription(text), name);
    }
    return S_OK;
}

ORYXRESULT LGlobalHotKeyManager::AddHotKey(const LKeyRecord& record, const String& name) {
    if (name.IsEmpty())
        return E_INVALIDARG;
    // Conflicts are found by matching, not by equality, so a record that another name's records
    // would catch is refused.
    const String fired = FindHotKey(record);
    if (!fired.IsEmpty() && fired != name)
        return E_INVALIDARG;
    auto& records = m_hotKeys[name];
    for (const LKeyRecord& listed : records) {
        if (listed == record)
            return 1;
    }
    records.push_back(record);
    return S_OK;
}

String LGlobalHotKeyManager::FindHotKey(const LKeyRecord& record) const {
    for (const auto& [name, records] : m_hotKeys) {
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (HotKeyMatches(*it, record))
                return name;
        }
    }
    return String();
}

ORYXRESULT LGlobalHotKeyManager::HandleHotKey(const LKeyRecord& record) {
    const String name = FindHotKey(record);
    if (name.IsEmpty())
        return 1;
    // Without a receiver, the hot key still counts as fired and 0 is returned, but nothing is
    // posted.
    if (m_receiver) {
        const RCPtr<LNotification> notification = CreateNotification(name.GetString());
        m_receiver->ReceiveNotification(nullptr, notification.Get());
    }
    return S_OK;
}

} // namespace Oryx
