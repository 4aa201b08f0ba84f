/*
 * Lays out a control descriptor tree into window rectangles and paints each control's first look
 * with an LRenderer. The constructor records the root at its own size, then LayOut recurses
 * through the children and appends each visible control to m_controls, parents before children.
 * Sizes and positions resolve against the parent rectangle or an earlier sibling found by name,
 * and each control gets a font and, where its first look has text properties, a sample LFontText.
 * Paint and PaintLookSheet walk m_controls and hand looks to PaintLook, which draws the client
 * part, the docked parts and the text. PartBitmap caches built bitmaps and loaded images across
 * all calls.
 */
#include "SkinPainter.h"

#include "Utilities/Graphics/ControlFont.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Oryx::bench {

namespace {

// SizeSelf is the absolute value alone. SizeControl scales the named sibling's width or height,
// and a missing sibling counts as 0, so only abs remains. Every other reference scales the
// parent's extent: rel 0.5 and abs -4 in a parent 324 wide gives 158.
double Size(const LLayoutDescriptor::Size& size, double parent, const std::map<std::u16string, RectT<double>>& named,
            bool horizontal) {
    switch (size.reference) {
    case LLayoutDescriptor::SizeSelf:
        return size.abs;
    case LLayoutDescriptor::SizeControl: {
        const auto found = named.find(size.referenceName.ToStd());
        const double reference = found == named.end() ? 0.0 : (horizontal ? found->second.width : found->second.height);
        return size.rel * reference + size.abs;
    }
    default:
        return size.rel * parent + size.abs;
    }
}

// The point at rel of the reference extent plus abs, shifted back by anchor times the control's
// own size. For example, rel 1, abs -10 and anchor 1 for a control 100 wide in a parent at 0 that
// is 324 wide gives 214, so the right edge sits 10 pixels in. A named sibling that is not found
// falls back to the parent.
double Position(const LLayoutDescriptor::Position& position, double parentOrigin, double parentSize, double size,
                const std::map<std::u16string, RectT<double>>& named, bool horizontal) {
    double origin = parentOrigin;
    double extent = parentSize;
    if (position.reference == LLayoutDescriptor::PositionControl) {
        const auto found = named.find(position.referenceName.ToStd());
        if (found != named.end()) {
            origin = horizontal ? found->second.x : found->second.y;
            extent = horizontal ? found->second.width : found->second.height;
        }
    }
    return origin + position.rel * extent + position.abs - position.anchor * size;
}

// A sample text for a control: its name without the kind ("labelClockSource" gives "Clock Source").
String SampleText(const String& name) {
    // Skips to the first capital, which drops a lowercase prefix; a name without capitals is kept
    // whole. A space then goes before every later capital: "labelCPU" gives "C P U" and "ok" stays
    // "ok".
    std::u16string text = name.ToStd();
    std::size_t start = 0;
    while (start < text.size() && !(text[start] >= u'A' && text[start] <= u'Z'))
        ++start;
    if (start == text.size())
        start = 0;
    std::u16string spaced;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (i > start && text[i] >= u'A' && text[i] <= u'Z')
            spaced += u' ';
        spaced += text[i];
    }
    return String(std::u16string_view(spaced));
}

} // namespace

SkinPainter::SkinPainter(const RCPtr<LControlFactory>& factory, const RCPtr<LControlDescriptor>& root)
    : m_factory(factory) {
    // Only the root's absolute sizes count; any relative part of its layout is ignored.
    const LLayoutDescriptor& layout = *root->layout;
    m_width = static_cast<std::int32_t>(layout.xSize.abs);
    m_height = static_cast<std::int32_t>(layout.ySize.abs);
    String fontName = u"Arial";
    float fontSize = 9.0f;
    std::int32_t fontStyle = 0;
    factory->GetDefaultFont(fontName, fontSize, fontStyle);
    RCPtr<LFont> base = LFont::Find(fontName, fontSize, fontStyle);
    // The root itself, then its tree.
    m_controls.push_back(Control{root, {0, 0, double(m_width), double(m_height)}, base, nullptr});
    // Children of the root are measured against the whole window and start from the base font; the
    // root's own skin font is not applied to them.
    for (const RCPtr<LControlDescriptor>& child : root->children)
        LayOut(child, RectT<double>{0, 0, double(m_width), double(m_height)}, base);
}

