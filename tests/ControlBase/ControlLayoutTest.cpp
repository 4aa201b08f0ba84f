// The layout engine: positions and sizes from the layout attributes,
// rounding, anchors, minimum and maximum, text overflow, the sibling chain,
// the child views and bad skins.
#include "ControlTestSupport.h"

#include "Utilities/Storage/DebugTracer.h"

#include <cmath>
#include <limits>

namespace control_test {
namespace {

// Colour and a look with a client inset of 10/5 on each side.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="Grey" ColorType="SolidFill" Color="0xFF808080"/></Colorizers>
  <Parts><Part Name="Fill" Width="8" Height="8" ResizeType="Tile" ColorizerName="Grey"/></Parts>
  <Looks>
    <Look Name="Inset"><ClientPart Name="Fill" OffsetLeft="10" OffsetTop="5" OffsetRight="-10" OffsetBottom="-5"/></Look>
    <Look Name="Text"><ClientPart Name="Fill" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4" TextHAlign="0"
                      TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0"
                      TextForegroundPart="Fill"/></Look>
  </Looks>
  <LookLists>
    <LookList Name="Inset" NumLooks="1"><Look Name="Inset" Index="0"/></LookList>
    <LookList Name="Text" NumLooks="1"><Look Name="Text" Index="0"/></LookList>
  </LookLists>)";

// Each test gets its own skin factory and fake root window; the window records moves, invalidated
// rectangles and its title, which several tests read back.
class LayoutTest : public ::testing::Test {
protected:
    // A 200 x 100 top-level control with the inset look holding `children`.
    RCPtr<LControl> Build(const std::string& children, const char* lookList = "Inset") {
        // The children markup goes inside the top control's skin, so each child's "Client" frame
        // is the Inset look's client area: 10 in from left and right and 5 from top and bottom of
        // 200 x 100, giving 180 x 90 at (10, 5).
        skin.Load(kDefinitions, std::string(R"(<SubControl Class="Test.Control" Name="top" XSizeAbs="200" YSizeAbs="100">)") +
                                    "<Skin Name=\"top\" LookList=\"" + lookList + "\">" + children +
                                    "</Skin></SubControl>");
        // Creating "top" with the window attached lays the tree out at once, so every child's
        // bounds are final when Build returns.
        return skin.Create(u"top", window.Get());
    }
    ScopedControlFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
};

// Each child sets only the attributes it tests; Y positions default to 0 unless given.
TEST_F(LayoutTest, PositionsAndSizesAgainstParentClientAndSiblings) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="fill" LayoutOrder="1" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="right" LayoutOrder="2" XPlacementAnchor="1" XPositionToControl="Client"
                    XPositionRel="1" XPositionAbs="-5" XSizeAbs="20" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="missing" LayoutOrder="3" XPositionToControl="nobody" XPositionAbs="7" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="after" LayoutOrder="4" XPositionToControl="right" XPositionRel="1" XPositionAbs="3"
                    YPositionToControl="right" YPositionRel="1" XSizeAbs="4" YSizeAbs="4"/>
        <SubControl Class="Test.Control" Name="parentRef" LayoutOrder="5" XPositionToControl="Parent" XSizeToControl="Parent"
                    XSizeRel="1" XSizeAbs="0" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="farLeft" LayoutOrder="6" XPlacementAnchor="1" XPositionAbs="50"
                    XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="halves" LayoutOrder="7" XPositionRel="0.0525" YPositionRel="-0.21" XSizeAbs="1" YSizeAbs="1"/>
    )");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetBounds(), Rect(0, 0, 200, 100));
    // 200 - 10 - 10 = 180 and 100 - 5 - 5 = 90, from the Inset look's offsets.
    EXPECT_EQ(top->GetClientRect(), Rect(10, 5, 180, 90));
    // Exactly as wide as the client part.
    EXPECT_EQ(Find(top, u"fill")->GetBounds(), Rect(0, 0, 180, 10));
    // Ends 5 pixels inside the client area's right edge.
    EXPECT_EQ(Find(top, u"right")->GetBounds(), Rect(155, 0, 20, 10));
    // A missing sibling counts as size 0 at 0: placed at its absolute offset.
    EXPECT_EQ(Find(top, u"missing")->GetBounds().x, 7);
    // X is the right edge of "right" (155 + 20 = 175) plus 3, and Y is its bottom edge (0 + 10).
    EXPECT_EQ(Find(top, u"after")->GetBounds(), Rect(178, 10, 4, 4));
    // The parent frame starts at minus the client origin and is the parent's size.
    EXPECT_EQ(Find(top, u"parentRef")->GetBounds(), Rect(-10, 0, 200, 1));
    // Anchor 1 with the far edge right of the position: size 0.
    EXPECT_EQ(Find(top, u"farLeft")->GetBounds().width, 0);
    // 0.0525 x 180 = 9.45 and -0.21 x 90 = -18.9 round to 9 and -19; halves
    // are checked in the next test.
    EXPECT_EQ(Find(top, u"halves")->GetBounds().x, 9);
    // Rounding goes to the nearest integer here; only exact halves are left to the next test.
    EXPECT_EQ(Find(top, u"halves")->GetBounds().y, -19);
}

