#include "Renderer/OpenGL/GLRenderer.h"

#include "Platform/EventLoop.h"
#include "Platform/GL.h"
#include "Platform/GLContext.h"
#include "Platform/MessageBox.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace GL = Platform::GL;

namespace {

// Strokes are centred on pixel centres, as in the raster renderer.
constexpr float kStrokeOffset = 0.5f;
// Translations beyond this are clamped (2^52).
constexpr double kMaxTranslation = 4503599627370496.0;

LGLRenderer::StringSource& DefaultStrings() {
    static LGLRenderer::StringSource strings;
    return strings;
}

// Surface coordinates clamped well inside the int range.
std::int32_t ClampPixel(double value) {
    return static_cast<std::int32_t>(std::clamp(value, -1.0e9, 1.0e9));
}

} // namespace

LGLRenderer::LGLRenderer(RCPtr<LFontRenderer> fontRenderer, bool doubleBuffer, StringSource strings)
    : m_fontRenderer(std::move(fontRenderer)), m_strings(std::move(strings)), m_textureEnvMode(GL::Modulate) {
    if (!m_strings)
        m_strings = DefaultStrings();
    Platform::GLPixelFormatRequest request;
    request.doubleBuffer = doubleBuffer;
    request.colorBits = 32;
    Platform::GLContextFailure failure = Platform::GLContextFailure::None;
    // On the window layer's GUI thread the context draws on its windows;
    // elsewhere (tests, benchmarks, tools) it draws off-screen.
    if (Platform::WindowSystem::IsInitialized() && Platform::WindowSystem::IsGuiThread())
        m_gl = Platform::GLContext::CreateForWindows(request, failure);
    else
        m_gl = Platform::GLContext::Create(request, failure);
    if (!m_gl) {
        switch (failure) {
        case Platform::GLContextFailure::ChoosePixelFormat:
            Fail("GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT", "Oryx::LGLRenderer::LGLRenderer", 264);
        case Platform::GLContextFailure::SetPixelFormat:
            Fail("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", "Oryx::LGLRenderer::LGLRenderer", 287);
        default:
            Fail("GL_ERROR_MESSAGE_CREATE_CONTEXT", "Oryx::LGLRenderer::LGLRenderer", 297);
        }
    }
    // The context's first use: it must be current somewhere at least once.
    if (!m_gl->MakeCurrent(nullptr))
        Fail("GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", "Oryx::LGLRenderer::LGLRenderer", 297);
    InitContextState();
    m_gl->ReleaseCurrent();
}

void LGLRenderer::SetDefaultStrings(StringSource strings) {
    DefaultStrings() = std::move(strings);
}

LGLRenderer::~LGLRenderer() {
    // Textures and lists are deleted with the context current.
    if (m_gl && m_gl->MakeCurrent(nullptr)) {
        for (ListCache& cache : m_lists)
            cache.Clear();
        m_colorRectLists.Clear();
        m_textures.Clear();
        // The glyph atlases are textures too.
        m_fontRenderer = nullptr;
        m_gl->ReleaseCurrent();
    }
}

std::string LGLRenderer::Text(std::string_view key) const {
    if (m_strings) {
        std::string text = m_strings(key);
        if (!text.empty())
            return text;
    }
    return std::string(key);
}

void LGLRenderer::ShowFailureBox(std::string_view messageKey) const {
    Platform::MessageBoxRequest box;
    box.caption = Text("GL_ERROR_CAPTION");
    box.text = Text(messageKey) + Text("GL_ERROR_UPDATE_DRIVER");
    box.icon = Platform::MessageBoxIcon::Warning;
    Platform::ShowMessageBox(box);
}

void LGLRenderer::Fail(std::string_view messageKey, const char* method, int line) {
    ShowFailureBox(messageKey);
    // The line is that of the step in the original program's source.
    (void)line;
    ORYX_RAISE(RuntimeError, "", method);
}

const Platform::GLPixelFormat& LGLRenderer::GetPixelFormat() const noexcept {
    return m_gl->GetPixelFormat();
}

