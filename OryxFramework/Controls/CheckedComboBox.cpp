// LCheckedComboBox: the checked entries as the combo box's text.
#include "Controls/CheckedComboBox.h"

#include "Controls/CheckedListBox.h"
#include "ObjectBase/Notification.h"

namespace Oryx {

// Detaching cuts the handler's link back to this control, in case the control goes away without
// Destroy having run first.
LCheckedComboBox::~LCheckedComboBox() {
    if (m_checkHandler)
        m_checkHandler->DetachOwner();
}

// The handler is detached and dropped before the base Destroy, because that call releases the list
// box the handler is registered on.
void LCheckedComboBox::Destroy() {
    if (m_checkHandler) {
        m_checkHandler->DetachOwner();
        m_checkHandler.Reset();
    }
    LComboBox::Destroy();
}

void LCheckedComboBox::OnCreateComplete() {
    LComboBox::OnCreateComplete();
    // Only an LCheckedListBox child gets a handler. With a plain list box, OnChecked is not
    // subscribed and the control acts as an LComboBox.
    if (auto* list = dynamic_cast<LCheckedListBox*>(GetListBox())) {
        m_checkHandler = RCPtr<LNotificationHandler<LCheckedComboBox>>(new LNotificationHandler<LCheckedComboBox>(this));
        m_checkHandler->Register(list, u"NID_ITEM_CHECKBOX_CLICKED", &LCheckedComboBox::OnChecked);
    }
}

StringArray LCheckedComboBox::GetCheckedTexts() const {
    StringArray texts;
    if (const LListBox* list = GetListBox()) {
        for (std::int32_t i = 0; i < list->GetItemCount(); ++i) {
            // Entries that are not LCheckedListBoxItem are skipped. Items without a check box are
            // left out too, since IsChecked is false for them.
            const auto* item = dynamic_cast<const LCheckedListBoxItem*>(list->GetItem(i).Get());
            if (item != nullptr && item->IsChecked())
                texts.Append(list->GetItemText(i));
        }
    }
    return texts;
}

ORYXRESULT LCheckedComboBox::OnChecked(LNotificationDistributor*, LNotification* notification) {
    const StringArray checked = GetCheckedTexts();
    String text;
    for (std::int32_t i = 0; i < checked.GetCount(); ++i)
        text += (i > 0 ? String(u", ") : String()) + checked[i];
    // With nothing checked, the label falls back to the selected entry's text. With no selection
    // either, it becomes empty.
    if (checked.IsEmpty() && GetListBox() != nullptr && GetSelectedIndex() >= 0)
        text = GetListBox()->GetItemText(GetSelectedIndex());
    SetLabel(text);
    Invalidate();
    // The list's parameter (index, checked state) is passed on unchanged, or an empty one when no
    // notification came.
    Send(u"NID_ITEM_CHECKBOX_CLICKED",
         notification != nullptr ? notification->GetParam() : ConstRCPtr<LRefCountedObject>());
    return S_OK;
}

} // namespace Oryx
