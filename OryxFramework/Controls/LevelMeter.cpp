// LLevelMeter: the overlay and the latching clip light.
#include "Controls/LevelMeter.h"

#include <cmath>

namespace Oryx {

LLevelMeter::LLevelMeter(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {
    LControl::SetNotFocusable(true);
}

LLevelMeter::~LLevelMeter() {
    // Detaching the handler stops it from calling back into a meter that is being destroyed.
    if (m_meterHandler)
        m_meterHandler->DetachOwner();
}

void LLevelMeter::Destroy() {
    if (m_meterHandler) {
        m_meterHandler->DetachOwner();
        m_meterHandler.Reset();
    }
    // Drops the references to the children before the base class tears down.
    m_overlay.Reset();
    m_light.Reset();
    LControl::Destroy();
}

void LLevelMeter::OnCreateComplete() {
    LControl::OnCreateComplete();
    m_overlay = FindChild(String(u"activeOverlay"));
    m_light = FindChild(String(u"peakHi"));
    if (m_light) {
        // The light starts out dark. Its click handler is set up only when a "peakHi" child
        // exists.
        m_light->SetVisible(false);
        m_meterHandler = RCPtr<LNotificationHandler<LLevelMeter>>(new LNotificationHandler<LLevelMeter>(this));
        m_meterHandler->Register(m_light.Get(), u"NID_LEFT_CLICK", &LLevelMeter::OnLightClick);
    }
    // Sizes the overlay for the starting value.
    Update();
}

void LLevelMeter::Unlatch() {
    // Does nothing, and sends nothing, when no clip is latched.
    if (!m_latched)
        return;
    m_latched = false;
    if (m_light)
        m_light->SetVisible(false);
    Send(u"NID_CLIPLIGHT_UNLATCHED");
}

void LLevelMeter::OnLeftClick(LMouseButtonParam* param) {
    LControl::OnLeftClick(param);
    Unlatch();
}

ORYXRESULT LLevelMeter::OnLightClick(LNotificationDistributor*, LNotification*) {
    Unlatch();
    return S_OK;
}

void LLevelMeter::OnValueChanged() {
    LControl::OnValueChanged();
    // Latches only on the way up. Falling below kClipLevel later leaves the light lit until
    // Unlatch.
    if (GetValue() >= kClipLevel && !m_latched) {
        m_latched = true;
        if (m_light)
            m_light->SetVisible(true);
    }
    Update();
}

void LLevelMeter::OnBoundsChanged() {
    LControl::OnBoundsChanged();
    Update();
}

void LLevelMeter::Update() {
    if (!m_overlay || !m_overlay->GetLayout())
        return;
    const RectT<double> client = GetClientRect();
    // A square meter counts as horizontal, because the test is strictly taller than wide.
    const bool vertical = client.height > client.width;
    LLayoutDescriptor& layout = *m_overlay->GetLayout();
    // Resets every size, position and limit, so settings from the other orientation do not linger.
    layout.xSize = LLayoutDescriptor::Size{};
    layout.ySize = LLayoutDescriptor::Size{};
    layout.xPosition = LLayoutDescriptor::Position{};
    layout.yPosition = LLayoutDescriptor::Position{};
    layout.xMin = layout.yMin = LLayoutDescriptor::Limit{};
    if (vertical) {
        layout.xSize.abs = client.width;
        // Anchored at the bottom. For a 20 × 200 client at value 0.5, the overlay is 20 × 100
        // along the bottom edge.
        layout.ySize.abs = std::round(client.height * GetValue());
        layout.yPosition.rel = 1.0f;
        layout.yPosition.anchor = 1.0f;
    } else {
        layout.xSize.abs = std::round(client.width * GetValue());
        layout.ySize.abs = client.height;
    }
    m_overlay->Layout();
    Invalidate();
}

} // namespace Oryx