void LGLRenderer::InitContextState() {
    GL::ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    GL::Disable(GL::Lighting);
    GL::Disable(GL::Dither);
    GL::Disable(GL::DepthTest);
    GL::Disable(GL::CullFace);
    GL::Disable(GL::PolygonSmooth);
    GL::ShadeModel(GL::Smooth);
    GL::Enable(GL::Texture2D);
    GL::Enable(GL::Blend);
    GL::BlendFunc(GL::SrcAlpha, GL::OneMinusSrcAlpha);
    GL::Hint(GL::LineSmoothHint, GL::Nicest);
    GL::Hint(GL::PolygonSmoothHint, GL::Nicest);
    GL::Hint(GL::PerspectiveCorrectionHint, GL::Nicest);
    GL::PixelStore(GL::UnpackAlignment, 1);
    GL::Enable(GL::AlphaTest);
    GL::AlphaFunc(GL::Greater, 0.003921569f);
    GL::Enable(GL::PointSmooth);
    GL::Enable(GL::LineSmooth);
    GL::MatrixMode(GL::ModelView);
    GL::LoadIdentity();
    while (GL::GetError() != GL::NoError) {
    }
}

RCPtr<LGLRenderContextInfo> LGLRenderer::CreateOffscreenContext(std::int32_t width, std::int32_t height) {
    std::unique_ptr<Platform::GLSurface> surface = m_gl->CreateSurface(width, height);
    if (!surface)
        return nullptr;
    LWindowSurface none;
    none.width = width;
    none.height = height;
    return RCPtr<LGLRenderContextInfo>(new LGLRenderContextInfo(std::move(surface), none));
}

ORYXRESULT LGLRenderer::CreateRenderContext(const LWindowSurface& window, RCPtr<LRenderContextInfo>& result) {
    // A window of the window layer is drawn on directly; a window known only
    // by its pixel memory gets each frame drawn off-screen and copied in.
    std::unique_ptr<Platform::GLSurface> surface;
    if (window.nativeWindow != nullptr)
        surface = m_gl->CreateWindowSurface(*static_cast<Platform::Window*>(window.nativeWindow));
    if (!surface && window.pixels != nullptr)
        surface = m_gl->CreateSurface(window.width, window.height);
    if (!surface) {
        if (window.nativeWindow != nullptr && !m_windowFailureShown) {
            // Once per renderer: the shell asks again at every paint.
            m_windowFailureShown = true;
            ShowFailureBox("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT");
        }
        return E_FAIL;
    }
    result = RCPtr<LRenderContextInfo>(new LGLRenderContextInfo(std::move(surface), window));
    return S_OK;
}

void LGLRenderer::SetViewport(const RectT<std::int32_t>& viewport) {
    LRenderer::SetViewport(viewport);
    if (m_inFrame)
        ApplyViewport();
}

void LGLRenderer::ApplyViewport() {
    RectT<std::int32_t> viewport = GetViewport();
    if (viewport.width <= 0 || viewport.height <= 0)
        viewport = RectT<std::int32_t>{0, 0, m_context->GetWidth(), m_context->GetHeight()};
    const std::int32_t scale = m_context->GetScale();
    GL::Viewport(viewport.x * scale, (m_context->GetHeight() - viewport.y - viewport.height) * scale,
                 viewport.width * scale, viewport.height * scale);
    GL::MatrixMode(GL::Projection);
    GL::LoadIdentity();
    // Two dimensions, y downwards, one unit per pixel.
    GL::Ortho(0.0, viewport.width, viewport.height, 0.0, -1.0, 1.0);
    GL::MatrixMode(GL::ModelView);
}

void LGLRenderer::BeginFrame(const RCPtr<LRenderContextInfo>& context) {
    ResetFrameState();
    m_context = RCPtr<LGLRenderContextInfo>(ConstRCPtr<LRenderContextInfo>(context), 0);
    if (m_context.IsNull() || m_context->GetSurface() == nullptr || !m_gl->MakeCurrent(m_context->GetSurface())) {
        m_context = nullptr;
        return;
    }
    m_inFrame = true;
    ApplyViewport();
    // The model-view matrix stays the identity: the origin is added to the
    // coordinates of each draw, so moving it costs the driver nothing (a
    // matrix change would end the batch of vertices collected so far).
    GL::PushMatrix();
    GL::LoadIdentity();
    GL::Enable(GL::ScissorTest);
    ApplyClip();
    // The draw state is set explicitly at each frame's start: the context
    // may have been used in between (texture uploads, measuring).
    GL::Enable(GL::Blend);
    GL::Enable(GL::AlphaTest);
    GL::Disable(GL::Texture2D);
    GL::TexEnv(GL::TextureEnvMode, static_cast<std::int32_t>(m_textureEnvMode));
    m_blend = true;
    m_texture = false;
    m_texEnv = m_textureEnvMode;
}

