#pragma once
// LTabControl ("Framework.TabControl"): tab buttons "tab1", "tab2", ...
// (its children, 1-based, in this order until a name is missing) over the
// pages held by its child "pageHolder" (the holder's children in storage
// order: page i belongs to tab i). A left click on a tab
// ("NID_LEFT_CLICK") shows its page and hides the others; the chosen tab
// is "on" (its button looks), the others off. With the focus in the tab
// row, Left/Right choose the previous/next tab, and Ctrl+Tab (with Shift
// backwards) moves round from anywhere inside. A change of the chosen tab
// sends "NID_SELECTION_CHANGE".
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"

#include <vector>

namespace Oryx {

class LTabControl : public LPanel {
public:
    LTabControl(const RCPtr<LControl>& parent, const String& name);
    ~LTabControl() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LTabControl>(result, parent, descriptor);
    }

    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    std::int32_t GetTabCount() const noexcept { return static_cast<std::int32_t>(m_tabs.size()); }
    std::int32_t GetSelectedIndex() const noexcept { return m_selected; }
    // Shows page `index`; the selected index (unchanged for one out of range).
    std::int32_t SetSelectedIndex(std::int32_t index);
    RCPtr<LControl> GetPage(std::int32_t index) const;

private:
    ORYXRESULT OnTabClick(LNotificationDistributor* sender, LNotification* notification);

    RCPtr<LNotificationHandler<LTabControl>> m_tabHandler;
    std::vector<RCPtr<LControl>> m_tabs;
    RCPtr<LControl> m_holder;
    std::int32_t m_selected = -1;
};

} // namespace Oryx
