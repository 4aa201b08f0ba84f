// LScrollbar: arrows, channel paging, thumb sizing and dragging, keys.
#include "Controls/ScrollBar.h"

#include "Controls/Button.h"
#include "Controls/StateLook.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationParams.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace {
// These are virtual-key codes compared with GetVirtualKey in OnKey.
constexpr std::uint32_t kPageUp = 0x21;
constexpr std::uint32_t kPageDown = 0x22;
constexpr std::uint32_t kEnd = 0x23;
constexpr std::uint32_t kHome = 0x24;
constexpr std::uint32_t kLeft = 0x25;
constexpr std::uint32_t kUp = 0x26;
constexpr std::uint32_t kRight = 0x27;
constexpr std::uint32_t kDown = 0x28;
} // namespace

LScrollbar::LScrollbar(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

LScrollbar::~LScrollbar() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LScrollbar::Destroy() {
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    // Destroy drops the references to the skin children that OnCreateComplete looked up.
    m_channel.Reset();
    m_thumb.Reset();
    m_dec.Reset();
    m_inc.Reset();
    LControl::Destroy();
}

void LScrollbar::OnCreateComplete() {
    // The handler must exist before the registrations below. Arrows, channel and thumb are wired
    // only when the skin supplies them.
    m_handler = RCPtr<LNotificationHandler<LScrollbar>>(new LNotificationHandler<LScrollbar>(this));
    m_channel = FindChild(String(u"channel"));
    m_thumb = m_channel ? m_channel->FindChild(String(u"thumb")) : RCPtr<LControl>();
    m_dec = FindChild(String(u"dec"));
    m_inc = FindChild(String(u"inc"));
    // Only arrows that are LButtons take part; each auto-repeat notification moves the value one
    // line step.
    for (const RCPtr<LControl>& arrow : {m_dec, m_inc}) {
        if (auto* button = dynamic_cast<LButton*>(arrow.Get())) {
            button->SetAutoRepeat(true);
            m_handler->Register(button, u"NID_BUTTON_AUTOREPEAT", &LScrollbar::OnArrowRepeat);
        }
    }
    if (m_channel)
        m_handler->Register(m_channel.Get(), u"NID_MOUSE_DOWN", &LScrollbar::OnChannelDown);
    // A thumb that is not an LButton gets no drag wiring, and its position is still set by
    // PlaceThumb.
    if (auto* thumb = dynamic_cast<LButton*>(m_thumb.Get())) {
        thumb->SetDragHandle(true);
        // The bar takes the focus for the keys; the thumb is no tab stop.
        thumb->SetNotFocusable(true);
        m_handler->Register(thumb, u"NID_LEFT_DRAG_CONDITION_CHANGE", &LScrollbar::OnThumbDrag);
        m_handler->Register(thumb, u"NID_MOUSE_MOVE", &LScrollbar::OnThumbMove);
    }
    PlaceThumb();
}

bool LScrollbar::IsVertical() const noexcept {
    // Orientation is recomputed from the bounds on every call; a square bar counts as horizontal.
    const RectT<double> bounds = GetBounds();
    return bounds.height > bounds.width;
}

void LScrollbar::SetThumbProportion(double proportion) {
    // NaN becomes a full-length thumb, and other values are clamped to 0..1. An unchanged
    // proportion skips the relayout.
    proportion = std::isnan(proportion) ? 1.0 : std::clamp(proportion, 0.0, 1.0);
    if (proportion == m_proportion)
        return;
    m_proportion = proportion;
    PlaceThumb();
}

double LScrollbar::ChannelLength() const {
    if (!m_channel)
        return 0.0;
    const RectT<double> bounds = m_channel->GetBounds();
    return IsVertical() ? bounds.height : bounds.width;
}

void LScrollbar::ComputeThumb(double& offset, double& length) const {
    const double channel = ChannelLength();
    // Channel 200 and proportion 0.2 give length 40, with least = max(10, 4) = 10. At value 0.5
    // the offset is (200 - 40) * 0.5 = 80. With a channel shorter than 10, least is the whole
    // channel.
    const double least = std::min(channel, std::max(kMinThumbPixels, kMinThumbFraction * channel));
    length = std::clamp(std::round(m_proportion * channel), least, channel);
    offset = std::round((channel - length) * GetValue());
}

void LScrollbar::PlaceThumb() {
    // m_placing blocks a nested call while the thumb's Layout runs; a missing thumb or thumb
    // layout makes this a no-op.
    if (!m_thumb || !m_thumb->GetLayout() || m_placing)
        return;
    m_placing = true;
    double offset = 0.0;
    double length = 0.0;
    ComputeThumb(offset, length);
    LLayoutDescriptor& layout = *m_thumb->GetLayout();
    // Only the axis along the bar is rewritten; the cross axis keeps the skin's layout.
    LLayoutDescriptor::Position& position = IsVertical() ? layout.yPosition : layout.xPosition;
    LLayoutDescriptor::Size& size = IsVertical() ? layout.ySize : layout.xSize;
    position = LLayoutDescriptor::Position{};
    position.reference = LLayoutDescriptor::PositionClient;
    position.abs = offset;
    size = LLayoutDescriptor::Size{};
    size.reference = LLayoutDescriptor::SizeSelf;
    size.abs = length;
    m_thumb->Layout();
    m_placing = false;
}

void LScrollbar::OnValueChanged() {
    LControl::OnValueChanged();
    PlaceThumb();
}

void LScrollbar::OnBoundsChanged() {
    LControl::OnBoundsChanged();
    PlaceThumb();
}

// The step is added to the value as given; any limit on the result is left to SetValue.
void LScrollbar::StepBy(double fraction) { SetValue(GetValue() + fraction); }

ORYXRESULT LScrollbar::OnArrowRepeat(LNotificationDistributor* sender, LNotification*) {
    // Notifications from the dec arrow step back; those from any other sender step forward.
    StepBy(sender == static_cast<LNotificationDistributor*>(m_dec.Get()) ? -m_lineStep : m_lineStep);
    return S_OK;
}

ORYXRESULT LScrollbar::OnChannelDown(LNotificationDistributor*, LNotification* notification) {
    const auto* press = notification != nullptr ? notification->GetParamAs<LMouseButtonParam>() : nullptr;
    // Only button 1 pages, and the press also gives the bar the focus for the keys.
    if (press == nullptr || press->button != 1 || !m_channel)
        return S_FALSE;
    SetFocus();
    const PointD origin = m_channel->GetWindowPosition();
    // The press is measured from the channel's window origin. With offset 80 and length 40, a
    // press at 50 pages back, one at 130 pages forward, and one at 100, on the thumb, does
    // nothing.
    const double along = IsVertical() ? press->y - origin.y : press->x - origin.x;
    double offset = 0.0;
    double length = 0.0;
    ComputeThumb(offset, length);
    if (along < offset)
        StepBy(-m_pageStep);
    else if (along >= offset + length)
        StepBy(m_pageStep);
    return S_OK;
}

ORYXRESULT LScrollbar::OnThumbDrag(LNotificationDistributor*, LNotification*) {
    // The drag state is read from the thumb's current conditions, so this one handler covers both
    // the start and the end of a drag.
    m_dragging = m_thumb && (m_thumb->GetConditions() & kLeftDrag) != 0;
    // The grab point is taken at the first move of the drag.
    m_grab = -1.0;
    return S_OK;
}

ORYXRESULT LScrollbar::OnThumbMove(LNotificationDistributor*, LNotification* notification) {
    const auto* move = notification != nullptr ? notification->GetParamAs<LPointWithModifiersParam>() : nullptr;
    if (move == nullptr || !m_dragging || !m_channel)
        return S_FALSE;
    const bool vertical = IsVertical();
    const PointD channel = m_channel->GetWindowPosition();
    const PointD thumb = m_thumb->GetWindowPosition();
    const double pointer = vertical ? move->y : move->x;
    // The grab is the pointer's distance into the thumb, taken at the first move, so the thumb
    // does not jump to put its leading edge under the pointer.
    if (m_grab < 0.0)
        m_grab = std::max(0.0, pointer - (vertical ? thumb.y : thumb.x));
    double offset = 0.0;
    double length = 0.0;
    ComputeThumb(offset, length);
    // Travel is the channel less the thumb. Channel 200 and thumb 40 give 160, and a pointer 100
    // px into the channel with grab 10 sets 90 / 160 = 0.5625. A thumb filling the channel leaves
    // no travel and the value is unchanged.
    const double travel = ChannelLength() - length;
    if (travel > 0.0)
        SetValue((pointer - (vertical ? channel.y : channel.x) - m_grab) / travel);
    return S_OK;
}

ORYXRESULT LScrollbar::OnKey(LKeyParam* key) {
    // Only key-downs with no character and no Alt or Ctrl are handled here; everything else goes
    // to LControl.
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        switch (key->GetVirtualKey()) {
        case kUp:
        case kLeft:
            StepBy(-m_lineStep);
            return S_OK;
        case kDown:
        case kRight:
            StepBy(m_lineStep);
            return S_OK;
        case kPageUp:
            StepBy(-m_pageStep);
            return S_OK;
        case kPageDown:
            StepBy(m_pageStep);
            return S_OK;
        case kHome:
            SetValue(0.0);
            return S_OK;
        case kEnd:
            SetValue(1.0);
            return S_OK;
        default:
            break;
        }
    }
    return LControl::OnKey(key);
}

void LScrollbar::OnConditionsChanged(LConditionsParam* param) {
    LControl::OnConditionsChanged(param);
    // The look is refreshed after the base has updated the conditions it reads.
    UpdateStateLook(*this);
}

} // namespace Oryx
