/*
 * Lays a label's text out into lines and gives each line a rectangle inside the text box,
 * measuring only through LFont's measurement renderer. The setters compare against the current
 * value and clear both caches only on a real change. GetLineCount is the entry point for every
 * read: it runs LayOut (split at newlines, then FitLine per paragraph when wrapping) and Place
 * (alignment offsets) only for caches that are empty. Without a renderer the lines are the bare
 * paragraphs with zero rectangles. GetTextWidth and GetHeightForWidth measure afresh and leave the
 * caches alone.
 */
#include "Utilities/Graphics/FontText.h"

#include "Renderer/MeasurementRenderer.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace {

// Every newline ends a part: "a\nb\n" gives "a", "b" and "". An empty text gives one empty part.
std::vector<String> SplitParagraphs(const String& text) {
    std::vector<String> parts;
    std::int32_t start = 0;
    for (;;) {
        const std::int32_t end = text.Find(u'\n', start);
        if (end < 0) {
            parts.push_back(text.Mid(start));
            return parts;
        }
        parts.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
}

String TrimLeading(const String& text) {
    std::int32_t i = 0;
    const std::int32_t length = text.GetLength();
    while (i < length && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    // The same string is returned when it has no leading whitespace.
    return i == 0 ? text : text.Mid(i);
}

// The last index of `ch` among the first `count` characters, or -1.
std::int32_t LastIndexOf(const String& text, char16_t ch, std::int32_t count) {
    // A count past the length is clamped; a count of 0 or less finds nothing.
    for (std::int32_t i = std::min(count, text.GetLength()) - 1; i >= 0; --i)
        if (text[i] == ch)
            return i;
    return -1;
}

} // namespace

LFontText::LFontText(const String& text, const RCPtr<LFont>& font) : m_text(text), m_font(font) {}

void LFontText::Invalidate() noexcept {
    m_lines.clear();
    m_rects.clear();
}

bool LFontText::SetText(const String& text) {
    if (m_text == text)
        return false;
    m_text = text;
    Invalidate();
    return true;
}

bool LFontText::SetFont(const RCPtr<LFont>& font) {
    if (m_font.Get() == font.Get())
        return false;
    m_font = font;
    Invalidate();
    return true;
}

void LFontText::SetHorizontalAlignment(float alignment) {
    if (m_hAlign != alignment) {
        m_hAlign = alignment;
        Invalidate();
    }
}

void LFontText::SetVerticalAlignment(float alignment) {
    if (m_vAlign != alignment) {
        m_vAlign = alignment;
        Invalidate();
    }
}

void LFontText::SetWrap(bool wrap) {
    if (m_wrap != wrap) {
        m_wrap = wrap;
        Invalidate();
    }
}

void LFontText::SetBoxSize(std::int32_t width, std::int32_t height) {
    if (m_boxWidth != width || m_boxHeight != height) {
        m_boxWidth = width;
        m_boxHeight = height;
        Invalidate();
    }
}

float LFontText::TextWidth(const String& text, const LFont& font, LMeasurementRenderer& renderer) {
    const RectT<float> measured = renderer.MeasureText(font, text);
    // A nonzero x is added to the width: x 2 and width 40 give 42.
    return measured.x != 0.0f ? measured.width + measured.x : measured.width;
}

std::int32_t LFontText::FitLine(const String& text, float width, const LFont& font, LMeasurementRenderer& renderer) {
    const std::int32_t length = text.GetLength();
    // A text whose width exactly equals `width` still goes through the break search.
    if (TextWidth(text, font, renderer) < width)
        return length;
    std::int32_t result = length;
    String candidate = text;
    for (;;) {
        // Each pass shrinks the candidate to the text before its last space, so the search moves
        // left one word at a time.
        const std::int32_t space = candidate.ReverseFind(u' ');
        // A space at index 0 is skipped because it would leave an empty head.
        if (space >= 1) {
            const String head = text.Left(space);
            if (TextWidth(head, font, renderer) <= width) {
                // This looks for a later break after a hyphen in the whole text. For "go
                // well-known" where "go well-" fits, the space gives 2, the hyphen gives 8, and 8
                // is chosen.
                const std::int32_t hyphen = LastIndexOf(text, u'-', length) + 1;
                if (hyphen > space && TextWidth(text.Left(hyphen), font, renderer) <= width)
                    result = hyphen;
                else
                    result = space;
                break;
            }
            candidate = head;
            continue;
        }
        // No space left: break after a hyphen that is not the last character.
        const std::int32_t hyphen = LastIndexOf(candidate, u'-', candidate.GetLength() - 1);
        // With no space or hyphen left, the whole text is kept and the line overflows.
        if (hyphen < 0) {
            result = length;
            break;
        }
        const String head = text.Left(hyphen + 1);
        if (TextWidth(head, font, renderer) <= width) {
            result = hyphen + 1;
            break;
        }
        // The head ends with its hyphen, which the next search excludes, so the search steps to an
        // earlier hyphen.
        candidate = head;
    }
    // A zero result becomes the full length, so LayOut always consumes at least one character.
    return result < 1 ? length : result;
}

std::vector<String> LFontText::LayOut(float width, bool wrap, LMeasurementRenderer& renderer) const {
    std::vector<String> paragraphs = SplitParagraphs(m_text);
    // Without wrapping or a font, each paragraph becomes one line.
    if (!wrap || m_font.IsNull())
        return paragraphs;
    std::vector<String> lines;
    for (const String& paragraph : paragraphs) {
        String current = paragraph;
        std::int32_t count = FitLine(current, width, *m_font, renderer);
        // A line is held back until a non-blank remainder confirms that another line follows it.
        String pending = count >= current.GetLength() ? current : current.Left(count);
        while (count < current.GetLength()) {
            // Leading whitespace is dropped from each continuation. If only whitespace remains,
            // current becomes empty and the loop ends because count is at least 0.
            current = TrimLeading(current.Mid(count));
            if (!current.IsEmpty()) {
                lines.push_back(pending);
                count = FitLine(current, width, *m_font, renderer);
                pending = count >= current.GetLength() ? current : current.Left(count);
            }
        }
        // Every paragraph yields at least one line, even an empty one.
        lines.push_back(pending);
    }
    return lines;
}

void LFontText::Place(LMeasurementRenderer& renderer) {
    if (m_lines.empty())
        m_lines = LayOut(static_cast<float>(m_boxWidth), m_wrap, renderer);
    if (!m_rects.empty() || m_font.IsNull())
        return;
    // An unmeasured line height (-1) counts as 0, which stacks all the lines at y0.
    const float lineHeight = static_cast<float>(std::max(m_font->GetLineHeight(), 0));
    const auto count = static_cast<float>(m_lines.size());
    // vAlign is the fraction of free height placed above the text. A box of 100 with 3 lines of 20
    // and vAlign 0.5 gives y0 = 20. y0 is negative when the text is taller than the box.
    const float y0 = (static_cast<float>(m_boxHeight) - lineHeight * count) * m_vAlign;
    m_rects.reserve(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const RectT<float> measured = renderer.MeasureText(*m_font, m_lines[i]);
        const float width = measured.x != 0.0f ? measured.width + measured.x : measured.width;
        // The same rule applies horizontally: a box of 200, a width of 50 and hAlign 0.5 give x =
        // 75.
        m_rects.push_back(RectT<float>{(static_cast<float>(m_boxWidth) - width) * m_hAlign,
                                       lineHeight * static_cast<float>(i) + y0, width, measured.height});
    }
}

std::int32_t LFontText::GetLineCount() {
    LMeasurementRenderer* renderer = LFont::GetMeasurementRenderer();
    if (renderer == nullptr) {
        // Nothing to measure with: the paragraphs, unplaced.
        if (m_lines.empty())
            m_lines = SplitParagraphs(m_text);
        // The rectangles are reset to zeros on every call, keeping one per line.
        m_rects.assign(m_lines.size(), RectT<float>{});
        return static_cast<std::int32_t>(m_lines.size());
    }
    Place(*renderer);
    return static_cast<std::int32_t>(m_lines.size());
}

const String& LFontText::GetLine(std::int32_t index) {
    GetLineCount();
    // at() throws std::out_of_range for an index outside the lines.
    return m_lines.at(static_cast<std::size_t>(index));
}

const RectT<float>& LFontText::GetLineRect(std::int32_t index) {
    GetLineCount();
    return m_rects.at(static_cast<std::size_t>(index));
}

std::int32_t LFontText::GetTextWidth() {
    LMeasurementRenderer* renderer = LFont::GetMeasurementRenderer();
    if (renderer == nullptr || m_font.IsNull())
        return 0;
    float widest = 0.0f;
    for (const String& line : SplitParagraphs(m_text))
        widest = std::max(widest, TextWidth(line, *m_font, *renderer));
    // Adding 0.99 and truncating rounds widths up: 40.2 gives 41, while 40.0 stays 40. The widths
    // come from the unwrapped paragraphs.
    return static_cast<std::int32_t>(widest + 0.99f);
}

std::int32_t LFontText::GetHeightForWidth(std::int32_t width) {
    LMeasurementRenderer* renderer = LFont::GetMeasurementRenderer();
    if (renderer == nullptr || m_font.IsNull())
        return 0;
    const std::vector<String> lines = LayOut(static_cast<float>(width), m_wrap, *renderer);
    // A negative line height counts as 0.
    return static_cast<std::int32_t>(lines.size()) * std::max(m_font->GetLineHeight(), 0);
}

void LFontText::GetExtent(std::int32_t& width, std::int32_t& height) {
    GetLineCount();
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // The bounds start at zero, so the origin is always inside the union; a negative x or y widens
    // the extent.
    for (const RectT<float>& rect : m_rects) {
        left = std::min(left, rect.x);
        top = std::min(top, rect.y);
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    // The clamp keeps the rounded value inside the int32 range before the cast.
    constexpr float kLimit = 8388608.0f;
    width = static_cast<std::int32_t>(std::round(std::clamp(right - left, -kLimit, kLimit)));
    height = static_cast<std::int32_t>(std::round(std::clamp(bottom - top, -kLimit, kLimit)));
}

} // namespace Oryx
