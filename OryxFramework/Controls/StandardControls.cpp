// Class names of the standard controls.
#include "Controls/StandardControls.h"

#include "Controls/Button.h"
#include "Controls/Label.h"
#include "Controls/Panel.h"
#include "Controls/ComboBox.h"
#include "Controls/Knob.h"
#include "Controls/ListBox.h"
#include "Controls/ScrollBar.h"
#include "Controls/Slider.h"

namespace Oryx {

ORYXRESULT RegisterStandardControls(LControlFactory& factory) {
    struct Entry {
        const char16_t* name;
        CreateFunction create;
    };
    // Several class names share one create function. The scroll channel and the combo slider's
    // drop-down panel are plain panels, the list box without scroll is a list box, the overlay
    // button is a list box item, and the combo text box is a combo box.
    static const Entry kEntries[] = {
        {u"Framework.Button", &LButton::Create},
        {u"Framework.Label", &LLabel::Create},
        {u"Framework.Panel", &LPanel::Create},
        {u"Framework.ScrollChannel", &LPanel::Create},
        {u"Framework.ComboSlider.DropDownPanel", &LPanel::Create},
        {u"Framework.ScrollBar", &LScrollbar::Create},
        {u"Framework.Slider", &LSlider::Create},
        {u"Framework.Knob", &LKnob::Create},
        {u"Framework.ListBox", &LListBox::Create},
        {u"Framework.listboxNoScroll", &LListBox::Create},
        {u"Framework.ListBoxItem", &LListBoxItem::Create},
        {u"Framework.OverlayButton", &LListBoxItem::Create},
        {u"Framework.ComboBox", &LComboBox::Create},
        {u"Framework.ComboTextBox", &LComboBox::Create},
    };
    // Registration stops at the first failure and returns its result, so neither the later entries
    // nor RegisterOtherControls are registered then.
    for (const Entry& entry : kEntries) {
        const ORYXRESULT result = factory.RegisterControlClass(String(entry.name), entry.create);
        if (Failed(result))
            return result;
    }
    return RegisterOtherControls(factory);
}

} // namespace Oryx
