// LScrollView: client extent, scroll bar need and configuration, bar
// movements and wheel steps into the scroll offset and back.
#include "ControlBase/ScrollView.h"

#include "ObjectBase/AutoNotificationDisabler.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace {

constexpr double kLimit = 4503599627370496.0; // 2^52
// SetClientExtent uses this tolerance to treat a new extent as equal to the stored one.
constexpr double kEpsilon = 2.220446049250313e-15;
constexpr std::uint32_t kModifierShift = 8;
constexpr std::uint32_t kModifierAlt = 64;

// Returns null when the bar control does not implement IScrollBar (or is null). Callers then skip
// setting steps, or use a fixed step of 0.1 for the wheel.
IScrollBar* Fields(const RCPtr<LControl>& bar) { return dynamic_cast<IScrollBar*>(bar.Get()); }

} // namespace

LScrollView::LScrollView(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

// The handler was created with this view as its owner in Initialize. It is detached here and in
// Destroy.
LScrollView::~LScrollView() {
    if (m_valueHandler)
        m_valueHandler->DetachOwner();
}

// The handler is detached and the bar and corner references are dropped before the base teardown.
void LScrollView::Destroy() {
    if (m_valueHandler)
        m_valueHandler->DetachOwner();
    m_hBar.Reset();
    m_vBar.Reset();
    m_corner.Reset();
    LControl::Destroy();
}

ORYXRESULT LScrollView::Initialize() {
    const ORYXRESULT result = LControl::Initialize();
    if (Failed(result))
        return result;
    // The handler is made only once, even if Initialize runs again.
    if (!m_valueHandler)
        m_valueHandler = RCPtr<LNotificationHandler<LScrollView>>(new LNotificationHandler<LScrollView>(this));
    SetUpBars();
    UpdateScrollBars();
    return S_OK;
}

void LScrollView::SetUpBars() {
    // Thickness comes first from the corner's absolute layout size. Failing that, the horizontal
    // bar's height gives the vertical thickness and the vertical bar's width gives the horizontal
    // one. For example, with no corner and a vBar 16 wide, m_thicknessWidth becomes 16.
    m_corner = FindChild(String(u"corner"));
    m_hBar = FindChild(String(u"hBar"));
    m_vBar = FindChild(String(u"vBar"));
    m_thicknessWidth = 0.0;
    m_thicknessHeight = 0.0;
    if (m_corner && m_corner->GetLayout()) {
        m_thicknessWidth = m_corner->GetLayout()->xSize.abs;
        m_thicknessHeight = m_corner->GetLayout()->ySize.abs;
    }
    for (const RCPtr<LControl>* bar : {&m_hBar, &m_vBar}) {
        if (!*bar)
            continue;
        // Registration happens only before the control is created, so the SetUpBars call from
        // ApplyDescriptor on a created view does not register the bars again.
        if (!IsCreated() && m_valueHandler)
            m_valueHandler->Register(bar->Get(), u"NID_VALUE_CHANGE", &LScrollView::OnBarValueChanged);
        const RectT<double> bounds = (*bar)->GetBounds();
        if (bar == &m_hBar && m_thicknessHeight == 0.0)
            m_thicknessHeight = bounds.height;
        if (bar == &m_vBar && m_thicknessWidth == 0.0)
            m_thicknessWidth = bounds.width;
    }
}

ORYXRESULT LScrollView::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) {
    if (!IsCreated())
        return LControl::ApplyDescriptor(descriptor);
    // Auto extent is off during the base apply, so any ComputeAutoExtent it triggers returns at
    // once. The mode is restored afterwards and the extent and bars are computed a single time.
    const std::int32_t mode = m_autoMode;
    m_autoMode = AutoOff;
    const ORYXRESULT result = LControl::ApplyDescriptor(descriptor);
    SetUpBars();
    m_autoMode = mode;
    ComputeAutoExtent();
    UpdateScrollBars();
    OnBoundsChanged();
    return result;
}

