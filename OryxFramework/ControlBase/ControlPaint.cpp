// LControl: painting the looks and the children, and the control's font.
#include "ControlBase/Control.h"

#include "ControlBase/ControlFactory.h"
#include "ControlBase/Look.h"
#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Oryx {

namespace {

// An empty intersection keeps the left and top but gets zero size, which PaintAt treats as nothing
// to paint.
RectT<long> Intersect(const RectT<long>& a, const RectT<long>& b) {
    const long left = std::max(a.x, b.x);
    const long top = std::max(a.y, b.y);
    const long right = std::min(a.x + a.width, b.x + b.width);
    const long bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

// The rounded value is clamped to ±1e9 before the cast, so huge or infinite coordinates stay
// within range of long.
long Pixel(double value) { return static_cast<long>(std::clamp(std::round(value), -1e9, 1e9)); }

} // namespace

// PaintTree skips children that do not clip to their parent. Such controls are painted only here,
// after the whole tree, at their accumulated origin and clipped to the dirty rectangle alone, so
// they end up on top.
void LControl::Paint(LRenderer& renderer, const RectT<long>& dirty) {
    PaintTree(renderer, dirty);
    std::vector<Unclipped> unclipped;
    // Origins accumulate from this control's own coordinates, the same space as dirty.
    CollectUnclipped(unclipped, PointD{0.0, 0.0});
    for (const Unclipped& u : unclipped) {
        const RectT<long> rect{Pixel(u.origin.x), Pixel(u.origin.y), Pixel(u.control->m_width),
                               Pixel(u.control->m_height)};
        u.control->PaintAt(renderer, rect, Intersect(rect, dirty));
    }
}

void LControl::PaintAt(LRenderer& renderer, const RectT<long>& rect, const RectT<long>& area) {
    if (area.width <= 0 || area.height <= 0)
        return;
    // The context is pushed with the child's origin and the visible area in the caller's
    // coordinates, and it is popped again after the subtree.
    renderer.PushContext(PointT<double>{static_cast<double>(rect.x), static_cast<double>(rect.y)},
                         RectT<double>{static_cast<double>(area.x), static_cast<double>(area.y),
                                       static_cast<double>(area.width), static_cast<double>(area.height)},
                         RCPtr<LStencil>(), true);
    // The dirty area is moved into the child's own coordinates. An area at x 30 for a child at x
    // 20 becomes x 10.
    PaintTree(renderer, RectT<long>{area.x - rect.x, area.y - rect.y, area.width, area.height});
    renderer.PopState();
}

// This recurses into every visible, non-empty child, clipped or not, so unclipped controls nested
// at any depth are found. A hidden or zero-size child hides its whole subtree from the search. The
// offset is client origin minus scroll plus position, as in PaintTree and Invalidate.
void LControl::CollectUnclipped(std::vector<Unclipped>& out, PointD origin) const {
    const RectT<double> client = GetClientRect();
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::Paint);
        if (!child->m_layout || !child->m_layout->visible || !(child->m_width > 0.0) || !(child->m_height > 0.0))
            continue;
        const PointD at{origin.x + client.x - m_scrollX + child->m_x, origin.y + client.y - m_scrollY + child->m_y};
        if (!child->m_layout->clipToParent)
            out.push_back(Unclipped{child.Get(), at});
        child->CollectUnclipped(out, at);
    }
}

void LControl::PaintTree(LRenderer& renderer, const RectT<long>& dirty) {
    // Part rectangles must match the current size before any look draws.
    SizeLooks();
    // Client parts of every shown slot, then their non-client parts, each
    // slot at its weight's opacity.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < m_looks.size(); ++i) {
            if (!m_looks[i] || !(m_lookWeights[i] > 0.0f))
                continue;
            renderer.PushState();
            // Opacity multiplies the inherited value, so a slot at 0.5 inside a context at 0.5
            // draws at 0.25. PushState and PopState restore it for the next slot.
            renderer.SetOpacity(renderer.GetOpacity() * m_lookWeights[i]);
            if (pass == 0)
                m_looks[i]->DrawClient(renderer, dirty);
            else
                m_looks[i]->Draw(renderer, dirty);
            renderer.PopState();
        }
    }
    // Content is drawn over the looks and under the children.
    PaintContent(renderer, dirty);

    const RectT<double> client = GetClientRect();
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        // Children are visited in the list's paint order, so later ones paint over earlier ones.
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::Paint);
        if (!child->m_layout || !child->m_layout->visible || !(child->m_width > 0.0) || !(child->m_height > 0.0))
            continue;
        // This rectangle is in this control's coordinates, offset by the client origin and the
        // scroll position.
        const RectT<long> rect{Pixel(client.x - m_scrollX + child->m_x), Pixel(client.y - m_scrollY + child->m_y),
                               Pixel(child->m_width), Pixel(child->m_height)};
        // Unclipped children are painted over the whole tree (Paint).
        if (!child->m_layout->clipToParent)
            continue;
        // Children live in the client area (as hit-testing finds them): a
        // list's items scrolled past its frame are cut there.
        const RectT<long> area =
            Intersect(Intersect(rect, dirty), RectT<long>{Pixel(client.x), Pixel(client.y), Pixel(client.width),
                                                          Pixel(client.height)});
        child->PaintAt(renderer, rect, area);
    }
}

void LControl::DrawLabel(LRenderer& renderer, const RectT<long>& dirty) {
    const RCPtr<LLook>& look = GetLook(GetCurrentLookIndex());
    if (look)
        look->DrawLabelText(renderer, dirty, m_label, m_font.Get(),
                            m_layout && m_layout->textOverflowX == LLayoutDescriptor::OverflowWrap);
}

void LControl::RefreshFont() {
    // A control with a font-bearing parent starts from the parent's face, size and style.
    // Otherwise it starts from Arial 9 style 0, which the factory may replace.
    String name;
    float size = 0.0f;
    std::int32_t style = -1;
    if (m_parent && m_parent->m_font) {
        name = m_parent->m_font->GetFaceName();
        size = m_parent->m_font->GetSize();
        style = m_parent->m_font->GetStyle();
    } else {
        name = String(u"Arial");
        size = 9.0f;
        style = 0;
        if (LControlFactory* factory = GetFactory())
            factory->GetDefaultFont(name, size, style);
    }
    const LSkinDescriptor* skin = m_descriptor ? m_descriptor->skin.Get() : nullptr;
    if (skin != nullptr && !skin->fontInheritsFromParent) {
        if (!skin->fontName.IsEmpty())
            name = skin->fontName;
        // A relative size adds to the inherited one. A parent at 9 with skin size -2 gives 7.
        if (skin->fontSizeIsRelative)
            size += skin->fontSize;
        else if (skin->fontSize > 0.0f)
            size = skin->fontSize;
        // A style of -1 keeps the inherited style.
        if (skin->fontStyle != -1)
            style = skin->fontStyle;
    }
    // A size that falls to zero or below, such as 9 plus -10, becomes 1.
    size = std::max(size, 1.0f);
    const RCPtr<LFont> font = LFont::Find(name, size, style);
    // The check compares object identity, not face, size or style.
    const bool changed = font.Get() != m_font.Get();
    m_font = font;
    // Children refresh after m_font is set because each one reads its parent's m_font.
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        const RCPtr<LControl> child = m_children.GetAt(i);
        child->RefreshFont();
    }
    // Before the control is created, the font is only stored. Afterwards a real change also relays
    // out and repaints.
    if (changed && m_created) {
        OnFontChanged();
        Layout();
        Invalidate();
    }
}

} // namespace Oryx
