// The OpenGL renderer's cached shapes (display lists) and bitmaps (textures).
#include "Renderer/OpenGL/GLRenderer.h"

#include "Platform/GL.h"
#include "Platform/GLContext.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Oryx {

namespace GL = Platform::GL;

namespace {

// Half a pixel, added to stroked shapes only in DrawShape, so that one-pixel lines fall on pixel
// centres while fills keep their exact edges.
constexpr float kStrokeOffset = 0.5f;

// Empties OpenGL's error queue, so that a later GetError check sees only the errors of its own
// steps; the loop ends once GetError returns NoError.
void DrainErrors() {
    while (GL::GetError() != GL::NoError) {
    }
}

} // namespace

// Doubles from 1 until the size is reached or the cap is hit: 100 gives 128, 0 or a negative size
// gives 1, and 20000 gives kMaxTextureSize (16384), which is then below the size asked for.
std::int32_t LGLRenderer::TextureSizeFor(std::int32_t size) noexcept {
    std::int32_t result = 1;
    while (result < size && result < kMaxTextureSize)
        result *= 2;
    return result;
}

// Probes the driver's largest acceptable size, binds and configures the texture, then uploads
// either into the top-left corner or as a scaled full image, and records the sizes that
// DrawBitmap's texture coordinates rely on.
bool LGLRenderer::LoadTexture(LGLTexture& texture, std::uint32_t format, std::int32_t width, std::int32_t height,
                              const void* pixels, bool linear, bool mipmaps, bool repeat) {
    // Earlier errors are discarded here so that the final loop reports only this upload's
    // failures.
    DrainErrors();
    // Alpha textures have one byte per pixel and all others four; this sets the size of the
    // scaling buffer.
    const std::int32_t channels = format == GL::Alpha ? 1 : 4;
    const std::uint32_t internalFormat = format == GL::Alpha ? GL::Alpha : GL::Rgba8;
    static_assert(std::endian::native == std::endian::little, "BGRA bytes are read as 0xAARRGGBB words");
    std::int32_t textureWidth = TextureSizeFor(width);
    std::int32_t textureHeight = TextureSizeFor(height);
    // The largest size the driver takes, probed with the proxy texture.
    for (;;) {
        // The proxy target allocates nothing; a size the driver refuses reads back a width of 0.
        // Both sides are halved until a size is accepted or 1x1 is reached, so 16384x512 refused
        // becomes 8192x256.
        GL::TexImage2D(GL::ProxyTexture2D, 0, internalFormat, textureWidth, textureHeight, format, nullptr);
        if (GL::GetTexLevelParameter(GL::ProxyTexture2D, 0, GL::TextureWidth) != 0 ||
            (textureWidth == 1 && textureHeight == 1))
            break;
        textureWidth = std::max(1, textureWidth / 2);
        textureHeight = std::max(1, textureHeight / 2);
    }
    GL::BindTexture(GL::Texture2D, texture.GetName());
    const std::int32_t filter = static_cast<std::int32_t>(linear ? GL::Linear : GL::Nearest);
    GL::TexParameter(GL::Texture2D, GL::TextureMagFilter, filter);
    GL::TexParameter(GL::Texture2D, GL::TextureMinFilter,
                     mipmaps ? static_cast<std::int32_t>(GL::LinearMipmapLinear) : filter);
    const std::int32_t wrap = static_cast<std::int32_t>(repeat ? GL::Repeat : GL::Clamp);
    GL::TexParameter(GL::Texture2D, GL::TextureWrapS, wrap);
    GL::TexParameter(GL::Texture2D, GL::TextureWrapT, wrap);
    // False when the probe had to shrink the texture below the image, which then forces the scaled
    // path.
    const bool fits = textureWidth >= width && textureHeight >= height;
    // Under repeat wrapping the empty padding would show between repetitions, and mipmaps are
    // built from the whole texture, so the corner upload is kept for plain, clamped textures.
    if (fits && !mipmaps && !repeat) {
        // The pixels unscaled in the top-left corner: resampling them to the
        // power-of-two size would blur every edge of a skin image.
        GL::TexImage2D(GL::Texture2D, 0, internalFormat, textureWidth, textureHeight, format, nullptr);
        // The TexImage2D with null data only allocates the padded texture; this fills just the
        // image's own width x height at offset 0,0.
        GL::TexSubImage2D(GL::Texture2D, 0, 0, 0, width, height, format, pixels);
        // The texture coordinate of the image's right edge: 100 pixels in a 128 texture gives
        // 0.78125. DrawBitmap multiplies its u and v by maxU and maxV.
        texture.maxU = static_cast<float>(width) / static_cast<float>(textureWidth);
        texture.maxV = static_cast<float>(height) / static_cast<float>(textureHeight);
    } else {
        std::vector<unsigned char> scaled;
        const void* data = pixels;
        // The image is scaled only when its size differs, so an image that is already a power of
        // two, such as 128x128, is uploaded as given.
        if (textureWidth != width || textureHeight != height) {
            scaled.resize(static_cast<std::size_t>(textureWidth) * textureHeight * channels);
            // A nonzero GLU result is a failure. The texture stays bound but has no image, and the
            // caller decides what to do.
            if (GL::ScaleImage(format, width, height, pixels, textureWidth, textureHeight, scaled.data()) != 0)
                return false;
            data = scaled.data();
        }
        if (mipmaps) {
            if (GL::Build2DMipmaps(GL::Texture2D, internalFormat, textureWidth, textureHeight, format, data) != 0)
                return false;
        } else {
            GL::TexImage2D(GL::Texture2D, 0, internalFormat, textureWidth, textureHeight, format, data);
        }
        // The scaled image fills the whole texture, so its edges are at coordinate 1.
        texture.maxU = 1.0f;
        texture.maxV = 1.0f;
    }
    texture.textureWidth = textureWidth;
    texture.textureHeight = textureHeight;
    texture.sourceWidth = width;
    texture.sourceHeight = height;
    // Any error left since the drain at the start marks the upload as failed; the loop also
    // empties the queue.
    bool ok = true;
    while (GL::GetError() != GL::NoError)
        ok = false;
    return ok;
}

