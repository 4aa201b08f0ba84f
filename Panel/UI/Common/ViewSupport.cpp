/*
 * Shared view helpers, written as free functions that work only on the controls and strings passed
 * to them and keep no state between calls.
 */
#include "UI/Common/ViewSupport.h"

#include "ControlBase/ControlFactory.h"
#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"
#include "Platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Oryx::String;

namespace ControlPanelViews {

// Without a control factory or a string table, the default-constructed String is returned;
// otherwise GetString decides the text.
String ApplicationText(const char16_t* id) {
    String text;
    Oryx::LControlFactory* factory = Oryx::LControl::GetFactory();
    if (factory == nullptr)
        return text;
    if (const Oryx::RCPtr<Oryx::LStringTable> strings = factory->GetApplicationStrings())
        strings->GetString(String(id), text);
    return text;
}

// For example, 44100.0 gives "44100" and 22050.6 gives "22051", because printf rounds when there
// are no decimal places.
String FormatWhole(double value) {
    // The format is built as "%%.%dlf" with 0 places.
    const String format = String::Format(u"%%.%dlf", 0);
    return String::Format(format.GetString(), value);
}

void SetComboItems(Oryx::LComboBox& combo, const std::vector<String>& items) {
    // The selection is cleared before the list box check, so a combo without a list box still ends
    // with no selection.
    combo.SetSelectedIndex(-1);
    Oryx::LListBox* list = combo.GetListBox();
    if (list == nullptr)
        return;
    // Selection notifications are off only while the list is rebuilt, and are turned back on
    // before the label is emptied and the combo repainted.
    list->SetSuppressSelectionNotification(true);
    list->RemoveAllItems();
    for (const String& item : items)
        list->AddItem(item);
    list->SetSuppressSelectionNotification(false);
    combo.SetLabel(String());
    combo.Invalidate();
}

void SetControlText(Oryx::LControl& control, const String& text) {
    if (control.GetLabel() == text)
        return;
    control.Invalidate();
    control.SetLabel(text);
    control.Layout();
    control.Invalidate();
}

void ShowErrorBox(const String& caption, const String& text) {
    Oryx::Platform::MessageBoxRequest request;
    request.caption = caption.ToUTF8().ToStd();
    request.text = text.ToUTF8().ToStd();
    request.icon = Oryx::Platform::MessageBoxIcon::Error;
    Oryx::Platform::ShowMessageBox(request);
}

std::int32_t ToInt32(const Oryx::Variant& value) {
    const std::int64_t wide = value.ToInt64();
    // Values out of range saturate: 5000000000 becomes 2147483647 and -3000000000 becomes
    // -2147483648.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(wide, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace ControlPanelViews