TEST_F(LayoutTest, HalvesRoundAwayFromZeroAndTheRectangleSnapsByItsEdges) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="plus" LayoutOrder="1" XPositionAbs="10" XPlacementAnchor="0.5" XSizeAbs="1" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="minus" LayoutOrder="2" XPositionAbs="-10" XPlacementAnchor="0.5" XSizeAbs="1" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="edges" LayoutOrder="3" XPositionAbs="0" XPlacementAnchor="0.5" XSizeAbs="3" YSizeAbs="1"/>
    )");
    // 10 - 0.5 = 9.5 -> 10 and right 10.5 -> 11; -10 - 0.5 = -10.5 -> -11.
    EXPECT_EQ(Find(top, u"plus")->GetBounds(), Rect(10, 0, 1, 1));
    // Width 1 centred on -10 spans -10.5 to -9.5, which round to -11 and -10, so the width stays
    // 1.
    EXPECT_EQ(Find(top, u"minus")->GetBounds(), Rect(-11, 0, 1, 1));
    // x -1.5 -> -2, right 1.5 -> 2: width 4 from the snapped edges.
    EXPECT_EQ(Find(top, u"edges")->GetBounds(), Rect(-2, 0, 4, 1));
}

// A minimum or maximum changes the size around the placement anchor, so the anchored point stays
// put while the opposite edge moves.
TEST_F(LayoutTest, MinimumAndMaximumKeepTheAnchorPoint) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="min" LayoutOrder="1" XPlacementAnchor="0.5" XPositionAbs="100" XSizeAbs="10"
                    XMinSizeAbs="30" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="max" LayoutOrder="2" XPlacementAnchor="1" XPositionAbs="100" XSizeAbs="80"
                    XMaxSizeAbs="50" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="noMax" LayoutOrder="3" XSizeAbs="500" XMaxSizeAbs="0" YSizeAbs="1"/>
        <SubControl Class="Test.Control" Name="limitBySibling" LayoutOrder="4" XPositionAbs="60" XSizeAbs="100"
                    XMaxSizeToControl="max" XMaxSizeRel="1" YSizeAbs="1"/>
    )");
    // 10 wide centred on 100 -> 95..105; raised to 30 around the same centre.
    EXPECT_EQ(Find(top, u"min")->GetBounds(), Rect(85, 0, 30, 1));
    // 80 wide ending at 100; capped to 50, still ending at 100.
    EXPECT_EQ(Find(top, u"max")->GetBounds(), Rect(50, 0, 50, 1));
    // A maximum of 0 sets no cap, so the control stays 500 wide even though the client area is
    // only 180.
    EXPECT_EQ(Find(top, u"noMax")->GetBounds().width, 500);
    // Ends at the right edge of "max" (50 + 50 = 100).
    EXPECT_EQ(Find(top, u"limitBySibling")->GetBounds(), Rect(60, 0, 40, 1));
}

