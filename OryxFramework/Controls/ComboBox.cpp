// LComboBox: selection, placing and opening the list, mouse and keys.
#include "Controls/ComboBox.h"

#include "Controls/ListBox.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationParams.h"

#include <algorithm>
#include <cstdlib>

namespace Oryx {

LComboBox::LComboBox(const RCPtr<LControl>& parent, const String& name) : LDropDownControl(parent, name) {}

LComboBox::~LComboBox() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LComboBox::Destroy() {
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    // The child references are dropped before the base Destroy tears down the children.
    m_list.Reset();
    m_textBox.Reset();
    LDropDownControl::Destroy();
}

// Null when "listBox" is missing or is not an LListBox, so every caller checks the result.
LListBox* LComboBox::GetListBox() const noexcept { return dynamic_cast<LListBox*>(m_list.Get()); }

ORYXRESULT LComboBox::Initialize() {
    const ORYXRESULT result = LDropDownControl::Initialize();
    if (Failed(result))
        return result;
    if (const RCPtr<LControlDescriptor> descriptor = GetDescriptor()) {
        // strtol gives 0 for text that is not a number, so a bad value selects the first entry,
        // the same as an absent one.
        if (const String* text = descriptor->GetCreateParameter(String(u"INITIAL_SELECTED_INDEX")))
            m_initialIndex = static_cast<std::int32_t>(std::strtol(text->ToUTF8().ToStd().c_str(), nullptr, 10));
    }
    return result;
}

void LComboBox::OnCreateComplete() {
    LDropDownControl::OnCreateComplete();
    // The handler is made even without a list, but it is registered only when "listBox" exists.
    m_handler = RCPtr<LNotificationHandler<LComboBox>>(new LNotificationHandler<LComboBox>(this));
    m_list = FindChild(String(u"listBox"));
    m_textBox = FindChild(String(u"textBox"));
    if (!m_list)
        return;
    m_handler->Register(m_list.Get(), u"NID_ITEM_ACTIVATED", &LComboBox::OnItemActivated);
    // The list starts hidden; SetDropDownOpen shows it.
    m_list->SetVisible(false);
    if (const RCPtr<LLayoutDescriptor>& layout = m_list->GetLayout()) {
        // A zero minimum width becomes the combo box's current width, so the open list is at least
        // as wide as the combo box.
        if (!(layout->xMin.abs > 0.0) || !(layout->xMax.abs > 0.0)) {
            if (!(layout->xMin.abs > 0.0))
                layout->xMin.abs = GetBounds().width;
        }
        if (!(layout->yMin.abs > 0.0) || !(layout->yMax.abs > 0.0)) {
            // A zero minimum height becomes one item height, so the open list is at least one row
            // high.
            if (!(layout->yMin.abs > 0.0))
                if (const LListBox* list = GetListBox())
                    layout->yMin.abs = list->GetItemHeight();
        }
        if (layout->yMax.abs > 0.0)
            m_list->Layout();
    }
    // An entry is selected at creation only if entries already exist. A list filled later, for
    // example on "NID_DROPDOWN_OPENING", keeps m_selected at -1 until something selects it.
    if (const LListBox* list = GetListBox(); list != nullptr && list->GetItemCount() > 0)
        SetSelectedIndex(m_initialIndex);
    UpdateLook();
}

std::int32_t LComboBox::ComputeLookIndex() const {
    // The order of tests sets precedence: disabled, then open, then pressed, then focus, then
    // hover. Example: a closed, focused, hovered combo box that is not pressed gets 3.
    if (!IsEnabled())
        return 6;
    const std::uint32_t conditions = GetConditions();
    const bool over = (conditions & kHover) != 0;
    if (IsDropDownOpen())
        return over ? 5 : 4;
    if ((conditions & kLeftDown) != 0 && over)
        return 2;
    if (HasFocus())
        return 3;
    return over ? 1 : 0;
}

void LComboBox::UpdateLook() {
    const std::int32_t index = ComputeLookIndex();
    // A slot at or beyond the skin's look count is ignored, so a skin with fewer looks keeps its
    // current one.
    if (index < GetLookCount() && index != GetCurrentLookIndex())
        SetLookIndex(index);
}

bool LComboBox::IsDropDownOpen() const {
    // A list that is visible but laid out to zero width or height counts as closed.
    if (!m_list || !m_list->GetLayout())
        return false;
    const RectT<double> bounds = m_list->GetBounds();
    return m_list->GetLayout()->visible && bounds.width > 0.0 && bounds.height > 0.0;
}

std::int32_t LComboBox::SetSelectedIndex(std::int32_t index) {
    LListBox* list = GetListBox();
    if (list == nullptr) {
        m_selected = -1;
        return -1;
    }
    const std::int32_t before = m_selected;
    // A negative index clears both selections, but sends no "NID_SELECTION_CHANGE" and keeps the
    // label.
    if (index < 0) {
        list->SetSelectedIndex(-1);
        m_selected = -1;
        return -1;
    }
    // The combo keeps whatever index the list reports back. A negative answer leaves the label and
    // text box unchanged and sends nothing.
    m_selected = list->SetSelectedIndex(index);
    if (m_selected < 0)
        return -1;
    const String text = list->GetItemText(m_selected);
    SetLabel(text);
    if (m_textBox)
        m_textBox->SetLabel(text);
    Invalidate();
    // Sent only when the index really changes. Reselecting the same entry updates the label but
    // stays silent.
    if (m_selected != before)
        Send(u"NID_SELECTION_CHANGE");
    return m_selected;
}

void LComboBox::PlaceList() {
    LListBox* list = GetListBox();
    if (list == nullptr || !m_list->GetLayout())
        return;
    // Sent before anything is measured, so entries the owner adds during it count in the height
    // below.
    Send(u"NID_DROPDOWN_OPENING");
    IRootWindow* window = FindRootWindow();
    const double clientHeight = window != nullptr ? window->GetTopLevelFrame().height : 0.0;
    const double y = GetWindowPosition().y;
    const double h = GetBounds().height;
    // Example: a client height of 600, a combo at y 500 and a height of 20 give below = 600 - 520
    // - 5 = 75 and above = 495. Ten items of 20 want 200, which does not fit below, and above is
    // larger, so the list opens upwards with size min(200, 495) = 200.
    const double below = clientHeight - (y + h) - kEdgeMargin;
    const double above = y - kEdgeMargin;
    const double wanted = list->GetItemCount() * list->GetItemHeight();
    const RCPtr<LControlDescriptor>& designed = m_list->GetDescriptor();
    const double designedMax = designed && designed->layout ? designed->layout->yMax.abs : 0.0;
    LLayoutDescriptor& layout = *m_list->GetLayout();
    const double currentMax = layout.yMax.abs;

    bool down = wanted <= below || above <= below;
    // Once the list already has a maximum height and the designed maximum fits on either side, the
    // designed maximum decides the direction, preferring downwards when it fits there.
    if (currentMax != 0.0 && designedMax > 0.0 && (designedMax <= below || designedMax <= above))
        down = designedMax <= below;
    m_upwards = !down;
    const double available = std::max(0.0, down ? below : above);
    double limit = 0.0;
    // The limit stays 0 only when there is no designed maximum and all entries fit.
    if (designedMax > 0.0)
        limit = std::min(designedMax, available);
    else if (wanted > available)
        limit = available;
    layout.yMax = LLayoutDescriptor::Limit{};
    layout.yMax.abs = limit;
    layout.ySize = LLayoutDescriptor::Size{};
    layout.ySize.abs = std::min(wanted, available);
    layout.yPosition = LLayoutDescriptor::Position{};
    layout.yPosition.reference = LLayoutDescriptor::PositionParent;
    // rel picks the combo box's edge and anchor the list's edge. Downwards, the list's top meets
    // the combo's bottom; upwards, the list's bottom meets the combo's top.
    layout.yPosition.rel = down ? 1.0f : 0.0f;
    layout.yPosition.anchor = down ? 0.0f : 1.0f;
    // Shown above everything else of the parent, outside the combo box.
    layout.clipToParent = false;
    m_list->Layout();

    // The entry that shows the current label (the first of equals), or 0.
    std::int32_t match = -1;
    // The loop runs backwards, so the last assignment is the lowest matching index.
    for (std::int32_t i = list->GetItemCount() - 1; i >= 0; --i) {
        if (list->GetItemText(i) == GetLabel())
            match = i;
    }
    if (match < 0)
        match = 0;
    // The highlight moves to the current entry without the list's selection notification, so
    // opening does not look like a choice.
    list->SetSuppressSelectionNotification(true);
    list->ScrollIntoView(match);
    list->SetSelectedIndex(match);
    list->SetSuppressSelectionNotification(false);
}

ORYXRESULT LComboBox::SetDropDownOpen(bool open) {
    if (!m_list)
        return E_FAIL;
    // The list is placed only with a parent, since placing depends on the position within the
    // window.
    if (open && GetParent())
        PlaceList();
    m_list->SetVisible(open);
    // The open list takes the focus. Closing leaves the focus to the caller.
    if (open)
        m_list->SetFocus();
    UpdateLook();
    return S_OK;
}

ORYXRESULT LComboBox::OnItemActivated(LNotificationDistributor*, LNotification*) {
    if (LListBox* list = GetListBox()) {
        // The list's highlighted index is taken as the choice. The list is then closed and the
        // focus returned to the combo box.
        SetSelectedIndex(list->GetSelectedIndex());
        SetDropDownOpen(false);
        SetFocus();
    }
    return S_OK;
}

ORYXRESULT LComboBox::OnMouseDown(LMouseButtonParam* param) {
    // Marks that the base mouse-down is running, so OnConditionsChanged can tell a focus gain
    // caused by this press.
    m_inPress = true;
    const ORYXRESULT result = LDropDownControl::OnMouseDown(param);
    m_inPress = false;
    return result;
}

void LComboBox::OnConditionsChanged(LConditionsParam* param) {
    LDropDownControl::OnConditionsChanged(param);
    // Gaining the focus while the list is open means the focus came back from the list, so the
    // list is closed.
    if (param != nullptr && (param->changed & kHasFocus) != 0 && (param->conditions & kHasFocus) != 0 &&
        IsDropDownOpen()) {
        SetDropDownOpen(false);
        // Remembered only for the press that took the focus.
        m_wasOpenOnFocus = m_inPress;
    }
    UpdateLook();
}

void LComboBox::OnLeftDown(LMouseButtonParam* param) {
    LDropDownControl::OnLeftDown(param);
    // The press that took the focus from the open list closed it: it does
    // not open it again.
    if (m_wasOpenOnFocus)
        m_wasOpenOnFocus = false;
    else
        SetDropDownOpen(true);
}

ORYXRESULT LComboBox::OnKey(LKeyParam* key) {
    // Only unmodified key-downs without a character are handled here; Shift is excluded too,
    // unlike in LComboMenu and LComboSlider.
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl() &&
        !key->IsShift()) {
        const std::uint32_t vk = key->GetVirtualKey();
        if (!IsDropDownOpen() && (vk == 0x28 || vk == 0x0D)) {
            SetDropDownOpen(true);
            return S_OK;
        }
        if (IsDropDownOpen() && vk == 0x1B) {
            // The list is hidden directly, not through SetDropDownOpen. The focus then returns to
            // the combo box.
            m_list->SetVisible(false);
            SetFocus();
            UpdateLook();
            return S_OK;
        }
    }
    return LDropDownControl::OnKey(key);
}

} // namespace Oryx
