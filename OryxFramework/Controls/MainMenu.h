#pragma once
// LMainMenu ("Framework.MainMenu"): a menu bar. Its children "menu1",
// "menu2", ... (1-based, until a name is missing) are the titles; each
// title's commands are its create parameter "MENU_COMMANDS" (";"-separated)
// or else its context-menu entries. A click on a title, or Down/Return
// with the title focused, opens the skin's "contextMenu" (LPopupMenu)
// below it with those commands; Left/Right move to the neighbouring title
// (opening its menu when one was open). A choice reaches the main menu's
// clients as "NID_MENU_ITEM_ACTIVATED" (LMenuActivationParam).
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "ObjectBase/NotificationHandler.h"
#include "Utilities/Storage/StringArray.h"

#include <vector>

namespace Oryx {

class LPopupMenu;

class LMainMenu : public LControl {
public:
    LMainMenu(const RCPtr<LControl>& parent, const String& name);
    ~LMainMenu() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LMainMenu>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    std::int32_t GetTitleCount() const noexcept { return static_cast<std::int32_t>(m_titles.size()); }
    StringArray GetCommands(std::int32_t title) const;
    // Opens title i's menu (closing another); the open menu or null.
    LPopupMenu* Open(std::int32_t title);
    // The title whose menu is open, or -1.
    std::int32_t GetOpenTitle() const;

private:
    ORYXRESULT OnTitleClick(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnActivated(LNotificationDistributor* sender, LNotification* notification);
    std::int32_t IndexOf(const LNotificationDistributor* title) const;
    std::int32_t FocusedTitle() const;

    RCPtr<LNotificationHandler<LMainMenu>> m_barHandler;
    std::vector<RCPtr<LControl>> m_titles;
};

} // namespace Oryx
