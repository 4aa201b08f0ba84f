#pragma once
// LDropDownControl: a control with a drop-down part that opens and closes.
// LComboBox ("Framework.ComboBox", "Framework.ComboTextBox"): shows the
// selected entry of its child list box "listBox" as its label and opens the
// list below or above itself to choose another.
//
// Notifications: "NID_DROPDOWN_OPENING" before the list is placed (the
// owner fills or refreshes it), "NID_SELECTION_CHANGE" when the selected
// index changed, also when it was set from outside. Mouse: a press opens a
// closed list and closes an open one. Keys: Down or Return open the list,
// Escape closes it. The open list closes after a choice in it.
// Looks (7 slots): closed 0 normal, 1 hovered, 2 pressed, 3 with the
// keyboard focus (focus shows over hover); open 4, 5 hovered; 6 disabled.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "ObjectBase/NotificationHandler.h"

namespace Oryx {

class LListBox;

class LDropDownControl : public LControl {
public:
    using LControl::LControl;
    virtual bool IsDropDownOpen() const = 0;
    virtual ORYXRESULT SetDropDownOpen(bool open) = 0;
};

class LComboBox : public LDropDownControl {
public:
    // Room kept free between the list and the window's edges.
    static constexpr double kEdgeMargin = 5.0;

    LComboBox(const RCPtr<LControl>& parent, const String& name);
    ~LComboBox() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LComboBox>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    ORYXRESULT OnMouseDown(LMouseButtonParam* param) override;
    void Destroy() override;

    bool IsDropDownOpen() const override;
    ORYXRESULT SetDropDownOpen(bool open) override;
    std::int32_t SetSelectedIndex(std::int32_t index);
    std::int32_t GetSelectedIndex() const noexcept { return m_selected; }
    // "INITIAL_SELECTED_INDEX" (0 when absent): selected at creation when
    // the list already has entries (string-table items).
    std::int32_t GetInitialIndex() const noexcept { return m_initialIndex; }
    LListBox* GetListBox() const noexcept;
    // The look slot of the current state.
    std::int32_t ComputeLookIndex() const;
    // True when the last opening went upwards.
    bool OpenedUpwards() const noexcept { return m_upwards; }

protected:
    void OnConditionsChanged(LConditionsParam* param) override;
    void OnLeftDown(LMouseButtonParam* param) override;
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }

private:
    ORYXRESULT OnItemActivated(LNotificationDistributor* sender, LNotification* notification);
    void PlaceList();
    void UpdateLook();

    RCPtr<LNotificationHandler<LComboBox>> m_handler;
    RCPtr<LControl> m_list;
    RCPtr<LControl> m_textBox;
    std::int32_t m_initialIndex = 0;
    std::int32_t m_selected = -1;
    bool m_upwards = false;
    bool m_wasOpenOnFocus = false;
    bool m_inPress = false;
};

} // namespace Oryx
