// The whole window painted off-screen with the views' values applied: a
// doubling and a step buffer range, attached and streaming, the clock
// warnings. PNGs go to the temporary folder; what the views change
// must show in the picture.
#include "PanelViewsTestSupport.h"

#include "ControlBase/Look.h"
#include "ControlBase/VisualPart.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Utilities/Graphics/Bitmap.h"

#include <map>

namespace views_test {
namespace {

class ViewPixelTest : public ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        engine.values[PARAM_CLOCK_STATUS] = Int32(1);
        engine.values[PARAM_LATENCIES] = List({Double(280.0), Double(296.0)});
        CreateShipped();
        Apply(-2, Bool(true));
        Apply(0, Int32(0x10002));
        Apply(4, List({Int32(1), Int32(9), Double(44100.0), Double(48000.0), Double(88200.0), Double(96000.0)}));
        Apply(5, Double(48000.0));
        Apply(7, Int32(1));
        Apply(8, List({List({Int32(0), Int32(0)}), List({Int32(FourCC("spdf")), Int32(1)})}));
        Apply(6, Int32(0));
    }
    // Gives the image parts their cut-outs of the skin image, as the root
    // window does before it paints.
    void SupplyBitmap(LVisualPart* part) {
        if (part == nullptr || !part->HasBitmap() || part->GetBitmap() != nullptr || !part->GetDescriptor())
            return;
        const LImageReference& image = part->GetDescriptor()->image;
        RCPtr<LBitmap>& whole = images[Narrow(image.fileName)];
        if (!whole)
            whole = LBitmap::Load(image.fileName);
        if (whole)
            if (const RCPtr<LBitmap> cut = whole->CutOut(RectT<std::int32_t>{image.x, image.y, image.width, image.height}))
                part->SetBitmap(cut.Get());
    }
    void SupplyBitmaps(LControl& control) {
        for (std::int32_t i = 0; i < control.GetLookCount(); ++i) {
            if (const RCPtr<LLook>& look = control.GetLook(i)) {
                for (std::int32_t p = 0; p < look->GetPartCount(); ++p)
                    SupplyBitmap(look->GetPart(p).Get());
                SupplyBitmap(look->GetClientPart().Get());
            }
        }
        for (std::int32_t i = 0; i < control.GetChildren().GetCount(); ++i)
            SupplyBitmaps(*control.GetChildren().GetAt(i));
    }
    RCPtr<LGDIRenderContextInfo> Paint(const std::string& png) {
        SupplyBitmaps(*main);
        RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(324, 200);
        renderer->BeginFrame(context);
        renderer->FillRect({0, 0, 324, 200}, ColorT{0.0f, 0.0f, 0.0f, 1.0f});
        main->Paint(*renderer, RectT<long>{0, 0, 324, 200});
        renderer->EndFrame();
        EXPECT_TRUE(context->WritePng(::testing::TempDir() + png));
        return context;
    }
    // Whether any pixel of the rectangle differs between two pictures.
    static bool Differs(LGDIRenderContextInfo& a, LGDIRenderContextInfo& b, const RectT<double>& r) {
        for (auto y = static_cast<std::int32_t>(r.y); y < static_cast<std::int32_t>(r.y + r.height); ++y) {
            for (auto x = static_cast<std::int32_t>(r.x); x < static_cast<std::int32_t>(r.x + r.width); ++x) {
                if (a.ReadPixel(x, y) != b.ReadPixel(x, y))
                    return true;
            }
        }
        return false;
    }
    RectT<double> WindowRect(const char16_t* path) const {
        const RCPtr<LControl> control = control_test::Find(main, path);
        const PointD at = control->GetWindowPosition();
        const RectT<double> bounds = control->GetBounds();
        return {at.x, at.y, bounds.width, bounds.height};
    }
    std::map<std::string, RCPtr<LBitmap>> images;
};

TEST_F(ViewPixelTest, BothBufferModesAndTheStatesShow) {
    Apply(2, List({Int32(64), Int32(2048), Int32(-1)}));
    Apply(3, Int32(256));
    const RCPtr<LGDIRenderContextInfo> doubling = Paint("views_window_doubling.png");
    // "Not Streaming" is wider than "Streaming", both right-aligned.
    const RectT<double> streaming = WindowRect(u"viewDevice/labelStreamingStatus");
    Apply(2, List({Int32(32), Int32(512), Int32(32)}));
    Apply(3, Int32(128));
    Apply(9, Bool(true));
    Apply(7, Int32(2));
    const RCPtr<LGDIRenderContextInfo> step = Paint("views_window_step.png");
    // The buffer size panel, the streaming label and the warning's place
    // changed; the product picture did not.
    EXPECT_TRUE(Differs(*doubling, *step, WindowRect(u"viewDevice/panelDriverStandardProperties/panelBufferSize")));
    EXPECT_TRUE(Differs(*doubling, *step, streaming));
    EXPECT_TRUE(Differs(*doubling, *step,
                        WindowRect(u"viewDevice/panelDriverStandardProperties/labelClockRateMismatch")));
    EXPECT_FALSE(Differs(*doubling, *step, WindowRect(u"viewDevice/labelProductPicture")));
    Apply(-2, Bool(false));
    Apply(7, Int32(0));
    Paint("views_window_detached.png");
}

} // namespace
} // namespace views_test