ORYXRESULT LScrollView::SetScrollOffset(PointD offset) {
    // The previous flag value is restored on both normal return and exception, so nested calls
    // keep the outer state. While the flag is set, OnChildBoundsChanged ignores child moves.
    const bool was = m_inSetScrollOffset;
    m_inSetScrollOffset = true;
    ORYXRESULT result;
    try {
        result = LControl::SetScrollOffset(offset);
    } catch (...) {
        m_inSetScrollOffset = was;
        throw;
    }
    m_inSetScrollOffset = was;
    return result;
}

RectT<double> LScrollView::GetViewRect() const {
    const RectT<double> client = GetClientRect();
    // The space taken by the corner, or when there is none, by the other bar, is subtracted. For a
    // 200 x 100 client with a vBar 16 wide and an hBar 0 high, the view is 184 x 100. Results
    // never go below 0.
    const double cornerWidth = m_corner ? m_corner->GetBounds().width : (m_vBar ? m_vBar->GetBounds().width : 0.0);
    const double cornerHeight = m_corner ? m_corner->GetBounds().height : (m_hBar ? m_hBar->GetBounds().height : 0.0);
    return {0.0, 0.0, std::max(client.width - cornerWidth, 0.0), std::max(client.height - cornerHeight, 0.0)};
}

RectT<double> LScrollView::GetScrollLimits() const {
    const RectT<double> view = GetViewRect();
    // A non-positive extent gives the 2^52 limit, so scrolling on that axis is bounded only by
    // that value. For an extent width of 500 and a view width of 184, the limit is 316.
    const double mx = m_extentWidth > 0.0 ? std::max(m_extentWidth - view.width, 0.0) : kLimit;
    const double my = m_extentHeight > 0.0 ? std::max(m_extentHeight - view.height, 0.0) : kLimit;
    return {0.0, 0.0, mx, my};
}

ORYXRESULT LScrollView::SetClientExtent(double width, double height) {
    if (std::fabs(width - m_extentWidth) < kEpsilon && std::fabs(height - m_extentHeight) < kEpsilon)
        return S_FALSE;
    m_extentWidth = width;
    m_extentHeight = height;
    UpdateScrollBars();
    Send(u"NID_CLIENT_EXTENT_CHANGE");
    return S_OK;
}

ORYXRESULT LScrollView::SetAutoExtent(std::int32_t mode, std::int32_t marginX, std::int32_t marginY) {
    m_autoMode = mode;
    m_marginX = marginX;
    m_marginY = marginY;
    ComputeAutoExtent();
    return S_OK;
}

void LScrollView::SetItemScrolling(bool enabled, std::int32_t itemSize) {
    m_itemScrolling = enabled;
    m_itemSize = itemSize;
    UpdateScrollBars();
}

void LScrollView::ComputeAutoExtent() {
    // Only children that are not docked on an axis count toward that axis, each adding its rounded
    // far edge. The margin is then added and the result clamped to ±2^52.
    if (m_autoMode == AutoOff)
        return;
    double right = 0.0;
    double bottom = 0.0;
    for (std::int32_t i = 0; i < GetChildren().GetCount(); ++i) {
        const LControl& child = *GetChildren().GetAt(i);
        const LLayoutDescriptor* layout = child.GetLayout().Get();
        const RectT<double> bounds = child.GetBounds();
        if (!layout || !layout->xDocked)
            right = std::max(right, std::round(bounds.x + bounds.width));
        if (!layout || !layout->yDocked)
            bottom = std::max(bottom, std::round(bounds.y + bounds.height));
    }
    right = std::clamp(right + m_marginX, -kLimit, kLimit);
    bottom = std::clamp(bottom + m_marginY, -kLimit, kLimit);
    switch (m_autoMode) {
    case AutoWidth:
        SetClientExtent(right, m_extentHeight);
        break;
    case AutoHeight:
        SetClientExtent(m_extentWidth, bottom);
        break;
    // AutoBoth and any other non-zero mode set both dimensions.
    default:
        SetClientExtent(right, bottom);
        break;
    }
}

