// Fonts and text layout with a real face. The figures assume fontconfig
// answers "Arial" with Liberation Sans (Debian package fonts-liberation2,
// installed by scripts/setup.sh), whose metrics are Arial's.
#include "Platform/Graphics.h"
#include "RendererTestSupport.h"
#include "Utilities/Graphics/ControlFont.h"
#include "Utilities/Graphics/FontText.h"

#include <cmath>

namespace Oryx {
namespace {

// Each test gets a fresh raster renderer that LFont uses for measuring. TearDown removes it so
// that no test starts with one left over.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override { LFont::SetMeasurementRenderer(renderer.Get()); }
    void TearDown() override { LFont::SetMeasurementRenderer(nullptr); }

    float Width(const char16_t* text) { return LFontText::TextWidth(text, *font, *renderer); }

    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    // Members are built before SetUp runs, so this lookup happens before the measurement renderer
    // is installed.
    RCPtr<LFont> font = LFont::Find(u"Arial", 9.0f, 0);
};

TEST_F(FontTest, TheFaceIsLiberationSans) {
    // Every figure below depends on this substitution.
    EXPECT_EQ(Platform::FontFace::Find("Arial", false, false)->GetMatchedFamily(), "Liberation Sans");
}

TEST_F(FontTest, LookupIgnoresCaseButNotSizeOrStyle) {
    // A size 0.0001 apart or a different style gives another font object, while face names match
    // regardless of case.
    EXPECT_EQ(LFont::Find(u"ARIAL", 9.0f, 0).Get(), font.Get());
    EXPECT_NE(LFont::Find(u"Arial", 9.0001f, 0).Get(), font.Get());
    EXPECT_NE(LFont::Find(u"Arial", 9.0f, LFont::Bold).Get(), font.Get());
    RCPtr<LFont> other = LFont::Find(u"Tahoma", 9.0f, 0);
    // A font first looked up later carries a larger unique id.
    EXPECT_GT(other->GetUniqueID(), font->GetUniqueID());
}

TEST_F(FontTest, RegistryHoldsBackReferencesOnly) {
    // The count covers live fonts only. Dropping the last reference removes the font from the
    // registry, so the next lookup builds a new one.
    const std::int32_t before = LFont::GetRegisteredCount();
    RCPtr<LFont> temporary = LFont::Find(u"Liberation Serif", 13.0f, LFont::Italic);
    EXPECT_EQ(LFont::GetRegisteredCount(), before + 1);
    const std::int32_t id = temporary->GetUniqueID();
    temporary = nullptr;
    EXPECT_EQ(LFont::GetRegisteredCount(), before);
    // Looked up again: a new font.
    EXPECT_NE(LFont::Find(u"Liberation Serif", 13.0f, LFont::Italic)->GetUniqueID(), id);
}

TEST_F(FontTest, MetricsFromTheFormulas) {
    // Arial's design: em 2048, cell ascent 1854, descent 434, line spacing 2355.
    EXPECT_EQ(font->GetLineHeight(), 11);
    // At 9 points the em is 12 pixels; the top lies above the baseline, hence negative, and the
    // bottom below it.
    EXPECT_EQ(font->GetTop(), -11);
    EXPECT_EQ(font->GetBottom(), 3);
    RCPtr<LFont> large = LFont::Find(u"Arial", 20.0f, LFont::Bold);
    EXPECT_EQ(large->GetLineHeight(), 23);
    EXPECT_EQ(large->GetTop(), -25);
    EXPECT_EQ(large->GetBottom(), 6);
    // The measured box starts at the line top (y = -11) and is one line high. Its width is 11839 ×
    // 12 / 2048 ≈ 69.37 pixels.
    const RectT<float> measured = renderer->MeasureText(*font, u"Sample Rate");
    EXPECT_EQ(measured.y, -11.0f);
    EXPECT_EQ(measured.height, 11.0f);
    // Advances 11839 font units at 12 pixels per em.
    EXPECT_NEAR(measured.width, 69.37f, 0.05f);
    EXPECT_EQ(renderer->MeasureText(*font, u"").width, 0.0f);
}

TEST_F(FontTest, UnmeasuredWithoutARendererThenMeasured) {
    // The fixture's renderer is removed first, so the new 31-point font cannot be measured.
    LFont::SetMeasurementRenderer(nullptr);
    RCPtr<LFont> fresh = LFont::Find(u"Arial", 31.0f, 0);
    // -1 marks a font not yet measured; the same object reports a real height once a renderer is
    // set again.
    EXPECT_EQ(fresh->GetLineHeight(), -1);
    LFont::SetMeasurementRenderer(renderer.Get());
    EXPECT_GT(fresh->GetLineHeight(), 30);
}

TEST_F(FontTest, WrapAndFit) {
    const float alpha = Width(u"alpha");
    const float both = Width(u"alpha beta");
    // Narrower than both words with their space, wide enough for each.
    RCPtr<LFontText> text(new LFontText(u"alpha beta", font));
    text->SetWrap(true);
    // Two pixels short of "alpha beta" forces a break at the space; two pixels over leaves one
    // line.
    text->SetBoxSize(static_cast<std::int32_t>(both) - 2, 40);
    ASSERT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(text->GetLine(0), u"alpha");
    EXPECT_EQ(text->GetLine(1), u"beta");
    // Wide enough: one line.
    text->SetBoxSize(static_cast<std::int32_t>(both) + 2, 40);
    EXPECT_EQ(text->GetLineCount(), 1);

    struct Case {
        const char16_t* text;
        const char16_t* fits;  // the text that must fit the box
        std::vector<const char16_t*> lines;
    };
    const std::vector<Case> cases = {
        // One word wider than the box overflows on one line.
        {u"Unbreakable", u"Unb", {u"Unbreakable"}},
        // Broken after a hyphen that is not its last character when the part fits.
        {u"well-known", u"well-", {u"well-", u"known"}},
        {u"trailing-", u"trail", {u"trailing-"}},
        // Blanks at the start of a continued line are dropped; paragraphs stay.
        {u"one two\nthree", u"three", {u"one", u"two", u"three"}},
        {u"alpha   beta", u"alpha", {u"alpha", u"beta"}},
    };
    for (const Case& c : cases) {
        RCPtr<LFontText> t(new LFontText(c.text, font));
        t->SetWrap(true);
        // The box is the width of fits plus 1, truncated. "well-known" breaks after "well-", while
        // in "trailing-" the hyphen is last, so it is no break point and the word overflows.
        t->SetBoxSize(static_cast<std::int32_t>(Width(c.fits)) + 1, 100);
        std::vector<String> lines;
        for (std::int32_t i = 0; i < t->GetLineCount(); ++i)
            lines.push_back(t->GetLine(i));
        ASSERT_EQ(lines.size(), c.lines.size()) << String(c.text).ToUTF8().GetString();
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], c.lines[i]) << String(c.text).ToUTF8().GetString();
    }
    // Confirms the widths used for the boxes above are real measurements and not zero.
    EXPECT_GT(alpha, 20.0f);
}

