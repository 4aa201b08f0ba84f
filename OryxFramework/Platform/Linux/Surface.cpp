// Image surfaces and paths on Cairo.
#include "Platform/Graphics.h"

#include <cairo.h>

#include <vector>

namespace Oryx::Platform {

namespace {

cairo_surface_t* Native(const Surface& surface) {
    // The surface's native pointer is a Cairo image surface.
    return static_cast<cairo_surface_t*>(surface.GetNative());
}

std::uint32_t Premultiply(std::uint32_t argb) noexcept {
    // Scales each colour channel by alpha with rounding. For example, 0x80FF0000 gives red
    // (255·128+127)/255 = 128, so the result is 0x80800000; alpha 0 gives all zeros.
    const std::uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    if (a == 0)
        return 0;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 0xFF) << 16) | (mul((argb >> 8) & 0xFF) << 8) | mul(argb & 0xFF);
}

std::uint32_t Unpremultiply(std::uint32_t argb) noexcept {
    const std::uint32_t a = argb >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : argb;
    // Rounds to the nearest value and clamps at 255: 0x80800000 gives (128·255+64)/128 = 255 for
    // red.
    auto div = [a](std::uint32_t c) {
        const std::uint32_t v = (c * 255 + a / 2) / a;
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (div((argb >> 16) & 0xFF) << 16) | (div((argb >> 8) & 0xFF) << 8) | div(argb & 0xFF);
}

} // namespace

std::unique_ptr<Surface> Surface::Create(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    // `CAIRO_FORMAT_ARGB32` stores premultiplied pixels; Cairo returns an error surface rather
    // than null, so it is destroyed when its status is bad.
    cairo_surface_t* native = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(native) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(native);
        return nullptr;
    }
    return std::unique_ptr<Surface>(new Surface(native, width, height));
}

std::unique_ptr<Surface> Surface::FromPixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                             std::int32_t rowPixels) {
    // `rowPixels` is the source row length in pixels and may exceed `width`, while Cairo's stride
    // is in bytes. The data is flushed before it is written and marked dirty after.
    std::unique_ptr<Surface> surface = Create(width, height);
    if (!surface)
        return nullptr;
    cairo_surface_t* native = Native(*surface);
    cairo_surface_flush(native);
    unsigned char* data = cairo_image_surface_get_data(native);
    const int stride = cairo_image_surface_get_stride(native);
    for (std::int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint32_t* source = pixels + static_cast<std::ptrdiff_t>(y) * rowPixels;
        for (std::int32_t x = 0; x < width; ++x)
            row[x] = Premultiply(source[x]);
    }
    cairo_surface_mark_dirty(native);
    return surface;
}

std::unique_ptr<Surface> Surface::Wrap(void* pixels, std::int32_t width, std::int32_t height, std::int32_t stride) {
    // The caller's memory is used in place, without a copy; RGB24 leaves the top byte unused, and
    // `stride` must be at least what Cairo needs for `width`.
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        stride < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width))
        return nullptr;
    cairo_surface_t* native =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(native) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(native);
        return nullptr;
    }
    return std::unique_ptr<Surface>(new Surface(native, width, height));
}

Surface::~Surface() {
    // Destroying a wrapped surface does not free the caller's pixel memory.
    cairo_surface_destroy(Native(*this));
}

std::uint32_t Surface::ReadPixel(std::int32_t x, std::int32_t y) const {
    // Coordinates outside the surface read as 0.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    cairo_surface_t* native = Native(*this);
    cairo_surface_flush(native);
    const unsigned char* data = cairo_image_surface_get_data(native);
    const int stride = cairo_image_surface_get_stride(native);
    const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
    // RGB24 pixels get alpha forced to 255; ARGB32 pixels are converted back to straight alpha.
    if (cairo_image_surface_get_format(native) == CAIRO_FORMAT_RGB24)
        return value | 0xFF000000u;
    return Unpremultiply(value);
}

bool Surface::WritePng(const std::string& path) const {
    return cairo_surface_write_to_png(Native(*this), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::unique_ptr<Path> Path::Build(const float* xy, std::size_t count, Kind kind) {
    // A 1×1 scratch context only records the path; `xy` holds `count` x,y pairs. The first point
    // always moves; with Segments, each even index starts a new subpath, so points 0–1 and 2–3 are
    // separate lines; Closed joins the end back to the start.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = xy[2 * i];
        const double y = xy[2 * i + 1];
        if (i == 0 || (kind == Segments && i % 2 == 0))
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    if (kind == Closed && count > 0)
        cairo_close_path(cr);
    // The copied path belongs to the `Path` and is freed in its destructor; the scratch context
    // and surface are released at once.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return std::unique_ptr<Path>(new Path(path));
}

Path::~Path() {
    cairo_path_destroy(static_cast<cairo_path_t*>(m_native));
}

} // namespace Oryx::Platform
