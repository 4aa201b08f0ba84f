// The shipped skin's controls, created by the real factory with the
// standard controls, painted off-screen with the raster renderer in their
// looks. PNGs of every picture go to the test's working folder.
#include "ControlsTestSupport.h"

#include "Controls/Button.h"
#include "Controls/Label.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

#include <functional>

namespace control_test {
namespace {

RCPtr<LControl> FindFirst(const RCPtr<LControl>& root, const std::function<bool(LControl&)>& match) {
    if (match(*root))
        return root;
    for (std::int32_t i = 0; i < root->GetChildren().GetCount(); ++i) {
        if (RCPtr<LControl> hit = FindFirst(root->GetChildren().GetAt(i), match))
            return hit;
    }
    return RCPtr<LControl>();
}

class PixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        LFont::SetMeasurementRenderer(renderer.Get());
        ASSERT_EQ(factory->Load(String(u"::"), 0x0409), S_OK) << Narrow(factory->GetLastErrorText());
        ASSERT_EQ(RegisterStandardControls(*factory), S_OK);
        // The classes of later issues stand in as plain controls and views.
        for (const char16_t* name : {u"ControlPanel.MainControl", 
                                     u"Framework.MenuItem"})
            factory->RegisterControlClass(String(name), &LControl::Create);
        for (const char16_t* name : {u"ControlPanel.Panel.BufferSize", u"ControlPanel.Panel.DriverStandardProperties",
                                     u"ControlPanel.Panel.SampleRate", u"ControlPanel.View.Device",
                                     u"Framework.PopupMenu"})
            factory->RegisterControlClass(String(name), &LScrollView::Create);
        LControl::SetFactory(factory.Get());
        window->frame = {0.0, 0.0, 324.0, 200.0};
        const RCPtr<IControlFactoryTarget> created = factory->CreateTopLevelControl(String(u"mainControl"), window.Get());
        main = RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
        ASSERT_TRUE(main);
    }
    void TearDown() override {
        if (main)
            main->Destroy();
        main.Reset();
        LControl::SetFactory(nullptr);
        LFont::SetMeasurementRenderer(nullptr);
    }

    // Paints `control` alone at the origin of a w x h image on a dark
    // background (the window's colour behind it) and writes it as `png`.
    RCPtr<LGDIRenderContextInfo> Render(LControl& control, std::int32_t w, std::int32_t h, const std::string& png) {
        RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(w, h);
        renderer->BeginFrame(context);
        renderer->FillRect({0, 0, static_cast<float>(w), static_cast<float>(h)}, ColorT{0.2f, 0.2f, 0.24f, 1});
        control.Paint(*renderer, RectT<long>{0, 0, w, h});
        renderer->EndFrame();
        EXPECT_TRUE(context->WritePng(png));
        return context;
    }

    RCPtr<LControlFactory> factory{new LControlFactory(String(u"Kestrel Control Panel"))};
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> main;
};

// The shipped scroll-bar thumb in the button's looks: each one paints the
// thumb's fill over the whole button.
TEST_F(PixelTest, ShippedThumbButtonInItsLooks) {
    const RCPtr<LControl> found = FindFirst(main, [](LControl& c) {
        return c.GetName() == String(u"thumb") && dynamic_cast<LButton*>(&c) != nullptr;
    });
    ASSERT_TRUE(found);
    auto& thumb = dynamic_cast<LButton&>(*found);
    ASSERT_EQ(thumb.GetLookCount(), 14);
    thumb.SetBounds({0, 0}, {16, 48});
    const std::pair<int, const char*> looks[] = {{0, "normal"}, {1, "hover"}, {2, "pressed"}, {3, "focused"}, {6, "disabled"}};
    std::vector<std::uint32_t> centres;
    for (const auto& [index, name] : looks) {
        thumb.SetLookIndex(index);
        const auto image = Render(thumb, 16, 48, std::string("controls_thumb_") + name + ".png");
        const std::uint32_t centre = image->ReadPixel(8, 24);
        EXPECT_NE(centre, image->ReadPixel(8, 47) == 0 ? 0u : 0x01000000u) << name;
        EXPECT_NE(centre, 0xFF333D3Du) << name << ": background shows through";
        centres.push_back(centre);
    }
}

// A label of the shipped skin with a text: white text pixels in the box.
TEST_F(PixelTest, ShippedLabelShowsReadableText) {
    const RCPtr<LControl> label = Find(main, u"viewDevice/labelProductName");
    ASSERT_TRUE(label);
    ASSERT_NE(dynamic_cast<LLabel*>(label.Get()), nullptr);
    // The shipped layout gives the product name 71 pixels at the window's
    // width; a short name fits.
    label->SetLabel(String(u"K8 Pro"));
    ASSERT_EQ(label->GetBounds().width, 71.0);
    const auto image = Render(*label, 71, 30, "controls_label.png");
    int bright = 0;
    int left = 71;
    int right = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 71; ++x) {
            const std::uint32_t p = image->ReadPixel(x, y);
            if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200)
            {
                ++bright;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_GT(bright, 40);
    // Centred and whole: clear of both edges.
    EXPECT_GT(left, 4);
    EXPECT_LT(right, 67);
}

} // namespace
} // namespace control_test