bool LScrollView::IsShown(const LControl* bar) {
    // A bar counts as shown only with a layout marked visible and a bounds size that is positive
    // in both directions.
    if (bar == nullptr || !bar->GetLayout() || !bar->GetLayout()->visible)
        return false;
    const RectT<double> bounds = bar->GetBounds();
    return bounds.width > 0.0 && bounds.height > 0.0;
}

ORYXRESULT LScrollView::UpdateScrollBars() {
    // This guards against re-entry. Reset clears the flag on every exit from this function,
    // including exceptions.
    if (m_updating)
        return S_FALSE;
    m_updating = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_updating};

    // a and b are the space the bars occupy before this update. fullWidth and fullHeight are the
    // view as if no bar were shown.
    const double a = m_corner ? m_corner->GetBounds().width : (m_vBar ? m_vBar->GetBounds().width : 0.0);
    const double b = m_corner ? m_corner->GetBounds().height : (m_hBar ? m_hBar->GetBounds().height : 0.0);
    const RectT<double> view = GetViewRect();
    const double fullWidth = a > 0.0 ? view.width + m_thicknessWidth : view.width;
    const double fullHeight = b > 0.0 ? view.height + m_thicknessHeight : view.height;

    // The extent may follow the children; the flag keeps SetClientExtent
    // from coming back here.
    ComputeAutoExtent();

    // The vertical bar is needed when the content is taller than the full height. The horizontal
    // bar is needed when the content is wider than the width left beside the vertical bar. If only
    // the horizontal bar is needed, the vertical need is checked again against the height it
    // leaves. For a full size of 200 x 100, a thickness of 16 and an extent of 210 x 90: vertical
    // is false, horizontal is true (210 > 200), then vertical becomes true (90 > 84).
    bool needVertical = m_extentHeight > fullHeight;
    const bool needHorizontal = m_extentWidth > (needVertical ? fullWidth - m_thicknessWidth : fullWidth);
    if (needHorizontal && !needVertical)
        needVertical = m_extentHeight > fullHeight - m_thicknessHeight;

    if (m_vBar)
        ShowBar(m_vBar, needVertical, true);
    if (m_hBar)
        ShowBar(m_hBar, needHorizontal, false);
    ConfigureBar(m_hBar, false);
    ConfigureBar(m_vBar, true);

    const bool verticalShown = IsShown(m_vBar.Get());
    const bool horizontalShown = IsShown(m_hBar.Get());
    // The hook is called only when a bar's shown state differs from the space it occupied before
    // the update.
    if ((m_vBar && verticalShown != (a > 0.0)) || (m_hBar && horizontalShown != (b > 0.0)))
        OnScrollBarVisibilityChanged();
    if (!(GetViewRect() == view))
        OnViewRectChanged();
    // The extent is recomputed again now that the bars may have resized the view.
    ComputeAutoExtent();
    return S_OK;
}

void LScrollView::ShowBar(const RCPtr<LControl>& bar, bool show, bool vertical) {
    if (IsShown(bar.Get()) == show)
        return;
    // When there is a corner, the corner's width (vertical bar) or height (horizontal bar) is
    // changed. The bar is then laid out again after it.
    const RCPtr<LControl>& target = m_corner ? m_corner : bar;
    LLayoutDescriptor* layout = target->GetLayout().Get();
    if (layout == nullptr)
        return;
    LLayoutDescriptor::Size& size = vertical ? layout->xSize : layout->ySize;
    size.reference = LLayoutDescriptor::SizeSelf;
    size.abs = show ? (vertical ? m_thicknessWidth : m_thicknessHeight) : 0.0;
    target->Layout();
    if (target != bar)
        bar->Layout();
}