// Each label uses the Text look, whose text box is inset 4 on each side; overflow is measured
// against that box, not the label's width.
TEST_F(LayoutTest, ExpandGrowsByTheTextExcessAndClipDoesNot) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Label" Name="expand" LayoutOrder="1" XSizeAbs="20" YSizeAbs="14" TextOverflowXType="Expand" XMaxSizeAbs="120">
          <Skin Name="expand" LookList="Text"/></SubControl>
        <SubControl Class="Test.Label" Name="clip" LayoutOrder="2" XSizeAbs="20" YSizeAbs="14" TextOverflowXType="Clip">
          <Skin Name="clip" LookList="Text"/></SubControl>
        <SubControl Class="Test.Label" Name="capped" LayoutOrder="3" XSizeAbs="20" YSizeAbs="14" TextOverflowXType="Expand" XMaxSizeAbs="40">
          <Skin Name="capped" LookList="Text"/></SubControl>
        <SubControl Class="Test.Label" Name="wrap" LayoutOrder="4" XSizeAbs="30" YSizeAbs="14">
          <Skin Name="wrap" LookList="Text"/></SubControl>
    )");
    for (const char16_t* name : {u"expand", u"clip", u"capped", u"wrap"}) {
        auto* label = dynamic_cast<MeasuredLabel*>(Find(top, name).Get());
        ASSERT_NE(label, nullptr);
        // The labels were already laid out by Build; the measured width takes effect only on the
        // Layout calls below.
        label->textWidth = 50;
    }
    // The text box is 8 narrower than the label (4 on each side): 50 needs 58.
    Find(top, u"expand")->Layout();
    EXPECT_EQ(Find(top, u"expand")->GetBounds().width, 58);
    Find(top, u"clip")->Layout();
    // Clip leaves the label at its set 20 even though the 50-wide text does not fit.
    EXPECT_EQ(Find(top, u"clip")->GetBounds().width, 20);
    // The raised minimum is capped by a positive "Self" maximum.
    Find(top, u"capped")->Layout();
    // Expand would give 58, but XMaxSizeAbs caps it at 40.
    EXPECT_EQ(Find(top, u"capped")->GetBounds().width, 40);
    // "Wrap" on Y: the text 50 wide in a 22-pixel box takes 3 lines of 14.
    const RCPtr<LControl> wrap = Find(top, u"wrap");
    // The Y overflow mode is set on the descriptor in code, so the next Layout reads it.
    wrap->GetLayout()->textOverflowY = LLayoutDescriptor::OverflowWrap;
    wrap->Layout();
    // 30 - 8 = 22 wide; 50 / 22 is about 2.3, so 3 lines of 14 give a height of 42; the width is
    // unchanged.
    EXPECT_EQ(wrap->GetBounds(), Rect(0, 0, 30, 42));
}

