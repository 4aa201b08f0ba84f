// Looks and visual parts: part, client and text rectangles, the colour at
// a point, look weights, and painting through a recording renderer.
#include "ControlTestSupport.h"

#include "ControlBase/Look.h"
#include "ControlBase/VisualPart.h"
#include "Utilities/Graphics/Font.h"

namespace control_test {
namespace {

// Builds a colorizer from a packed colour. The type defaults to a solid fill; the error cases
// below pass other types to reach the refusals in GetColorAtPoint.
RCPtr<LColorizer> Solid(std::uint32_t argb, std::int32_t type = LColorizer::Solid) {
    RCPtr<LColorizer> colorizer(new LColorizer);
    colorizer->color = ColorT::Unpack(argb);
    colorizer->type = type;
    return colorizer;
}

// Builds a docked part from its anchor bits and its four edge offsets, given as left, top, right,
// bottom. Right and bottom are negative when that edge lies inside the control, as in the cases
// below.
LDockedPart Docked(std::int32_t anchors, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    LDockedPart part;
    part.anchors = anchors;
    part.left = l;
    part.top = t;
    part.right = r;
    part.bottom = b;
    return part;
}

TEST(LookGeometry, PartRectanglesFollowTheirAnchors) {
    using A = LDockedPart::Anchor;
    // One case is the docked part, its natural width and height (pw, ph), the control's width and
    // height, and the rectangle PlacePart must return.
    struct Case {
        LDockedPart part;
        std::int32_t pw, ph, width, height;
        RectT<long> expected;
    };
    // This part is anchored left and top and has a fixed width. Its width comes from the part's
    // own field (30), not from its natural width (8), while its height stays at the natural 8.
    LDockedPart fixed = Docked(A::Left | A::Top, 5, 5, 0, 0);
    fixed.hasFixedWidth = true;
    fixed.width = 30;
    // Worked numbers: the right cap starts at 120 - 13 = 107. The left edge runs 100 - 10 - 12 =
    // 78 high. The unanchored part leaves 11 - 4 = 7 spare columns, 3 to its left and 4 to its
    // right, and 9 - 4 = 5 spare rows, 2 above. The strip anchored left and right is 100 - 10 - 10
    // = 80 wide.
    const Case cases[] = {
        // Top-right corner at its natural size (the combo box's right cap).
        {Docked(A::Top | A::Right, 0, 0, 0, 0), 13, 20, 120, 20, {107, 0, 13, 20}},
        // Left edge from y 10 to 12 above the bottom (the menu's left edge).
        {Docked(A::Left | A::Top | A::Bottom, 0, 10, 0, -12), 10, 4, 100, 100, {0, 10, 10, 78}},
        // No anchors: centred; the odd pixel goes right.
        {Docked(0, 0, 0, 0, 0), 4, 4, 11, 9, {3, 2, 4, 4}},
        {Docked(A::Left | A::Right | A::Top, 10, 0, -10, 0), 64, 6, 100, 50, {10, 0, 80, 6}},
        {fixed, 8, 8, 100, 100, {5, 5, 30, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LLook::PlacePart(c.part, c.pw, c.ph, c.width, c.height), c.expected);
}

TEST(LookGeometry, ClientRectangleIsClampedToTheControl) {
    const LDockedPart inset = Docked(LDockedPart::All, 150, 5, -10, -5);
    // A left offset of 150 lies past the width of 100, so x is cut back to 100 and the width to 0.
    // The height is still 50 - 5 - 5 = 40.
    EXPECT_EQ(LLook::PlaceClient(&inset, 100, 50), (RectT<long>{100, 5, 0, 40}));
    const LDockedPart frame = Docked(LDockedPart::All, 10, 10, -10, -12);
    // The size is 132 - 10 - 10 = 112 wide and 148 - 10 - 12 = 126 high.
    EXPECT_EQ(LLook::PlaceClient(&frame, 132, 148), (RectT<long>{10, 10, 112, 126}));
    // A 15 x 15 control is smaller than the two insets together, so both sizes come out 0 rather
    // than negative.
    EXPECT_EQ(LLook::PlaceClient(&frame, 15, 15), (RectT<long>{10, 10, 0, 0}));
    // A look without client part: the whole control.
    EXPECT_EQ(LLook::PlaceClient(nullptr, 40, 30), (RectT<long>{0, 0, 40, 30}));
}

TEST(LookGeometry, TextBoxRoundsItsSizeAndTruncatesItsOrigin) {
    RCPtr<LLookDescriptor> descriptor(new LLookDescriptor);
    descriptor->hasTextProperties = true;
    // The left edge is 7 pixels in. The right edge is the full width minus 16, 120 - 16 = 104, so
    // the width is 104 - 7 = 97.
    descriptor->textLeftAbs = 7;
    descriptor->textRightRel = 1.0f;
    descriptor->textRightAbs = -16;
    descriptor->textTopRel = 0.25f;
    descriptor->textBottomRel = 1.0f;
    LLook look(descriptor);
    // SetSize returns true only when the size actually changes, so the same 120 x 22 a second time
    // returns false.
    EXPECT_TRUE(look.SetSize(120, 22));
    EXPECT_FALSE(look.SetSize(120, 22));
    // top 5.5 -> 5; height 22 - 5.5 = 16.5 -> 17.
    EXPECT_EQ(look.GetTextBox(), (RectT<long>{7, 5, 97, 17}));
}

TEST(VisualPartColor, MappingsAndTransparency) {
    // A tiled 4 x 4 part repeats across any control size, so the point (13, 2) in a 20 x 20
    // control still has the colour. Points at x 20 or x -1 lie outside the control and give a
    // value whose alpha byte is 0.
    const LVisualPart tile(String(u"tile"), 4, 4, LVisualPart::Tile, Solid(0xFF102030), 1.0f);
    EXPECT_EQ(tile.GetColorAtPoint(1, 1, 4, 4), 0xFF102030u);
    EXPECT_EQ(tile.GetColorAtPoint(13, 2, 20, 20), 0xFF102030u);
    EXPECT_EQ(tile.GetColorAtPoint(20, 2, 20, 20), 0x00FFFFFFu);
    EXPECT_EQ(tile.GetColorAtPoint(-1, 2, 20, 20), 0x00FFFFFFu);
    // The alpha modifier scales the colour's alpha: 255 × 0.5 = 127.5, which becomes 0x80 in the
    // result at (9, 9).
    const LVisualPart center(String(u"center"), 4, 4, LVisualPart::Center, Solid(0xFF102030), 0.5f);
    // Natural area centred at 8..12: outside it the part is not drawn.
    EXPECT_EQ(center.GetColorAtPoint(9, 9, 20, 20), 0x80102030u);
    EXPECT_EQ(center.GetColorAtPoint(2, 2, 20, 20), 0x00FFFFFFu);
    // The shipped skin's transparent part: alpha 0 everywhere.
    const LVisualPart transparent(String(u"Transparent"), 64, 64, LVisualPart::Tile, Solid(0xFFB4B4B4), 0.0f);
    // Only the top byte, the alpha, is checked. A modifier of 0 makes it 0 whatever the
    // colorizer's colour.
    EXPECT_EQ(transparent.GetColorAtPoint(3, 3, 100, 100) >> 24, 0u);

    // Runs the call and returns the message of the RuntimeError it throws, or "no exception" if it
    // returns normally. Any other exception type escapes and fails the test.
    const auto method = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const RuntimeError& error) {
            return std::string(error.what());
        }
        return std::string("no exception");
    };
    // Each refused call must give a message starting with this prefix; rfind(prefix, 0) == 0 is a
    // starts-with test.
    const std::string prefix = "Runtime Error : Oryx::LVisualPart::GetColorAtPoint : ";
    // A part without a colorizer is refused twice here: by GetColorAtPoint and, at the end, by
    // Draw.
    const LVisualPart bare(String(u"bare"), 4, 4, LVisualPart::Tile, RCPtr<LColorizer>(), 1.0f);
    EXPECT_EQ(method([&] { bare.GetColorAtPoint(0, 0, 4, 4); }).rfind(prefix, 0), 0u);
    // A linear gradient colorizer has no single colour at a point, and this call is refused too.
    const LVisualPart linear(String(u"linear"), 4, 4, LVisualPart::Tile, Solid(0xFF000000, LColorizer::LinearGradient), 1.0f);
    EXPECT_EQ(method([&] { linear.GetColorAtPoint(0, 0, 4, 4); }).rfind(prefix, 0), 0u);
    // A resize type of 7 matches none of the named types, so the lookup throws.
    const LVisualPart odd(String(u"odd"), 4, 4, 7, Solid(0xFF000000), 1.0f);
    EXPECT_EQ(method([&] { odd.GetColorAtPoint(1, 1, 8, 8); }).rfind(prefix, 0), 0u);
    RecordingRenderer renderer;
    EXPECT_EQ(method([&] { bare.Draw(renderer, 4, 4); }).rfind("Runtime Error : Oryx::LVisualPart::Draw : ", 0), 0u);
}

// Look list "Two" holds Framed in slot 0 and Plain in slot 1. Framed has a red tiled client part
// inset 4 on each side, a 4 x 4 blue part in the top-left corner, and centred text coloured by the
// blue part. Plain has a client part with alpha modifier 0, and its text part is cut out of an
// image.
const std::string kDefinitions = R"(
  <Colorizers>
    <Colorizer Name="Red" ColorType="SolidFill" Color="0xFFFF0000"/>
    <Colorizer Name="Blue" ColorType="SolidFill" Color="0xFF0000FF"/>
    <Colorizer Name="Grey" ColorType="SolidFill" Color="0xFF808080"/>
  </Colorizers>
  <Parts>
    <Part Name="Red" Width="8" Height="8" ResizeType="Tile" ColorizerName="Red"/>
    <Part Name="Blue" Width="4" Height="4" ResizeType="Stretch" ColorizerName="Blue"/>
    <Part Name="None" Width="8" Height="8" ResizeType="Tile" ColorizerName="Grey" ColorizerAlphaMod="0"/>
    <Part Name="Picture" Width="8" Height="8" ResizeType="Stretch" ImageFile="Kestrel.png" ImageLocX="0" ImageLocY="0"/>
  </Parts>
  <Looks>
    <Look Name="Framed"><ClientPart Name="Red" OffsetLeft="4" OffsetTop="4" OffsetRight="-4" OffsetBottom="-4"/>
      <NonClientParts><NonClientPart Name="Blue" OffsetLeft="0" OffsetTop="0"/></NonClientParts>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0.5"
                      TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5"
                      TextForegroundPart="Blue"/></Look>
    <Look Name="Plain"><ClientPart Name="None" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0"
                      TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0"
                      TextForegroundPart="Picture"/></Look>
  </Looks>
  <LookLists><LookList Name="Two" NumLooks="2"><Look Name="Framed" Index="0"/><Look Name="Plain" Index="1"/></LookList></LookLists>)";

// The fixture is a 40 x 30 top-level control with a 5 x 5 child at (2, 3), both skinned with look
// list Two, in a fake root window.
class LookPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load(kDefinitions, R"(
          <SubControl Class="Test.Control" Name="top" XSizeAbs="40" YSizeAbs="30"><Skin Name="top" LookList="Two">
            <SubControl Class="Test.Control" Name="child" XPositionAbs="2" YPositionAbs="3" XSizeAbs="5" YSizeAbs="5">
              <Skin Name="child" LookList="Two"/></SubControl>
          </Skin></SubControl>)");
        // Create gives null when the factory has no top-level control of that name, which the
        // assertion catches.
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
    }
    // Members are destroyed in reverse order, so `top` and `window` go before `skin`. The factory
    // therefore stays current while the controls are released.
    ScopedControlFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
};

