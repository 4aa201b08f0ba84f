// The layout engine: a control's rectangle from its layout clone, the
// resize chain of SetBounds, scroll offsets and client rectangles.
//
// Bad skins (references to missing or later siblings, to the control
// itself, negative, huge or non-finite numbers) lay out to finite, bounded
// rectangles; the reason goes to the debug trace at level 1.
#include "ControlBase/Control.h"
#include "ControlBase/Look.h"
#include "Utilities/Storage/DebugTracer.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace {

// Within plus or minus 2^52 every integer is exactly representable as a double, so rounding stays
// exact.
constexpr double kLimit = 4503599627370496.0; // 2^52
// Width and height changes smaller than this tolerance do not count as a resize in SetBounds.
constexpr double kSizeEpsilon = 2.220446049250313e-15;
// Named minimum and maximum limits apply only when the reference size exceeds this, so a missing
// sibling, with size 0, imposes no limit.
constexpr double kReferenceEpsilon = 2.22e-16;
// Nested SetBounds calls beyond this depth stop the chain (a skin that
// would otherwise recurse without end).
constexpr int kMaxBoundsDepth = 256;
// The depth is a single global counter shared by every control.
int g_boundsDepth = 0;

double Round(double value) { return std::round(value); } // halves away from zero

void TraceLayout(const String& control, const char16_t* reason, const String& detail) {
    DebugTracer::GetInstance().TraceLine(1, u"Layout of \"%s\": %s %s", control.GetString(), reason,
                                         detail.GetString());
}

// A finite value within +-2^52; NaN becomes 0.
double Bounded(double value, const String& control, const char16_t* what) {
    // Infinities are clamped rather than zeroed; for example +inf or 1e300 becomes 2^52.
    if (std::isnan(value)) {
        TraceLayout(control, u"not a number in", String(what));
        return 0.0;
    }
    if (value > kLimit || value < -kLimit) {
        TraceLayout(control, u"value out of range in", String(what));
        return std::clamp(value, -kLimit, kLimit);
    }
    return value;
}

struct Frame {
    double origin = 0.0; // parent origin on the axis
    double size = 0.0;   // parent size
    double client = 0.0; // client size
    double scroll = 0.0;
};

// A named reference: the sibling's coordinate (less the scroll when it is
// docked on the axis) and size; a missing one is 0 and 0.
struct Reference {
    double coordinate = 0.0;
    double size = 0.0;
};

} // namespace

struct LControl::AxisFrame {
    Frame x;
    Frame y;
};

// Resolves a sibling reference and reports bad ones.
static Reference FindReference(const LControl& control, const String& name, bool xAxis, double scroll) {
    Reference reference;
    const RCPtr<LControl>& parent = control.GetParent();
    const RCPtr<LControl> sibling = parent ? parent->FindChild(name) : RCPtr<LControl>();
    if (!sibling) {
        TraceLayout(control.GetName(), u"no sibling named", name);
        return reference;
    }
    if (sibling.Get() == &control) {
        TraceLayout(control.GetName(), u"refers to itself:", name);
    } else if (parent->GetChildren().IndexOf(sibling.Get()) > parent->GetChildren().IndexOf(&control)) {
        TraceLayout(control.GetName(), u"refers to a sibling laid out after it (circular or out of order):", name);
    }
    const RectT<double> bounds = sibling->GetBounds();
    const LLayoutDescriptor* layout = sibling->GetLayout().Get();
    const bool docked = layout && (xAxis ? layout->xDocked : layout->yDocked);
    // A docked control's position includes the scroll offset, added in ComputeLayout, so it is
    // subtracted here to give the sibling's unscrolled coordinate.
    reference.coordinate = (xAxis ? bounds.x : bounds.y) - (docked ? scroll : 0.0);
    reference.size = xAxis ? bounds.width : bounds.height;
    return reference;
}

