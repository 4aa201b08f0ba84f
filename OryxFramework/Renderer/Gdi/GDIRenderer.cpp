/*
 * Implements the renderer on the platform's 2-D canvas. BeginFrame takes the frame's context and
 * applies the renderer's translation and clip to its canvas; every drawing call goes through
 * Graphics(), which is null once EndFrame has dropped the context, so drawing outside a frame does
 * nothing. Colours are faded by the renderer's opacity in Pack. Resized bitmaps and built polyline
 * paths are kept in caches keyed by their object's handle, and EndFrame purges the bitmap cache
 * once per interval of the replaceable clock.
 */
#include "Renderer/Gdi/GDIRenderer.h"

#include "Platform/Clock.h"
#include "Platform/Graphics.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Oryx {

namespace {

// Strokes are centred on pixel centres, so a one-pixel line at a whole
// coordinate covers exactly the pixels of that row or column.
constexpr double kStrokeOffset = 0.5;

enum PathKind { OpenPath = 0, ClosedPath = 1, SegmentPath = 2 };

std::shared_ptr<Platform::FontFace> FaceOf(const LFont& font) {
    const std::int32_t style = font.GetStyle();
    return Platform::FontFace::Find(font.GetFaceName().ToUTF8().GetString(), (style & LFont::Bold) != 0,
                                    (style & LFont::Italic) != 0);
}

// Rounding of the metric formulas: halves away from zero, in 32-bit floats.
std::int32_t RoundF(float value) {
    return static_cast<std::int32_t>(std::round(value));
}

} // namespace

// Starting the purge interval at construction means the first purge happens one interval after the
// renderer is made.
LGDIRenderer::LGDIRenderer() : m_clock([] { return Platform::GetTickCountMs(); }) {
    m_lastPurgeMs = m_clock();
}

LGDIRenderer::~LGDIRenderer() = default;

Platform::Canvas* LGDIRenderer::Graphics() const {
    if (m_context.IsNull())
        return nullptr;
    return &m_context->GetGraphics();
}

// Only alpha is scaled: alpha 0.8 at opacity 0.5 packs as 0.4.
std::uint32_t LGDIRenderer::Pack(const ColorT& color) const noexcept {
    ColorT faded = color;
    faded.alpha *= GetOpacity();
    return faded.Pack();
}

// Adding 0.499 before rounding half away from zero lifts nearly every fraction to the next whole
// pixel. With size 12, em 2048, line spacing 2355, ascent 1854 and descent 434: lineHeight =
// round(13.80 + 0.499) = 14, top = round(-14.48 - 0.499) = -15, bottom = round(3.39 + 0.499) = 4.
// E_FAIL returns leave the outputs untouched.
ORYXRESULT LGDIRenderer::GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                                        std::int32_t& bottom) {
    const std::shared_ptr<Platform::FontFace> face = FaceOf(font);
    if (!face)
        return E_FAIL;
    const Platform::FontFace::DesignMetrics& metrics = face->GetDesignMetrics();
    if (metrics.emHeight <= 0)
        return E_FAIL;
    // The font's size taken as pixels; h is its line spacing at 72 dots per inch.
    const float size = font.GetSize();
    const float em = static_cast<float>(metrics.emHeight);
    // The 72 / 96 here and the 96 / 72 below cancel, so lineHeight is the line spacing scaled to
    // the font size.
    const float h = size * static_cast<float>(metrics.lineSpacing) / em * 72.0f / 96.0f;
    lineHeight = RoundF(h * 96.0f / 72.0f + 0.499f);
    top = RoundF(-static_cast<float>(metrics.cellAscent) * size * 96.0f / (em * 72.0f) - 0.499f);
    bottom = RoundF(static_cast<float>(metrics.cellDescent) * size * 96.0f / (em * 72.0f) + 0.499f);
    return S_OK;
}

RectT<float> LGDIRenderer::MeasureText(const LFont& font, const String& text) {
    float width = 0.0f;
    if (!text.IsEmpty()) {
        if (const std::shared_ptr<Platform::FontFace> face = FaceOf(font)) {
            // The font's size in points on a 96 dots-per-inch image.
            width = static_cast<float>(
                face->MeasureAdvance(text.ToUTF8().GetString(), static_cast<double>(font.GetSize()) * 96.0 / 72.0));
            // At other resolutions the width is rescaled to 96 dots per inch and widened by 3
            // pixels: at 144 dpi an advance of 30 becomes round(66.67 × 30 / 100 + 3) = 23.
            if (m_screenDpi != 96.0f)
                width = std::round(9600.0f / m_screenDpi * width / 100.0f + 3.0f);
        }
    }
    // Only the width comes from the text; the top and the height are the font's own values, and
    // empty text or an unknown face gives width 0.
    return RectT<float>{0.0f, static_cast<float>(font.GetTop()), width, static_cast<float>(font.GetLineHeight())};
}

