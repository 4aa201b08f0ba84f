#pragma once
// The framework's drawing interface with its stack of render states
// (origin, clip, opacity, stencil).
//
// Coordinates: the origin is an offset from the surface's top-left corner;
// every drawing operation and the clip take coordinates relative to it. The
// clip is kept in the current coordinates: Translate moves the origin and
// leaves the clip where it is on the surface.
//
// Threads: a renderer is used on one thread only (the user-interface thread):
// the thread of its first frame owns it, and BeginFrame on another thread
// raises a logic error. Nothing here takes a lock.
#include "Renderer/MeasurementRenderer.h"
#include "Renderer/RenderContextInfo.h"
#include "Renderer/Stencil.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Graphics/Point.h"
#include "Utilities/Graphics/Polyline.h"
#include "Utilities/Graphics/Rect.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace Oryx {

class LBitmap;
class LFont;

class LRenderer : public LMeasurementRenderer {
public:
    enum Type : std::int32_t { OpenGL = 0, Gdi = 1, Direct3D9 = 2 };
    enum ResizeType : std::int32_t { Stretch = 0, Tile = 1, Center = 2 };

    // The clip of a renderer without one: from minus the 32-bit float nearest
    // 1e15 to plus that value on both axes.
    static constexpr double kNoClipExtent = static_cast<double>(1e15f);

    // Type 0 OpenGL, 1 GDI (raster), 2 Direct3D 9 (draws nothing); any other
    // type raises a domain error.
    static RCPtr<LRenderer> Create(std::int32_t type);

    // Slots 1 and 2 (GetFontMetrics, MeasureText) come from LMeasurementRenderer.

    // 3: a render context for a window's surface; E_FAIL when none could be made.
    virtual ORYXRESULT CreateRenderContext(const LWindowSurface& window, RCPtr<LRenderContextInfo>& result) = 0;
    // 4: 0 OpenGL, 1 GDI, 2 Direct3D 9.
    virtual std::int32_t GetType() const = 0;
    // 5
    virtual void SetViewport(const RectT<std::int32_t>& viewport);
    // 6
    virtual void SetStencil(const RCPtr<LStencil>& stencil);
    // 7: takes the frame's render context; opacity starts at 1.
    virtual void BeginFrame(const RCPtr<LRenderContextInfo>& context) = 0;
    // 8: releases it.
    virtual void EndFrame() = 0;
    // 9: one line of text; `position` is the top-left corner of its line box.
    virtual void DrawText(const String& text, const LFont& font, const PointT<float>& position,
                          const ColorT& color) = 0;
    // 10: rectangle outline.
    virtual void DrawRect(const RectT<float>& rect, const ColorT& color, float lineWidth) = 0;
    // 11
    virtual void FillRect(const RectT<float>& rect, const ColorT& color) = 0;
    // 12: fills when the fill colour's alpha is above 0, then frames when the
    // frame colour's alpha is above 0.
    virtual void FillAndFrameRect(const RectT<float>& rect, const ColorT& fill, const ColorT& frame,
                                  float lineWidth) = 0;
    // 13: every rectangle (scaled by the list's scale) filled with its colour,
    // last to first, moved by `offset`.
    virtual void DrawColorRects(const ColorRectListT<float>& list, const PointT<float>& offset) = 0;
    // 14
    virtual void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT& color,
                          float width) = 0;
    // 15: open polyline.
    virtual void DrawPolyline(const PolylineT<float>& polyline, const ColorT& color, float width) = 0;
    // 16: segments between points 0-1, 2-3, ...
    virtual void DrawLines(const PolylineT<float>& polyline, const ColorT& color, float width) = 0;
    // 17: closed outline.
    virtual void DrawPolygon(const PolylineT<float>& polyline, const ColorT& color, float width) = 0;
    // 18
    virtual void FillPolygon(const PolylineT<float>& polyline, const ColorT& color) = 0;
    // 19: the bitmap's cut-out into `destination`, resized by `resizeType`
    // (Stretch, Tile, Center); another type raises an invalid-argument error.
    virtual void DrawBitmap(const LBitmap& bitmap, const RectT<float>& destination, std::int32_t resizeType) = 0;
    // 20: save the state, then move the origin by `offset` (the clip stays on the surface).
    virtual void PushTranslate(const PointT<double>& offset);
    // 21: save the state, set the clip to `clip` and move the origin to
    // `origin` (rounded to whole pixels). With `intersect` both are relative
    // to the current origin and the clip is intersected with the current one;
    // without, both are surface coordinates and the clip replaces the current
    // one. A stencil, when given, becomes current (a copy reset to its full
    // size when one was already set).
    virtual void PushContext(const PointT<double>& origin, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                             bool intersect);
    // 22
    virtual void PushState();
    // 23: restores the last saved state; nothing on an empty stack.
    virtual void PopState();
    // 24
    virtual void SetClipRect(const RectT<double>& clip);
    // 25: moves the origin by `offset`.
    virtual void Translate(const PointT<double>& offset);

    // The state.
    const PointT<double>& GetOrigin() const noexcept { return m_origin; }
    const RectT<double>& GetClipRect() const noexcept { return m_clip; }
    const RectT<std::int32_t>& GetViewport() const noexcept { return m_viewport; }
    float GetOpacity() const noexcept { return m_opacity; }
    // Multiplied into every colour and image drawn; saved and restored by the stack.
    void SetOpacity(float opacity) noexcept { m_opacity = opacity; }
    const RCPtr<LStencil>& GetStencil() const noexcept { return m_stencil; }
    bool HasStencil() const noexcept { return m_stencilSet; }
    std::size_t GetStateDepth() const noexcept { return m_states.size(); }

protected:
    LRenderer() = default;

    // Called by BeginFrame: checks the thread, opacity 1.
    void ResetFrameState();

private:
    struct RenderState {
        PointT<double> origin;
        RectT<double> clip;
        float opacity = 1.0f;
        RCPtr<LStencil> stencil;
        bool stencilSet = false;
    };

    PointT<double> m_origin;
    RectT<double> m_clip{-kNoClipExtent, -kNoClipExtent, 2 * kNoClipExtent, 2 * kNoClipExtent};
    RectT<std::int32_t> m_viewport;
    float m_opacity = 1.0f;
    RCPtr<LStencil> m_stencil;
    bool m_stencilSet = false;
    std::vector<RenderState> m_states;
    std::thread::id m_ownerThread;
};

} // namespace Oryx