void LGLRenderer::UseBlend(bool blend) {
    if (blend == m_blend)
        return;
    m_blend = blend;
    // The alpha test drops fully transparent fragments of blended draws; an
    // opaque draw has none.
    if (blend) {
        GL::Enable(GL::Blend);
        GL::Enable(GL::AlphaTest);
    } else {
        GL::Disable(GL::Blend);
        GL::Disable(GL::AlphaTest);
    }
}

void LGLRenderer::UseTexture(bool texture) {
    if (texture == m_texture)
        return;
    m_texture = texture;
    if (texture)
        GL::Enable(GL::Texture2D);
    else
        GL::Disable(GL::Texture2D);
}

void LGLRenderer::UseTexEnv(std::uint32_t mode) {
    if (mode == m_texEnv)
        return;
    m_texEnv = mode;
    GL::TexEnv(GL::TextureEnvMode, static_cast<std::int32_t>(mode));
}

bool LGLRenderer::IsOpaque(const ColorT& color) const noexcept {
    return color.alpha >= 1.0f && GetOpacity() >= 1.0f;
}

void LGLRenderer::EndFrame() {
    if (m_inFrame) {
        GL::PopMatrix();
        // Read before the swap: a presented back buffer need not keep the frame.
        m_context->CapturePixels();
        m_gl->SwapBuffers();
        m_gl->ReleaseCurrent();
    }
    m_inFrame = false;
    m_context = nullptr;
}

void LGLRenderer::ApplyClip() {
    const RectT<double>& clip = GetClipRect();
    const PointT<double>& origin = GetOrigin();
    const double left = std::max(0.0, std::floor(clip.x + origin.x));
    const double top = std::max(0.0, std::floor(clip.y + origin.y));
    const double right = std::min<double>(m_context->GetWidth(), std::ceil(clip.x + origin.x + clip.width));
    const double bottom = std::min<double>(m_context->GetHeight(), std::ceil(clip.y + origin.y + clip.height));
    const std::int32_t width = std::max(0, ClampPixel(right - left));
    const std::int32_t height = std::max(0, ClampPixel(bottom - top));
    const std::int32_t scale = m_context->GetScale();
    GL::Scissor(ClampPixel(left) * scale, (m_context->GetHeight() - ClampPixel(top) - height) * scale, width * scale,
                height * scale);
}

void LGLRenderer::SetClipRect(const RectT<double>& clip) {
    LRenderer::SetClipRect(clip);
    if (m_inFrame)
        ApplyClip();
}

void LGLRenderer::Translate(const PointT<double>& offset) {
    LRenderer::Translate(offset);
}

PointT<float> LGLRenderer::Origin() const noexcept {
    const PointT<double>& origin = GetOrigin();
    return PointT<float>{static_cast<float>(std::clamp(origin.x, -kMaxTranslation, kMaxTranslation)),
                         static_cast<float>(std::clamp(origin.y, -kMaxTranslation, kMaxTranslation))};
}

void LGLRenderer::SetColor(const ColorT& color) {
    GL::Color(color.red, color.green, color.blue, color.alpha * GetOpacity());
}

void LGLRenderer::Quad(float x, float y, float width, float height) {
    GL::Vertex(x, y);
    GL::Vertex(x, y + height);
    GL::Vertex(x + width, y + height);
    GL::Vertex(x, y);
    GL::Vertex(x + width, y + height);
    GL::Vertex(x + width, y);
}

void LGLRenderer::TexturedQuad(float x, float y, float width, float height, float u0, float v0, float u1, float v1) {
    GL::TexCoord(u0, v0);
    GL::Vertex(x, y);
    GL::TexCoord(u0, v1);
    GL::Vertex(x, y + height);
    GL::TexCoord(u1, v1);
    GL::Vertex(x + width, y + height);
    GL::TexCoord(u0, v0);
    GL::Vertex(x, y);
    GL::TexCoord(u1, v1);
    GL::Vertex(x + width, y + height);
    GL::TexCoord(u1, v0);
    GL::Vertex(x + width, y);
}

ORYXRESULT LGLRenderer::GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                                       std::int32_t& bottom) {
    if (m_fontRenderer.IsNull())
        return E_FAIL;
    return m_fontRenderer->GetFontMetrics(font, lineHeight, top, bottom);
}