void SkinPainter::LayOut(const RCPtr<LControlDescriptor>& descriptor, const RectT<double>& parent,
                         const RCPtr<LFont>& parentFont) {
    // A missing or invisible descriptor skips its whole subtree, so none of it enters m_controls
    // and no sibling can refer to it.
    if (!descriptor || !descriptor->layout || !descriptor->layout->visible)
        return;
    const LLayoutDescriptor& layout = *descriptor->layout;
    // Siblings laid out before this one, by name: what positions and sizes may refer to.
    std::map<std::u16string, RectT<double>> names;
    // Rebuilt from m_controls on every call, so a reference finds only siblings with the same
    // parent that were laid out earlier in the children order. A later sibling resolves as not
    // found. If two siblings share a name, the later one wins.
    for (const Control& control : m_controls)
        if (control.descriptor->parent.Get() == descriptor->parent.Get())
            names[control.descriptor->name.ToStd()] = control.rect;
    // Negative sizes are clamped to 0 before the positions use them, so the anchor term sees the
    // clamped size.
    const double width = std::max(0.0, Size(layout.xSize, parent.width, names, true));
    const double height = std::max(0.0, Size(layout.ySize, parent.height, names, false));
    const double x = Position(layout.xPosition, parent.x, parent.width, width, names, true);
    const double y = Position(layout.yPosition, parent.y, parent.height, height, names, false);
    // Only the stored rectangle is rounded; the positions were computed from the unrounded size.
    Control control{descriptor, RectT<double>{std::round(x), std::round(y), std::round(width), std::round(height)},
                    parentFont, nullptr};
    if (const LSkinDescriptor* skin = descriptor->skin.Get()) {
        LControlFont font;
        // When the skin does not inherit, the default font is the base; when that default is null,
        // the parent's font is used instead.
        const LFont* base = skin->fontInheritsFromParent ? parentFont.Get() : GetDefaultFont().Get();
        if (base == nullptr)
            base = parentFont.Get();
        font.Apply(base, skin->fontName, skin->fontSize, skin->fontStyle, skin->fontSizeIsRelative);
        // If Apply yields no font, the control keeps its parent's font.
        if (font.GetFont())
            control.font = font.GetFont();
        if (skin->lookList && skin->lookList->GetCount() > 0 && (*skin->lookList)[0] &&
            (*skin->lookList)[0]->hasTextProperties) {
            // The text and m_textCount depend only on the first look, the one Paint draws.
            control.text = RCPtr<LFontText>(new LFontText(SampleText(descriptor->name), control.font));
            control.text->SetWrap(layout.textOverflowX == LLayoutDescriptor::OverflowWrap);
            ++m_textCount;
        }
    }
    // Only widens. With a text 80 wide, textLeftAbs 4 and textRightAbs -4, the control needs 88. x
    // is recomputed with the new width so the anchoring holds, but the width itself is not
    // rounded.
    if (control.text && layout.textOverflowX == LLayoutDescriptor::OverflowExpand) {
        // Widened to its text, as an expanding label does.
        const LLookDescriptor& look = *(*descriptor->skin->lookList)[0];
        const double needed = control.text->GetTextWidth() + look.textLeftAbs - look.textRightAbs;
        if (needed > control.rect.width) {
            control.rect.width = needed;
            control.rect.x = std::round(Position(layout.xPosition, parent.x, parent.width, needed, names, true));
        }
    }
    // Pushed before its children, so Paint draws parents first and children on top.
    m_controls.push_back(control);
    const RectT<double> rect = control.rect;
    const RCPtr<LFont> font = control.font;
    for (const RCPtr<LControlDescriptor>& child : descriptor->children)
        LayOut(child, rect, font);
}

const LBitmap* SkinPainter::PartBitmap(const LVisualPartDescriptor& part) {
    // Keyed by the part descriptor's address. A null result is cached as well, so a part that
    // failed is not built again.
    auto found = m_partBitmaps.find(&part);
    if (found != m_partBitmaps.end())
        return found->second.Get();
    RCPtr<LBitmap> bitmap;
    try {
        RCPtr<LBitmap> image;
        if (part.image.IsSet()) {
            // Each image file is loaded once, and every part cuts its own rectangle out of the
            // shared copy.
            RCPtr<LBitmap>& file = m_images[part.image.fileName.ToStd()];
            if (!file)
                file = LBitmap::Load(part.image.fileName);
            image = file->CutOut({part.image.x, part.image.y, part.image.width, part.image.height});
        }
        // A part with neither an image nor a colorizer gets no bitmap and is skipped by PaintLook.
        if (image || part.colorizer)
            bitmap = LBitmap::BuildPartBitmap(image.Get(), part.colorizer.Get(), part.colorizerAlpha, part.width,
                                              part.height);
    } catch (const ExceptionBase&) {
        // A part whose image cannot be made is not drawn.
    }
    return (m_partBitmaps[&part] = bitmap).Get();
}