ORYXRESULT LGDIRenderer::CreateRenderContext(const LWindowSurface& window, RCPtr<LRenderContextInfo>& result) {
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateForWindow(window);
    // On failure the result is left unchanged.
    if (!context->HasGraphics())
        return E_FAIL;
    // A window's resolution becomes the one MeasureText rescales by.
    if (window.dpiX > 0.0f)
        m_screenDpi = window.dpiX;
    result = context;
    return S_OK;
}

void LGDIRenderer::BeginFrame(const RCPtr<LRenderContextInfo>& context) {
    ResetFrameState();
    m_context = RCPtr<LGDIRenderContextInfo>(ConstRCPtr<LRenderContextInfo>(context), 0);
    // Without a canvas the translation and clip are not applied, and the font scale keeps its
    // value from the previous frame.
    if (m_context.IsNull() || !m_context->HasGraphics())
        return;
    // At 144 dpi the scale is 0.667.
    m_fontScale = 96.0f / m_context->GetDpiX();
    Platform::Canvas& canvas = m_context->GetGraphics();
    canvas.SetTranslation(GetOrigin().x, GetOrigin().y);
    ApplyClip();
}

void LGDIRenderer::EndFrame() {
    m_context = nullptr;
    const std::uint32_t now = m_clock();
    // Unsigned subtraction stays correct when the millisecond tick count wraps around.
    if (now - m_lastPurgeMs > kPurgeIntervalMs) {
        // Everything not used since the previous purge goes.
        m_bitmapCache.Purge(m_lastPurgeStamp);
        // The next purge uses the stamp the cache has reached now, plus one, as its threshold.
        m_lastPurgeStamp = m_bitmapCache.GetStamp() + 1;
        m_lastPurgeMs = now;
    }
}

// Needs a context with a canvas; both callers check for one first.
void LGDIRenderer::ApplyClip() {
    const RectT<double>& clip = GetClipRect();
    m_context->GetGraphics().SetClip(clip.x, clip.y, clip.width, clip.height);
}

void LGDIRenderer::SetClipRect(const RectT<double>& clip) {
    // The base renderer keeps the clip; the canvas follows it only while a frame's canvas is held,
    // and BeginFrame applies it again for the next frame.
    LRenderer::SetClipRect(clip);
    if (!m_context.IsNull() && m_context->HasGraphics())
        ApplyClip();
}

void LGDIRenderer::Translate(const PointT<double>& offset) {
    LRenderer::Translate(offset);
    if (!m_context.IsNull() && m_context->HasGraphics())
        m_context->GetGraphics().SetTranslation(GetOrigin().x, GetOrigin().y);
}

void LGDIRenderer::DrawText(const String& text, const LFont& font, const PointT<float>& position,
                            const ColorT& color) {
    Platform::Canvas* canvas = Graphics();
    if (canvas == nullptr || text.IsEmpty())
        return;
    // An unknown face is recorded as status -1 instead of being raised.
    const std::shared_ptr<Platform::FontFace> face = FaceOf(font);
    if (!face) {
        m_context->SetLastStatus(-1);
        return;
    }
    // Points at the surface's resolution, scaled back to 96 dots per inch.
    const double pixelSize = static_cast<double>(font.GetSize()) * m_fontScale * m_context->GetDpiX() / 72.0;
    const Platform::FontFace::DesignMetrics& metrics = face->GetDesignMetrics();
    // The position is the top of the cell, so the baseline lies one ascent lower: with 16 pixels,
    // ascent 1854 and em 2048, a top of 10 gives a baseline of round(24.48) = 24.
    const double ascent = metrics.emHeight > 0 ? pixelSize * metrics.cellAscent / metrics.emHeight : pixelSize;
    const std::int32_t style = font.GetStyle();
    canvas->DrawText(*face, pixelSize, position.x, std::round(position.y + ascent), text.ToUTF8().GetString(),
                     Pack(color), (style & LFont::Underline) != 0, (style & LFont::Strikeout) != 0);
}

