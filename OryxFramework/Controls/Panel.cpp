// LPanel: focus movement among the children.
#include "Controls/Panel.h"

#include "Controls/StateLook.h"

#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationParams.h"
#include "Utilities/Storage/Exception.h"

namespace Oryx {

// Adds focus movement to a scroll view. Arrow keys move the focus among the panel's children in
// tab order without wrapping, and a sibling-key notification from the parent hands the focus into
// the panel. Initialize registers for that notification with the parent, so the panel reacts to it
// only after Initialize succeeds. OnConditionsChanged also refreshes the state look.
LPanel::LPanel(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LPanel::~LPanel() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LPanel::Destroy() {
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    LScrollView::Destroy();
}

ORYXRESULT LPanel::Initialize() {
    const ORYXRESULT result = LScrollView::Initialize();
    if (Failed(result))
        return result;
    if (const RCPtr<LControl>& parent = GetParent()) {
        // The handler is created once and reused if Initialize runs again.
        if (!m_handler)
            m_handler = RCPtr<LNotificationHandler<LPanel>>(new LNotificationHandler<LPanel>(this));
        ORYX_CHECK_RESULT(m_handler->Register(parent.Get(), u"NID_SIBLING_KEY", &LPanel::OnSiblingKey),
                          "Oryx::LPanel::Initialize");
    }
    return result;
}

ORYXRESULT LPanel::OnSiblingKey(LNotificationDistributor*, LNotification* notification) {
    const auto* param = notification != nullptr ? notification->GetParamAs<LSiblingKeyParam>() : nullptr;
    // A notification meant for another panel is declined with S_FALSE; when the focus is already
    // inside, it stays where it is.
    if (param == nullptr || param->owner.Get() != static_cast<LRefCountedObject*>(this))
        return S_FALSE;
    if (ContainsFocus())
        return S_OK;
    // Passing no current control asks for the first control in tab order.
    if (const RCPtr<LControl> first = GetNextTabControl(nullptr, false)) {
        first->SetFocus();
        return S_OK;
    }
    return S_FALSE;
}

ORYXRESULT LPanel::MoveFocusAmongChildren(bool backwards) {
    const LControl* current = nullptr;
    LControl::ChildControlList& children = GetChildren();
    // The child holding the focus, directly or in a descendant, is the starting point; when there
    // is none, the first tab control is chosen.
    for (std::int32_t i = 0; i < children.GetCount(); ++i) {
        if (children.GetAt(i)->ContainsFocus()) {
            current = children.GetAt(i).Get();
            break;
        }
    }
    const RCPtr<LControl> next = GetNextTabControl(current, backwards);
    if (!next || next.Get() == current)
        return S_FALSE;
    // No wrapping: an arrow key at the end of the row leaves the focus there.
    if (current != nullptr) {
        const std::int32_t from = children.IndexOf(current);
        const std::int32_t to = children.IndexOf(next.Get());
        std::int32_t fromTab = -1;
        std::int32_t toTab = -1;
        for (std::int32_t i = 0; i < children.GetCount(); ++i) {
            const LControl* c = children.GetAt(i, LControl::ChildControlList::Tab).Get();
            if (c == children.GetAt(from).Get())
                fromTab = i;
            if (c == children.GetAt(to).Get())
                toTab = i;
        }
        // With tab order A, B, C and the focus in C, a forward move yields A at tab index 0, below
        // 2, so the focus does not move.
        if (backwards ? toTab > fromTab : toTab < fromTab)
            return S_FALSE;
    }
    next->SetFocus();
    return S_OK;
}

void LPanel::OnConditionsChanged(LConditionsParam* param) {
    LScrollView::OnConditionsChanged(param);
    UpdateStateLook(*this);
}

ORYXRESULT LPanel::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        const std::uint32_t vk = key->GetVirtualKey();
        if (vk == kLeft || vk == kUp || vk == kRight || vk == kDown) {
            // Left and Up move backwards; when nothing moves, the key goes on to the scroll view.
            if (MoveFocusAmongChildren(vk == kLeft || vk == kUp) == S_OK)
                return S_OK;
        }
    }
    return LScrollView::OnKey(key);
}

} // namespace Oryx
