// The shipped skin's controls, created by the real factory with the
// standard controls, painted off-screen with the raster renderer in their
// looks. PNGs of every picture go to the temporary folder (controls_*.png).
#include "ControlsTestSupport.h"

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/Label.h"
#include "Controls/ListBox.h"
#include "Controls/Slider.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "ControlBase/Look.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Bitmap.h"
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

// The skin's keyboard-focus outline (colorizer "Focus").
constexpr std::uint32_t kFocusRing = 0xFFFFC24Du;

std::vector<std::uint32_t> Pixels(const LGDIRenderContextInfo& image, std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            pixels.push_back(image.ReadPixel(x, y));
    return pixels;
}

// Gives the image parts of a tree their cut-outs of the skin image, as the
// root window does before it paints.
void SupplyBitmaps(LControl& control, std::vector<RCPtr<LBitmap>>& keep) {
    static RCPtr<LBitmap> skinImage;
    for (std::int32_t i = 0; i < control.GetLookCount(); ++i) {
        const RCPtr<LLook>& look = control.GetLook(i);
        if (!look)
            continue;
        std::vector<LVisualPart*> parts{look->GetClientPart().Get()};
        for (std::int32_t p = 0; p < look->GetPartCount(); ++p)
            parts.push_back(look->GetPart(p).Get());
        for (LVisualPart* part : parts) {
            if (part == nullptr || !part->HasBitmap() || part->GetBitmap() != nullptr)
                continue;
            const LImageReference& image = part->GetDescriptor()->image;
            if (!skinImage)
                skinImage = LBitmap::Load(image.fileName);
            keep.push_back(skinImage->CutOut(RectT<std::int32_t>{image.x, image.y, image.width, image.height}));
            part->SetBitmap(keep.back().Get());
        }
    }
    for (std::int32_t i = 0; i < control.GetChildren().GetCount(); ++i)
        SupplyBitmaps(*control.GetChildren().GetAt(i), keep);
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
        SupplyBitmaps(control, bitmaps);
        RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(w, h);
        renderer->BeginFrame(context);
        renderer->FillRect({0, 0, static_cast<float>(w), static_cast<float>(h)}, ColorT{0.2f, 0.2f, 0.24f, 1});
        control.Paint(*renderer, RectT<long>{0, 0, w, h});
        renderer->EndFrame();
        EXPECT_TRUE(context->WritePng(::testing::TempDir() + png));
        return context;
    }

    RCPtr<LControlFactory> factory{new LControlFactory(String(u"Kestrel Control Panel"))};
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    // A control of the class and skin of `model`, w x h at the top-left of
    // the main control, away from the parent that places the model.
    RCPtr<LControl> Standalone(const LControl& model, double w, double h) {
        const RCPtr<LControlDescriptor> source = model.GetDescriptor();
        RCPtr<LControlDescriptor> descriptor(new LControlDescriptor());
        descriptor->className = source->className;
        descriptor->name = source->name + String(u"Copy");
        descriptor->skin = source->skin;
        descriptor->createParameters = source->createParameters;
        descriptor->layout = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor());
        descriptor->layout->xSize.abs = w;
        descriptor->layout->ySize.abs = h;
        const RCPtr<IControlFactoryTarget> created =
            factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(main.Get()));
        RCPtr<LControl> control(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
        EXPECT_TRUE(control);
        if (control)
            control->SetLabel(model.GetLabel());
        return control;
    }

    RCPtr<LControl> main;
    std::vector<RCPtr<LBitmap>> bitmaps;
};

