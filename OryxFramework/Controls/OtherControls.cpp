// Class names of the framework's further controls.
#include "Controls/StandardControls.h"

#include "Controls/CheckedComboBox.h"
#include "Controls/CheckedListBox.h"
#include "Controls/ComboMenu.h"
#include "Controls/ComboSlider.h"
#include "Controls/FileDropper.h"
#include "Controls/LevelMeter.h"
#include "Controls/MainMenu.h"
#include "Controls/MultiColumnListBox.h"
#include "Controls/NumericUpDown.h"
#include "Controls/PopupMenu.h"
#include "Controls/ProgressBar.h"
#include "Controls/Splitter.h"
#include "Controls/StatusBar.h"
#include "Controls/TabControl.h"
#include "Controls/TextBox.h"
#include "Controls/ToolTip.h"

namespace Oryx {

// Registers each further control class with the factory under its framework class name, so a
// descriptor naming that class is created through the listed Create function. Entries are
// registered in table order. The first failure is returned at once, and classes registered before
// it stay registered.
ORYXRESULT RegisterOtherControls(LControlFactory& factory) {
    // Pairs a class name with the static Create function the factory calls for it.
    struct Entry {
        const char16_t* name;
        CreateFunction create;
    };
    // Two names may share one Create function: ListBoxWithIcons and CheckedListBox both make an
    // LCheckedListBox, and ComboBoxWithIcons and CheckedComboBox both make an LCheckedComboBox.
    static const Entry kEntries[] = {
        {u"Framework.CheckedListBox", &LCheckedListBox::Create},
        {u"Framework.CheckedListBoxItem", &LCheckedListBoxItem::Create},
        {u"Framework.ListBoxWithIcons", &LCheckedListBox::Create},
        {u"Framework.listbox2ColumnSortable", &LMultiColumnListBox::Create},
        {u"Framework.CheckedComboBox", &LCheckedComboBox::Create},
        {u"Framework.ComboBoxWithIcons", &LCheckedComboBox::Create},
        {u"Framework.ComboSlider", &LComboSlider::Create},
        {u"Framework.TabControl", &LTabControl::Create},
        {u"Framework.TextBox", &LTextBox::Create},
        {u"Framework.NumericUpDown", &LNumericUpDown::Create},
        {u"Framework.ToolTip", &LToolTip::Create},
        {u"Framework.PopupMenu", &LPopupMenu::Create},
        {u"Framework.MenuItem", &LMenuListBoxItem::Create},
        {u"Framework.ComboMenu", &LComboMenu::Create},
        {u"Framework.MainMenu", &LMainMenu::Create},
        {u"Framework.FileDropper", &LFileDropper::Create},
        {u"Framework.StatusBar", &LStatusBar::Create},
        {u"Framework.SplitterH", &LSplitterH::Create},
        {u"Framework.SplitterV", &LSplitterV::Create},
        {u"Framework.LevelMeter", &LLevelMeter::Create},
        {u"Framework.ProgressBar", &LProgressBar::Create},
    };
    for (const Entry& entry : kEntries) {
        const ORYXRESULT result = factory.RegisterControlClass(String(entry.name), entry.create);
        if (Failed(result))
            return result;
    }
    // S_OK is returned only after all 21 entries have registered.
    return S_OK;
}

} // namespace Oryx