// The cache is keyed by the bitmap's handle. A cached texture is reused only while its recorded
// version matches the bitmap and its name is still a texture; otherwise the texture is rebuilt
// from the image.
LGLTexture& LGLRenderer::TextureOf(const LBitmap& bitmap) {
    LGLTexture* cached = m_textures.Lookup(bitmap.GetHandle());
    if (cached != nullptr && cached->sourceVersion == bitmap.GetVersion() && GL::IsTexture(cached->GetName()))
        return *cached;
    // The cut-out as blue, green, red, alpha bytes: the image's 0xAARRGGBB
    // words on this little-endian machine, and the layout of the window's
    // colour buffer, so the driver stores and copies them unconverted.
    const LImagePixels& image = bitmap.GetImage();
    const RectT<std::int32_t>& source = bitmap.GetSourceRect();
    std::vector<std::uint32_t> bgra(static_cast<std::size_t>(source.width) * source.height);
    // The cut-out's top-left pixel is the reference for the uniform test and becomes uniformColor;
    // an empty cut-out uses 0 and skips the loop.
    const std::uint32_t first =
        source.width > 0 && source.height > 0
            ? image.pixels[static_cast<std::size_t>(source.y) * image.width + source.x]
            : 0;
    bool uniform = true;
    bool opaque = true;
    for (std::int32_t y = 0; y < source.height; ++y) {
        // The source rectangle lies inside a wider image, so each row starts image.width words
        // after the previous one, offset by source.x.
        const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(source.y + y) * image.width + source.x;
        std::uint32_t* out = bgra.data() + static_cast<std::size_t>(y) * source.width;
        for (std::int32_t x = 0; x < source.width; ++x) {
            const std::uint32_t pixel = row[x];
            out[x] = pixel;
            uniform = uniform && pixel == first;
            // The image is opaque only if every alpha byte (the top byte of 0xAARRGGBB) is 0xFF.
            opaque = opaque && (pixel >> 24) == 0xFF;
        }
    }
    RCPtr<LGLTexture> texture(new LGLTexture());
    if (!LoadTexture(*texture, GL::Bgra, source.width, source.height, bgra.data(), false, false, false))
        ORYX_RAISE_FAILED(E_FAIL, "Oryx::LGLRenderer::DrawBitmap");
    texture->sourceVersion = bitmap.GetVersion();
    texture->uniform = uniform;
    texture->uniformColor = first;
    texture->opaque = opaque;
    m_textures.Insert(bitmap.GetHandle(), texture);
    ++m_textureBuilds;
    return *texture;
}