// The union of the children's rectangles in the parent's coordinates.
static bool ChildrenReference(const LControl& control, bool forMinimum, bool xAxis, Reference& reference) {
    const LControl::ChildControlList& children = control.GetChildren();
    // With no children there is no reference, and the caller ignores the limit.
    if (children.GetCount() == 0)
        return false;
    const RectT<double> client = control.GetClientRect();
    const PointD scroll = control.GetScrollOffset();
    const RectT<double> own = control.GetBounds();
    double low = 0.0;
    double high = 0.0;
    bool first = true;
    for (std::int32_t i = 0; i < children.GetCount(); ++i) {
        const LControl& child = *children.GetAt(i);
        const LLayoutDescriptor* layout = child.GetLayout().Get();
        // The first child always counts. After it, minimum limits skip unclipped children and
        // maximum limits skip children docked on both axes.
        if (!first && layout) {
            if (forMinimum ? !layout->clipToParent : (layout->xDocked && layout->yDocked))
                continue;
        }
        const RectT<double> bounds = child.GetBounds();
        // Child bounds are converted to the parent's coordinates by removing the scroll offset and
        // adding this control's client origin and position.
        const double start = xAxis ? bounds.x - scroll.x + client.x + own.x : bounds.y - scroll.y + client.y + own.y;
        const double end = start + (xAxis ? bounds.width : bounds.height);
        low = first ? start : std::min(low, start);
        high = first ? end : std::max(high, end);
        first = false;
    }
    reference.coordinate = low;
    reference.size = high - low;
    return true;
}

ORYXRESULT LControl::Layout() {
    if (!m_layout)
        return E_FAIL;
    // A control that has been created but is detached from both parent and root window cannot lay
    // out.
    if (!m_parent && !m_rootWindow && m_created)
        return E_FAIL;
    RectT<double> bounds;
    if (!ComputeLayout(bounds))
        return E_FAIL;
    return SetBounds({bounds.x, bounds.y}, {bounds.width, bounds.height});
}

