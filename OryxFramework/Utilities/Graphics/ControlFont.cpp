/*
 * Keeps the application's default font in a process-wide slot and resolves a control's font
 * setting against a base font. Apply records which parts came from the base and looks up a font
 * only when the result differs. Refresh rebuilds Apply's arguments from those records, so a new
 * base replaces only the inherited parts.
 */
#include "Utilities/Graphics/ControlFont.h"

namespace Oryx {

namespace {

RCPtr<LFont>& DefaultFontSlot() {
    // Never destroyed: fonts may be released during the program's exit.
    static auto* slot = new RCPtr<LFont>();
    return *slot;
}

} // namespace

void SetDefaultFont(const RCPtr<LFont>& font) {
    DefaultFontSlot() = font;
}

RCPtr<LFont> GetDefaultFont() {
    return DefaultFontSlot();
}

bool LControlFont::Apply(const LFont* base, const String& faceName, float size, std::int32_t style,
                         bool sizeIsRelative) {
    if (base == nullptr)
        return false;
    const bool nameFromBase = faceName.IsEmpty();
    const String name = nameFromBase ? base->GetFaceName() : faceName;
    // The previous call's relative flag also makes the size come from the base.
    const bool sizeFromBase = size <= 0.0f || sizeIsRelative || m_sizeRelative;
    float resolvedSize = size;
    if (sizeFromBase)
        resolvedSize = sizeIsRelative && size > 0.0f ? base->GetSize() * size : base->GetSize();
    const bool styleFromBase = style == -1;
    const std::int32_t resolvedStyle = styleFromBase ? base->GetStyle() : style;

    m_nameFromBase = nameFromBase;
    m_sizeFromBase = sizeFromBase;
    m_styleFromBase = styleFromBase;
    m_sizeRelative = sizeIsRelative;
    m_sizeFactor = size;

    // An unchanged result keeps the current font object and reports no change.
    if (!m_font.IsNull() && m_font->GetFaceName() == name && m_font->GetSize() == resolvedSize &&
        m_font->GetStyle() == resolvedStyle)
        return false;
    m_font = LFont::Find(name, resolvedSize, resolvedStyle);
    return true;
}

bool LControlFont::Refresh(const LFont* base) {
    if (!DependsOnBase() || m_font.IsNull())
        return false;
    const String name = m_nameFromBase ? String() : m_font->GetFaceName();
    const float size = m_sizeFromBase ? (m_sizeRelative ? m_sizeFactor : 0.0f) : m_font->GetSize();
    const std::int32_t style = m_styleFromBase ? -1 : m_font->GetStyle();
    return Apply(base, name, size, style, m_sizeRelative);
}

} // namespace Oryx
