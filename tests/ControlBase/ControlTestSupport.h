#pragma once
// Helpers of the control base tests: a fake root window, a renderer that
// records what is drawn, a notification log, control classes with the
// hooks the tests need, and small skins read by the real factory.
#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/ScrollView.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationClient.h"
#include "Renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace control_test {

using namespace Oryx;

inline std::string Narrow(const String& text) { return text.ToUTF8().ToStd(); }

// The root window side: records what controls ask of it.
class FakeRootWindow : public IRootWindow {
public:
    RectT<double> frame{0.0, 0.0, 1024.0, 768.0};
    std::vector<RectT<long>> invalidated;
    std::vector<RectT<long>> moves;
    String title;
    LControl* capture = nullptr;
    LControl* focus = nullptr;
    int redeliveries = 0;
    int escalations = 0;

    RectT<double> GetTopLevelFrame() const override { return frame; }
    void MoveWindowTo(const RectT<long>& bounds) override { moves.push_back(bounds); }
    void SetTitle(const String& text) override { title = text; }
    void SetCaptureControl(LControl* control) override { capture = control; }
    void ReleaseCaptureControl(LControl* control) override {
        if (capture == control)
            capture = nullptr;
    }
    void RedeliverPointer() override { ++redeliveries; }
    void OnFocusControlChanged(LControl* control) override { focus = control; }
    ORYXRESULT MoveFocus(LKeyParam*) override {
        ++escalations;
        return S_OK;
    }
    void InvalidateRect(const RectT<long>& rect) override { invalidated.push_back(rect); }
};

// Records the identifiers a control sends.
class NotificationLog : public LNotificationClient {
public:
    std::vector<std::string> ids;
    void Watch(LControl& control, std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names)
            Register(&control, name);
    }
    ORYXRESULT ReceiveNotification(LNotificationDistributor*, LNotification* notification) override {
        ids.push_back(Narrow(String(notification->GetID())));
        if (const auto* value = notification->GetParamAs<LValueParam>()) {
            lastNormalized = value->normalized;
            lastScaled = value->scaled;
        }
        return S_OK;
    }
    double lastNormalized = -1.0;
    double lastScaled = -1.0;
};

// A label whose text size the test sets (labels measure with their font).
class MeasuredLabel : public LControl {
public:
    using LControl::LControl;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<MeasuredLabel>(result, parent, descriptor);
    }
    PointD MeasureLabelText(double width) const override {
        if (textWidth <= 0.0)
            return {0.0, 0.0};
        // Wrapped at `width`: as many lines as needed, 14 pixels each.
        const double lines = width > 0.0 ? std::ceil(textWidth / width) : 1.0;
        return {textWidth, lines * 14.0};
    }
    double textWidth = 0.0;
};

// A scroll bar with the scrolling fields.
class TestScrollBar : public LControl, public IScrollBar {
public:
    using LControl::LControl;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<TestScrollBar>(result, parent, descriptor);
    }
    double GetLineStep() const override { return line; }
    void SetLineStep(double step) override { line = step; }
    double GetPageStep() const override { return page; }
    void SetPageStep(double step) override { page = step; }
    double GetThumbProportion() const override { return proportion; }
    void SetThumbProportion(double value) override { proportion = value; }
    double line = 0.0;
    double page = 0.0;
    double proportion = 0.0;
};

// What one draw call did, in surface coordinates.
struct DrawRecord {
    std::string kind;
    RectT<float> rect;
    ColorT color;
    float opacity = 1.0f;
    RectT<double> clip;
};

// A renderer that records fills, bitmaps and texts.
class RecordingRenderer : public LRenderer {
public:
    std::vector<DrawRecord> records;
    bool keep = true;
    std::size_t count = 0;

    // A frame's clip: the whole surface.
    RecordingRenderer() { SetClipRect(RectT<double>{-1e9, -1e9, 2e9, 2e9}); }

