#pragma once
// LPanel ("Framework.Panel", "Framework.ScrollChannel",
// "Framework.ComboSlider.DropDownPanel"): a scroll view that moves the
// keyboard focus among its children. Tab moves on (and out at the ends);
// the arrow keys move to the previous or next child in tab order within
// the panel. A hot key the parent reports as "NID_SIBLING_KEY" with this
// panel as owner gives the panel's first child the focus.
//
// Thread rule: user-interface thread only.
#include "ControlBase/ScrollView.h"
#include "ObjectBase/NotificationHandler.h"

namespace Oryx {

class LPanel : public LScrollView {
public:
    static constexpr std::uint32_t kLeft = 0x25;
    static constexpr std::uint32_t kUp = 0x26;
    static constexpr std::uint32_t kRight = 0x27;
    static constexpr std::uint32_t kDown = 0x28;

    LPanel(const RCPtr<LControl>& parent, const String& name);
    ~LPanel() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LPanel>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;
    // Focuses the next (previous) child after the one that holds the focus;
    // S_FALSE at the end of the row (the focus stays).
    ORYXRESULT MoveFocusAmongChildren(bool backwards);

protected:
    // Three-slot look lists (scroll channels, slider tracks) show hover and focus.
    void OnConditionsChanged(LConditionsParam* param) override;

private:
    ORYXRESULT OnSiblingKey(LNotificationDistributor* sender, LNotification* notification);

    RCPtr<LNotificationHandler<LPanel>> m_handler;
};

} // namespace Oryx