void LGLRenderer::DrawBitmap(const LBitmap& bitmap, const RectT<float>& destination, std::int32_t resizeType) {
    if (!m_inFrame)
        return;
    // The destination size is rounded to whole pixels: 10.4 gives 10, and 0.4 gives 0, which draws
    // nothing.
    const auto width = static_cast<std::int32_t>(std::lround(destination.width));
    const auto height = static_cast<std::int32_t>(std::lround(destination.height));
    const std::int32_t sourceWidth = bitmap.GetWidth();
    const std::int32_t sourceHeight = bitmap.GetHeight();
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // At its own size every type draws the same.
    if (width == sourceWidth && height == sourceHeight)
        resizeType = Stretch;
    // This check runs after the same-size substitution, so any type at the bitmap's own size draws
    // as Stretch.
    if (resizeType != Stretch && resizeType != Tile && resizeType != Center)
        ORYX_RAISE(LogicError, "Invalid ResizeType passed to DrawBitmap!", "Oryx::LGLRenderer::DrawBitmap");
    const LGLTexture& texture = TextureOf(bitmap);
    const float x = std::round(destination.x);
    const float y = std::round(destination.y);
    // Center can leave parts of the destination uncovered, so it never takes the flat fill.
    if (texture.uniform && resizeType != Center) {
        // One colour over the whole destination: a flat fill, which spares
        // the rasteriser a texture fetch per pixel; a transparent one draws
        // nothing.
        const std::uint32_t c = texture.uniformColor;
        // The colour is taken from the 0xAARRGGBB bytes: 0x80FF0000 fills red at alpha 128/255,
        // about 0.502. FillRect adds the origin and the opacity itself.
        if ((c >> 24) != 0)
            FillRect(RectT<float>{x, y, static_cast<float>(width), static_cast<float>(height)},
                     ColorT{static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                            static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f});
        return;
    }
    // At full opacity the texture replaces the colour (the same as
    // modulating by white, and a pixel program of a texture fetch alone);
    // an opaque image is copied: without blending the rasteriser need not
    // read what lies below.
    const bool full = GetOpacity() >= 1.0f;
    const bool opaque = texture.opaque && full;
    UseTexture(true);
    UseTexEnv(full ? GL::Replace : m_textureEnvMode);
    UseBlend(!opaque);
    GL::BindTexture(GL::Texture2D, texture.GetName());
    GL::Color(1.0f, 1.0f, 1.0f, GetOpacity());
    // The quads at the origin; the fill above takes the local rectangle.
    const PointT<float> origin = Origin();
    const float atX = origin.x + x;
    const float atY = origin.y + y;
    GL::Begin(GL::Triangles);
    if (resizeType == Stretch) {
        TexturedQuad(atX, atY, static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f, texture.maxU, texture.maxV);
    } else if (resizeType == Tile) {
        // Copies from the top-left; the last row and column cut.
        for (std::int32_t ty = 0; ty < height; ty += sourceHeight) {
            // The last row is cut: a height of 50 with a 20-pixel image gives rows at 0, 20 and 40
            // with heights 20, 20 and 10.
            const std::int32_t cellHeight = std::min(sourceHeight, height - ty);
            for (std::int32_t tx = 0; tx < width; tx += sourceWidth) {
                const std::int32_t cellWidth = std::min(sourceWidth, width - tx);
                // A cut cell samples the same fraction of the image: a 10-pixel cell of a 20-pixel
                // image ends at maxU * 0.5.
                TexturedQuad(atX + static_cast<float>(tx), atY + static_cast<float>(ty), static_cast<float>(cellWidth),
                             static_cast<float>(cellHeight), 0.0f, 0.0f,
                             texture.maxU * static_cast<float>(cellWidth) / static_cast<float>(sourceWidth),
                             texture.maxV * static_cast<float>(cellHeight) / static_cast<float>(sourceHeight));
            }
        }
    } else {
        // Unscaled in the middle, cut to the destination.
        const std::int32_t left = (width - sourceWidth) / 2;
        const std::int32_t top = (height - sourceHeight) / 2;
        // A larger image gives a negative offset that is cropped here: a width of 50 with an
        // 80-pixel image gives left -15, x0 0 and x1 50, and u(0) = maxU * 15 / 80.
        const std::int32_t x0 = std::max(0, left);
        const std::int32_t y0 = std::max(0, top);
        const std::int32_t x1 = std::min(width, left + sourceWidth);
        const std::int32_t y1 = std::min(height, top + sourceHeight);
        const auto u = [&](std::int32_t px) { return texture.maxU * static_cast<float>(px - left) / static_cast<float>(sourceWidth); };
        const auto v = [&](std::int32_t py) { return texture.maxV * static_cast<float>(py - top) / static_cast<float>(sourceHeight); };
        TexturedQuad(atX + static_cast<float>(x0), atY + static_cast<float>(y0), static_cast<float>(x1 - x0),
                     static_cast<float>(y1 - y0), u(x0), v(y0), u(x1), v(y1));
    }
    GL::End();
}