    ORYXRESULT GetFontMetrics(const LFont&, std::int32_t& lineHeight, std::int32_t& top,
                              std::int32_t& bottom) override {
        lineHeight = 14;
        top = -11;
        bottom = 3;
        return S_OK;
    }
    RectT<float> MeasureText(const LFont&, const String& text) override {
        return {0.0f, -11.0f, 6.0f * static_cast<float>(text.GetLength()), 14.0f};
    }
    ORYXRESULT CreateRenderContext(const LWindowSurface&, RCPtr<LRenderContextInfo>&) override { return E_FAIL; }
    std::int32_t GetType() const override { return Direct3D9; }
    void BeginFrame(const RCPtr<LRenderContextInfo>&) override { ResetFrameState(); }
    void EndFrame() override {}
    void DrawText(const String&, const LFont&, const PointT<float>& position, const ColorT& color) override {
        Record("text", {position.x, position.y, 0.0f, 0.0f}, color);
    }
    void DrawRect(const RectT<float>& rect, const ColorT& color, float) override { Record("rect", rect, color); }
    void FillRect(const RectT<float>& rect, const ColorT& color) override { Record("fill", rect, color); }
    void FillAndFrameRect(const RectT<float>& rect, const ColorT& fill, const ColorT&, float) override {
        Record("fill", rect, fill);
    }
    void DrawColorRects(const ColorRectListT<float>&, const PointT<float>&) override {}
    void DrawLine(const PointT<float>&, const PointT<float>&, const ColorT&, float) override {}
    void DrawPolyline(const PolylineT<float>&, const ColorT&, float) override {}
    void DrawLines(const PolylineT<float>&, const ColorT&, float) override {}
    void DrawPolygon(const PolylineT<float>&, const ColorT&, float) override {}
    void FillPolygon(const PolylineT<float>&, const ColorT&) override {}
    void DrawBitmap(const LBitmap&, const RectT<float>& destination, std::int32_t) override {
        Record("bitmap", destination, ColorT{});
    }

private:
    void Record(const char* kind, const RectT<float>& rect, const ColorT& color) {
        ++count;
        if (!keep)
            return;
        const PointT<double>& origin = GetOrigin();
        const RectT<double>& clip = GetClipRect();
        records.push_back(DrawRecord{kind,
                                     {rect.x + static_cast<float>(origin.x), rect.y + static_cast<float>(origin.y),
                                      rect.width, rect.height},
                                     color,
                                     GetOpacity(),
                                     {clip.x + origin.x, clip.y + origin.y, clip.width, clip.height}});
    }
};

// A factory with the test classes registered, current for the controls
// while it lives.
class ScopedControlFactory {
public:
    ScopedControlFactory() : factory(new LControlFactory(String(u"Test"))) {
        factory->RegisterControlClass(String(u"Test.Control"), &LControl::Create);
        factory->RegisterControlClass(String(u"Test.Label"), &MeasuredLabel::Create);
        factory->RegisterControlClass(String(u"Test.ScrollView"), &LScrollView::Create);
        factory->RegisterControlClass(String(u"Test.ScrollBar"), &TestScrollBar::Create);
        LControl::SetFactory(factory.Get());
    }
    ~ScopedControlFactory() { LControl::SetFactory(nullptr); }
    ScopedControlFactory(const ScopedControlFactory&) = delete;
    ScopedControlFactory& operator=(const ScopedControlFactory&) = delete;

    // Reads a skin document made of `definitions` (colorizers, parts, looks
    // and look lists) and one Skin holding `controls`.
    void Load(const std::string& definitions, const std::string& controls) {
        const std::string document = "<Corvane_Skin_Definitions><Application Name=\"Test\"/>" + definitions +
                                     "<Skins><Skin Name=\"TestSkin\">" + controls +
                                     "</Skin></Skins></Corvane_Skin_Definitions>";
        ASSERT_EQ(factory->ParseXml(document.c_str(), document.size()), S_OK) << Narrow(factory->GetLastErrorText());
    }
    // Creates the top-level control `name` in `window`.
    RCPtr<LControl> Create(const char16_t* name, IRootWindow* window) {
        const RCPtr<IControlFactoryTarget> target = factory->CreateTopLevelControl(String(name), window);
        return RCPtr<LControl>(target ? dynamic_cast<LControl*>(target.Get()) : nullptr);
    }

    RCPtr<LControlFactory> factory;
};

// A child by a path of names ("a/b/c").
inline RCPtr<LControl> Find(const RCPtr<LControl>& root, const std::u16string& path) {
    RCPtr<LControl> control = root;
    std::size_t start = 0;
    while (control && start <= path.size()) {
        const std::size_t end = path.find(u'/', start);
        const std::u16string name = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        control = control->FindChild(String(name.c_str()));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return control;
}

inline RectT<double> Rect(double x, double y, double w, double h) { return {x, y, w, h}; }

} // namespace control_test

namespace Oryx {
inline void PrintTo(const RectT<double>& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace Oryx