// Each sibling's position is read from the previous one's right edge, so a change to the first
// moves the rest.
TEST_F(LayoutTest, SiblingChainAndSetBoundsResult) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="a" LayoutOrder="1" XSizeAbs="20" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="b" LayoutOrder="2" XPositionToControl="a" XPositionRel="1" XSizeAbs="20" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="c" LayoutOrder="3" XPositionToControl="b" XPositionRel="1" XSizeToControl="Client"
                    XSizeRel="1" XSizeAbs="0" YSizeAbs="10"/>
    )");
    const RCPtr<LControl> a = Find(top, u"a");
    // "a" spans 0 to 20 and "b" spans 20 to 40, so "c" starts at 40 and is 180 - 40 = 140 wide.
    EXPECT_EQ(Find(top, u"c")->GetBounds(), Rect(40, 0, 140, 10));
    // Growing "a" moves "b", and "b" carries the chain on to "c".
    a->GetLayout()->xSize.abs = 50;
    // Layout on "a" alone is enough: "b" and "c" follow without their own calls.
    EXPECT_EQ(a->Layout(), S_OK);
    EXPECT_EQ(Find(top, u"b")->GetBounds(), Rect(50, 0, 20, 10));
    // 50 + 20 = 70, and 180 - 70 = 110.
    EXPECT_EQ(Find(top, u"c")->GetBounds(), Rect(70, 0, 110, 10));

    // A control without layout keeps what SetBounds gives it (one with a
    // layout lays itself out again after a size change).
    const RCPtr<LControl> free(new LControl(top, String(u"free")));
    // The log records the notification ids sent to the controls it watches.
    const RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(*free, {u"NID_CONDITION_CHANGE", u"NID_VISIBLITY_CONDITION_CHANGE"});
    // Cleared so the count taken after the first SetBounds holds only that call's invalidations.
    window->invalidated.clear();
    EXPECT_EQ(free->SetBounds({1, 2}, {3, 4}), S_OK);
    EXPECT_EQ(free->GetBounds(), Rect(1, 2, 3, 4));
    const std::size_t invalidations = window->invalidated.size();
    log->ids.clear();
    // The same bounds again report S_FALSE and, as the next two checks show, invalidate nothing
    // and send no notification.
    EXPECT_EQ(free->SetBounds({1, 2}, {3, 4}), S_FALSE);
    EXPECT_EQ(window->invalidated.size(), invalidations);
    EXPECT_TRUE(log->ids.empty());
    // Detaches the log from "free" before both go out of scope.
    log->UnregisterAll();
}

TEST_F(LayoutTest, ParentResizeLaysOutChildrenAndTheWindowFollowsTheTopLevelControl) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="fill" LayoutOrder="1" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0"
                    YSizeToControl="Client" YSizeRel="0.5" YSizeAbs="0"/>)");
    // Creating the top-level control already moved the window to the control's bounds.
    ASSERT_FALSE(window->moves.empty());
    EXPECT_EQ(window->moves.back(), (RectT<long>{0, 0, 200, 100}));
    top->GetLayout()->xSize.abs = 300;
    top->GetLayout()->ySize.abs = 60;
    EXPECT_EQ(top->Layout(), S_OK);
    // The new client area is 300 - 20 = 280 by 60 - 10 = 50, and half of 50 is 25.
    EXPECT_EQ(Find(top, u"fill")->GetBounds(), Rect(0, 0, 280, 25));
    // Laying out the top-level control moves the window to its new size.
    EXPECT_EQ(window->moves.back(), (RectT<long>{0, 0, 300, 60}));
    EXPECT_EQ(Narrow(window->title), "");
}

TEST_F(LayoutTest, ChildViewsSortLazilyAndGetAtRefusesBadIndexes) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="unclipped" LayoutOrder="1" ClipToParent="False" TabStop="3"/>
        <SubControl Class="Test.Control" Name="docked" LayoutOrder="2" XIsDocked="True" YIsDocked="True" TabStop="1"/>
        <SubControl Class="Test.Control" Name="high" LayoutOrder="3" Z_Order="5" TabStop="2"/>
        <SubControl Class="Test.Control" Name="low" LayoutOrder="4" TabStop="1"/>
    )");
    // A reference to the live list, so the lambda below sees the sorted views as they are rebuilt.
    const LControl::ChildControlList& children = top->GetChildren();
    // Walks indexes 0 to count - 1 in the given view and joins the names, each followed by a
    // space.
    auto names = [&](std::int32_t view) {
        std::string text;
        for (std::int32_t i = 0; i < children.GetCount(); ++i)
            text += Narrow(children.GetAt(i, view)->GetName()) + " ";
        return text;
    };
    // Storage keeps the order the children were created in.
    EXPECT_EQ(names(LControl::ChildControlList::Storage), "unclipped docked high low ");
    // "high" has Z_Order 5 and comes after "low"; the docked and unclipped children come last, the
    // unclipped one after the docked.
    EXPECT_EQ(names(LControl::ChildControlList::Paint), "low high docked unclipped ");
    // Sorted by TabStop; "docked" and "low" tie at 1 and keep their storage order.
    EXPECT_EQ(names(LControl::ChildControlList::Tab), "docked low high unclipped ");
    // Z_Order changes show after Invalidate.
    Find(top, u"low")->GetLayout()->zOrder = 9;
    // The Paint view is not sorted again until Invalidate, so "low" moves above "high" only after
    // this call.
    top->GetChildren().Invalidate();
    EXPECT_EQ(names(LControl::ChildControlList::Paint), "high low docked unclipped ");
    const std::string method = "Oryx::LControl::ChildControlList::GetAt";
    // Index 4 is one past the last of the four children, in each of the three views.
    for (std::int32_t view : {0, 1, 2}) {
        try {
            (void)children.GetAt(4, view);
            FAIL() << "no exception";
        } catch (const RuntimeError& error) {
            // rfind at position 0 tests that the message starts with the prefix, whatever follows
            // it.
            EXPECT_EQ(std::string(error.what()).rfind("Runtime Error : " + method + " : ", 0), 0u) << error.what();
        }
    }
    // View 3 is outside the three views and throws even at index 0.
    EXPECT_THROW((void)children.GetAt(0, 3), RuntimeError);
    EXPECT_EQ(top->FindChild(String(u"high")).Get(), children.GetAt(2).Get());
    // An unknown name gives a null pointer.
    EXPECT_FALSE(top->FindChild(String(u"nobody")));
}