void LGDIRenderer::DrawRect(const RectT<float>& rect, const ColorT& color, float lineWidth) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->StrokeRect(rect.x + kStrokeOffset, rect.y + kStrokeOffset, rect.width, rect.height, Pack(color),
                           lineWidth);
}

void LGDIRenderer::FillRect(const RectT<float>& rect, const ColorT& color) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->FillRect(rect.x, rect.y, rect.width, rect.height, Pack(color));
}

void LGDIRenderer::FillAndFrameRect(const RectT<float>& rect, const ColorT& fill, const ColorT& frame,
                                    float lineWidth) {
    // The unfaded alphas decide, so a fully transparent fill or frame is skipped; the fill goes
    // first so the frame is drawn over it.
    if (fill.alpha > 0.0f)
        FillRect(rect, fill);
    if (frame.alpha > 0.0f)
        DrawRect(rect, frame, lineWidth);
}

void LGDIRenderer::DrawColorRects(const ColorRectListT<float>& list, const PointT<float>& offset) {
    Platform::Canvas* canvas = Graphics();
    if (canvas == nullptr)
        return;
    // The offset goes through Translate so the base origin and the canvas move together, and it is
    // undone after the loop; the list's scale applies to the rectangles, not to the offset.
    Translate(PointT<double>{offset.x, offset.y});
    const float sx = list.GetScaleX();
    const float sy = list.GetScaleY();
    const std::vector<ColorRectT<float>>& rects = list.GetRects();
    // Drawing from the last rectangle to the first leaves the first one on top.
    for (auto it = rects.rbegin(); it != rects.rend(); ++it)
        canvas->FillRect(it->rect.x * sx, it->rect.y * sy, it->rect.width * sx, it->rect.height * sy, Pack(it->color));
    Translate(PointT<double>{-static_cast<double>(offset.x), -static_cast<double>(offset.y)});
}

void LGDIRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT& color, float width) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->Line(from.x + kStrokeOffset, from.y + kStrokeOffset, to.x + kStrokeOffset, to.y + kStrokeOffset,
                     Pack(color), width);
}

const LGraphicsPath& LGDIRenderer::PathOf(const PolylineT<float>& polyline, int kind) {
    // The kind takes the two low bits, so the open, closed and segment paths of one polyline get
    // separate entries: handle 5 drawn closed has key 21.
    const std::uint64_t key = polyline.GetHandle() * 4 + static_cast<std::uint64_t>(kind);
    if (LGraphicsPath* cached = m_pathCache.Lookup(key))
        return *cached;
    std::vector<float> xy;
    xy.reserve(polyline.GetPoints().size() * 2);
    for (const PointT<float>& point : polyline.GetPoints()) {
        xy.push_back(point.x);
        xy.push_back(point.y);
    }
    const auto pathKind = kind == ClosedPath    ? Platform::Path::Closed
                          : kind == SegmentPath ? Platform::Path::Segments
                                                : Platform::Path::Open;
    // The path holds the unscaled points; the polyline's scale is passed at each draw, so one path
    // serves every scale.
    RCPtr<LGraphicsPath> path(new LGraphicsPath(Platform::Path::Build(xy.data(), xy.size() / 2, pathKind)));
    m_pathCache.Insert(key, path);
    return *path;
}

void LGDIRenderer::DrawPolyline(const PolylineT<float>& polyline, const ColorT& color, float width) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->StrokePath(PathOf(polyline, OpenPath).GetPath(), polyline.GetScaleX(), polyline.GetScaleY(),
                           kStrokeOffset, kStrokeOffset, Pack(color), width);
}

void LGDIRenderer::DrawLines(const PolylineT<float>& polyline, const ColorT& color, float width) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->StrokePath(PathOf(polyline, SegmentPath).GetPath(), polyline.GetScaleX(), polyline.GetScaleY(),
                           kStrokeOffset, kStrokeOffset, Pack(color), width);
}

void LGDIRenderer::DrawPolygon(const PolylineT<float>& polyline, const ColorT& color, float width) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->StrokePath(PathOf(polyline, ClosedPath).GetPath(), polyline.GetScaleX(), polyline.GetScaleY(),
                           kStrokeOffset, kStrokeOffset, Pack(color), width);
}

