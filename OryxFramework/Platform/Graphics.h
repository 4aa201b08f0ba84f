#pragma once
// Two-dimensional graphics for the raster renderer: image surfaces with pixel
// access, PNG decoding and encoding with size limits, a canvas that draws
// rectangles, lines, paths, images and text under a clip and a translation,
// and font faces found by family name with their design metrics.
//
// Colours are 0xAARRGGBB, not premultiplied. Surfaces hold premultiplied
// pixels internally; Surface::FromPixels and ReadPixel convert.
//
// Threads: fonts are found and measured on one thread at a time (the
// user-interface thread); surfaces, paths and canvases belong to the thread
// that uses them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Oryx::Platform {

// A decoded image: width x height pixels 0xAARRGGBB, rows without padding.
struct DecodedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<std::uint32_t[]> pixels;
};

// Decodes a PNG. An image of more than `maxPixels` pixels, or wider or taller
// than 65535, is refused from its header, before any pixel memory is taken.
// Returns false with a short English reason for a corrupt, truncated or
// oversized image.
bool DecodePng(const void* data, std::size_t size, std::size_t maxPixels, DecodedImage& image, std::string& error);

class Surface {
public:
    // Transparent ARGB surface; null when width or height is not above 0 or memory is short.
    static std::unique_ptr<Surface> Create(std::int32_t width, std::int32_t height);
    // ARGB surface holding a copy of pixels 0xAARRGGBB (`rowPixels` per row).
    static std::unique_ptr<Surface> FromPixels(const std::uint32_t* pixels, std::int32_t width,
                                               std::int32_t height, std::int32_t rowPixels);
    // A surface over memory the caller owns (32-bit xRGB pixels, rows of
    // `stride` bytes); the memory must outlive the surface.
    static std::unique_ptr<Surface> Wrap(void* pixels, std::int32_t width, std::int32_t height, std::int32_t stride);

    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetHeight() const noexcept { return m_height; }
    // 0xAARRGGBB, not premultiplied; 0 outside the surface. Flushes pending drawing.
    std::uint32_t ReadPixel(std::int32_t x, std::int32_t y) const;
    bool WritePng(const std::string& path) const;

    void* GetNative() const noexcept { return m_native; }

private:
    Surface(void* native, std::int32_t width, std::int32_t height) noexcept
        : m_native(native), m_width(width), m_height(height) {}

    void* m_native;
    std::int32_t m_width;
    std::int32_t m_height;
};

// A path built once from points and drawn many times.
class Path {
public:
    // A polyline through `count` points (x, y pairs); closed joins the last
    // point to the first; `segments` makes separate segments 0-1, 2-3, ...
    enum Kind { Open, Closed, Segments };
    static std::unique_ptr<Path> Build(const float* xy, std::size_t count, Kind kind);
    ~Path();
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    void* GetNative() const noexcept { return m_native; }

private:
    explicit Path(void* native) noexcept : m_native(native) {}
    void* m_native;
};

// A font face matched by family name and style (the system's closest match;
// a family it cannot find falls back to its sans-serif face).
class FontFace {
public:
    // Design metrics in font units.
    struct DesignMetrics {
        std::int32_t emHeight = 2048;
        std::int32_t cellAscent = 0;
        std::int32_t cellDescent = 0;
        std::int32_t lineSpacing = 0;
    };

    // Shared; found once per family (compared without regard to case) and style.
    static std::shared_ptr<FontFace> Find(std::string_view familyUtf8, bool bold, bool italic);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const DesignMetrics& GetDesignMetrics() const noexcept { return m_metrics; }
    // The family actually matched.
    const std::string& GetMatchedFamily() const noexcept { return m_family; }
    // Horizontal advance of a UTF-8 text at `pixelSize` pixels per em.
    double MeasureAdvance(std::string_view utf8, double pixelSize) const;

    void* GetNative() const noexcept { return m_native; }

private:
    FontFace() = default;
    void* m_native = nullptr;
    DesignMetrics m_metrics;
    std::string m_family;
};

// Draws on a surface. Coordinates are in pixels from the surface's top-left
// corner, moved by Translate; the clip is set in the current coordinates.
class Canvas {
public:
    explicit Canvas(Surface& surface);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Replaces the translation.
    void SetTranslation(double x, double y);
    // Replaces the clip with a rectangle in the current coordinates.
    void SetClip(double x, double y, double width, double height);
    void ResetClip();
    // Copies instead of blending (for filling a fresh surface).
    void SetCopyMode(bool copy);

    void FillRect(double x, double y, double width, double height, std::uint32_t argb);
    void StrokeRect(double x, double y, double width, double height, std::uint32_t argb, double lineWidth);
    void Line(double x1, double y1, double x2, double y2, std::uint32_t argb, double lineWidth);
    // A path scaled by (sx, sy) and moved by (dx, dy).
    void StrokePath(const Path& path, double sx, double sy, double dx, double dy, std::uint32_t argb,
                    double lineWidth);
    void FillPath(const Path& path, double sx, double sy, double dx, double dy, std::uint32_t argb);
    // The whole surface at (x, y), unscaled, with an opacity 0..1.
    void DrawSurface(const Surface& source, double x, double y, double opacity);
    // The source rectangle scaled into the destination (nearest neighbour).
    void DrawSurfaceScaled(const Surface& source, double sx, double sy, double sw, double sh, double dx, double dy,
                           double dw, double dh);
    // The source rectangle repeated over the destination from its top-left.
    void TileSurface(const Surface& source, double sx, double sy, double sw, double sh, double dx, double dy,
                     double dw, double dh);
    // One line of UTF-8 text with its baseline's left end at (x, baseline).
    void DrawText(const FontFace& face, double pixelSize, double x, double baseline, std::string_view utf8,
                  std::uint32_t argb, bool underline, bool strikeout);
    // Makes everything drawn visible in the surface's memory.
    void Flush();

private:
    void* m_native;
    Surface& m_surface;
};

} // namespace Oryx::Platform
