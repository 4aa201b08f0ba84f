// LListBox and LListBoxItem: items from the template, selection, keys.
#include "Controls/ListBox.h"

#include "ControlBase/ControlFactory.h"
#include "Controls/ComboBox.h"
#include "Controls/StateLook.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationParams.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Oryx {

namespace {
// The order here must match the four Register calls in AttachItem. RemoveAllItems unregisters from
// this same list.
const char16_t* const kItemNotifications[] = {u"NID_MOUSE_DOWN", u"NID_LEFT_CLICK", u"NID_HOVER_CONDITION_CHANGE",
                                              u"NID_LEFT_DRAG_CONDITION_CHANGE"};

// `prefix` followed by the decimal number `n`.
String Numbered(const char16_t* prefix, std::int32_t n) {
    // ("item", 3) gives "item3". The digits from to_string are ASCII, so widening each one is
    // exact.
    std::u16string text(prefix);
    for (const char digit : std::to_string(n))
        text.push_back(static_cast<char16_t>(digit));
    return String(text.c_str());
}
} // namespace

LListBoxItem::LListBoxItem(const RCPtr<LControl>& parent, const String& name) : LButton(parent, name) {}

void LListBoxItem::OnCreateComplete() {
    LButton::OnCreateComplete();
    // The list takes the focus and the keys; the items are no tab stops.
    SetNotFocusable(true);
}

LListBox::LListBox(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LListBox::~LListBox() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LListBox::Destroy() {
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    m_items.clear();
    LScrollView::Destroy();
}

ORYXRESULT LListBox::Initialize() {
    const ORYXRESULT result = LScrollView::Initialize();
    if (Failed(result))
        return result;
    // Created before any item is attached, because AttachItem and AddItem register through it.
    if (!m_handler)
        m_handler = RCPtr<LNotificationHandler<LListBox>>(new LNotificationHandler<LListBox>(this));
    if (const RCPtr<LControl> templ = FindChild(String(u"templateItem"))) {
        m_template = templ->GetDescriptor();
        templ->SetVisible(false);
        templ->SetNotFocusable(true);
        if (const RCPtr<LStringTable>& entry = GetStringTableEntry()) {
            for (const auto& [key, text] : *entry) {
                // Keys need at least one character after "ITEM.". Items are added in the order the
                // table is walked.
                if (key.GetLength() > 5 && key.Left(5).Equals(u"ITEM."))
                    AddItem(text);
            }
        }
        // A list with a template returns here and never scans the numbered "item" children.
        return result;
    }
    // Stops at the first missing number, so with item1, item2 and item4, only two items are found.
    // m_created counts them, so the first clone after three items is named "ItemControl4".
    for (std::int32_t n = 1;; ++n) {
        const RCPtr<LControl> item = FindChild(Numbered(u"item", n));
        if (!item)
            break;
        if (!m_template)
            m_template = item->GetDescriptor();
        AttachItem(item);
        ++m_created;
    }
    return result;
}

void LListBox::AttachItem(const RCPtr<LControl>& item) {
    m_items.push_back(item);
    // Only items that are buttons are made unfocusable here.
    if (auto* button = dynamic_cast<LButton*>(item.Get()))
        button->SetNotFocusable(true);
    m_handler->Register(item.Get(), kItemNotifications[0], &LListBox::OnItemDown);
    m_handler->Register(item.Get(), kItemNotifications[1], &LListBox::OnItemClick);
    m_handler->Register(item.Get(), kItemNotifications[2], &LListBox::OnItemHover);
    m_handler->Register(item.Get(), kItemNotifications[3], &LListBox::OnItemDrag);
}

std::int32_t LListBox::AddItem(const String& text) {
    LControlFactory* factory = GetFactory();
    // Any of these missing means nothing is created, and -1 is returned.
    if (!m_template || factory == nullptr || !m_handler)
        return -1;
    RCPtr<LControlDescriptor> descriptor(new LControlDescriptor());
    descriptor->className = m_template->className;
    // Named from m_created + 1, which only grows after a successful creation. A failed attempt
    // lets the next one reuse the same name.
    descriptor->name = Numbered(u"ItemControl", m_created + 1);
    descriptor->parent = m_template->parent;
    descriptor->skin = m_template->skin;
    descriptor->createParameters = m_template->createParameters;
    // The template's children too (a checked item's box).
    descriptor->children = m_template->children;
    // A template with no layout gets a default one. The y position is reset so the template's own
    // y position is not used.
    descriptor->layout = m_template->layout ? m_template->layout->Clone() : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor());
    LLayoutDescriptor::Position& y = descriptor->layout->yPosition;
    y = LLayoutDescriptor::Position{};
    // The first item keeps the default position. Each later item is placed at the bottom of the
    // last item.
    if (!m_items.empty()) {
        // Directly below the previous item.
        y.reference = LLayoutDescriptor::PositionControl;
        y.referenceName = m_items.back()->GetName();
        y.rel = 1.0f;
    }
    descriptor->layout->visible = true;
    const RCPtr<IControlFactoryTarget> created = factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(this));
    RCPtr<LControl> item(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
    if (!item)
        return -1;
    ++m_created;
    item->SetLabel(text);
    AttachItem(item);
    // The new item is last, so its index is the count minus one.
    return static_cast<std::int32_t>(m_items.size()) - 1;
}

