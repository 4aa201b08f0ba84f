// LComboMenu: opening and closing its menu.
#include "Controls/ComboMenu.h"

#include "Controls/PopupMenu.h"

namespace Oryx {

StringArray LComboMenu::GetContextMenuEntries() const {
    // Commands from SetMenuCommands replace the base entries; an empty set falls back to them.
    return m_commands.IsEmpty() ? LDropDownControl::GetContextMenuEntries() : m_commands;
}

bool LComboMenu::IsDropDownOpen() const {
    // The menu is looked up by name on every call. Without an LPopupMenu "contextMenu", the
    // drop-down always counts as closed.
    const auto* menu = dynamic_cast<const LPopupMenu*>(FindChild(String(u"contextMenu")).Get());
    return menu != nullptr && menu->IsOpen();
}

ORYXRESULT LComboMenu::SetDropDownOpen(bool open) {
    if (open == IsDropDownOpen())
        return S_OK;
    if (!open) {
        if (auto* menu = dynamic_cast<LPopupMenu*>(FindChild(String(u"contextMenu")).Get()))
            menu->Close();
        return S_OK;
    }
    const StringArray entries = GetContextMenuEntries();
    // With no entries, E_FAIL is returned and "NID_DROPDOWN_OPENING" is not sent. Entries are read
    // before that notification, so changes made during it do not reach this menu.
    if (entries.IsEmpty())
        return E_FAIL;
    Send(u"NID_DROPDOWN_OPENING");
    ShowContextMenu(entries);
    // The result reports whether the menu actually opened.
    return IsDropDownOpen() ? S_OK : E_FAIL;
}

void LComboMenu::OnLeftDown(LMouseButtonParam* param) {
    LDropDownControl::OnLeftDown(param);
    SetDropDownOpen(!IsDropDownOpen());
}

ORYXRESULT LComboMenu::OnKey(LKeyParam* key) {
    // Shift is allowed here, unlike in LComboBox.
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        const std::uint32_t vk = key->GetVirtualKey();
        if (!IsDropDownOpen() && (vk == 0x28 || vk == 0x0D)) {
            SetDropDownOpen(true);
            return S_OK;
        }
    }
    return LDropDownControl::OnKey(key);
}

} // namespace Oryx
