#pragma once
// A label laid out into lines inside a text box, measured only through the
// measurement renderer that fonts use (LFont::GetMeasurementRenderer), so the
// layout is the same whichever renderer answers.
//
// Any change of text, font, alignment, wrap flag or box size drops the lines
// and their rectangles; they are rebuilt on the next read.
//
// Threads: the user-interface thread only.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Graphics/Rect.h"
#include "Utilities/Storage/String.h"

#include <cstdint>
#include <vector>

namespace Oryx {

class LMeasurementRenderer;

class LFontText : public virtual LRefCountedObject {
public:
    LFontText(const String& text, const RCPtr<LFont>& font);

    // True when the value changed.
    bool SetText(const String& text);
    bool SetFont(const RCPtr<LFont>& font);
    void SetHorizontalAlignment(float alignment);
    void SetVerticalAlignment(float alignment);
    void SetWrap(bool wrap);
    void SetBoxSize(std::int32_t width, std::int32_t height);

    const String& GetText() const noexcept { return m_text; }
    const RCPtr<LFont>& GetFont() const noexcept { return m_font; }
    float GetHorizontalAlignment() const noexcept { return m_hAlign; }
    float GetVerticalAlignment() const noexcept { return m_vAlign; }
    bool GetWrap() const noexcept { return m_wrap; }
    std::int32_t GetBoxWidth() const noexcept { return m_boxWidth; }
    std::int32_t GetBoxHeight() const noexcept { return m_boxHeight; }

    // Lays out and places the lines when needed.
    std::int32_t GetLineCount();
    // Line i's text and rectangle (relative to the text box); i below GetLineCount().
    const String& GetLine(std::int32_t index);
    const RectT<float>& GetLineRect(std::int32_t index);
    // The widest line of the text split at "\n", plus 0.99, truncated.
    std::int32_t GetTextWidth();
    // The height of the text laid out at `width`: lines x line height.
    std::int32_t GetHeightForWidth(std::int32_t width);
    // The union of the line rectangles and the origin, rounded.
    void GetExtent(std::int32_t& width, std::int32_t& height);

    // How many characters of `text` go on a line `width` pixels wide.
    static std::int32_t FitLine(const String& text, float width, const LFont& font, LMeasurementRenderer& renderer);
    // The measured width of a text, plus its measured x when that is not 0.
    static float TextWidth(const String& text, const LFont& font, LMeasurementRenderer& renderer);

private:
    void Invalidate() noexcept;
    std::vector<String> LayOut(float width, bool wrap, LMeasurementRenderer& renderer) const;
    void Place(LMeasurementRenderer& renderer);

    String m_text;
    RCPtr<LFont> m_font;
    float m_hAlign = 0.0f;
    float m_vAlign = 0.0f;
    bool m_wrap = false;
    std::int32_t m_boxWidth = 0;
    std::int32_t m_boxHeight = 0;
    std::vector<String> m_lines;
    std::vector<RectT<float>> m_rects;
};

} // namespace Oryx