// Every clickable control of the shipped skin in its looks: normal, hover,
// pressed, focused and disabled each paint differently, and the focused
// look carries the same amber outline on every control.
TEST_F(PixelTest, ShippedControlsShowEveryStateDistinctly) {
    auto* buffer = Find(main, u"viewDevice/panelDriverStandardProperties/panelBufferSize").Get();
    ASSERT_NE(buffer, nullptr);
    auto* combo = dynamic_cast<LComboBox*>(Find(main, u"viewDevice/panelDriverStandardProperties/comboBoxClockSource").Get());
    ASSERT_NE(combo, nullptr);
    combo->GetListBox()->AddItem(String(u"Internal"));
    combo->SetSelectedIndex(0);
    auto* slider = dynamic_cast<LSlider*>(buffer->FindChild(String(u"slider")).Get());
    ASSERT_NE(slider, nullptr);
    const RCPtr<LControl> scrollThumb = FindFirst(main, [](LControl& c) {
        return c.GetName() == String(u"thumb") && c.GetParent() && c.GetParent()->GetName() == String(u"channel");
    });
    ASSERT_TRUE(scrollThumb);
    const RCPtr<LControl> arrow = FindFirst(main, [](LControl& c) { return c.GetName() == String(u"dec"); });
    ASSERT_TRUE(arrow);
    const RCPtr<LControl> item = Standalone(*combo->GetListBox()->GetItem(0), 120, 18);
    Find(main, u"viewDevice/panelDriverStandardProperties/panelBufferSize/buttonDec")->SetLabel(String(u"\u2212"));
    const RCPtr<LControl> buttonDec = Standalone(*buffer->FindChild(String(u"buttonDec")), 16, 16);
    const RCPtr<LControl> support = Standalone(*Find(main, u"viewDevice/buttonSupport"), 56, 20);
    support->SetLabel(String(u"Support"));
    const RCPtr<LControl> scrollThumbCopy = Standalone(*scrollThumb, 8, 40);
    const RCPtr<LControl> arrowCopy = Standalone(*arrow, 12, 12);
    const RCPtr<LControl> sliderThumb = Standalone(*slider->GetThumb(), 13, 12);

    struct Case {
        const char* name;
        LControl* control;
        std::int32_t w, h;
        std::vector<std::pair<std::int32_t, const char*>> looks;
    };
    const std::vector<std::pair<std::int32_t, const char*>> button = {
        {0, "normal"}, {1, "hover"}, {2, "pressed"}, {3, "focused"}, {6, "disabled"}};
    const Case cases[] = {
        {"textbutton", buttonDec.Get(), 16, 16, button},
        {"link", support.Get(), 56, 20, button},
        {"listitem", item.Get(), 120, 18, {{0, "normal"}, {1, "hover"}, {2, "pressed"}, {3, "focused"}, {6, "disabled"},
                                     {7, "selected"}, {10, "selectedfocused"}}},
        {"scrollthumb", scrollThumbCopy.Get(), 8, 40, button},
        {"sliderthumb", sliderThumb.Get(), 13, 12, button},
        {"arrow", arrowCopy.Get(), 12, 12, button},
        {"combobox", combo, 120, 20, {{0, "normal"}, {1, "hover"}, {2, "pressed"}, {3, "focused"}, {5, "openhover"}, {6, "disabled"}}},
        {"slidertrack", slider, 92, 16, {{0, "normal"}, {1, "hover"}, {2, "focused"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.control, nullptr);
        if (c.control == slider || c.control == combo)
            c.control->SetBounds({0, 0}, {static_cast<double>(c.w), static_cast<double>(c.h)});
        std::vector<std::vector<std::uint32_t>> pictures;
        for (const auto& [index, state] : c.looks) {
            ASSERT_EQ(c.control->SetLookIndex(index), S_OK) << state;
            const auto image = Render(*c.control, c.w, c.h, std::string("controls_") + c.name + "_" + state + ".png");
            const std::vector<std::uint32_t> pixels = Pixels(*image, c.w, c.h);
            for (std::size_t i = 0; i < pictures.size(); ++i)
                EXPECT_TRUE(pixels != pictures[i]) << state << " paints like " << c.looks[i].second;
            pictures.push_back(pixels);
            const bool focused = std::string(state).find("focused") != std::string::npos;
            // The outline runs round the control's edge (the slider's thumb
            // may cover its left side); no other look has it.
            EXPECT_EQ(image->ReadPixel(c.w - 1, c.h / 2) == kFocusRing, focused) << state;
            EXPECT_EQ(image->ReadPixel(c.w / 2, 0) == kFocusRing, focused) << state;
        }
    }
}

// Every control of the shipped window that takes the keyboard focus picks
// its focused look by itself and shows the outline.
TEST_F(PixelTest, EveryFocusableShippedControlShowsItsFocus) {
    std::vector<RCPtr<LControl>> focusable;
    std::function<void(const RCPtr<LControl>&)> walk = [&](const RCPtr<LControl>& c) {
        if (!c->IsVisible())
            return;
        if (c->CanTakeFocus() && c->GetLookCount() > 1)
            focusable.push_back(c);
        for (std::int32_t i = 0; i < c->GetChildren().GetCount(); ++i)
            walk(c->GetChildren().GetAt(i));
    };
    walk(main);
    std::vector<std::string> names;
    for (const RCPtr<LControl>& control : focusable) {
        names.push_back(Narrow(control->GetName()));
        SCOPED_TRACE(names.back());
        ASSERT_EQ(control->SetFocus(), S_OK);
        ASSERT_TRUE(control->HasFocus());
        const RectT<double> bounds = control->GetBounds();
        const auto w = static_cast<std::int32_t>(bounds.width);
        const auto h = static_cast<std::int32_t>(bounds.height);
        const auto image = Render(*control, w, h, "controls_focus_" + names.back() + ".png");
        EXPECT_EQ(image->ReadPixel(w / 2, 0), kFocusRing);
        EXPECT_EQ(image->ReadPixel(w - 1, h / 2), kFocusRing);
    }
    // The clock source, sample rate and buffer combo boxes, the buffer
    // size's step buttons and slider, and the support link.
    EXPECT_EQ(names, (std::vector<std::string>{"comboBoxClockSource", "comboBoxSampleRate", "comboBoxBuffer",
                                               "buttonDec", "slider", "buttonInc", "buttonSupport"}));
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

// A "Wrap" label paints its text in lines broken at the box width; the
// same text in a "Clip" label stays on one line.
TEST(LabelPixelTest, WrapLabelPaintsTheLinesOfTheTextLayout) {
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer());
    LFont::SetMeasurementRenderer(renderer.Get());
    StandardFactory skin;
    skin.Load(R"(<Colorizers><Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
        <Colorizer Name="Clear" ColorType="SolidFill" Color="0x00000000"/></Colorizers>
      <Parts><Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
        <Part Name="Clear" Width="8" Height="8" ResizeType="Tile" ColorizerName="Clear"/></Parts>
      <Looks><Look Name="Text"><ClientPart Name="Clear" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
        <TextProperties TextLeftRel="0" TextLeftAbs="2" TextRightRel="1" TextRightAbs="-2" TextHAlign="0.5"
          TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look></Looks>
      <LookLists><LookList Name="Text" NumLooks="1"><Look Name="Text" Index="0"/></LookList></LookLists>)",
              R"(<SubControl Class="Framework.Panel" Name="top" XSizeAbs="200" YSizeAbs="80"><Skin Name="top">
        <SubControl Class="Framework.Label" Name="wrapped" XSizeAbs="90" YSizeAbs="70" TextOverflowXType="Wrap">
          <Skin Name="wrapped" LookList="Text"/></SubControl>
        <SubControl Class="Framework.Label" Name="clipped" XPositionAbs="100" XSizeAbs="90" YSizeAbs="70">
          <Skin Name="clipped" LookList="Text"/></SubControl>
        </Skin></SubControl>)");
    RCPtr<FakeRootWindow> window(new FakeRootWindow);
    window->frame = {0, 0, 200, 80};
    const RCPtr<LControl> top = skin.Create(u"top", window.Get());
    ASSERT_TRUE(top);
    // The rows and columns of the picture that hold text.
    struct Extent {
        int top = 70, bottom = -1, left = 90, right = -1;
    };
    const auto paint = [&](const char16_t* name, const std::string& png) {
        LControl& label = *Find(top, name);
        label.SetLabel(String(u"Sample rate follows the external clock"));
        RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(90, 70);
        renderer->BeginFrame(context);
        renderer->FillRect({0, 0, 90, 70}, ColorT{0.2f, 0.2f, 0.24f, 1});
        label.Paint(*renderer, RectT<long>{0, 0, 90, 70});
        renderer->EndFrame();
        EXPECT_TRUE(context->WritePng(::testing::TempDir() + png));
        Extent e;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x)
                if (((context->ReadPixel(x, y) >> 8) & 0xFF) > 160) {
                    e = {std::min(e.top, y), std::max(e.bottom, y), std::min(e.left, x), std::max(e.right, x)};
                }
        return e;
    };
    const int line = Find(top, u"wrapped")->GetFont()->GetLineHeight();
    ASSERT_GT(line, 8);
    // Three lines, centred in the box, clear of its 2-pixel margins.
    const Extent wrapped = paint(u"wrapped", "controls_label_wrap.png");
    EXPECT_GT(wrapped.bottom - wrapped.top, 2 * line);
    EXPECT_LT(wrapped.bottom - wrapped.top, 3 * line);
    EXPECT_GE(wrapped.left, 2);
    EXPECT_LE(wrapped.right, 87);
    EXPECT_NEAR((wrapped.top + wrapped.bottom) / 2.0, 35.0, 3.0);
    // One line, cut at both sides of the box.
    const Extent clipped = paint(u"clipped", "controls_label_clip.png");
    EXPECT_LE(clipped.bottom - clipped.top, line);
    EXPECT_LE(clipped.left, 3);
    EXPECT_GE(clipped.right, 86);
    top->Destroy();
    LFont::SetMeasurementRenderer(nullptr);
}

} // namespace
} // namespace control_test
