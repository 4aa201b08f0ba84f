// Controls that may draw outside their parent (ClipToParent false), such as
// an open drop-down list: painted over every other control of the tree, hit
// before them, and invalidated without their ancestors' clipping; and
// ordinary children cut at their parent's client area.
#include "ControlFakes.h"
#include "ControlTestSupport.h"

#include <algorithm>

namespace control_test {
namespace {

// Fills itself red ("list") or blue (anything else), to tell in the
// recording what was painted when.
class Filled : public LControl {
public:
    using LControl::LControl;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<Filled>(result, parent, descriptor);
    }

protected:
    void PaintContent(LRenderer& renderer, const RectT<long>&) override {
        const RectT<double> bounds = GetBounds();
        renderer.FillRect(RectT<float>{0.0f, 0.0f, static_cast<float>(bounds.width), static_cast<float>(bounds.height)},
                          ColorT::Unpack(GetName() == String(u"list") ? 0xFFFF0000u : 0xFF0000FFu));
    }
};


// "list" hangs 40 pixels below its holder (window 10,40 to 90,100) and lies
// partly under "cover" (window 10,60 to 110,100), which is painted later.
const std::string kTree = R"(
  <SubControl Class="Test.Control" Name="top" XSizeAbs="300" YSizeAbs="200">
    <Skin Name="top">
      <SubControl Class="Test.Control" Name="holder" LayoutOrder="1" XPositionAbs="10" YPositionAbs="10"
                  XSizeAbs="100" YSizeAbs="40">
        <Skin Name="holder">
          <SubControl Class="Test.Filled" Name="list" ClipToParent="False" YPositionAbs="30" XSizeAbs="80"
                      YSizeAbs="60">
            <Skin Name="list">
              <SubControl Class="Test.Control" Name="item" XSizeAbs="80" YSizeAbs="20"/>
            </Skin>
          </SubControl>
        </Skin>
      </SubControl>
      <SubControl Class="Test.Filled" Name="cover" LayoutOrder="2" XPositionAbs="10" YPositionAbs="60"
                  XSizeAbs="100" YSizeAbs="40"/>
      <SubControl Class="Test.Control" Name="frame" LayoutOrder="3" XPositionAbs="150" YPositionAbs="10"
                  XSizeAbs="100" YSizeAbs="60">
        <Skin Name="frame" LookList="Inset">
          <SubControl Class="Test.Filled" Name="content" XPositionAbs="-10" YSizeAbs="80" XSizeAbs="120"/>
        </Skin>
      </SubControl>
    </Skin>
  </SubControl>)";

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.factory->RegisterControlClass(String(u"Test.Filled"), &Filled::Create);
        skin.Load(kInsetLookDefinitions, kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        list = Find(top, u"holder/list");
        ASSERT_TRUE(list);
    }
    // Index of the first record drawn in `color`, or -1.
    static long FirstOf(const RecordingRenderer& renderer, std::uint32_t color) {
        const auto it = std::find_if(renderer.records.begin(), renderer.records.end(),
                                     [color](const DrawRecord& r) { return r.color.Pack() == color; });
        return it == renderer.records.end() ? -1 : static_cast<long>(it - renderer.records.begin());
    }

    ScopedControlFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    RCPtr<LControl> list;
};

TEST_F(OverlayTest, AnUnclippedControlIsPaintedOverTheWholeTreeAndOutsideItsParent) {
    RecordingRenderer renderer;
    top->Paint(renderer, RectT<long>{0, 0, 300, 200});
    const long red = FirstOf(renderer, 0xFFFF0000u);
    const long blue = FirstOf(renderer, 0xFF0000FFu);
    ASSERT_GE(red, 0);
    ASSERT_GE(blue, 0);
    EXPECT_GT(red, blue) << "the list is painted after the control painted after its holder";
    const DrawRecord& fill = renderer.records[static_cast<std::size_t>(red)];
    EXPECT_EQ(fill.rect, (RectT<float>{10, 40, 80, 60}));
    // Clipped to its own rectangle, not to the holder's (which ends at y 50).
    EXPECT_EQ(fill.clip, (RectT<double>{10, 40, 80, 60}));

    // A repaint of a part below the holder still reaches the list.
    RecordingRenderer part;
    top->Paint(part, RectT<long>{0, 70, 300, 10});
    const long partRed = FirstOf(part, 0xFFFF0000u);
    ASSERT_GE(partRed, 0);
    EXPECT_EQ(part.records[static_cast<std::size_t>(partRed)].clip, (RectT<double>{10, 70, 80, 10}));

    // Hidden, it is painted nowhere.
    list->SetVisible(false);
    RecordingRenderer hidden;
    top->Paint(hidden, RectT<long>{0, 0, 300, 200});
    EXPECT_EQ(FirstOf(hidden, 0xFFFF0000u), -1);
}

TEST_F(OverlayTest, ChildrenArePaintedInsideTheirParentsClientArea) {
    // "content" reaches past the frame's client area (160,20 80x40) on
    // every side but the top: it is cut at the client edges.
    RecordingRenderer renderer;
    top->Paint(renderer, RectT<long>{0, 0, 300, 200});
    const auto it = std::find_if(renderer.records.begin(), renderer.records.end(), [](const DrawRecord& r) {
        return r.color.Pack() == 0xFF0000FFu && r.rect.x == 150.0f;
    });
    ASSERT_NE(it, renderer.records.end());
    EXPECT_EQ(it->clip, (RectT<double>{160, 20, 80, 40}));
}

TEST_F(OverlayTest, AnUnclippedControlIsHitBeforeWhatItCovers) {
    EXPECT_EQ(top->HitTest({20, 50}).Get(), Find(top, u"holder/list/item").Get()) << "below its holder";
    EXPECT_EQ(top->HitTest({20, 90}).Get(), list.Get()) << "over the cover";
    EXPECT_EQ(top->HitTest({100, 90}).Get(), Find(top, u"cover").Get()) << "beside the list";
    list->SetVisible(false);
    EXPECT_EQ(top->HitTest({20, 90}).Get(), Find(top, u"cover").Get());
}

TEST_F(OverlayTest, AnUnclippedControlIsInvalidatedOutsideItsParent) {
    window->invalidated.clear();
    list->Invalidate();
    ASSERT_FALSE(window->invalidated.empty());
    EXPECT_EQ(window->invalidated.back(), (RectT<long>{10, 40, 80, 60}));
    // A child of the list is clipped to the list, not to the holder.
    window->invalidated.clear();
    Find(top, u"holder/list/item")->Invalidate();
    ASSERT_FALSE(window->invalidated.empty());
    EXPECT_EQ(window->invalidated.back(), (RectT<long>{10, 40, 80, 20}));
}

} // namespace
} // namespace control_test
