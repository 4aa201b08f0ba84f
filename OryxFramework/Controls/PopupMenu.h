#pragma once
// LPopupMenu ("Framework.PopupMenu"): a context or pop-up menu. Its
// entries are cloned from its "templateItem" (a "Framework.MenuItem",
// LMenuListBoxItem). A control's context menu is the skin's "contextMenu"
// made under the control (LControl::ShowContextMenu) and given the
// control's entries: commands such as "EDIT_COPY", each shown with the
// control's string-table text "CONTEXT_MENU.<command>", else the framework
// string of that name, else the command itself. The menu's own string-table
// key "MENU_LABEL" is its label.
//
// Opened, the menu sits below its owner, inside the root window (above the
// owner when there is no room below), drawn over everything, and takes the
// keyboard focus: Up/Down/Home/End choose, Enter or a click activates,
// Escape or the focus leaving closes. Activation sends
// "NID_MENU_ITEM_ACTIVATED" (an LMenuActivationParam with the index and
// the command) to the menu's clients and the owner's, lets the owner
// perform an "EDIT_" command (PerformEdit), closes the menu and gives the
// owner the focus back. A closed menu leaves its owner's children.
//
// Thread rule: user-interface thread only.
#include "Controls/CheckedListBox.h"
#include "Utilities/Storage/StringArray.h"

namespace Oryx {

class LMenuListBoxItem : public LCheckedListBoxItem {
public:
    using LCheckedListBoxItem::LCheckedListBoxItem;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LMenuListBoxItem>(result, parent, descriptor);
    }
};

class LPopupMenu : public LCheckedListBox {
public:
    // Room kept between the menu and the window's edges.
    static constexpr double kEdgeMargin = 2.0;

    LPopupMenu(const RCPtr<LControl>& parent, const String& name);
    ~LPopupMenu() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LPopupMenu>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;
    // Fills the menu with the owner's commands, sizes, places and focuses it.
    void SetMenuEntries(const StringArray& entries) override;
    const StringArray& GetCommands() const noexcept { return m_commands; }
    // The text an entry shows for a command.
    String EntryText(const String& command) const;
    // Hides the menu, hands the focus back and leaves the owner.
    void Close();
    bool IsOpen() const noexcept { return m_open; }

protected:
    void OnConditionsChanged(LConditionsParam* param) override;

private:
    ORYXRESULT OnActivated(LNotificationDistributor* sender, LNotification* notification);
    void Place();

    RCPtr<LNotificationHandler<LPopupMenu>> m_menuHandler;
    StringArray m_commands;
    bool m_open = false;
    bool m_closing = false;
};

} // namespace Oryx