void LListBox::RemoveAllItems() {
    for (const RCPtr<LControl>& item : m_items) {
        // Unregistered first, so a destroyed item cannot call back into the list.
        for (const char16_t* id : kItemNotifications)
            m_handler->Unregister(item.Get(), id);
        // A control named "templateItem" leaves the list but is not destroyed.
        if (item->GetName() != String(u"templateItem")) {
            // Leaves the list as a child does (its reference on the list goes too).
            item->Destroy();
            item->SetParent(RCPtr<LControl>());
        }
    }
    m_items.clear();
    // The selection is cleared without sending "NID_SELECTION_CHANGE". m_created is not reset, so
    // new clones keep counting up.
    m_selected = -1;
    OnChildrenChanged();
    Layout();
}

RCPtr<LControl> LListBox::GetItem(std::int32_t index) const {
    // Out of range, including -1, gives an empty pointer.
    if (index < 0 || index >= GetItemCount())
        return RCPtr<LControl>();
    return m_items[static_cast<std::size_t>(index)];
}

String LListBox::GetItemText(std::int32_t index) const {
    const RCPtr<LControl> item = GetItem(index);
    return item ? item->GetLabel() : String();
}

double LListBox::GetItemHeight() const {
    // Uses the first item's actual height when one exists, else the template layout's absolute
    // height.
    if (!m_items.empty())
        return m_items.front()->GetBounds().height;
    return m_template && m_template->layout ? m_template->layout->ySize.abs : 0.0;
}

std::int32_t LListBox::SetSelectedIndex(std::int32_t index) {
    // An index past the end returns -1 and leaves the selection as it was. Any index below -1
    // clears it. Re-selecting the current index sends nothing. With 5 items, 7 gives -1 and -5
    // clears.
    if (index >= GetItemCount())
        return -1;
    if (index < -1)
        index = -1;
    if (index == m_selected)
        return m_selected;
    // Value 0 and 1 switch the item's look off and on.
    if (const RCPtr<LControl> old = GetItem(m_selected))
        old->SetValue(0.0);
    m_selected = index;
    if (const RCPtr<LControl> item = GetItem(index))
        item->SetValue(1.0);
    if (!m_suppress)
        Send(u"NID_SELECTION_CHANGE");
    return m_selected;
}

void LListBox::ScrollIntoView(std::int32_t index) {
    const RCPtr<LControl> item = GetItem(index);
    if (!item)
        return;
    const RectT<double> bounds = item->GetBounds();
    const RectT<double> view = GetViewRect();
    const PointD offset = GetScrollOffset();
    double y = offset.y;
    // Scrolls only as far as needed. With a view 100 high at offset 0, an item at y 120 and 20
    // high sets the offset to 40. An item above the view is brought to the top.
    if (bounds.y < offset.y)
        y = bounds.y;
    else if (bounds.y + bounds.height > offset.y + view.height)
        y = bounds.y + bounds.height - view.height;
    if (y != offset.y)
        SetScrollOffset({offset.x, y});
}

