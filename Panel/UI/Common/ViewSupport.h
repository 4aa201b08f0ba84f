#pragma once
// Small helpers shared by the control panel's views: texts of the
// application string table, number formatting, combo box lists, child
// look-ups and error boxes.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "ObjectBase/NotificationHandler.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/Variant.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace Oryx {
class LComboBox;
}

namespace ControlPanelViews {

// The application string table's text of `id`; empty when it has none.
Oryx::String ApplicationText(const char16_t* id);

// A number as the panel shows rates and latencies: rounded, no decimals
// (the printf format "%.0lf").
Oryx::String FormatWhole(double value);

// Replaces the combo box's entries with `items` (the selection is cleared).
// Without a list box (or its item template) nothing is shown.
void SetComboItems(Oryx::LComboBox& combo, const std::vector<Oryx::String>& items);

// An error box (icon error, one OK button) through the platform's message
// boxes; returns when it is closed.
void ShowErrorBox(const Oryx::String& caption, const Oryx::String& text);

// Creates the view's notification handler unless it has one; false when it
// could not be made (out of memory), which each view answers as its
// creation steps say.
template <class T> bool EnsureHandler(Oryx::RCPtr<Oryx::LNotificationHandler<T>>& handler, T* owner) {
    if (!handler) {
        try {
            handler = new Oryx::LNotificationHandler<T>(owner);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// The child `name` of `parent` as a T, or null when it is missing or of
// another class.
template <class T> Oryx::RCPtr<T> FindChildAs(const Oryx::LControl& parent, const char16_t* name) {
    const Oryx::RCPtr<Oryx::LControl> child = parent.FindChild(Oryx::String(name));
    return Oryx::RCPtr<T>(child ? dynamic_cast<T*>(child.Get()) : nullptr);
}

// Gives a label or button a new text: repaints its old and new place and
// lays it out again, so that labels sized to their text and the siblings
// placed after them follow. Nothing happens for the same text.
void SetControlText(Oryx::LControl& control, const Oryx::String& text);

// An integer value of a device parameter, clamped to 32 bits.
std::int32_t ToInt32(const Oryx::Variant& value);

} // namespace ControlPanelViews

// Finds the child `name` as `Type` into `target`; a missing one raises the
// views' "couldn't find" runtime error for `owner` (the class named in the
// text) and `method`.
#define CONTROL_PANEL_FIND_CHILD(target, Type, name, owner, method)                                           \
    do {                                                                                                      \
        (target) = ::ControlPanelViews::FindChildAs<Type>(*this, name);                                       \
        if (!(target))                                                                                        \
            ORYX_RAISE_NULL(std::string(owner) + " couldn't find " + ::Oryx::String(name).ToUTF8().ToStd(),    \
                            method);                                                                          \
    } while (0)