void LGDIRenderer::FillPolygon(const PolylineT<float>& polyline, const ColorT& color) {
    if (Platform::Canvas* canvas = Graphics())
        canvas->FillPath(PathOf(polyline, ClosedPath).GetPath(), polyline.GetScaleX(), polyline.GetScaleY(), 0.0,
                         0.0, Pack(color));
}

void LGDIRenderer::DrawBitmap(const LBitmap& bitmap, const RectT<float>& destination, std::int32_t resizeType) {
    Platform::Canvas* canvas = Graphics();
    if (canvas == nullptr)
        return;
    // The cache key uses the rounded destination size, so sizes that round alike share one
    // rendered bitmap.
    const auto width = static_cast<std::int32_t>(std::lround(destination.width));
    const auto height = static_cast<std::int32_t>(std::lround(destination.height));
    const std::int32_t sourceWidth = bitmap.GetWidth();
    const std::int32_t sourceHeight = bitmap.GetHeight();
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const CashableBitmapDescriptor key{bitmap.GetHandle(), width, height};
    LCachedBitmap* cached = m_bitmapCache.Lookup(key);
    // A bitmap is rendered again when its entry is missing or its pixels' version has changed
    // since the entry was rendered.
    if (cached == nullptr || cached->GetSourceVersion() != bitmap.GetVersion()) {
        const bool sameSize = sourceWidth == width && sourceHeight == height;
        // The resize type is checked only when rendering a bitmap whose size differs from the
        // destination.
        if (!sameSize && resizeType != Stretch && resizeType != Tile && resizeType != Center)
            ORYX_RAISE(InvalidArgumentError, "Invalid ResizeType passed to DrawBitmap.", "Oryx::LGDIRenderer::DrawBitmap");
        const LImagePixels& image = bitmap.GetImage();
        const RectT<std::int32_t>& source = bitmap.GetSourceRect();
        // The source surface starts at the source rectangle's top-left pixel inside the image and
        // steps rows by the whole image's width.
        std::unique_ptr<Platform::Surface> sourceSurface = Platform::Surface::FromPixels(
            image.pixels.data() + static_cast<std::size_t>(source.y) * image.width + source.x, sourceWidth,
            sourceHeight, image.width);
        std::unique_ptr<Platform::Surface> target = Platform::Surface::Create(width, height);
        if (!sourceSurface || !target) {
            m_context->SetLastStatus(-1);
            return;
        }
        {
            Platform::Canvas draw(*target);
            // Copy mode makes the source's pixels, transparent ones included, replace the target's
            // instead of blending with them.
            draw.SetCopyMode(true);
            if (sameSize) {
                draw.DrawSurface(*sourceSurface, 0, 0, 1.0);
            } else if (resizeType == Stretch) {
                draw.DrawSurfaceScaled(*sourceSurface, 0, 0, sourceWidth, sourceHeight, 0, 0, width, height);
            } else if (resizeType == Tile) {
                // With a 16 × 16 source in a 40 × 40 destination (under 48 each way), copies go at
                // 0, 16 and 32 in each direction, nine in all, the last row and column cut to 8
                // pixels.
                if (width < 3 * sourceWidth && height < 3 * sourceHeight) {
                    // A few copies from the top-left; the last row and column cut.
                    for (std::int32_t y = 0; y < height; y += sourceHeight)
                        for (std::int32_t x = 0; x < width; x += sourceWidth)
                            draw.DrawSurface(*sourceSurface, x, y, 1.0);
                } else {
                    draw.TileSurface(*sourceSurface, 0, 0, sourceWidth, sourceHeight, 0, 0, width, height);
                }
            } else {
                // Integer halves of the difference; a destination smaller than the source gives a
                // negative offset that crops both sides, as 10 against 16 gives -3.
                draw.DrawSurface(*sourceSurface, (width - sourceWidth) / 2, (height - sourceHeight) / 2, 1.0);
            }
            draw.Flush();
        }
        RCPtr<LCachedBitmap> entry(new LCachedBitmap(std::move(target), bitmap.GetVersion()));
        m_bitmapCache.Insert(key, entry);
        ++m_bitmapRenders;
        cached = entry.Get();
    }
    // The cached surface is stored without opacity, so a change of opacity never renders it again.
    canvas->DrawSurface(cached->GetSurface(), std::round(destination.x), std::round(destination.y), GetOpacity());
}

} // namespace Oryx
