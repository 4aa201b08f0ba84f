/*
 * Declares a renderer that takes the Direct3D 9 type but produces no output: every drawing call is
 * empty and text measures as an empty rectangle. BeginFrame only resets the frame state kept by
 * the LRenderer base, so callers can run full frames against it. A render context is always a new
 * default LRenderContextInfo, whatever the surface.
 */
#pragma once
// The Direct3D 9 renderer: keeps the state bookkeeping of LRenderer and draws
// nothing. It reports type 2 and measures no text.
#include "Renderer/Renderer.h"

namespace Oryx {

class LD3D9Renderer : public LRenderer {
public:
    // E_FAIL leaves the three out values as the caller passed them, so callers must not read them
    // after this call.
    ORYXRESULT GetFontMetrics(const LFont&, std::int32_t&, std::int32_t&, std::int32_t&) override { return E_FAIL; }
    RectT<float> MeasureText(const LFont&, const String&) override { return {}; }
    // Always succeeds and ignores the surface, so a context is available to BeginFrame even though
    // nothing is drawn with it.
    ORYXRESULT CreateRenderContext(const LWindowSurface&, RCPtr<LRenderContextInfo>& result) override {
        result = RCPtr<LRenderContextInfo>(new LRenderContextInfo());
        return S_OK;
    }
    std::int32_t GetType() const override { return Direct3D9; }
    void BeginFrame(const RCPtr<LRenderContextInfo>&) override { ResetFrameState(); }
    void EndFrame() override {}
    void DrawText(const String&, const LFont&, const PointT<float>&, const ColorT&) override {}
    void DrawRect(const RectT<float>&, const ColorT&, float) override {}
    void FillRect(const RectT<float>&, const ColorT&) override {}
    void FillAndFrameRect(const RectT<float>&, const ColorT&, const ColorT&, float) override {}
    void DrawColorRects(const ColorRectListT<float>&, const PointT<float>&) override {}
    void DrawLine(const PointT<float>&, const PointT<float>&, const ColorT&, float) override {}
    void DrawPolyline(const PolylineT<float>&, const ColorT&, float) override {}
    void DrawLines(const PolylineT<float>&, const ColorT&, float) override {}
    void DrawPolygon(const PolylineT<float>&, const ColorT&, float) override {}
    void FillPolygon(const PolylineT<float>&, const ColorT&) override {}
    void DrawBitmap(const LBitmap&, const RectT<float>&, std::int32_t) override {}
};

} // namespace Oryx