void LScrollView::ConfigureBar(const RCPtr<LControl>& bar, bool vertical) {
    if (!bar || !bar->GetParent())
        return;
    IScrollBar* fields = Fields(bar);
    const RectT<double> view = GetViewRect();
    // In item mode the range counts items. With an extent height of 1000, an item size of 20 and a
    // view height of 200: there are 50 items and 10 visible, line is 1/40, page is 0.25, the
    // proportion is 0.2 and the range is 0..40. The current item is clamped to the new top.
    if (vertical && m_itemScrolling && m_itemSize > 0) {
        const auto items = static_cast<std::int64_t>(m_extentHeight / m_itemSize);
        const auto visible = static_cast<std::int64_t>(view.height / m_itemSize);
        const double current = bar->GetScaledValue(bar->GetValue());
        double line = 1.0;
        double page = 1.0;
        double proportion = 1.0;
        double top = 0.0;
        if (visible < items) {
            line = 1.0 / static_cast<double>(items - visible);
            page = std::min(1.0, static_cast<double>(visible) * line);
            proportion = static_cast<double>(visible) / static_cast<double>(items);
            top = static_cast<double>(items - visible);
        }
        if (fields) {
            fields->SetLineStep(line);
            fields->SetPageStep(page);
            fields->SetThumbProportion(proportion);
        }
        bar->SetValueRange(0.0, top, 0);
        bar->SetValue(bar->GetNormalizedValue(std::min(current, top)));
        return;
    }
    const double v = vertical ? view.height : view.width;
    const double e = vertical ? m_extentHeight : m_extentWidth;
    // d is the pixel travel. With v = 184 and e = 500: the proportion is 0.368, the page step is
    // about 0.582 and the line step is a tenth of that. When the view covers the extent, d is zero
    // or negative, the range is 0..0 and the max keeps the offset from going below 0.
    const double d = e - v;
    double proportion = 1.0;
    double page = 1.0;
    if (v < e) {
        proportion = v / e;
        page = std::clamp(v / d, 0.0, 1.0);
    }
    if (fields) {
        fields->SetThumbProportion(proportion);
        fields->SetPageStep(page);
        fields->SetLineStep(page / 10.0);
    }
    bar->SetValueRange(0.0, std::max(d, 0.0), 0);
    const double offset = std::max(std::round(bar->GetValue() * d), 0.0);
    const PointD current = GetScrollOffset();
    // The offset is set only when it differs, which avoids a redundant SetScrollOffset.
    if ((vertical ? current.y : current.x) != offset)
        SetScrollOffset(vertical ? PointD{current.x, offset} : PointD{offset, current.y});
}

ORYXRESULT LScrollView::OnBarValueChanged(LNotificationDistributor* sender, LNotification* /*notification*/) {
    // Any sender other than the vertical bar is treated as the horizontal bar.
    const bool vertical = sender == static_cast<LNotificationDistributor*>(m_vBar.Get());
    const RCPtr<LControl>& bar = vertical ? m_vBar : m_hBar;
    if (!bar)
        return S_FALSE;
    const double value = bar->GetScaledValue(bar->GetValue());
    // In item mode the scaled value is a count of items. For example, 12.7 items of size 20 gives
    // an offset of 240. In pixel mode the value is rounded to whole pixels.
    const double offset = vertical && m_itemScrolling ? std::trunc(value) * m_itemSize : std::round(value);
    const PointD current = GetScrollOffset();
    SetScrollOffset(vertical ? PointD{current.x, offset} : PointD{offset, current.y});
    return S_FALSE;
}