bool LControl::ComputeLayout(RectT<double>& result) {
    const LLayoutDescriptor& layout = *m_layout;
    AxisFrame frame;
    if (m_parent) {
        const RectT<double> client = m_parent->GetClientRect();
        // Child positions are measured within the parent's client area. The origin -client.x
        // therefore turns a parent-relative position into client coordinates.
        frame.x = {-client.x, m_parent->m_width, client.width, m_parent->m_scrollX};
        frame.y = {-client.y, m_parent->m_height, client.height, m_parent->m_scrollY};
    } else if (m_rootWindow) {
        const RectT<double> area = m_rootWindow->GetTopLevelFrame();
        frame.x = {area.x, area.width, area.width, 0.0};
        frame.y = {area.y, area.height, area.height, 0.0};
    }

    double position[2];
    double size[2];
    for (int axis = 0; axis < 2; ++axis) {
        const bool xAxis = axis == 0;
        const Frame& f = xAxis ? frame.x : frame.y;
        const LLayoutDescriptor::Position& pos = xAxis ? layout.xPosition : layout.yPosition;
        const LLayoutDescriptor::Size& sz = xAxis ? layout.xSize : layout.ySize;
        const double anchor = Bounded(pos.anchor, m_name, u"anchor");
        const double posAbs = Bounded(pos.abs, m_name, u"position");
        const double posRel = Bounded(pos.rel, m_name, u"position");
        // Position.
        double p;
        switch (pos.reference) {
        case LLayoutDescriptor::PositionParent:
            // For example, a parent 200 wide whose client starts at x=10, with rel 0.5 and abs 4,
            // gives 100 + 4 - 10 = 94.
            p = Round(posRel * f.size) + posAbs + f.origin;
            break;
        case LLayoutDescriptor::PositionControl: {
            const Reference reference = FindReference(*this, pos.referenceName, xAxis, f.scroll);
            p = Round(posRel * reference.size) + posAbs + reference.coordinate;
            break;
        }
        default:
            p = Round(posRel * f.client) + posAbs;
            break;
        }
        p = Bounded(p, m_name, u"position");
        // Size.
        double s = 0.0;
        const double sizeAbs = Bounded(sz.abs, m_name, u"size");
        if (sz.reference == LLayoutDescriptor::SizeSelf) {
            if (sizeAbs < 0.0)
                TraceLayout(m_name, u"negative size", String(xAxis ? u"X" : u"Y"));
            s = std::max(sizeAbs, 0.0);
        } else {
            Reference reference;
            if (sz.reference == LLayoutDescriptor::SizeParent)
                reference = {f.origin, f.size};
            else if (sz.reference == LLayoutDescriptor::SizeClient)
                reference = {0.0, f.client};
            else
                reference = FindReference(*this, sz.referenceName, xAxis, f.scroll);
            // e is the far edge and p is the anchor point. The size is chosen so that anchoring at
            // p reaches e. For example, p=100, e=160 and anchor 0.5 give d=60 and s=120, and p
            // becomes 40, spanning 40 to 160. When d is positive but the anchor is 1 or more, s
            // stays 0.
            const double e = Round(Bounded(sz.rel, m_name, u"size") * reference.size) + reference.coordinate + sizeAbs;
            const double d = e - p;
            if (d > 0.0 && anchor < 1.0)
                s = d / (1.0 - anchor);
            else if (d < 0.0 && anchor > 0.0)
                s = -d / anchor;
            s = Bounded(s, m_name, u"size");
        }
        // Anchor and docking.
        p -= anchor * s;
        if (xAxis ? layout.xDocked : layout.yDocked)
            p += f.scroll;
        position[axis] = Bounded(p, m_name, u"position");
        size[axis] = s;
    }

    // Pixel snapping.
    for (int axis = 0; axis < 2; ++axis) {
        // Both edges snap to whole pixels independently. For example, position 10.4 and size 5.3
        // give far edge 16, position 10 and size 6.
        const double far = Round(position[axis] + size[axis]);
        position[axis] = Round(position[axis]);
        size[axis] = far - position[axis];
    }

    // Minimum and maximum per axis.
    for (int axis = 0; axis < 2; ++axis) {
        const bool xAxis = axis == 0;
        const Frame& f = xAxis ? frame.x : frame.y;
        const double anchor = std::clamp(static_cast<double>(xAxis ? layout.xPosition.anchor : layout.yPosition.anchor),
                                         -kLimit, kLimit);
        const LLayoutDescriptor::Limit& minimum = xAxis ? layout.xMin : layout.yMin;
        const LLayoutDescriptor::Limit& maximum = xAxis ? layout.xMax : layout.yMax;
        double& p = position[axis];
        double& s = size[axis];
        double least = 0.0;
        bool haveMinimum = false;
        if (!minimum.named) {
            least = Bounded(minimum.abs, m_name, u"minimum");
            haveMinimum = true;
            const std::int32_t overflow = xAxis ? layout.textOverflowX : layout.textOverflowY;
            // The X axis grows for Expand; the Y axis grows for Expand or Wrap.
            const bool asks = xAxis ? overflow == LLayoutDescriptor::OverflowExpand
                                    : (overflow == LLayoutDescriptor::OverflowExpand ||
                                       overflow == LLayoutDescriptor::OverflowWrap);
            if (asks) {
                double boxSize = xAxis ? size[0] : size[1];
                // The width to measure wrapped text against is the control's width, or the look's
                // text-box width when the look has text.
                double boxOther = size[0];
                double relSpan = 1.0;
                const std::int32_t look = GetCurrentLookIndex();
                if (look >= 0 && m_looks[static_cast<std::size_t>(look)] &&
                    m_looks[static_cast<std::size_t>(look)]->HasText()) {
                    LLook& current = *m_looks[static_cast<std::size_t>(look)];
                    current.SetSize(static_cast<std::int32_t>(size[0]), static_cast<std::int32_t>(size[1]));
                    const LLookDescriptor& text = *current.GetDescriptor();
                    boxSize = xAxis ? current.GetTextBox().width : current.GetTextBox().height;
                    boxOther = current.GetTextBox().width;
                    relSpan = xAxis ? text.textRightRel - text.textLeftRel : text.textBottomRel - text.textTopRel;
                }
                const PointD measured = MeasureLabelText(boxOther);
                const double excess = (xAxis ? measured.x : measured.y) - boxSize;
                // The text box spans relSpan of the control, so the control grows by
                // excess/relSpan. For example, text of 130 in a box of 100 with relSpan 0.8 grows
                // ceil(37.5)=38. With the default MeasureLabelText, excess is never positive.
                const double grow = relSpan > 0.0 ? std::ceil(excess / relSpan) : std::ceil(excess);
                double needed = Bounded(s + grow, m_name, u"text size");
                // Growth for X text is capped by a positive unnamed maximum.
                if (xAxis && !maximum.named && maximum.abs > 0.0)
                    needed = std::min(needed, maximum.abs);
                least = std::max(least, needed);
            }
        } else {
            Reference reference;
            const bool found = minimum.referenceName.Equals(u"Children")
                                   ? ChildrenReference(*this, true, xAxis, reference)
                                   : (reference = FindReference(*this, minimum.referenceName, xAxis, f.scroll), true);
            if (found && reference.size > kReferenceEpsilon) {
                // The limit is an edge position; least is the size from p needed to reach it.
                const double limit = minimum.rel * reference.size + reference.coordinate + minimum.abs;
                least = Bounded(limit - p, m_name, u"minimum");
                haveMinimum = true;
            }
        }
        if (haveMinimum && s < least) {
            // The rectangle grows about its anchor. For example, anchor 0.5 with s=20 and least=40
            // moves p back by 10.
            p -= Round(anchor * (least - s));
            s = least;
        }
        if (!maximum.named) {
            const double most = Bounded(maximum.abs, m_name, u"maximum");
            // An unnamed maximum of 0 means no maximum, and a negative one shrinks the size to 0.
            if (most != 0.0 && s > most) {
                p -= Round(anchor * (most - s));
                s = std::max(most, 0.0);
            }
        } else {
            Reference reference;
            const bool found = maximum.referenceName.Equals(u"Children")
                                   ? ChildrenReference(*this, false, xAxis, reference)
                                   : (reference = FindReference(*this, maximum.referenceName, xAxis, f.scroll), true);
            if (found && reference.size > kReferenceEpsilon) {
                const double limit = Bounded(maximum.rel * reference.size + reference.coordinate + maximum.abs, m_name,
                                             u"maximum");
                // A named maximum trims only a rectangle that straddles the limit; one lying
                // wholly beyond it is left as is.
                if (p < limit && p + s > limit) {
                    const double overflow = p + s - limit;
                    p += anchor * overflow;
                    s = std::max(limit - p, 0.0);
                }
            }
        }
        p = Bounded(p, m_name, u"position");
        s = Bounded(std::max(s, 0.0), m_name, u"size");
    }
    result = {position[0], position[1], size[0], size[1]};
    return true;
}