RectT<float> LGLRenderer::MeasureText(const LFont& font, const String& text) {
    if (m_fontRenderer.IsNull())
        return RectT<float>{};
    // Glyphs measured for the first time are rasterised into the atlas,
    // which needs the context.
    const bool makeCurrent = !m_inFrame;
    if (makeCurrent && !m_gl->MakeCurrent(nullptr))
        return RectT<float>{};
    const RectT<float> box = m_fontRenderer->MeasureText(text, font);
    if (makeCurrent)
        m_gl->ReleaseCurrent();
    return box;
}

void LGLRenderer::DrawText(const String& text, const LFont& font, const PointT<float>& position,
                           const ColorT& color) {
    if (!m_inFrame || m_fontRenderer.IsNull() || text.IsEmpty())
        return;
    UseTexture(true);
    UseTexEnv(m_textureEnvMode);
    UseBlend(true);
    GL::BindTexture(GL::Texture2D, 0);
    SetColor(color);
    // Whole pixels (halves down, as the raster renderer's rounded baseline
    // falls for the shipped fonts): glyph texels then meet pixel centres
    // one to one; at half pixels nearest sampling would pick rows and
    // columns unevenly.
    const double x = std::ceil(std::clamp<double>(position.x, -kMaxTranslation, kMaxTranslation) - 0.5);
    const double y = std::ceil(std::clamp<double>(position.y, -kMaxTranslation, kMaxTranslation) - 0.5);
    const PointT<float> origin = Origin();
    m_fontRenderer->SetDrawOrigin(origin.x + static_cast<float>(x), origin.y + static_cast<float>(y));
    m_fontRenderer->RenderText(text, font, LFontRenderer::kDrawFlags);
    (void)m_fontRenderer->GetLastBounds();
    m_fontRenderer->SetDrawOrigin(0.0f, 0.0f);
}

void LGLRenderer::FillRect(const RectT<float>& rect, const ColorT& color) {
    if (!m_inFrame)
        return;
    UseTexture(false);
    UseBlend(!IsOpaque(color));
    SetColor(color);
    const PointT<float> origin = Origin();
    GL::Begin(GL::Triangles);
    Quad(origin.x + rect.x, origin.y + rect.y, rect.width, rect.height);
    GL::End();
}

void LGLRenderer::DrawRect(const RectT<float>& rect, const ColorT& color, float lineWidth) {
    if (!m_inFrame)
        return;
    // The outline as four bands centred on the pixel centres of the
    // rectangle's edges, so corners are covered once.
    const float half = lineWidth / 2.0f;
    const PointT<float> origin = Origin();
    const float left = origin.x + rect.x + kStrokeOffset - half;
    const float top = origin.y + rect.y + kStrokeOffset - half;
    const float outerWidth = rect.width + lineWidth;
    const float outerHeight = rect.height + lineWidth;
    const float innerHeight = rect.height - lineWidth;
    UseTexture(false);
    UseBlend(!IsOpaque(color));
    SetColor(color);
    GL::Begin(GL::Triangles);
    if (rect.width <= lineWidth || innerHeight <= 0.0f) {
        Quad(left, top, outerWidth, outerHeight);
    } else {
        Quad(left, top, outerWidth, lineWidth);
        Quad(left, top + rect.height, outerWidth, lineWidth);
        Quad(left, top + lineWidth, lineWidth, innerHeight);
        Quad(left + rect.width, top + lineWidth, lineWidth, innerHeight);
    }
    GL::End();
}

void LGLRenderer::FillAndFrameRect(const RectT<float>& rect, const ColorT& fill, const ColorT& frame,
                                   float lineWidth) {
    if (fill.alpha > 0.0f)
        FillRect(rect, fill);
    if (frame.alpha > 0.0f)
        DrawRect(rect, frame, lineWidth);
}

void LGLRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT& color, float width) {
    if (!m_inFrame)
        return;
    // A band of the line's width between the two pixel centres (butt ends).
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f)
        return;
    const float nx = -dy / length * width / 2.0f;
    const float ny = dx / length * width / 2.0f;
    const PointT<float> origin = Origin();
    const float x0 = origin.x + from.x + kStrokeOffset;
    const float y0 = origin.y + from.y + kStrokeOffset;
    UseTexture(false);
    UseBlend(!IsOpaque(color));
    SetColor(color);
    GL::Begin(GL::Quads);
    GL::Vertex(x0 + nx, y0 + ny);
    GL::Vertex(x0 - nx, y0 - ny);
    GL::Vertex(x0 + dx - nx, y0 + dy - ny);
    GL::Vertex(x0 + dx + nx, y0 + dy + ny);
    GL::End();
}

} // namespace Oryx