void SkinPainter::PaintLook(LRenderer& renderer, const LLookDescriptor& look, const RectT<float>& rect,
                            LFontText* text) {
    const float w = rect.width;
    const float h = rect.height;
    // Left and top move the origin, and right and bottom are added to the size: with w 120, left 2
    // and right -2, the client part is 116 wide at x + 2.
    if (const LDockedPart* client = look.clientPart.Get(); client && client->part) {
        if (const LBitmap* bitmap = PartBitmap(*client->part))
            renderer.DrawBitmap(*bitmap,
                                {rect.x + client->left, rect.y + client->top, w + client->right - client->left,
                                 h + client->bottom - client->top},
                                client->part->resizeType);
    }
    for (const RCPtr<LDockedPart>& docked : look.nonClientParts) {
        if (!docked || !docked->part)
            continue;
        const LBitmap* bitmap = PartBitmap(*docked->part);
        if (bitmap == nullptr)
            continue;
        const float partWidth = static_cast<float>(docked->hasFixedWidth ? docked->width : docked->part->width);
        const float partHeight = static_cast<float>(docked->hasFixedHeight ? docked->height : docked->part->height);
        const bool left = (docked->anchors & LDockedPart::Left) != 0;
        const bool right = (docked->anchors & LDockedPart::Right) != 0;
        const bool top = (docked->anchors & LDockedPart::Top) != 0;
        const bool bottom = (docked->anchors & LDockedPart::Bottom) != 0;
        // Without a left anchor the part is measured from the right edge. With w 120, right -2 and
        // a part 13 wide, it lands at x 105. With both left and right anchors, it stretches
        // between the two offsets; top and bottom work the same way.
        float x = left ? static_cast<float>(docked->left) : w + docked->right - partWidth;
        float pw = left && right ? w + docked->right - docked->left : partWidth;
        float y = top ? static_cast<float>(docked->top) : h + docked->bottom - partHeight;
        float ph = top && bottom ? h + docked->bottom - docked->top : partHeight;
        renderer.DrawBitmap(*bitmap, {rect.x + x, rect.y + y, pw, ph}, docked->part->resizeType);
    }
    // Text needs a LFontText, a look with text properties and a colorizer on its text foreground
    // part, which gives the colour.
    if (text == nullptr || !look.hasTextProperties || !look.textForegroundPart || !look.textForegroundPart->colorizer)
        return;
    const float left = look.textLeftRel * w + look.textLeftAbs;
    const float right = look.textRightRel * w + look.textRightAbs;
    const float top = look.textTopRel * h + look.textTopAbs;
    const float bottom = look.textBottomRel * h + look.textBottomAbs;
    // The box is truncated to whole pixels before LFontText lays the lines out in it.
    text->SetBoxSize(static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top));
    text->SetHorizontalAlignment(look.textHAlign);
    text->SetVerticalAlignment(look.textVAlign);
    ColorT color = look.textForegroundPart->colorizer->color;
    // The colour's own alpha is scaled by the part's colorizerAlpha.
    color.alpha *= look.textForegroundPart->colorizerAlpha;
    for (std::int32_t i = 0; i < text->GetLineCount(); ++i) {
        const RectT<float>& line = text->GetLineRect(i);
        // Each laid-out line is drawn at its offset inside the text box, which starts at (left,
        // top) of the control.
        renderer.DrawText(text->GetLine(i), *text->GetFont(), {rect.x + left + line.x, rect.y + top + line.y}, color);
    }
}

void SkinPainter::Paint(LRenderer& renderer) {
    for (const Control& control : m_controls) {
        const LSkinDescriptor* skin = control.descriptor->skin.Get();
        // Controls without a skin, or with an empty or null first look, draw nothing; other looks
        // (states) are never painted here.
        if (skin == nullptr || !skin->lookList || skin->lookList->GetCount() == 0 || !(*skin->lookList)[0])
            continue;
        const RectT<double>& r = control.rect;
        // PaintLook works in coordinates local to the control, so a context is pushed at the
        // control's top-left and popped afterwards.
        renderer.PushContext({r.x, r.y}, r, nullptr, true);
        PaintLook(renderer, *(*skin->lookList)[0],
                  {0, 0, static_cast<float>(r.width), static_cast<float>(r.height)}, control.text.Get());
        renderer.PopState();
    }
}

std::int32_t SkinPainter::PaintLookSheet(LRenderer& renderer, std::int32_t sheetWidth, std::int32_t cellWidth,
                                         std::int32_t cellHeight) {
    // A look shared by several controls is drawn only once.
    std::set<const LLookDescriptor*> seen;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // One sample text serves every cell; PaintLook gives it each look's box and alignment in turn.
    RCPtr<LFontText> sample(new LFontText(u"Sample 48000 Hz", LFont::Find(u"Arial", 9.0f, 0)));
    for (const Control& control : m_controls) {
        const LSkinDescriptor* skin = control.descriptor->skin.Get();
        if (skin == nullptr || !skin->lookList)
            continue;
        for (const RCPtr<LLookDescriptor>& look : *skin->lookList) {
            if (!look || !seen.insert(look.Get()).second)
                continue;
            // Wraps when the next cell would pass the sheet's width. With sheet 640 and cells 120
            // wide, the cells start at 0, 124, 248, 372 and 496; the next one would end at 740, so
            // it moves to a new row at y 28.
            if (x + cellWidth > sheetWidth) {
                x = 0;
                y += cellHeight + 4;
            }
            renderer.PushContext({double(x), double(y)}, {double(x), double(y), double(cellWidth), double(cellHeight)},
                                 nullptr, true);
            PaintLook(renderer, *look, {0, 0, float(cellWidth), float(cellHeight)}, sample.Get());
            renderer.PopState();
            x += cellWidth + 4;
        }
    }
    // The bottom of the last row; this is still cellHeight when no look was drawn.
    return y + cellHeight;
}

} // namespace Oryx::bench