void LScrollView::OnScrollOffsetChanged() {
    const RectT<double> view = GetViewRect();
    const PointD offset = GetScrollOffset();
    for (int axis = 0; axis < 2; ++axis) {
        const RCPtr<LControl>& bar = axis == 0 ? m_hBar : m_vBar;
        if (!bar)
            continue;
        const double d = std::max(axis == 0 ? m_extentWidth - view.width : m_extentHeight - view.height, 0.0);
        // Example: an offset.x of 158 with a d of 316 gives position 0.5. With no travel left, the
        // position is 0.
        double position = d > 0.0 ? (axis == 0 ? offset.x : offset.y) / d : 0.0;
        // A bar that moves by items has the item range: map the offset to
        // its item, not to a fraction of the pixel travel.
        if (axis == 1 && m_itemScrolling && m_itemSize > 0)
            position = bar->GetNormalizedValue(std::trunc(offset.y / m_itemSize));
        // While the bar's value is set, its value-change notification is disabled so that
        // OnBarValueChanged does not set the offset back.
        if (m_valueHandler && m_valueHandler->FindEntry(bar.Get(), u"NID_VALUE_CHANGE")) {
            CAutoNotificationDisabler<LScrollView> disabler(m_valueHandler.Get(), bar.Get(), u"NID_VALUE_CHANGE");
            bar->SetValue(position);
        } else {
            bar->SetValue(position);
        }
    }
}

// While suspended, child bound changes are ignored. OnBoundsChanged then recomputes everything
// once.
void LScrollView::OnBoundsChanging() { m_suspended = true; }

void LScrollView::OnBoundsChanged() {
    m_suspended = false;
    ComputeAutoExtent();
    UpdateScrollBars();
}

void LScrollView::OnChildBoundsChanged(LControl* child) {
    if (m_updating || m_inSetScrollOffset || m_suspended || child == nullptr)
        return;
    const LLayoutDescriptor* layout = child->GetLayout().Get();
    // A child docked on both axes adds nothing to the auto extent, so the bars are updated
    // directly. Other children change only the extent.
    if (layout && layout->xDocked && layout->yDocked)
        UpdateScrollBars();
    else
        ComputeAutoExtent();
}

void LScrollView::OnChildrenChanged() {
    // The extent is computed only once the view is attached to a parent or a root window.
    if (GetParent() || GetRootWindow())
        ComputeAutoExtent();
}

ORYXRESULT LScrollView::OnVerticalWheel(std::int32_t direction, std::uint32_t modifiers) {
    const bool horizontal = IsShown(m_hBar.Get());
    const bool vertical = IsShown(m_vBar.Get());
    if (!horizontal && !vertical)
        return S_FALSE;
    // When both bars are shown, the Alt bit selects the horizontal bar. The Shift bit selects the
    // page step over the line step. Direction 0 or 2 adds the step to the value, and any other
    // direction subtracts it.
    const RCPtr<LControl>& bar = horizontal && vertical ? ((modifiers & kModifierAlt) ? m_hBar : m_vBar)
                                                        : (vertical ? m_vBar : m_hBar);
    IScrollBar* fields = Fields(bar);
    const double step = fields ? ((modifiers & kModifierShift) ? fields->GetPageStep() : fields->GetLineStep()) : 0.1;
    const bool towardsUser = direction == 0 || direction == 2;
    bar->SetValue(bar->GetValue() + (towardsUser ? step : -step));
    return S_OK;
}

ORYXRESULT LScrollView::OnHorizontalWheel(std::int32_t direction, std::uint32_t modifiers) {
    // The horizontal bar is preferred, with the vertical bar as fallback. If the chosen bar is not
    // shown, nothing happens.
    const RCPtr<LControl>& bar = IsShown(m_hBar.Get()) ? m_hBar : m_vBar;
    if (!IsShown(bar.Get()))
        return S_FALSE;
    IScrollBar* fields = Fields(bar);
    const double step = fields ? ((modifiers & kModifierShift) ? fields->GetPageStep() : fields->GetLineStep()) : 0.1;
    const bool towardsUser = direction == 0 || direction == 2;
    bar->SetValue(bar->GetValue() + (towardsUser ? step : -step));
    return S_OK;
}

} // namespace Oryx
