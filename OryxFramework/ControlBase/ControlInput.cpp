// LControl: conditions and their notifications, mouse input with capture,
// drags and clicks, the context menu, hit-testing, focus and Tab.
#include "ControlBase/Control.h"

#include "ControlBase/ControlFactory.h"
#include "ControlBase/Look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Oryx {

namespace {

// Buttons are coded 1 for left, 2 for middle and 4 for right, matching the bit mappings below.
bool IsButton(std::uint32_t button) noexcept { return button == 1 || button == 2 || button == 4; }

std::uint32_t DownBit(std::uint32_t button) noexcept {
    // Any value other than 1 or 2 maps to the right button's bit, so callers check IsButton first.
    return button == 1 ? kLeftDown : button == 2 ? kMiddleDown : kRightDown;
}

std::uint32_t DragBit(std::uint32_t button) noexcept {
    return button == 1 ? kLeftDrag : button == 2 ? kMiddleDrag : kRightDrag;
}

// The notifications of condition groups, in the order they are sent.
struct ConditionGroup {
    std::uint32_t mask;
    const char16_t* id;
};
// A group's notification is sent when any bit in its mask changes, and groups are sent in this
// array's order.
constexpr ConditionGroup kGroups[] = {
    {kHasFocus, u"NID_HAS_FOCUS_CONDITION_CHANGE"},
    {kContainsFocus, u"NID_CONTAINS_FOCUS_CONDITION_CHANGE"},
    {kHoverIncludingChildren, u"NID_HOVER_CONDITION_CHANGE"},
    {kCapture, u"NID_CAPTURE_CONDITION_CHANGE"},
    {kLeftDown | kLeftDrag, u"NID_LEFT_DRAG_CONDITION_CHANGE"},
    {kMiddleDown | kMiddleDrag, u"NID_MIDDLE_DRAG_CONDITION_CHANGE"},
    {kRightDown | kRightDrag, u"NID_RIGHT_DRAG_CONDITION_CHANGE"},
    {kEnabled, u"NID_ENABLED_CONDITION_CHANGE"},
    {kVisible, u"NID_VISIBLITY_CONDITION_CHANGE"},
};

} // namespace

std::uint32_t LControl::ButtonDownBit(std::uint32_t button) const noexcept { return DownBit(button); }

// --- Conditions --------------------------------------------------------------------

bool LControl::IsVisible() const {
    // A control is visible only if it and every ancestor have a layout marked visible and a
    // positive width and height. Writing the test as !(x > 0.0) also rejects NaN sizes.
    for (const LControl* control = this; control; control = control->m_parent.Get()) {
        if (!control->m_layout || !control->m_layout->visible || !(control->m_width > 0.0) ||
            !(control->m_height > 0.0))
            return false;
    }
    return true;
}

bool LControl::IsEnabled() const {
    // Unlike IsVisible, a missing layout does not disable a control; only an explicit
    // enabled=false anywhere up the chain does.
    for (const LControl* control = this; control; control = control->m_parent.Get()) {
        if (control->m_layout && !control->m_layout->enabled)
            return false;
    }
    return true;
}

std::uint32_t LControl::GetConditions() const {
    std::uint32_t bits = m_downBits | m_dragBits;
    if (m_hasFocus)
        bits |= kHasFocus;
    if (m_containsFocus)
        bits |= kContainsFocus;
    if (m_hover)
        bits |= kHover;
    // kHoverIncludingChildren also covers hovering descendants, which SetHover counts in
    // m_hoverDescendants.
    if (m_hover || m_hoverDescendants > 0)
        bits |= kHoverIncludingChildren;
    if (m_capture)
        bits |= kCapture;
    if (IsEnabled())
        bits |= kEnabled;
    if (IsVisible())
        bits |= kVisible;
    return bits;
}