ORYXRESULT LControl::SetBounds(PointD position, PointD size) {
    // Exact equality means no work and S_FALSE, which the sibling loop below relies on.
    if (position.x == m_x && position.y == m_y && size.x == m_width && size.y == m_height)
        return S_FALSE;
    if (g_boundsDepth >= kMaxBoundsDepth) {
        TraceLayout(m_name, u"layout chain too deep, stopped at", m_name);
        return S_FALSE;
    }
    struct DepthScope {
        DepthScope() { ++g_boundsDepth; }
        ~DepthScope() { --g_boundsDepth; }
    } depthScope;
    const RCPtr<LControl> self(this);

    // The old area is invalidated before the fields change and the new area afterwards.
    OnBoundsChanging();
    Invalidate();
    const bool sizeChanged =
        !(std::fabs(size.x - m_width) < kSizeEpsilon && std::fabs(size.y - m_height) < kSizeEpsilon);
    m_x = position.x;
    m_y = position.y;
    m_width = size.x;
    m_height = size.y;

    // m_inResize stops the nested Layout of this control from re-entering this block. That call
    // recomputes this control after its children have moved, so limits that reference children see
    // the new rectangles.
    if (sizeChanged && !m_inResize) {
        m_inResize = true;
        SizeLooks();
        for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
            const RCPtr<LControl> child = m_children.GetAt(i);
            child->Layout();
        }
        Layout();
        m_inResize = false;
    }

    if (m_parent) {
        const RCPtr<LControl> parent = m_parent;
        const std::int32_t index = parent->m_children.IndexOf(this);
        // Later siblings are re-laid out in order until one actually changes. Its own SetBounds
        // then carries the chain on. For example, if A moves and B is unchanged (S_FALSE), C is
        // tried next.
        for (std::int32_t i = index + 1; index >= 0 && i < parent->m_children.GetCount(); ++i) {
            const RCPtr<LControl> sibling = parent->m_children.GetAt(i);
            if (sibling->Layout() == S_OK)
                break; // the sibling carried the chain on
        }
        parent->OnChildBoundsChanged(this);
    } else if (m_rootWindow) {
        // A top-level control moves its root window to the rounded rectangle.
        m_rootWindow->MoveWindowTo(RectT<long>{static_cast<long>(Round(m_x)), static_cast<long>(Round(m_y)),
                                               static_cast<long>(Round(m_width)), static_cast<long>(Round(m_height))});
    }

    // A collapsed control gives up focus to a sibling tab stop.
    if ((m_width <= 0.0 || m_height <= 0.0) && (m_hasFocus || m_containsFocus) && m_parent)
        m_parent->MoveFocusAwayFrom(this);
    // A size change can alter visibility, which depends on positive width and height.
    if (sizeChanged)
        UpdateConditions();
    Invalidate();
    OnBoundsChanged();
    return S_OK;
}

