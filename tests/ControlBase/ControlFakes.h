/*
 * Test doubles for the control base. FakeRootWindow implements the root-window interface by
 * storing each request in public fields (invalidated rectangles, moves, title, capture, focus,
 * counters), so tests can read back what controls asked for. RecordingRenderer returns fixed font
 * metrics and a width of six per character, so layouts are predictable, and turns each fill,
 * rectangle, text and bitmap into a DrawRecord in surface coordinates. The other drawing calls do
 * nothing, and no render context can be created.
 */
#pragma once
// A fake root window and a renderer that records what is drawn, for the
// control base tests and benchmarks.
#include "ControlBase/Control.h"
#include "ControlBase/IRootWindow.h"
#include "Renderer/Renderer.h"

#include <string>
#include <vector>

namespace control_test {

using namespace Oryx;

// The root window side: records what controls ask of it.
class FakeRootWindow : public IRootWindow {
public:
    // The default frame is 1024 by 768 at the origin; tests may replace it before controls read
    // it.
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
        // A release only clears the capture when the releasing control is the one holding it, so a
        // stale release cannot drop another control's capture.
        if (capture == control)
            capture = nullptr;
    }
    void RedeliverPointer() override { ++redeliveries; }
    void OnFocusControlChanged(LControl* control) override { focus = control; }
    // Counts each focus move escalated from a top-level control and always accepts it.
    ORYXRESULT MoveFocus(LKeyParam*) override {
        ++escalations;
        return S_OK;
    }
    void InvalidateRect(const RectT<long>& rect) override { invalidated.push_back(rect); }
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
    // When keep is false, Record still increments count but stores nothing, so draw calls can be
    // counted without building records.
    bool keep = true;
    std::size_t count = 0;

    // A frame's clip: the whole surface.
    RecordingRenderer() { SetClipRect(RectT<double>{-1e9, -1e9, 2e9, 2e9}); }

    // Fixed metrics: a line height of 14 with the text top at -11 and the bottom at 3.
    ORYXRESULT GetFontMetrics(const LFont&, std::int32_t& lineHeight, std::int32_t& top,
                              std::int32_t& bottom) override {
        lineHeight = 14;
        top = -11;
        bottom = 3;
        return S_OK;
    }
    RectT<float> MeasureText(const LFont&, const String& text) override {
        // The width is six per character, so "abc" measures 18 wide and 14 high from -11.
        return {0.0f, -11.0f, 6.0f * static_cast<float>(text.GetLength()), 14.0f};
    }
    // Always fails, so nothing can obtain a real context from this renderer.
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
    // Rectangles and the current clip are shifted by the current origin. For example, a fill at x
    // 5 under an origin of 10 is stored at x 15. Opacity is taken at the moment of the call.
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

} // namespace control_test