void LControl::UpdateConditions() {
    const std::uint32_t now = GetConditions();
    // XOR against the cached bits gives exactly the bits that changed since the last update.
    const std::uint32_t changed = now ^ m_conditions;
    if (changed == 0)
        return;
    const std::uint32_t before = m_conditions;
    // The cache is stored before any notification, so a re-entrant UpdateConditions sees the new
    // state and sends nothing twice.
    m_conditions = now;
    // This holds a reference so that handlers which drop the last outside reference cannot destroy
    // the control mid-call.
    const RCPtr<LControl> self(this);
    m_conditionsParam = CreateConditionsParam(now, changed, m_pointer.x, m_pointer.y);
    const ConstRCPtr<LRefCountedObject> param(m_conditionsParam.Get());
    OnConditionsChanged(m_conditionsParam.Get());
    Send(u"NID_CONDITION_CHANGE", param);
    // The general NID_CONDITION_CHANGE goes out first, then one notification per changed group.
    for (const ConditionGroup& group : kGroups) {
        if ((changed & group.mask) != 0)
            Send(group.id, param);
    }
    IRootWindow* window = FindRootWindow();
    const bool becameInvisible = (changed & kVisible) != 0 && (now & kVisible) == 0;
    const bool captureReleased = (changed & kCapture) != 0 && (now & kCapture) == 0;
    // The root window re-delivers the pointer in two cases. The first is when a hovered control
    // became invisible without holding capture. The second is when capture was released while the
    // pointer was no longer over the control. Either way hover can move to whatever now lies under
    // the pointer.
    if (window != nullptr && (((before & kHover) != 0 && becameInvisible && (now & kCapture) == 0) ||
                              (captureReleased && (now & kHover) == 0)))
        window->RedeliverPointer();
    // Enabled and visible depend on ancestors, so children are re-evaluated, from last to first.
    if ((changed & (kEnabled | kVisible)) != 0) {
        for (std::int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
            const RCPtr<LControl> child = m_children.GetAt(i);
            child->UpdateConditions();
        }
    }
}

ORYXRESULT LControl::SetVisible(bool visible) {
    // Returns E_FAIL without a layout and S_FALSE when the value does not change.
    if (!m_layout)
        return E_FAIL;
    if (m_layout->visible == visible)
        return S_FALSE;
    // When hiding, the control invalidates while still visible so its old area gets repainted.
    // When showing, it invalidates after the change.
    if (!visible)
        Invalidate();
    m_layout->visible = visible;
    // Focus is moved to another control before conditions update, so the notifications see the
    // final focus state.
    if (!visible && (m_hasFocus || m_containsFocus) && m_parent)
        m_parent->MoveFocusAwayFrom(this);
    UpdateConditions();
    if (visible)
        Invalidate();
    return S_OK;
}

ORYXRESULT LControl::SetEnabled(bool enabled) {
    if (!m_layout)
        return E_FAIL;
    if (m_layout->enabled == enabled)
        return S_FALSE;
    m_layout->enabled = enabled;
    UpdateConditions();
    Invalidate();
    return S_OK;
}

void LControl::SetHover(bool hover, PointD position) {
    // The pointer position is recorded even when hover does not change, for use by later condition
    // parameters.
    m_pointer = position;
    if (hover == m_hover)
        return;
    m_hover = hover;
    const RCPtr<LControl> self(this);
    UpdateConditions();
    // Each ancestor's descendant-hover count rises or falls by one, so SetHover(true) and
    // SetHover(false) calls must stay balanced.
    for (LControl* ancestor = m_parent.Get(); ancestor; ancestor = ancestor->m_parent.Get()) {
        ancestor->m_hoverDescendants += hover ? 1 : -1;
        ancestor->UpdateConditions();
    }
}

// --- Focus ---------------------------------------------------------------------------

bool LControl::CanTakeFocus() const {
    return !m_notFocusable && IsVisible() && IsEnabled();
}

LControl* LControl::FindFocusedInTree() {
    LControl* control = GetTopLevelControl();
    // The search follows the m_containsFocus chain down from the top-level control. It returns
    // null when the top does not contain focus or when no child continues the chain.
    while (control && !control->m_hasFocus) {
        if (!control->m_containsFocus)
            return nullptr;
        LControl* next = nullptr;
        for (std::int32_t i = 0; i < control->m_children.GetCount(); ++i) {
            LControl* child = control->m_children.GetAt(i).Get();
            if (child->m_containsFocus) {
                next = child;
                break;
            }
        }
        control = next;
    }
    return control;
}

void LControl::SetFocusFlags(bool has, bool contains) {
    m_hasFocus = has;
    m_containsFocus = contains;
}

ORYXRESULT LControl::SetFocus() {
    // Visibility and enabled state are not checked here; this returns S_FALSE only for
    // non-focusable controls or the current focus.
    if (m_notFocusable)
        return S_FALSE;
    LControl* old = FindFocusedInTree();
    if (old == this)
        return S_FALSE;
    const RCPtr<LControl> self(this);
    RCPtrArray<LControl> touched;
    // The old focus chain is cleared before the new one is set, so shared ancestors end with
    // containsFocus true.
    if (old) {
        old->m_hasFocus = false;
        for (LControl* control = old; control; control = control->m_parent.Get()) {
            control->m_containsFocus = false;
            touched.Append(RCPtr<LControl>(control));
        }
    }
    m_hasFocus = true;
    for (LControl* control = this; control; control = control->m_parent.Get()) {
        control->m_containsFocus = true;
        touched.Append(RCPtr<LControl>(control));
    }
    // Notifications wait until both chains are consistent. Shared ancestors appear twice in
    // touched, but the second update finds nothing changed. For example, with focus moving from B
    // to its sibling C under A, touched holds B, A, C, A. A's flags end unchanged, so A sends
    // nothing.
    for (const RCPtr<LControl>& control : touched)
        control->UpdateConditions();
    if (IRootWindow* window = FindRootWindow())
        window->OnFocusControlChanged(this);
    return S_OK;
}

