#pragma once
// How a control chooses its font: its own font setting (face name, size,
// style, size-is-relative) resolved against a base font, which is the
// parent's font when the control inherits its font and has a parent,
// otherwise the application's default font. The control keeps one
// LControlFont and calls Apply when it applies its descriptor and Refresh
// when its parent's font changed.
//
// Threads: the user-interface thread only.
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

// The application's default font, the base of control fonts. Held until
// replaced (null releases it).
void SetDefaultFont(const RCPtr<LFont>& font);
RCPtr<LFont> GetDefaultFont();

class LControlFont {
public:
    // Resolves the setting against `base`: an empty face name, a size of 0 or
    // less and a style of -1 come from the base; a relative size (this time
    // or the previous time) multiplies the base size. Returns true when
    // the font changed. A null base leaves everything unchanged (false).
    bool Apply(const LFont* base, const String& faceName, float size, std::int32_t style, bool sizeIsRelative);
    // Resolves again against a new base with the control's own parts, the
    // inherited ones left empty. True when the font changed; false also when
    // nothing came from the base.
    bool Refresh(const LFont* base);

    const RCPtr<LFont>& GetFont() const noexcept { return m_font; }
    bool NameFromBase() const noexcept { return m_nameFromBase; }
    bool SizeFromBase() const noexcept { return m_sizeFromBase; }
    bool StyleFromBase() const noexcept { return m_styleFromBase; }
    bool SizeIsRelative() const noexcept { return m_sizeRelative; }
    float GetSizeFactor() const noexcept { return m_sizeFactor; }
    // True when any part came from the base (so a base change matters).
    bool DependsOnBase() const noexcept { return m_nameFromBase || m_sizeFromBase || m_styleFromBase; }

private:
    RCPtr<LFont> m_font;
    bool m_nameFromBase = false;
    bool m_sizeFromBase = false;
    bool m_styleFromBase = false;
    bool m_sizeRelative = false;
    float m_sizeFactor = 1.0f;
};

} // namespace Oryx