TEST_F(LookPaintTest, WeightsBlendLooksAndSlotsPaintClientPartsFirst) {
    // Look list Two has two slots, so only 0 and 1 are valid indices; 2 and -1 are refused with
    // E_INVALIDARG.
    EXPECT_EQ(top->GetLookCount(), 2);
    EXPECT_EQ(top->SetLookWeight(2, 1.0f, false), E_INVALIDARG);
    EXPECT_EQ(top->SetLookWeight(-1, 1.0f, false), E_INVALIDARG);
    // The list is cleared so the next checks see only the invalidations these calls cause.
    window->invalidated.clear();
    // A weight outside 0..1 changes nothing, but exclusive still clears the others.
    ASSERT_EQ(top->SetLookWeight(1, 1.5f, false), S_OK);
    EXPECT_TRUE(window->invalidated.empty());
    // With exclusive set, both weights become 0, including slot 1's own, because its 1.5 is still
    // refused. That change asks for a redraw.
    ASSERT_EQ(top->SetLookWeight(1, 1.5f, true), S_OK);
    EXPECT_EQ(top->GetLookWeight(0), 0.0f);
    EXPECT_EQ(top->GetLookWeight(1), 0.0f);
    EXPECT_FALSE(window->invalidated.empty());
    // Painting uses these weights as opacities: 0.25 for slot 0's parts, 0.75 for slot 1's.
    top->SetLookWeight(0, 0.25f, false);
    top->SetLookWeight(1, 0.75f, false);
    RecordingRenderer renderer;
    // The child is hidden, so only the top-level control's parts are recorded.
    Find(top, u"child")->SetVisible(false);
    top->Paint(renderer, RectT<long>{0, 0, 40, 30});
    // Slot 0's client part (red, inset 4) at a quarter; slot 1's part has
    // alpha 0 and draws nothing; then slot 0's non-client part (blue).
    ASSERT_EQ(renderer.records.size(), 2u);
    EXPECT_EQ(renderer.records[0].kind, "fill");
    // The client part is inset 4 on each side: 40 - 8 = 32 wide and 30 - 8 = 22 high, starting at
    // (4, 4).
    EXPECT_EQ(renderer.records[0].rect, (RectT<float>{4, 4, 32, 22}));
    EXPECT_EQ(renderer.records[0].color.Pack(), 0xFFFF0000u);
    EXPECT_EQ(renderer.records[0].opacity, 0.25f);
    // The blue corner part keeps its natural 4 x 4 size at the origin and is drawn at slot 0's
    // weight too.
    EXPECT_EQ(renderer.records[1].rect, (RectT<float>{0, 0, 4, 4}));
    EXPECT_EQ(renderer.records[1].opacity, 0.25f);
    EXPECT_EQ(renderer.GetStateDepth(), 0u);
}