void LControl::ApplyFocusRemoval() {
    LControl* old = FindFocusedInTree();
    if (!old)
        return;
    RCPtrArray<LControl> touched;
    old->m_hasFocus = false;
    for (LControl* control = old; control; control = control->m_parent.Get()) {
        control->m_containsFocus = false;
        touched.Append(RCPtr<LControl>(control));
    }
    for (const RCPtr<LControl>& control : touched)
        control->UpdateConditions();
    if (IRootWindow* window = FindRootWindow())
        window->OnFocusControlChanged(nullptr);
}

void LControl::MoveFocusAwayFrom(LControl* child) {
    const RCPtr<LControl> self(this);
    // The next tab stop after the child takes focus. If there is none, or it is the child itself,
    // focus leaves the tree entirely.
    const RCPtr<LControl> next = GetNextTabControl(child, false);
    if (next && next.Get() != child)
        next->SetFocus();
    else
        ApplyFocusRemoval();
}

ORYXRESULT LControl::MoveFocus(LKeyParam* key) {
    if (key == nullptr)
        return E_INVALIDARG;
    // The direction comes from the escalation flag or from Shift being held.
    const bool backwards = key->backwards != 0 || key->IsShift();
    // An escalated key is rebuilt as a plain Tab and passed to the parent, or to the root window
    // at the top. The parent then moves on from its child that contains focus.
    if (key->escalate != 0) {
        const RCPtr<LKeyParam> tab = CreateKeyParam(LKeyParam::TabKeyCode(backwards), key->sides, 0, key->fromWindow);
        if (m_parent)
            return m_parent->MoveFocus(tab.Get());
        if (IRootWindow* window = m_rootWindow.Get())
            return window->MoveFocus(tab.Get());
        return S_FALSE;
    }
    const LControl* current = nullptr;
    // The search starts after the child containing focus. With none, current stays null and
    // GetNextTabControl starts from the beginning.
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children.GetAt(i)->m_containsFocus) {
            current = m_children.GetAt(i).Get();
            break;
        }
    }
    RCPtr<LControl> next = GetNextTabControl(current, backwards);
    if (!next)
        return S_FALSE;
    // Descend into containers to their first (last) candidate.
    for (RCPtr<LControl> inner = next->GetNextTabControl(nullptr, backwards); inner;
         inner = inner->GetNextTabControl(nullptr, backwards))
        next = inner;
    next->SetFocus();
    return S_OK;
}

ORYXRESULT LControl::OnKey(LKeyParam* key) {
    if (key == nullptr)
        return E_INVALIDARG;
    // Tab key-downs that the control does not want are escalated, so the parent chooses the next
    // tab stop.
    if (key->IsTab() && key->IsKeyDown() && !m_wantsTab) {
        const RCPtr<LKeyParam> escalated = CreateKeyParam(key->keyCode, key->sides, key->repeat, key->fromWindow);
        escalated->escalate = 1;
        escalated->backwards = key->IsShift() ? 1 : 0;
        return MoveFocus(escalated.Get());
    }
    return S_FALSE;
}

// --- Mouse ---------------------------------------------------------------------------

void LControl::RequestCapture() {
    if (m_capture)
        return;
    // The guard makes repeated requests harmless; the root window is told once and conditions
    // update once.
    m_capture = true;
    if (IRootWindow* window = FindRootWindow())
        window->SetCaptureControl(this);
    UpdateConditions();
}

void LControl::ReleaseCapture() {
    if (!m_capture)
        return;
    m_capture = false;
    if (IRootWindow* window = FindRootWindow())
        window->ReleaseCaptureControl(this);
    UpdateConditions();
}

void LControl::OnCaptureLost() {
    // Losing capture also drops all pressed and dragging buttons, since their release will not
    // arrive here.
    m_capture = false;
    m_downBits = 0;
    m_dragBits = 0;
    UpdateConditions();
}