std::int32_t LListBox::IndexOf(const LNotificationDistributor* item) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // Matched by object identity, so a sender that is not one of the items gives -1, which
        // clears the selection.
        if (static_cast<const LNotificationDistributor*>(m_items[i].Get()) == item)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

ORYXRESULT LListBox::OnItemDown(LNotificationDistributor* sender, LNotification*) {
    // Takes the focus first, so later keys reach the list.
    SetFocus();
    SetSelectedIndex(IndexOf(sender));
    return S_OK;
}

ORYXRESULT LListBox::OnItemClick(LNotificationDistributor* sender, LNotification*) {
    // Mouse down has already selected the item, so an ordinary click on an item activates it.
    if (IndexOf(sender) == m_selected && m_selected >= 0)
        Send(u"NID_ITEM_ACTIVATED");
    return S_OK;
}

ORYXRESULT LListBox::OnItemHover(LNotificationDistributor*, LNotification* notification) {
    // Passes on the item's own parameter unchanged.
    Send(u"NID_ITEM_HOVER_CONDITION_CHANGE", ConstRCPtr<LRefCountedObject>(notification->GetParam()));
    return S_OK;
}

ORYXRESULT LListBox::OnItemDrag(LNotificationDistributor*, LNotification* notification) {
    Send(u"NID_ITEM_LEFT_DRAG_CONDITION_CHANGE", ConstRCPtr<LRefCountedObject>(notification->GetParam()));
    return S_OK;
}

ORYXRESULT LListBox::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl() &&
        GetItemCount() > 0) {
        const std::int32_t last = GetItemCount() - 1;
        const double itemHeight = GetItemHeight();
        // Page is the number of whole items that fit in the view, and is at least 1. A view 100
        // high with items 22 high gives 4.
        const std::int32_t page =
            itemHeight > 0.0 ? std::max(1, static_cast<std::int32_t>(GetViewRect().height / itemHeight)) : 1;
        // -2 marks a key that is not handled here, so it falls through to the base class.
        std::int32_t target = -2;
        switch (key->GetVirtualKey()) {
        // Virtual keys Up, Down, Home, End, Page Up, Page Down and Enter. With no selection, Up
        // and Down pick the first item, and Page Down counts from 0.
        case 0x26: target = m_selected < 0 ? 0 : std::max(0, m_selected - 1); break;
        case 0x28: target = m_selected < 0 ? 0 : std::min(last, m_selected + 1); break;
        case 0x24: target = 0; break;
        case 0x23: target = last; break;
        case 0x21: target = std::max(0, m_selected - page); break;
        case 0x22: target = std::min(last, std::max(0, m_selected) + page); break;
        case 0x0D:
            if (m_selected >= 0)
                Send(u"NID_ITEM_ACTIVATED");
            // Enter is taken even when nothing is selected.
            return S_OK;
        default: break;
        }
        if (target >= 0) {
            SetSelectedIndex(target);
            ScrollIntoView(target);
            return S_OK;
        }
    }
    const ORYXRESULT result = LScrollView::OnKey(key);
    // The list of a drop-down holds the focus while it is open: a key it
    // does not use (Escape) goes to the drop-down, which closes it.
    if (result == S_FALSE && key != nullptr && !key->IsTab()) {
        // Tab is not passed on, so focus movement stays with the base class.
        if (auto* owner = dynamic_cast<LDropDownControl*>(GetParent().Get()); owner != nullptr && owner->IsDropDownOpen())
            return owner->OnKey(key);
    }
    return result;
}

void LListBox::OnConditionsChanged(LConditionsParam* param) {
    LScrollView::OnConditionsChanged(param);
    // Refreshes the look after the base has applied the new conditions.
    UpdateStateLook(*this);
}

} // namespace Oryx
