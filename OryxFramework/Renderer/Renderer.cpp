/*
 * Builds renderers by type and keeps the state that all renderers share: origin, clip, opacity and
 * stencil, saved on a stack. Translate moves the origin and shifts the clip the opposite way.
 * PopState restores a snapshot through the same virtual setters. PushContext combines a push, a
 * new clip, a rounded translation and an optional stencil.
 */
#include "Renderer/Renderer.h"

#include "Renderer/D3D9Renderer.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Renderer/OpenGL/GLRenderer.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

RCPtr<LRenderer> LRenderer::Create(std::int32_t type) {
    switch (type) {
    case OpenGL:
        return RCPtr<LRenderer>(new LGLRenderer(CreateDefaultFontRenderer()));
    case Gdi:
        return RCPtr<LRenderer>(new LGDIRenderer());
    case Direct3D9:
        return RCPtr<LRenderer>(new LD3D9Renderer());
    default:
        ORYX_RAISE(DomainError, "", "Oryx::LRenderer::Create");
    }
}

void LRenderer::ResetFrameState() {
    const std::thread::id current = std::this_thread::get_id();
    // The first call claims the calling thread; a later call from any other thread raises before
    // opacity is reset.
    if (m_ownerThread == std::thread::id())
        m_ownerThread = current;
    else if (m_ownerThread != current)
        ORYX_RAISE(LogicError, "Renderer used from another thread", "Oryx::LRenderer::BeginFrame");
    m_opacity = 1.0f;
}

void LRenderer::SetViewport(const RectT<std::int32_t>& viewport) {
    m_viewport = viewport;
}

void LRenderer::SetStencil(const RCPtr<LStencil>& stencil) {
    m_stencil = stencil;
}

void LRenderer::SetClipRect(const RectT<double>& clip) {
    m_clip = clip;
}

void LRenderer::Translate(const PointT<double>& offset) {
    m_origin.x += offset.x;
    m_origin.y += offset.y;
    // The clip stays where it is on the surface.
    m_clip.x -= offset.x;
    m_clip.y -= offset.y;
}

void LRenderer::PushState() {
    m_states.push_back(RenderState{m_origin, m_clip, m_opacity, m_stencil, m_stencilSet});
}

void LRenderer::PopState() {
    if (m_states.empty())
        return;
    RenderState saved = std::move(m_states.back());
    m_states.pop_back();
    // Going through the virtual Translate lets a subclass follow the origin change; the clip it
    // shifts is then overwritten by the saved one.
    Translate(PointT<double>{saved.origin.x - m_origin.x, saved.origin.y - m_origin.y});
    // Exact values, free of rounding from the translations.
    m_origin = saved.origin;
    m_opacity = saved.opacity;
    SetClipRect(saved.clip);
    m_stencilSet = saved.stencilSet;
    SetStencil(saved.stencil);
}

void LRenderer::PushTranslate(const PointT<double>& offset) {
    PushState();
    Translate(offset);
}

namespace {

// Halves away from zero.
double RoundPixel(double value) {
    // Example: 2.5 gives 3 and -2.5 gives -3.
    return std::round(value);
}

RectT<double> Intersect(const RectT<double>& a, const RectT<double>& b) {
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    // Disjoint rectangles give a zero size rather than a negative one: {0,0,10,10} and {20,0,5,5}
    // give {20,0,0,5}.
    return RectT<double>{left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

} // namespace

void LRenderer::PushContext(const PointT<double>& origin, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                            bool intersect) {
    PointT<double> offset = origin;
    RectT<double> newClip = clip;
    if (!intersect) {
        // Surface coordinates: relative to the current origin.
        offset.x -= m_origin.x;
        offset.y -= m_origin.y;
        newClip.x -= m_origin.x;
        newClip.y -= m_origin.y;
    }
    // Only the origin is rounded; the clip keeps its fraction. Example: current origin (10.4,0)
    // and surface origin (20,5) give offset (9.6,5), rounded to (10,5).
    offset.x = RoundPixel(offset.x);
    offset.y = RoundPixel(offset.y);
    PushState();
    if (intersect)
        newClip = Intersect(newClip, m_clip);
    SetClipRect(newClip);
    Translate(offset);
    if (!stencil.IsNull()) {
        // A stencil inside one already set is not used itself: a fresh stencil of its size
        // replaces it. A null stencil keeps the current one.
        if (m_stencilSet) {
            SetStencil(RCPtr<LStencil>(new LStencil(stencil->GetWidth(), stencil->GetHeight())));
        } else {
            SetStencil(stencil);
            m_stencilSet = true;
        }
    }
}

} // namespace Oryx