ORYXRESULT LControl::OnMouseDown(LMouseButtonParam* param) {
    if (param == nullptr || !IsButton(param->button))
        return E_INVALIDARG;
    // A captured control receives buttons even while hidden or disabled, so that a press started
    // on it can finish.
    if (!m_capture && (!IsVisible() || !IsEnabled()))
        return S_FALSE;
    const RCPtr<LControl> self(this);
    m_pointer = {static_cast<double>(param->x), static_cast<double>(param->y)};
    // Focus moves before the button handlers run, so they see the pressed control already focused.
    SetFocus();
    m_pressPosition = m_pointer;
    m_downBits |= DownBit(param->button);
    // A new press of a button clears any stale drag of that button.
    m_dragBits &= ~DragBit(param->button);
    switch (param->button) {
    case 1:
        OnLeftDown(param);
        break;
    case 2:
        OnMiddleDown(param);
        break;
    default:
        OnRightDown(param);
        break;
    }
    // State 1 reports a double click, which follows the ordinary down handler.
    if (param->state == 1)
        OnDoubleClick(param);
    UpdateConditions();
    Send(u"NID_MOUSE_DOWN", ConstRCPtr<LRefCountedObject>(param));
    // Capture is taken after notification, so later moves and the release come to this control.
    RequestCapture();
    return S_OK;
}

ORYXRESULT LControl::OnMouseMove(LPointWithModifiersParam* param) {
    if (param == nullptr)
        return E_INVALIDARG;
    const RCPtr<LControl> self(this);
    m_pointer = {static_cast<double>(param->x), static_cast<double>(param->y)};
    if (m_downBits != 0) {
        // The drag test uses the larger of the rounded X and Y distances from the press. For
        // example, pressing at (10,10) with threshold 4, a move to (13.4,12) gives 3 and 2, which
        // is no drag; a move to (14,10) gives 4, and a drag begins.
        const double dx = std::fabs(std::round(m_pointer.x - m_pressPosition.x));
        const double dy = std::fabs(std::round(m_pointer.y - m_pressPosition.y));
        if (std::max(dx, dy) >= m_dragThreshold) {
            for (std::uint32_t button : {1u, 2u, 4u}) {
                if ((m_downBits & DownBit(button)) != 0) {
                    OnBeginDrag(button);
                    m_dragBits |= DragBit(button);
                }
            }
            // Every button still down becomes a drag at once, and the down bits are cleared so no
            // drag begins twice.
            m_downBits = 0;
            UpdateConditions();
        }
    }
    OnMouseMoved(param);
    Send(u"NID_MOUSE_MOVE", ConstRCPtr<LRefCountedObject>(param));
    return S_OK;
}

ORYXRESULT LControl::OnMouseUp(LMouseButtonParam* param) {
    if (param == nullptr || !IsButton(param->button))
        return E_INVALIDARG;
    if (!m_capture && (!IsVisible() || !IsEnabled()))
        return S_FALSE;
    const RCPtr<LControl> self(this);
    m_pointer = {static_cast<double>(param->x), static_cast<double>(param->y)};
    switch (param->button) {
    case 1:
        OnLeftUp(param);
        break;
    case 2:
        OnMiddleUp(param);
        break;
    default:
        OnRightUp(param);
        break;
    }
    const PointD origin = GetWindowPosition();
    // The release point is tested against the control's rectangle in window coordinates, taken
    // from GetWindowPosition.
    const bool over = RectT<double>{origin.x, origin.y, m_width, m_height}.Contains(m_pointer.x, m_pointer.y);
    const bool wasDown = (m_downBits & DownBit(param->button)) != 0;
    const bool dragged = (m_dragBits & DragBit(param->button)) != 0;
    // A click needs either a press that never became a drag and a release over the control, or a
    // finished drag when m_clickAfterDrag is set.
    const bool click = (over && wasDown) || (dragged && m_clickAfterDrag);
    m_downBits &= ~DownBit(param->button);
    m_dragBits &= ~DragBit(param->button);
    UpdateConditions();
    Send(u"NID_MOUSE_UP", ConstRCPtr<LRefCountedObject>(param));
    // Capture is held until no button is pressed or dragging.
    if (m_downBits == 0 && m_dragBits == 0)
        ReleaseCapture();
    // OnClick runs after capture is released, and only while the control is still enabled.
    if (click && IsEnabled())
        OnClick(param);
    return S_OK;
}