TEST_F(LookPaintTest, ChildrenPaintAtTheirPlaceAndOnlyWhatMeetsTheDirtyArea) {
    RecordingRenderer renderer;
    top->Paint(renderer, RectT<long>{0, 0, 40, 30});
    // The top-level control's client and corner parts, then the child's
    // corner part at the parent's client origin (4, 4) plus its position
    // (2, 3); the child's client area (5 - 8 wide) is empty.
    ASSERT_EQ(renderer.records.size(), 3u);
    EXPECT_EQ(renderer.records[2].rect, (RectT<float>{6, 7, 4, 4}));
    EXPECT_EQ(renderer.records[2].clip, (RectT<double>{6, 7, 4, 4}));
    // The records are cleared so the second paint's records are counted on their own.
    renderer.records.clear();
    // Only the non-client corner of the top-level control lies in this area.
    top->Paint(renderer, RectT<long>{0, 0, 3, 3});
    ASSERT_EQ(renderer.records.size(), 1u);
    // The record is clipped to the dirty area itself, not to the whole corner part.
    EXPECT_EQ(renderer.records[0].clip, (RectT<double>{0, 0, 3, 3}));
}

TEST_F(LookPaintTest, ColorAtPointAndLabelText) {
    // The top-left blue part, then the red client part, transparent elsewhere.
    EXPECT_EQ(top->GetColorAtPoint({1, 1}), 0xFF0000FFu);
    EXPECT_EQ(top->GetColorAtPoint({20, 20}), 0xFFFF0000u);
    EXPECT_EQ(top->GetColorAtPoint({38, 1}), 0x00FFFFFFu);
    // With 1 as the second argument, the lookup gives alpha 0. This matches Plain, slot 1, whose
    // client part has alpha modifier 0.
    EXPECT_EQ(top->GetColorAtPoint({20, 20}, 1) >> 24, 0u);
    top->SetLabel(String(u"Hi"));
    RecordingRenderer renderer;
    top->DrawLabel(renderer, RectT<long>{0, 0, 40, 30});
    ASSERT_EQ(renderer.records.size(), 1u);
    EXPECT_EQ(renderer.records[0].kind, "text");
    // 12 wide, 14 high centred in 40 x 30.
    EXPECT_EQ(renderer.records[0].rect.x, 14.0f);
    // Both axes are centred because Framed's alignments are 0.5: (40 - 12) / 2 = 14 and (30 - 14)
    // / 2 = 8.
    EXPECT_EQ(renderer.records[0].rect.y, 8.0f);
    // The text takes its colour from Framed's foreground part, the blue one.
    EXPECT_EQ(renderer.records[0].color.Pack(), 0xFF0000FFu);
    // A text part cut out of an image is refused.
    top->SetLookIndex(1);
    // Reaching FAIL means DrawLabel returned normally. Only a DomainError with this prefix passes.
    try {
        top->DrawLabel(renderer, RectT<long>{0, 0, 40, 30});
        FAIL() << "no exception";
    } catch (const DomainError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Domain Error : Bitmap fill for text foreground part not yet "
                                                  "implemented. : Oryx::LLook::DrawLabelText : ",
                                                  0),
                  0u);
    }
    // The font follows the skin's default and the parent.
    ASSERT_TRUE(top->GetFont());
    // The child holds the very same font object as its parent, not an equal copy.
    EXPECT_EQ(Find(top, u"child")->GetFont().Get(), top->GetFont().Get());
}

} // namespace
} // namespace control_test
