// LCheckedListBox and LCheckedListBoxItem: check boxes in list items.
#include "Controls/CheckedListBox.h"

#include "ObjectBase/NotificationParams.h"

namespace Oryx {

LCheckedListBoxItem::LCheckedListBoxItem(const RCPtr<LControl>& parent, const String& name)
    : LListBoxItem(parent, name) {}

LCheckedListBoxItem::~LCheckedListBoxItem() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LCheckedListBoxItem::Destroy() {
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    m_checkBox.Reset();
    LListBoxItem::Destroy();
}

void LCheckedListBoxItem::OnCreateComplete() {
    LListBoxItem::OnCreateComplete();
    // An item without a "checkBox" child gets no handler. For such an item, HasCheckBox and
    // IsChecked are false, and SetChecked and ToggleChecked do nothing.
    m_checkBox = FindChild(String(u"checkBox"));
    if (!m_checkBox)
        return;
    m_checkBox->SetNotFocusable(true);
    m_handler = RCPtr<LNotificationHandler<LCheckedListBoxItem>>(new LNotificationHandler<LCheckedListBoxItem>(this));
    m_handler->Register(m_checkBox.Get(), u"NID_LEFT_CLICK", &LCheckedListBoxItem::OnBoxClick);
}

// A value of 0.5 or more counts as checked, so SetChecked's 1.0 and 0.0 read back as true and
// false.
bool LCheckedListBoxItem::IsChecked() const { return m_checkBox && m_checkBox->GetValue() >= 0.5; }

void LCheckedListBoxItem::SetChecked(bool checked) {
    if (m_checkBox)
        m_checkBox->SetValue(checked ? 1.0 : 0.0);
}

void LCheckedListBoxItem::ToggleChecked() {
    if (!m_checkBox)
        return;
    // SetChecked alone sends nothing; only the toggle path tells the list.
    SetChecked(!IsChecked());
    // The list is told only when the item's direct parent is an LCheckedListBox; otherwise the box
    // still flips without a notification.
    if (auto* list = dynamic_cast<LCheckedListBox*>(GetParent().Get()))
        list->OnItemCheckBoxClicked(*this);
}

ORYXRESULT LCheckedListBoxItem::OnBoxClick(LNotificationDistributor*, LNotification*) {
    // Keeps a reference to the item while ToggleChecked runs the list's listeners.
    const RCPtr<LControl> self(this);
    ToggleChecked();
    return S_OK;
}

void LCheckedListBox::OnItemCheckBoxClicked(LCheckedListBoxItem& item) {
    // The index is found by comparing identities, and an item not in the list sends nothing.
    // Example: checking the third item sends a value parameter of (2, 1.0).
    for (std::int32_t i = 0; i < GetItemCount(); ++i) {
        if (GetItem(i).Get() == &item) {
            Send(u"NID_ITEM_CHECKBOX_CLICKED",
                 ConstRCPtr<LRefCountedObject>(CreateValueParam(static_cast<double>(i), item.IsChecked() ? 1.0 : 0.0)));
            return;
        }
    }
}

ORYXRESULT LCheckedListBox::OnKey(LKeyParam* key) {
    // Only a key-down of this key without Ctrl or Alt is handled here (Shift is allowed). It is
    // consumed only when the selected item has a box; every other case goes to the base list box.
    if (key != nullptr && key->IsKeyDown() && key->GetVirtualKey() == 0x20 && !key->IsCtrl() && !key->IsAlt()) {
        if (auto* item = dynamic_cast<LCheckedListBoxItem*>(GetItem(GetSelectedIndex()).Get());
            item != nullptr && item->HasCheckBox()) {
            item->ToggleChecked();
            return S_OK;
        }
    }
    return LListBox::OnKey(key);
}

} // namespace Oryx
