// LControl: the look slots of its skin, their weights, the colour at a
// point and repaint requests.
#include "ControlBase/Control.h"
#include "ControlBase/Look.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

// Keeps one LLook per look descriptor in the skin's look list, beside a parallel vector of
// weights, so that m_looks and m_lookWeights have the same length after every rebuild. Weights
// stay in 0 to 1, and the slot with the greatest weight counts as the current look. Painting
// blends every slot whose weight is above zero. SetLookWeight changes weights and asks for a
// repaint only when a value really changes. GetColorAtPoint sizes the looks before it asks one of
// them. Invalidate carries a rectangle in this control's coordinates up through its parents to the
// root window and clips it along the way.
void LControl::RebuildLooks() {
    // The current index is read before the vectors are cleared, so the lit slot survives a
    // rebuild. If slot 2 was current and the new list has 3 entries, slot 2 gets 1.0. With only 2
    // entries, or with no slots before (-1), slot 0 gets 1.0.
    const std::int32_t previous = GetCurrentLookIndex();
    m_looks.clear();
    m_lookWeights.clear();
    const LSkinDescriptor* skin = m_descriptor ? m_descriptor->skin.Get() : nullptr;
    const LLookList* list = skin ? skin->lookList.Get() : nullptr;
    if (list == nullptr)
        return;
    for (std::int32_t i = 0; i < list->GetCount(); ++i) {
        const RCPtr<LLookDescriptor>& look = (*list)[i];
        // A null descriptor still gets an empty slot, which keeps indexes aligned with the list.
        // Painting skips such slots, and they report a colour with zero alpha.
        m_looks.push_back(look ? RCPtr<LLook>(new LLook(look)) : RCPtr<LLook>());
        m_lookWeights.push_back(0.0f);
    }
    if (!m_lookWeights.empty())
        m_lookWeights[static_cast<std::size_t>(previous >= 0 && previous < GetLookCount() ? previous : 0)] = 1.0f;
    SizeLooks();
}

const RCPtr<LLook>& LControl::GetLook(std::int32_t index) const {
    // The shared empty pointer lets an out-of-range index return a reference without allocating.
    // Callers test the result for null.
    static const RCPtr<LLook> none;
    if (index < 0 || index >= GetLookCount())
        return none;
    return m_looks[static_cast<std::size_t>(index)];
}

float LControl::GetLookWeight(std::int32_t index) const {
    if (index < 0 || index >= GetLookCount())
        return 0.0f;
    return m_lookWeights[static_cast<std::size_t>(index)];
}

std::int32_t LControl::GetCurrentLookIndex() const {
    std::int32_t best = -1;
    float weight = 0.0f;
    for (std::size_t i = 0; i < m_lookWeights.size(); ++i) {
        // Only a strictly greater weight replaces the best, so ties keep the lowest index. Weights
        // {0.5, 0.5, 0.2} give 0, all-zero weights give 0, and no slots give -1.
        if (best < 0 || m_lookWeights[i] > weight) {
            best = static_cast<std::int32_t>(i);
            weight = m_lookWeights[i];
        }
    }
    return best;
}

ORYXRESULT LControl::SetLookWeight(std::int32_t index, float weight, bool exclusive) {
    if (index < 0 || index >= GetLookCount())
        return E_INVALIDARG;
    bool changed = false;
    // A weight outside 0 to 1 (or NaN) is ignored, yet the call still returns S_OK. With exclusive
    // set, it still zeroes the other slots, so SetLookWeight(1, 2.0f, true) leaves slot 1
    // unchanged and clears the rest.
    if (weight >= 0.0f && weight <= 1.0f && m_lookWeights[static_cast<std::size_t>(index)] != weight) {
        m_lookWeights[static_cast<std::size_t>(index)] = weight;
        changed = true;
    }
    if (exclusive) {
        for (std::size_t i = 0; i < m_lookWeights.size(); ++i) {
            if (static_cast<std::int32_t>(i) != index && m_lookWeights[i] != 0.0f) {
                m_lookWeights[i] = 0.0f;
                changed = true;
            }
        }
    }
    // Repeating an identical call changes nothing and triggers no repaint.
    if (changed)
        Invalidate();
    return S_OK;
}

std::uint32_t LControl::GetColorAtPoint(PointD point, std::int32_t lookIndex) const {
    if (lookIndex < 0)
        lookIndex = GetCurrentLookIndex();
    const RCPtr<LLook>& look = GetLook(lookIndex);
    // The top byte of this value is zero, so it carries no alpha. LLook answers the same way when
    // no part covers the point.
    if (!look)
        return 0x00FFFFFFu;
    // Part rectangles come from the look's size, so they must match the control's size before the
    // query.
    SizeLooks();
    return look->GetColorAtPoint(point.x, point.y);
}

void LControl::Invalidate(const RectT<double>& rect) {
    IRootWindow* window = nullptr;
    RectT<double> area = rect;
    // Walk up to the top-level control, converting to each parent's
    // coordinates and clipping where a control clips to its parent.
    const LControl* control = this;
    // A negative extent is clamped to zero. Such an area is then dropped by the final size check
    // instead of producing inverted clipping.
    area = {area.x, area.y, std::max(area.width, 0.0), std::max(area.height, 0.0)};
    // Below an unclipped control nothing clips: it is painted over the tree.
    bool clipping = true;
    while (control) {
        // A hidden control, or any hidden ancestor, means nothing on screen can change.
        if (!control->m_layout || !control->m_layout->visible)
            return;
        // Into the parent's frame (the top-level control's own frame is the window).
        const LControl* parent = control->m_parent.Get();
        if (!parent) {
            window = control->m_rootWindow.Get();
            break;
        }
        const RectT<double> client = parent->GetClientRect();
        // For a control at m_x 10 in a parent whose client.x is 4 and whose scrollX is 20, an area
        // at x 0 becomes x -6 in the parent.
        area.x += control->m_x + client.x - parent->m_scrollX;
        area.y += control->m_y + client.y - parent->m_scrollY;
        // Once one control on the path does not clip, clipping stays off for every ancestor above
        // it, because that subtree is painted over the whole tree.
        if (!control->m_layout->clipToParent)
            clipping = false;
        if (clipping) {
            const double left = std::max(area.x, 0.0);
            const double top = std::max(area.y, 0.0);
            // This clips to the parent's full frame, not its client rectangle. An area at x -6
            // with width 30 in a parent 20 wide becomes x 0 with width 20.
            const double right = std::min(area.x + area.width, parent->m_width);
            const double bottom = std::min(area.y + area.height, parent->m_height);
            if (right <= left || bottom <= top)
                return;
            area = {left, top, right - left, bottom - top};
        }
        control = parent;
    }
    // The window is null when the top-level control has no root window.
    if (window == nullptr || !(area.width > 0.0) || !(area.height > 0.0))
        return;
    // Edges are rounded outwards so partly covered pixels repaint. x 2.5 with width 3 gives left 2
    // and width ceil(5.5) - 2 = 4.
    const double left = std::floor(area.x);
    const double top = std::floor(area.y);
    window->InvalidateRect(RectT<long>{static_cast<long>(left), static_cast<long>(top),
                                       static_cast<long>(std::ceil(area.x + area.width) - left),
                                       static_cast<long>(std::ceil(area.y + area.height) - top)});
}

} // namespace Oryx