ORYXRESULT LControl::SetScrollOffset(PointD offset) {
    // Offsets are bounded and rounded before comparison, so sub-pixel changes return S_FALSE.
    const double x = Round(Bounded(offset.x, m_name, u"scroll offset"));
    const double y = Round(Bounded(offset.y, m_name, u"scroll offset"));
    if (x == m_scrollX && y == m_scrollY)
        return S_FALSE;
    m_scrollX = x;
    m_scrollY = y;
    // Children docked on an axis keep their place: lay them out again.
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        const RCPtr<LControl> child = m_children.GetAt(i);
        if (child->m_layout && (child->m_layout->xDocked || child->m_layout->yDocked))
            child->Layout();
    }
    OnScrollOffsetChanged();
    Send(u"NID_SCROLL_OFFSET_CHANGE");
    Invalidate();
    return S_OK;
}

RectT<double> LControl::GetClientRect(std::int32_t lookIndex) const {
    // A negative index means the current look. Without a usable look, the whole control is the
    // client area.
    if (lookIndex < 0)
        lookIndex = GetCurrentLookIndex();
    if (lookIndex < 0 || lookIndex >= GetLookCount() || !m_looks[static_cast<std::size_t>(lookIndex)])
        return {0.0, 0.0, std::clamp(m_width, -kLimit, kLimit), std::clamp(m_height, -kLimit, kLimit)};
    LLook& look = *m_looks[static_cast<std::size_t>(lookIndex)];
    // The look is sized before it is queried, because its client rectangle depends on the
    // control's size, rounded and clamped to the int32 range.
    look.SetSize(static_cast<std::int32_t>(std::clamp(Round(m_width), 0.0, 2147483647.0)),
                 static_cast<std::int32_t>(std::clamp(Round(m_height), 0.0, 2147483647.0)));
    const RectT<long>& client = look.GetClientRect();
    return {static_cast<double>(client.x), static_cast<double>(client.y), static_cast<double>(client.width),
            static_cast<double>(client.height)};
}

// Scrolling is allowed from 0 up to 2^52 on each axis.
RectT<double> LControl::GetScrollLimits() const { return {0.0, 0.0, kLimit, kLimit}; }

RectT<double> LControl::GetViewRect() const {
    const RectT<double> client = GetClientRect();
    return {0.0, 0.0, client.width, client.height};
}

PointD LControl::GetWindowPosition() const {
    PointD point{0.0, 0.0};
    const LControl* control = this;
    // The loop sums each level's offset inside its parent's client area, less that parent's
    // scroll. The top-level control's own position is not added, so the result is relative to the
    // root window.
    while (control->m_parent) {
        const LControl& parent = *control->m_parent;
        const RectT<double> client = parent.GetClientRect();
        point.x += control->m_x + client.x - parent.m_scrollX;
        point.y += control->m_y + client.y - parent.m_scrollY;
        control = &parent;
    }
    return point;
}

// The default measures nothing, so text overflow adds no size unless a subclass overrides this.
PointD LControl::MeasureLabelText(double /*width*/) const { return {0.0, 0.0}; }

void LControl::SizeLooks() const {
    // Sizes are rounded and clamped to the range of an int32, matching GetClientRect.
    const auto w = static_cast<std::int32_t>(std::clamp(Round(m_width), 0.0, 2147483647.0));
    const auto h = static_cast<std::int32_t>(std::clamp(Round(m_height), 0.0, 2147483647.0));
    for (const RCPtr<LLook>& look : m_looks) {
        if (look)
            look->SetSize(w, h);
    }
}

} // namespace Oryx
