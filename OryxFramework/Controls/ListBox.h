#pragma once
// LListBox ("Framework.ListBox", "Framework.listboxNoScroll"): a vertical
// list of item controls in a scroll view. Items are cloned from the child
// "templateItem" (hidden, never an item) as "ItemControl1", "ItemControl2",
// ... stacked downwards; without a template the children "item1", "item2",
// ... are the items and the first one serves as the template. A list with
// a template fills itself from its string-table keys beginning "ITEM.".
// LListBoxItem ("Framework.ListBoxItem", "Framework.OverlayButton") is one
// entry: a button whose "on" look marks the selection.
//
// Notifications: "NID_SELECTION_CHANGE" after the selection changed (not
// while suppressed), "NID_ITEM_ACTIVATED" for a click on an item or Enter,
// "NID_ITEM_HOVER_CONDITION_CHANGE" and "NID_ITEM_LEFT_DRAG_CONDITION_CHANGE"
// passed on from the items. Keys: Up/Down one item, Home/End, Page Up/Down
// one view of items, Enter activates.
//
// Thread rule: user-interface thread only.
#include "ControlBase/ScrollView.h"
#include "Controls/Button.h"
#include "ObjectBase/NotificationHandler.h"

namespace Oryx {

class LListBoxItem : public LButton {
public:
    LListBoxItem(const RCPtr<LControl>& parent, const String& name);
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LListBoxItem>(result, parent, descriptor);
    }
    void OnCreateComplete() override;

protected:
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }
};

class LListBox : public LScrollView {
public:
    LListBox(const RCPtr<LControl>& parent, const String& name);
    ~LListBox() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LListBox>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    bool HasTemplate() const noexcept { return static_cast<bool>(m_template); }
    // The new item's index, or -1 when there is no template to clone.
    std::int32_t AddItem(const String& text);
    void RemoveAllItems();
    std::int32_t GetItemCount() const noexcept { return static_cast<std::int32_t>(m_items.size()); }
    RCPtr<LControl> GetItem(std::int32_t index) const;
    String GetItemText(std::int32_t index) const;
    // The item height of the template (0 without one).
    double GetItemHeight() const;
    // Selects `index` (-1 clears); returns the selected index, -1 for an
    // index out of range.
    std::int32_t SetSelectedIndex(std::int32_t index);
    std::int32_t GetSelectedIndex() const noexcept { return m_selected; }
    void SetSuppressSelectionNotification(bool suppress) noexcept { m_suppress = suppress; }
    // Scrolls so that the item is wholly in view.
    void ScrollIntoView(std::int32_t index);

protected:
    // Slot 1 of a two-slot look list while the focus is in the list.
    void OnConditionsChanged(LConditionsParam* param) override;

private:
    void AttachItem(const RCPtr<LControl>& item);
    ORYXRESULT OnItemDown(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnItemClick(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnItemHover(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnItemDrag(LNotificationDistributor* sender, LNotification* notification);
    std::int32_t IndexOf(const LNotificationDistributor* item) const;

    RCPtr<LNotificationHandler<LListBox>> m_handler;
    RCPtr<LControlDescriptor> m_template;
    std::vector<RCPtr<LControl>> m_items;
    std::int32_t m_selected = -1;
    std::int32_t m_created = 0;
    bool m_suppress = false;
};

} // namespace Oryx