// Collects the debug trace.
class TraceCapture : public DebugStreamW {
public:
    std::u16string text;
    // Appends each piece in order, so the whole trace is in text at the end.
    void Deliver(std::u16string_view piece) override { text.append(piece); }
};

// Each child has one defect: a mutual reference, a self reference, negative sizes, values beyond
// float range or a missing sibling.
TEST_F(LayoutTest, BadReferencesAndNumbersLayOutFiniteWithTheReasonTraced) {
    TraceCapture trace;
    DebugTracer& tracer = DebugTracer::GetInstance();
    // The tracer is shared, so its level and streams are saved here and put back below for later
    // tests.
    const std::int32_t level = tracer.GetLevel();
    tracer.SetLevel(5);
    // Only the wide stream is given, so the capture receives the trace as UTF-16.
    tracer.SetStreams(nullptr, &trace);
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="a" LayoutOrder="1" XPositionToControl="b" XPositionRel="1"
                    XSizeToControl="b" XSizeRel="2" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="b" LayoutOrder="2" XPositionToControl="a" XPositionRel="1"
                    XSizeToControl="a" XSizeRel="2" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="self" LayoutOrder="3" XSizeToControl="self" XSizeRel="2" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="negative" LayoutOrder="4" XSizeAbs="-50" YSizeAbs="-1"/>
        <SubControl Class="Test.Control" Name="huge" LayoutOrder="5" XPositionAbs="1e300" XSizeAbs="1e308" YSizeToControl="Client"
                    YSizeRel="1e38" YSizeAbs="0"/>
        <SubControl Class="Test.Control" Name="ghost" LayoutOrder="6" XSizeToControl="nobody" XSizeRel="1" YSizeAbs="1"/>
    )");
    // Lay the circle out a few more times: it stays bounded.
    for (int i = 0; i < 5; ++i) {
        // "a" and "b" read each other's position and size at 2x; repeated passes must not let the
        // values grow without bound.
        Find(top, u"a")->Layout();
        Find(top, u"self")->Layout();
    }
    // Detached before the checks so nothing else writes into the capture.
    tracer.SetStreams(nullptr, nullptr);
    tracer.SetLevel(level);
    for (const char16_t* name : {u"a", u"b", u"self", u"negative", u"huge", u"ghost"}) {
        // Every child is checked, including those with valid sizes, to prove no bad value spreads
        // to its neighbours.
        const RectT<double> bounds = Find(top, name)->GetBounds();
        for (double value : {bounds.x, bounds.y, bounds.width, bounds.height}) {
            EXPECT_TRUE(std::isfinite(value)) << Narrow(String(name));
            EXPECT_LE(std::fabs(value), 4503599627370496.0) << Narrow(String(name));
        }
        // Negative or overflowing input must still give a size of at least zero.
        EXPECT_GE(bounds.width, 0.0);
        EXPECT_GE(bounds.height, 0.0);
    }
    // An absolute size of -50 ends up as width 0.
    EXPECT_EQ(Find(top, u"negative")->GetBounds().width, 0);
    // Each defect must be traced with the control's name in quotes and a reason.
    const std::string text = Narrow(String(trace.text.c_str()));
    EXPECT_NE(text.find("\"a\": refers to a sibling laid out after it"), std::string::npos) << text;
    EXPECT_NE(text.find("\"self\": refers to itself"), std::string::npos) << text;
    EXPECT_NE(text.find("\"negative\": negative size"), std::string::npos) << text;
    EXPECT_NE(text.find("\"huge\": value out of range"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ghost\": no sibling named nobody"), std::string::npos) << text;
}