// Records the shape, in its own unscaled coordinates, into a new display list cached per kind;
// DrawShape supplies the scale and origin at call time.
void LGLRenderer::CompileShape(const PolylineT<float>& polyline, ListKind kind) {
    const std::vector<PointT<float>>& points = polyline.GetPoints();
    RCPtr<LGLDisplayList> list(new LGLDisplayList());
    GL::NewList(list->GetName());
    if (kind == FillList) {
        if (!m_tessellator)
            m_tessellator = std::make_unique<GL::Tessellator>();
        // The tessellator takes three doubles per vertex, with z always 0; the buffer is a member
        // so its storage is reused across fills.
        m_tessVertices.resize(points.size() * 3);
        for (std::size_t i = 0; i < points.size(); ++i) {
            m_tessVertices[i * 3] = points[i].x;
            m_tessVertices[i * 3 + 1] = points[i].y;
            m_tessVertices[i * 3 + 2] = 0.0;
        }
        m_tessellator->FillContour(m_tessVertices.data(), points.size());
    } else {
        // Vertex array data is read when DrawArrays is compiled into the list, so this local
        // buffer may go away after EndList.
        std::vector<float> xy;
        xy.reserve(points.size() * 2);
        for (const PointT<float>& point : points) {
            xy.push_back(point.x);
            xy.push_back(point.y);
        }
        // PolylineList draws an open strip, SegmentList draws independent pairs of points, and
        // PolygonList draws a closed loop.
        const GL::Enum mode = kind == PolylineList ? GL::LineStrip : kind == SegmentList ? GL::Lines : GL::LineLoop;
        GL::EnableClientState(GL::VertexArray);
        GL::VertexPointer(xy.data());
        GL::DrawArrays(mode, 0, static_cast<std::int32_t>(points.size()));
        GL::DisableClientState(GL::VertexArray);
    }
    GL::EndList();
    // Errors raised while compiling are discarded; the list is cached whatever they were.
    DrainErrors();
    m_lists[kind].Insert(polyline.GetHandle(), list);
}