TEST_F(FontTest, WithoutWrapLinesAreParagraphs) {
    RCPtr<LFontText> text(new LFontText(u"first\nsecond", font));
    // Without wrap the box size plays no part; only '\n' splits lines.
    text->SetBoxSize(5, 5);
    ASSERT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(text->GetLine(1), u"second");
    text->SetText(u"");
    // Empty text still lays out as one empty line.
    ASSERT_EQ(text->GetLineCount(), 1);
    EXPECT_EQ(text->GetLine(0), u"");
    // SetText and SetFont return false when the value is unchanged.
    EXPECT_FALSE(text->SetText(u""));
    EXPECT_FALSE(text->SetFont(font));
}

TEST_F(FontTest, BoxWidthChangeLaysOutAgain) {
    RCPtr<LFontText> text(new LFontText(u"alpha beta gamma", font));
    text->SetWrap(true);
    text->SetBoxSize(static_cast<std::int32_t>(Width(u"alpha beta gamma")) + 1, 50);
    EXPECT_EQ(text->GetLineCount(), 1);
    text->SetBoxSize(static_cast<std::int32_t>(Width(u"alpha beta")) + 1, 50);
    EXPECT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(text->GetLine(0), u"alpha beta");
    // At a width that only fits "gamma", the text takes three lines of 11 pixels each.
    EXPECT_EQ(text->GetHeightForWidth(static_cast<std::int32_t>(Width(u"gamma")) + 1), 3 * 11);
}