// The scroll offset is rounded to whole pixels; a docked child's bounds include the offset so it
// stays in place on screen.
TEST_F(LayoutTest, ScrollOffsetRoundsAndDockedChildrenStayPut) {
    const RCPtr<LControl> top = Build(R"(
        <SubControl Class="Test.Control" Name="content" LayoutOrder="1" XPositionAbs="5" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Test.Control" Name="docked" LayoutOrder="2" XIsDocked="True" XPositionAbs="5" XSizeAbs="10" YSizeAbs="10"/>
    )");
    const RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(*top, {u"NID_SCROLL_OFFSET_CHANGE"});
    // 20.5 rounds away from zero to 21 and 0.4 to 0.
    EXPECT_EQ(top->SetScrollOffset({20.5, 0.4}), S_OK);
    EXPECT_EQ(top->GetScrollOffset().x, 21);
    EXPECT_EQ(top->GetScrollOffset().y, 0);
    // 20.6 also rounds to 21, so nothing changes: S_FALSE and no second notification.
    EXPECT_EQ(top->SetScrollOffset({20.6, 0.0}), S_FALSE);
    EXPECT_EQ(log->ids.size(), 1u);
    // The docked child has the offset added so it is drawn at the same place.
    EXPECT_EQ(Find(top, u"docked")->GetBounds().x, 26);
    EXPECT_EQ(Find(top, u"content")->GetBounds().x, 5);
    // Window positions subtract the scroll (and add the client origin).
    EXPECT_EQ(Find(top, u"docked")->GetWindowPosition().x, 15);
    // 10 + 5 - 21 = -6: scrolled content moves left past the client edge.
    EXPECT_EQ(Find(top, u"content")->GetWindowPosition().x, -6);
    // Detaches the log from "top" before both are destroyed.
    log->UnregisterAll();
}

TEST_F(LayoutTest, LayoutWithoutLayoutOrRootWindowFails) {
    const RCPtr<LControl> top = Build("");
    // Layout here reports S_FALSE, not the S_OK seen after a size change in earlier tests.
    EXPECT_EQ(top->Layout(), S_FALSE);
    EXPECT_EQ(top->SetRootWindow(nullptr), S_OK);
    // Without a root window, Layout fails.
    EXPECT_EQ(top->Layout(), E_FAIL);
    const RCPtr<LControl> loose(new LControl(RCPtr<LControl>(), String(u"loose")));
    // A control with no parent and no root window also fails to lay out.
    EXPECT_EQ(loose->Layout(), E_FAIL);
    const RCPtr<LControl> child(new LControl(top, String(u"child")));
    // Only a control without a parent can take a root window.
    EXPECT_EQ(child->SetRootWindow(window.Get()), E_FAIL);
    // Setting the parent it already has changes nothing and reports S_FALSE.
    EXPECT_EQ(child->SetParent(top), S_FALSE);
    // Making "top" a child of its own child would form a loop and is refused with E_INVALIDARG.
    EXPECT_EQ(top->SetParent(child), E_INVALIDARG);
}

} // namespace
} // namespace control_test
