// The shipped skin's control tree, created by the real factory from the
// program's resources and laid out at the main window's size; rectangles
// worked by hand from the layout rules.
#include "ControlTestSupport.h"

namespace control_test {
namespace {

// Every class of the shipped skin, with the control base classes standing
// in for the standard controls and views.
RCPtr<LControlFactory> LoadShippedSkin() {
    RCPtr<LControlFactory> factory(new LControlFactory(String(u"Kestrel Control Panel")));
    EXPECT_EQ(factory->Load(String(u"::"), 0x0409), S_OK) << Narrow(factory->GetLastErrorText());
    for (const char16_t* name : {u"ControlPanel.MainControl", u"Framework.Button", u"Framework.ComboBox", u"Framework.Label",
                                 u"Framework.ListBoxItem", u"Framework.MenuItem", u"Framework.ScrollChannel",
                                 u"Framework.Slider"})
        factory->RegisterControlClass(String(name), &LControl::Create);
    for (const char16_t* name : {u"ControlPanel.Panel.BufferSize", u"ControlPanel.Panel.DriverStandardProperties",
                                 u"ControlPanel.Panel.SampleRate", u"ControlPanel.View.Device", u"Framework.ListBox",
                                 u"Framework.Panel", u"Framework.PopupMenu"})
        factory->RegisterControlClass(String(name), &LScrollView::Create);
    factory->RegisterControlClass(String(u"Framework.ScrollBar"), &TestScrollBar::Create);
    return factory;
}

class ShippedTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory = LoadShippedSkin();
        LControl::SetFactory(factory.Get());
        window->frame = {0.0, 0.0, 324.0, 200.0};
        const RCPtr<IControlFactoryTarget> created = factory->CreateTopLevelControl(String(u"mainControl"), window.Get());
        main = RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
        ASSERT_TRUE(main);
    }
    void TearDown() override {
        main.Reset();
        LControl::SetFactory(nullptr);
    }
    RectT<double> At(const std::u16string& path) {
        const RCPtr<LControl> control = Find(main, path);
        EXPECT_TRUE(control) << Narrow(String(path.c_str()));
        return control ? control->GetBounds() : RectT<double>{-1, -1, -1, -1};
    }

    RCPtr<LControlFactory> factory;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> main;
};

TEST_F(ShippedTreeTest, MainWindowControlsHaveTheirHandComputedRectangles) {
    EXPECT_TRUE(main->IsCreated());
    EXPECT_EQ(main->GetBounds(), Rect(0, 0, 324, 200));
    EXPECT_EQ(window->moves.back(), (RectT<long>{0, 0, 324, 200}));
    EXPECT_EQ(At(u"viewDevice"), Rect(0, 0, 324, 200));
    EXPECT_EQ(At(u"viewDevice/labelProductPicture"), Rect(12, 10, 221, 30));
    // Right of the picture + 8, as wide as the client less 12: 312 - 241.
    EXPECT_EQ(At(u"viewDevice/labelProductName"), Rect(241, 10, 71, 30));
    // Anchored at its right edge 12 pixels inside the view (no text yet).
    EXPECT_EQ(At(u"viewDevice/labelStreamingStatus"), Rect(311, 46, 1, 16));
    EXPECT_EQ(At(u"viewDevice/panelDriverStandardProperties"), Rect(0, 74, 324, 98));
    EXPECT_EQ(At(u"viewDevice/panelDriverStandardProperties/comboBoxClockSource"), Rect(12, 16, 120, 20));
    // Placed against the combo box that comes before it.
    EXPECT_EQ(At(u"viewDevice/panelDriverStandardProperties/labelClockExternalAbsent").x, 144);
    // The whole tree exists, deferred children included (none are deferred here).
    EXPECT_TRUE(Find(main, u"viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate/listBox/vBar/channel/thumb"));
    EXPECT_TRUE(Find(main, u"viewDevice/panelDriverStandardProperties/panelBufferSize"));
}

TEST_F(ShippedTreeTest, ComboBoxListBarsAndItemsFollowTheirReferences) {
    const RCPtr<LControl> combo = Find(main, u"viewDevice/panelDriverStandardProperties/comboBoxClockSource");
    const RCPtr<LScrollView> list(RCPtr<LControl>(combo->FindChild(String(u"listBox"))), 0);
    ASSERT_TRUE(list);
    // The combo box's client starts 4 pixels in: the list's parent frame
    // starts at -4, so "Parent" -6 puts it at -10 in client coordinates
    // (6 pixels left of the combo box) and 120 + 6 + 6 wide.
    EXPECT_EQ(list->GetBounds(), Rect(-10, 16, 132, 0));
    // The list box class sets the height from its items; the maximum caps it.
    list->GetLayout()->ySize.abs = 400;
    list->Layout();
    ASSERT_EQ(list->GetBounds(), Rect(-10, 16, 132, 148));
    EXPECT_EQ(list->GetClientRect(), Rect(10, 10, 112, 126));
    // Content taller and wider than the view: both bars show, in the
    // client's right and bottom strips, 6 pixels thick.
    ASSERT_EQ(list->SetClientExtent(500, 500), S_OK);
    EXPECT_EQ(At(u"viewDevice/panelDriverStandardProperties/comboBoxClockSource/listBox/corner"), Rect(106, 120, 6, 6));
    const RCPtr<LControl> vBar = list->GetVerticalBar();
    const RCPtr<LControl> hBar = list->GetHorizontalBar();
    ASSERT_TRUE(vBar && hBar);
    EXPECT_EQ(vBar->GetBounds(), Rect(106, 0, 6, 120));
    EXPECT_EQ(hBar->GetBounds(), Rect(0, 120, 106, 6));
    EXPECT_EQ(vBar->FindChild(String(u"dec"))->GetBounds(), Rect(0, 0, 6, 0));
    EXPECT_EQ(vBar->FindChild(String(u"inc"))->GetBounds(), Rect(0, 120, 6, 0));
    EXPECT_EQ(vBar->FindChild(String(u"channel"))->GetBounds(), Rect(0, 0, 6, 120));
    EXPECT_EQ(Find(vBar, u"channel/thumb")->GetBounds(), Rect(0, 0, 6, 24));
    EXPECT_EQ(hBar->FindChild(String(u"channel"))->GetBounds(), Rect(0, 0, 106, 6));
    EXPECT_EQ(list->FindChild(String(u"templateItem"))->GetBounds(), Rect(0, 0, 112, 18));
    EXPECT_EQ(list->GetViewRect(), Rect(0, 0, 106, 120));
    // Ten items of 18 in the full width: the horizontal bar goes, the
    // vertical one takes the height it leaves.
    ASSERT_EQ(list->SetClientExtent(106, 180), S_OK);
    EXPECT_EQ(hBar->GetBounds().height, 0);
    EXPECT_EQ(vBar->GetBounds(), Rect(106, 0, 6, 126));
    EXPECT_EQ(list->GetViewRect(), Rect(0, 0, 106, 126));
    // Everything fits: no bar at all.
    ASSERT_EQ(list->SetClientExtent(50, 50), S_OK);
    EXPECT_EQ(vBar->GetBounds().width, 0);
    EXPECT_EQ(list->GetViewRect(), Rect(0, 0, 112, 126));
}

TEST_F(ShippedTreeTest, TheContextMenuTreeIsCreatedToo) {
    const RCPtr<IControlFactoryTarget> menu = factory->CreateTopLevelControl(String(u"contextMenu"), nullptr);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(dynamic_cast<LControl*>(menu.Get())->IsCreated());
}

} // namespace
} // namespace control_test
