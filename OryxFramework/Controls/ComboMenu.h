#pragma once
// LComboMenu ("Framework.ComboMenu"): a drop-down that opens a menu: the
// skin's "contextMenu" (LPopupMenu) made under it with its commands (its
// context-menu entries, or those set by SetMenuCommands). The menu opens
// below it; a press, Down or Return open it; a choice sends
// "NID_MENU_ITEM_ACTIVATED" to the combo menu's clients (LPopupMenu) and
// closes the menu; Escape or the focus leaving closes it.
//
// Thread rule: user-interface thread only.
#include "Controls/ComboBox.h"
#include "Utilities/Storage/StringArray.h"

namespace Oryx {

class LComboMenu : public LDropDownControl {
public:
    using LDropDownControl::LDropDownControl;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LComboMenu>(result, parent, descriptor);
    }
    ORYXRESULT OnKey(LKeyParam* key) override;
    StringArray GetContextMenuEntries() const override;
    void SetMenuCommands(const StringArray& commands) { m_commands = commands; }

    bool IsDropDownOpen() const override;
    ORYXRESULT SetDropDownOpen(bool open) override;

protected:
    void OnLeftDown(LMouseButtonParam* param) override;
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }

private:
    StringArray m_commands;
};

} // namespace Oryx