TEST_F(FontTest, PlacementAndExtent) {
    RCPtr<LFontText> text(new LFontText(u"ab\nabcd", font));
    text->SetBoxSize(100, 40);
    // 0.5 centres each line horizontally; 1.0 puts the block at the bottom, so two 11-pixel lines
    // start at 40 − 22 and 40 − 11.
    text->SetHorizontalAlignment(0.5f);
    text->SetVerticalAlignment(1.0f);
    ASSERT_EQ(text->GetLineCount(), 2);
    const float w0 = Width(u"ab");
    const float w1 = Width(u"abcd");
    EXPECT_FLOAT_EQ(text->GetLineRect(0).x, (100 - w0) * 0.5f);
    EXPECT_FLOAT_EQ(text->GetLineRect(0).y, 40 - 22);
    EXPECT_FLOAT_EQ(text->GetLineRect(1).y, 40 - 11);
    EXPECT_FLOAT_EQ(text->GetLineRect(1).width, w1);
    EXPECT_FLOAT_EQ(text->GetLineRect(1).height, 11);
    // The width is rounded up by adding 0.99 and truncating: 25.3 becomes 26.
    EXPECT_EQ(text->GetTextWidth(), static_cast<std::int32_t>(w1 + 0.99f));
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The extent runs from (0, 0) to the right end of the wider centred line, (100 − w1) / 2 + w1,
    // rounded.
    text->GetExtent(width, height);
    // The origin is always inside: from (0, 0) to the right end of the wider line.
    EXPECT_EQ(width, static_cast<std::int32_t>(std::round((100 - w1) * 0.5f + w1)));
    EXPECT_EQ(height, 40);
}

TEST_F(FontTest, ControlFontInheritsAndFollowsItsBase) {
    RCPtr<LFont> base = LFont::Find(u"Arial", 10.0f, LFont::Bold);
    LControlFont control;
    // With an empty face and style -1, the face and style come from the 10-point bold base, and
    // 1.5 gives a size of 15. A second identical Apply reports no change.
    EXPECT_TRUE(control.Apply(base.Get(), u"", 1.5f, -1, true));
    EXPECT_EQ(control.GetFont()->GetFaceName(), u"Arial");
    EXPECT_EQ(control.GetFont()->GetSize(), 15.0f);
    EXPECT_EQ(control.GetFont()->GetStyle(), LFont::Bold);
    EXPECT_TRUE(control.DependsOnBase());
    EXPECT_FALSE(control.Apply(base.Get(), u"", 1.5f, -1, true));
    // The parent's font changed: the inherited parts follow.
    RCPtr<LFont> newBase = LFont::Find(u"Verdana", 8.0f, 0);
    // Against an 8-point Verdana base the same factor gives 12, and the style follows the base to
    // 0.
    EXPECT_TRUE(control.Refresh(newBase.Get()));
    EXPECT_EQ(control.GetFont()->GetFaceName(), u"Verdana");
    EXPECT_EQ(control.GetFont()->GetSize(), 12.0f);
    EXPECT_EQ(control.GetFont()->GetStyle(), 0);
    // A font of its own: nothing to refresh.
    LControlFont own;
    EXPECT_TRUE(own.Apply(base.Get(), u"Tahoma", 9.0f, LFont::Italic, false));
    EXPECT_FALSE(own.DependsOnBase());
    EXPECT_FALSE(own.Refresh(newBase.Get()));
    EXPECT_EQ(own.GetFont()->GetFaceName(), u"Tahoma");
    // A size of 0 takes the base's size.
    LControlFont sized;
    // Size 0 takes the base's 10 points even with a face of its own.
    sized.Apply(base.Get(), u"Tahoma", 0.0f, 0, false);
    EXPECT_EQ(sized.GetFont()->GetSize(), 10.0f);
}

TEST_F(FontTest, DrawnTextIsVisibleInsideItsLineBox) {
    // Black text is drawn at (4, 4) on white. A pixel counts as dark when its low byte is under
    // 128.
    render_test::Frame frame(120, 30);
    frame.renderer->FillRect({0, 0, 120, 30}, ColorT{1, 1, 1, 1});
    frame.renderer->DrawText(u"Kestrel", *font, {4, 4}, ColorT{0, 0, 0, 1});
    int dark = 0;
    int outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if ((frame.Pixel(x, y) & 0xFF) < 128) {
                ++dark;
                // Any dark pixel outside x 4..54, y 4..19 counts as drawn outside the text's box.
                if (y < 4 || y >= 4 + 16 || x < 4 || x > 4 + 50)
                    ++outside;
            }
    // More than 40 dark pixels shows the text was drawn at all.
    EXPECT_GT(dark, 40);
    EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace Oryx
