#pragma once
// The OpenGL renderer (type 0): draws with OpenGL 1.1 and GLU. Bitmaps are
// kept as textures (64 cached), polylines, line lists, polygons, filled
// polygons and colour-rectangle lists as display lists (256 of each kind
// cached); text goes through the font renderer's glyph textures.
//
// Construction makes the OpenGL context: on the window layer's GUI thread
// one that draws on OpenGL windows (WindowStyle::openGL), elsewhere one that
// draws off-screen. A failure shows a warning box with the framework's
// "GL_ERROR_..." texts and raises a runtime error, and the caller treats the
// renderer as unavailable.
//
// Threads: the user-interface thread only. The context is current only
// between BeginFrame and EndFrame (and briefly while render contexts are
// made and the renderer is destroyed).
#include "Renderer/FontRenderer/FontRenderer.h"
#include "Renderer/OpenGL/GLRenderContextInfo.h"
#include "Renderer/OpenGL/GLResources.h"
#include "Renderer/PurgableObjectCache.h"
#include "Renderer/Renderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Oryx {

namespace Platform {
class GLContext;
struct GLPixelFormat;
namespace GL {
class Tessellator;
}
} // namespace Platform

class LGLRenderer : public LRenderer {
public:
    static constexpr std::size_t kListCacheCapacity = 256;
    static constexpr std::size_t kTextureCacheCapacity = 64;
    static constexpr std::int32_t kMaxTextureSize = 16384;

    using ListCache = PurgableObjectCache<std::uint64_t, LGLDisplayList, kListCacheCapacity>;
    using TextureCache = PurgableObjectCache<std::uint64_t, LGLTexture, kTextureCacheCapacity>;
    // The framework string for a key ("GL_ERROR_CAPTION", ...); the key
    // itself when no source is given.
    using StringSource = std::function<std::string(std::string_view key)>;

    // The string source of renderers made without one (LRenderer::Create):
    // the application's framework strings. User-interface thread, before
    // the renderer is made.
    static void SetDefaultStrings(StringSource strings);

    // `fontRenderer` may be null: no text is drawn or measured then.
    explicit LGLRenderer(RCPtr<LFontRenderer> fontRenderer, bool doubleBuffer = true, StringSource strings = {});
    ~LGLRenderer() override;

    ORYXRESULT GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                              std::int32_t& bottom) override;
    RectT<float> MeasureText(const LFont& font, const String& text) override;
    ORYXRESULT CreateRenderContext(const LWindowSurface& window, RCPtr<LRenderContextInfo>& result) override;
    std::int32_t GetType() const override { return OpenGL; }
    void SetViewport(const RectT<std::int32_t>& viewport) override;
    void BeginFrame(const RCPtr<LRenderContextInfo>& context) override;
    void EndFrame() override;
    void DrawText(const String& text, const LFont& font, const PointT<float>& position, const ColorT& color) override;
    void DrawRect(const RectT<float>& rect, const ColorT& color, float lineWidth) override;
    void FillRect(const RectT<float>& rect, const ColorT& color) override;
    void FillAndFrameRect(const RectT<float>& rect, const ColorT& fill, const ColorT& frame,
                          float lineWidth) override;
    void DrawColorRects(const ColorRectListT<float>& list, const PointT<float>& offset) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT& color, float width) override;
    void DrawPolyline(const PolylineT<float>& polyline, const ColorT& color, float width) override;
    void DrawLines(const PolylineT<float>& polyline, const ColorT& color, float width) override;
    void DrawPolygon(const PolylineT<float>& polyline, const ColorT& color, float width) override;
    void FillPolygon(const PolylineT<float>& polyline, const ColorT& color) override;
    void DrawBitmap(const LBitmap& bitmap, const RectT<float>& destination, std::int32_t resizeType) override;
    void SetClipRect(const RectT<double>& clip) override;
    void Translate(const PointT<double>& offset) override;

    // A render context over a new off-screen colour buffer (tests,
    // screenshots, benchmarks); null when none could be made.
    RCPtr<LGLRenderContextInfo> CreateOffscreenContext(std::int32_t width, std::int32_t height);

    // The smallest power of two not below `size`, at most kMaxTextureSize.
    static std::int32_t TextureSizeFor(std::int32_t size) noexcept;
    // Loads `pixels` (unsigned bytes in `format`, width x height) into
    // `texture`, scaled to its power-of-two size with GLU; with the context
    // current. False when OpenGL refused it.
    static bool LoadTexture(LGLTexture& texture, std::uint32_t format, std::int32_t width, std::int32_t height,
                            const void* pixels, bool linear, bool mipmaps, bool repeat);

    const Platform::GLPixelFormat& GetPixelFormat() const noexcept;
    const TextureCache& GetTextureCache() const noexcept { return m_textures; }
    const RCPtr<LFontRenderer>& GetFontRenderer() const noexcept { return m_fontRenderer; }
    // How many textures were built from bitmaps so far.
    std::uint64_t GetTextureBuildCount() const noexcept { return m_textureBuilds; }

private:
    enum ListKind { PolylineList, SegmentList, PolygonList, FillList, KindCount };

    void InitContextState();
    // The pipeline state a draw needs, changed only when it differs from the
    // last draw's: an opaque draw (every fragment fully covering) runs
    // without blending and alpha test, which lets the rasteriser copy or
    // fill instead of blending pixel by pixel, with the same result.
    void UseBlend(bool blend);
    void UseTexture(bool texture);
    void UseTexEnv(std::uint32_t mode);
    // The current origin as the offset added to every vertex (clamped).
    PointT<float> Origin() const noexcept;
    // Whether a colour drawn at the current opacity covers what lies below.
    bool IsOpaque(const ColorT& color) const noexcept;
    void ApplyViewport();
    void ApplyClip();
    void SetColor(const ColorT& color);
    // A rectangle as two triangles sharing its top-left to bottom-right
    // diagonal, inside GL::Begin(GL::Triangles): the rasteriser recognises
    // such pairs as rectangles (filled row by row, copied when the texture
    // maps one to one).
    void Quad(float x, float y, float width, float height);
    void TexturedQuad(float x, float y, float width, float height, float u0, float v0, float u1, float v1);
    LGLTexture& TextureOf(const LBitmap& bitmap);
    void DrawShape(const PolylineT<float>& polyline, ListKind kind, const ColorT& color, float width);
    void CompileShape(const PolylineT<float>& polyline, ListKind kind);
    std::string Text(std::string_view key) const;
    void ShowFailureBox(std::string_view messageKey) const;
    [[noreturn]] void Fail(std::string_view messageKey, const char* method, int line);

    RCPtr<LFontRenderer> m_fontRenderer;
    StringSource m_strings;
    std::unique_ptr<Platform::GLContext> m_gl;
    RCPtr<LGLRenderContextInfo> m_context;
    bool m_inFrame = false;
    bool m_windowFailureShown = false;
    std::uint32_t m_textureEnvMode;
    // The state set on the context, as the Use* functions last set it;
    // BeginFrame sets it anew.
    bool m_blend = true;
    bool m_texture = true;
    std::uint32_t m_texEnv = 0;
    ListCache m_lists[KindCount];
    ListCache m_colorRectLists;
    TextureCache m_textures;
    std::unique_ptr<Platform::GL::Tessellator> m_tessellator;
    std::vector<double> m_tessVertices;
    std::uint64_t m_textureBuilds = 0;
};

} // namespace Oryx