void LControl::OnClick(LMouseButtonParam* param) {
    const ConstRCPtr<LRefCountedObject> value(param);
    switch (param->button) {
    case 1:
        OnLeftClick(param);
        Send(u"NID_LEFT_CLICK", value);
        break;
    case 2:
        OnMiddleClick(param);
        Send(u"NID_MIDDLE_CLICK", value);
        break;
    default:
        OnRightClick(param);
        Send(u"NID_RIGHT_CLICK", value);
        {
            // A right click also opens a context menu, but only when GetContextMenuEntries returns
            // entries.
            const StringArray entries = GetContextMenuEntries();
            if (!entries.IsEmpty())
                ShowContextMenu(entries);
        }
        break;
    }
}

void LControl::OnRightClick(LMouseButtonParam* /*param*/) {}

void LControl::ShowContextMenu(const StringArray& entries) {
    LControlFactory* factory = GetFactory();
    if (factory == nullptr)
        return;
    // The menu is built from the factory's top-level descriptor named "contextMenu". The method
    // does nothing when there is no factory or descriptor, or when the created control is not an
    // LControl.
    const RCPtr<LControlDescriptor> descriptor = factory->FindTopLevelDescriptor(String(u"contextMenu"));
    if (!descriptor)
        return;
    const RCPtr<IControlFactoryTarget> created = factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(this));
    LControl* menu = created ? dynamic_cast<LControl*>(created.Get()) : nullptr;
    if (!menu)
        return;
    menu->SetMenuEntries(entries);
    menu->SetVisible(true);
}

// Wheel input is not handled by default, and S_FALSE reports that.
ORYXRESULT LControl::OnVerticalWheel(std::int32_t /*direction*/, std::uint32_t /*modifiers*/) { return S_FALSE; }

ORYXRESULT LControl::OnHorizontalWheel(std::int32_t /*direction*/, std::uint32_t /*modifiers*/) { return S_FALSE; }

// --- Hit-testing ---------------------------------------------------------------------

RCPtr<LControl> LControl::HitTest(PointD point) {
    if (!m_layout || !m_layout->visible || !(m_width > 0.0) || !(m_height > 0.0))
        return RCPtr<LControl>();
    // The unclipped controls lie over everything else: topmost (painted
    // last) first. Each is tried at the point moved into its parent's
    // coordinates.
    std::vector<Unclipped> unclipped;
    // Origins come back relative to this control, since the collection starts at (0,0).
    CollectUnclipped(unclipped, PointD{0.0, 0.0});
    const PointD local{point.x - m_x, point.y - m_y};
    for (auto it = unclipped.rbegin(); it != unclipped.rend(); ++it) {
        LControl& u = *it->control;
        if (!RectT<double>{it->origin.x, it->origin.y, u.m_width, u.m_height}.Contains(local.x, local.y))
            continue;
        // HitTestTree expects a point in the parent's coordinates, because it subtracts the
        // control's own position, so the control's m_x and m_y are added back.
        const PointD inParent{local.x - it->origin.x + u.m_x, local.y - it->origin.y + u.m_y};
        if (RCPtr<LControl> hit = u.HitTestTree(inParent))
            return hit;
    }
    return HitTestTree(point);
}

RCPtr<LControl> LControl::HitTestTree(PointD point) {
    if (!m_layout || !m_layout->visible || !(m_width > 0.0) || !(m_height > 0.0))
        return RCPtr<LControl>();
    if (!RectT<double>{m_x, m_y, m_width, m_height}.Contains(point.x, point.y))
        return RCPtr<LControl>();
    const PointD local{point.x - m_x, point.y - m_y};
    // With no looks the whole control is client area. Otherwise the point must lie in the client
    // rectangle of some look whose weight is positive.
    bool inClient = m_looks.empty();
    for (std::size_t i = 0; i < m_looks.size() && !inClient; ++i) {
        if (m_lookWeights[i] > 0.0f) {
            const RectT<double> client = GetClientRect(static_cast<std::int32_t>(i));
            inClient = client.Contains(local.x, local.y);
        }
    }
    if (inClient) {
        const RectT<double> client = GetClientRect();
        // Child coordinates are measured from the client origin and shifted by the scroll offset.
        const PointD childPoint{local.x - client.x + m_scrollX, local.y - client.y + m_scrollY};
        // Children are walked in reverse paint order, so the topmost one wins.
        for (std::int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
            const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::Paint);
            // Unclipped children were tried first (HitTest).
            if (child->m_layout && !child->m_layout->clipToParent)
                continue;
            if (RCPtr<LControl> hit = child->HitTestTree(childPoint))
                return hit;
        }
    }
    // A hit-transparent control returns null even on a hit, so the caller goes on to controls
    // beneath it.
    if (m_hitTransparent)
        return RCPtr<LControl>();
    return RCPtr<LControl>(this);
}

} // namespace Oryx
