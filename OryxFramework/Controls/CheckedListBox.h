#pragma once
// LCheckedListBox ("Framework.CheckedListBox", "Framework.ListBoxWithIcons"):
// a list box whose items may carry a check box button "checkBox". A click
// on an item's box toggles it and the list sends
// "NID_ITEM_CHECKBOX_CLICKED" (value parameter: normalized = the item's
// index, scaled = 1 when now checked, 0 when not). Space toggles the
// selected item's box.
// LCheckedListBoxItem ("Framework.CheckedListBoxItem"): the item.
//
// Thread rule: user-interface thread only.
#include "Controls/ListBox.h"

namespace Oryx {

class LCheckedListBoxItem : public LListBoxItem {
public:
    LCheckedListBoxItem(const RCPtr<LControl>& parent, const String& name);
    ~LCheckedListBoxItem() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LCheckedListBoxItem>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    void Destroy() override;

    bool HasCheckBox() const noexcept { return static_cast<bool>(m_checkBox); }
    bool IsChecked() const;
    void SetChecked(bool checked);
    // Toggles the box and tells the list.
    void ToggleChecked();

private:
    ORYXRESULT OnBoxClick(LNotificationDistributor* sender, LNotification* notification);

    RCPtr<LNotificationHandler<LCheckedListBoxItem>> m_handler;
    RCPtr<LControl> m_checkBox;
};

class LCheckedListBox : public LListBox {
public:
    using LListBox::LListBox;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LCheckedListBox>(result, parent, descriptor);
    }
    ORYXRESULT OnKey(LKeyParam* key) override;
    // Sends "NID_ITEM_CHECKBOX_CLICKED" for the item.
    void OnItemCheckBoxClicked(LCheckedListBoxItem& item);
};

} // namespace Oryx