void LGLRenderer::DrawShape(const PolylineT<float>& polyline, ListKind kind, const ColorT& color, float width) {
    if (!m_inFrame || polyline.GetPoints().empty())
        return;
    LGLDisplayList* list = m_lists[kind].Lookup(polyline.GetHandle());
    // A cached entry whose name is no longer a list is compiled again, and the second lookup
    // fetches the entry just inserted.
    if (list == nullptr || !GL::IsList(list->GetName())) {
        CompileShape(polyline, kind);
        list = m_lists[kind].Lookup(polyline.GetHandle());
    }
    UseTexture(false);
    // Smoothed lines blend their edges; a fill of an opaque colour covers.
    UseBlend(kind != FillList || !IsOpaque(color));
    SetColor(color);
    if (kind != FillList)
        GL::LineWidth(width);
    // Lists hold the shape's own coordinates: placed at the origin by the
    // matrix for the call only.
    const PointT<float> origin = Origin();
    const float stroke = kind != FillList ? kStrokeOffset : 0.0f;
    GL::PushMatrix();
    // Scale applies to the list's coordinates before the translation, so the origin is not scaled:
    // scale 2, point (3,4) and origin (10,10) draw a line at (16.5,18.5).
    GL::Translate(origin.x + stroke, origin.y + stroke);
    GL::Scale(polyline.GetScaleX(), polyline.GetScaleY());
    GL::CallList(list->GetName());
    GL::PopMatrix();
}

void LGLRenderer::DrawPolyline(const PolylineT<float>& polyline, const ColorT& color, float width) {
    DrawShape(polyline, PolylineList, color, width);
}

void LGLRenderer::DrawLines(const PolylineT<float>& polyline, const ColorT& color, float width) {
    DrawShape(polyline, SegmentList, color, width);
}

void LGLRenderer::DrawPolygon(const PolylineT<float>& polyline, const ColorT& color, float width) {
    DrawShape(polyline, PolygonList, color, width);
}

void LGLRenderer::FillPolygon(const PolylineT<float>& polyline, const ColorT& color) {
    // The width is unused for fills, since DrawShape skips LineWidth for FillList.
    DrawShape(polyline, FillList, color, 1.0f);
}

void LGLRenderer::DrawColorRects(const ColorRectListT<float>& list, const PointT<float>& offset) {
    if (!m_inFrame)
        return;
    const std::vector<ColorRectT<float>>& rects = list.GetRects();
    const auto emit = [&](float opacity) {
        GL::Begin(GL::Triangles);
        // The rectangles are emitted in reverse, so earlier entries are drawn last and end up on
        // top.
        for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
            GL::Color(it->color.red, it->color.green, it->color.blue, it->color.alpha * opacity);
            Quad(it->rect.x, it->rect.y, it->rect.width, it->rect.height);
        }
        GL::End();
    };
    UseTexture(false);
    // Blending is needed if the opacity or any single rectangle's alpha is below 1.
    UseBlend(GetOpacity() < 1.0f ||
             std::any_of(rects.begin(), rects.end(), [](const ColorRectT<float>& r) { return r.color.alpha < 1.0f; }));
    const PointT<float> origin = Origin();
    GL::PushMatrix();
    GL::Translate(origin.x + offset.x, origin.y + offset.y);
    GL::Scale(list.GetScaleX(), list.GetScaleY());
    // A compiled list bakes in alpha times 1, so faded drawing cannot reuse it and emits the
    // rectangles each time.
    if (GetOpacity() != 1.0f) {
        // The compiled list holds the colours as given; faded lists are drawn directly.
        emit(GetOpacity());
    } else {
        // The cache is keyed by the list's handle and is filled only at full opacity.
        LGLDisplayList* compiled = m_colorRectLists.Lookup(list.GetHandle());
        if (compiled == nullptr || !GL::IsList(compiled->GetName())) {
            RCPtr<LGLDisplayList> fresh(new LGLDisplayList());
            GL::NewList(fresh->GetName());
            emit(1.0f);
            GL::EndList();
            DrainErrors();
            m_colorRectLists.Insert(list.GetHandle(), fresh);
            compiled = fresh.Get();
        }
        GL::CallList(compiled->GetName());
    }
    GL::PopMatrix();
}

} // namespace Oryx
