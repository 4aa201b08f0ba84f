#pragma once
// LCheckedComboBox ("Framework.CheckedComboBox", "Framework.ComboBoxWithIcons"):
// a combo box whose "listBox" is a checked list (LCheckedListBox). Ticking
// an entry's box keeps the list open; the combo box shows the checked
// entries' texts joined by ", " (its selection's text while none is
// checked) and passes "NID_ITEM_CHECKBOX_CLICKED" on to its clients.
//
// Thread rule: user-interface thread only.
#include "Controls/ComboBox.h"

namespace Oryx {

class LCheckedComboBox : public LComboBox {
public:
    using LComboBox::LComboBox;
    ~LCheckedComboBox() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LCheckedComboBox>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    void Destroy() override;
    // The texts of the checked entries, in list order.
    StringArray GetCheckedTexts() const;

private:
    ORYXRESULT OnChecked(LNotificationDistributor* sender, LNotification* notification);

    RCPtr<LNotificationHandler<LCheckedComboBox>> m_checkHandler;
};

} // namespace Oryx
