// The canvas on a Cairo context.
#include "Platform/Graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace Oryx::Platform {

namespace {

// Cairo keeps coordinates in 24.8 fixed point: larger values are clamped
// first; a clip this large is no clip.
constexpr double kCoordinateLimit = 4.0e6;

cairo_t* Cr(void* native) {
    return static_cast<cairo_t*>(native);
}

// Splits 0xAARRGGBB into channels from 0 to 1 and passes them unpremultiplied; for example,
// 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255, about 0.502.
void SetColor(cairo_t* cr, std::uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

double Clamp(double value) {
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

cairo_font_options_t* TextOptions() {
    // Built once on first use and never freed; every canvas and the font measurement share this
    // object. Hint metrics off keeps glyph advances unrounded, so measured widths match drawn
    // widths.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* created = cairo_font_options_create();
        cairo_font_options_set_antialias(created, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(created, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(created, CAIRO_HINT_METRICS_OFF);
        return created;
    }();
    return options;
}

} // namespace

// Shared with the font measurement, so text is measured as it is drawn.
const void* TextFontOptions() {
    return TextOptions();
}

Canvas::Canvas(Surface& surface)
    : m_native(cairo_create(static_cast<cairo_surface_t*>(surface.GetNative()))), m_surface(surface) {
    cairo_t* cr = Cr(m_native);
    // Shapes are drawn without antialiasing so rectangles and lines cover whole pixels; DrawText
    // turns antialiasing back on only around the glyphs.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, TextOptions());
}

Canvas::~Canvas() {
    cairo_destroy(Cr(m_native));
}

void Canvas::SetTranslation(double x, double y) {
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, Clamp(x), Clamp(y));
    cairo_set_matrix(Cr(m_native), &matrix);
}

void Canvas::SetClip(double x, double y, double width, double height) {
    cairo_t* cr = Cr(m_native);
    cairo_reset_clip(cr);
    // A rectangle at least 4e6 wide and tall starting at or below -2e6 covers every clamped
    // coordinate, so the clip stays reset; for example, (-2e6, -2e6, 4e6, 4e6) returns here.
    if (width >= kCoordinateLimit && height >= kCoordinateLimit && x <= -kCoordinateLimit / 2 &&
        y <= -kCoordinateLimit / 2)
        return;
    const double left = Clamp(x);
    const double top = Clamp(y);
    // The right and bottom edges are clamped as coordinates before the size is taken. For x = -5e6
    // and width 6e6, left is -4e6 and right is 1e6, giving a width of 5e6. A negative size becomes
    // 0, an empty clip that hides all drawing.
    cairo_rectangle(cr, left, top, std::max(0.0, Clamp(x + width) - left), std::max(0.0, Clamp(y + height) - top));
    cairo_clip(cr);
}

void Canvas::ResetClip() {
    cairo_reset_clip(Cr(m_native));
}

void Canvas::SetCopyMode(bool copy) {
    // SOURCE replaces destination pixels, alpha included, instead of compositing over them.
    cairo_set_operator(Cr(m_native), copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void Canvas::FillRect(double x, double y, double width, double height, std::uint32_t argb) {
    cairo_t* cr = Cr(m_native);
    SetColor(cr, argb);
    // Width and height are clamped as lengths, not as end coordinates.
    cairo_rectangle(cr, Clamp(x), Clamp(y), Clamp(width), Clamp(height));
    cairo_fill(cr);
}

void Canvas::StrokeRect(double x, double y, double width, double height, std::uint32_t argb, double lineWidth) {
    cairo_t* cr = Cr(m_native);
    SetColor(cr, argb);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, Clamp(x), Clamp(y), Clamp(width), Clamp(height));
    cairo_stroke(cr);
}

void Canvas::Line(double x1, double y1, double x2, double y2, std::uint32_t argb, double lineWidth) {
    cairo_t* cr = Cr(m_native);
    SetColor(cr, argb);
    cairo_set_line_width(cr, lineWidth);
    cairo_move_to(cr, Clamp(x1), Clamp(y1));
    cairo_line_to(cr, Clamp(x2), Clamp(y2));
    cairo_stroke(cr);
}

namespace {

void AppendScaled(cairo_t* cr, const Path& path, double sx, double sy, double dx, double dy) {
    // Save and restore keep the translate and scale out of the context. Cairo stores the appended
    // path in device space, so the path stays scaled while the later stroke width is in unscaled
    // canvas pixels. A zero scale becomes 1e-9 because a singular matrix puts the Cairo context
    // into an error state.
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, sx == 0.0 ? 1e-9 : sx, sy == 0.0 ? 1e-9 : sy);
    cairo_new_path(cr);
    cairo_append_path(cr, static_cast<const cairo_path_t*>(path.GetNative()));
    cairo_restore(cr);
}

} // namespace

void Canvas::StrokePath(const Path& path, double sx, double sy, double dx, double dy, std::uint32_t argb,
                        double lineWidth) {
    cairo_t* cr = Cr(m_native);
    AppendScaled(cr, path, sx, sy, dx, dy);
    SetColor(cr, argb);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void Canvas::FillPath(const Path& path, double sx, double sy, double dx, double dy, std::uint32_t argb) {
    cairo_t* cr = Cr(m_native);
    AppendScaled(cr, path, sx, sy, dx, dy);
    SetColor(cr, argb);
    cairo_fill(cr);
}

void Canvas::DrawSurface(const Surface& source, double x, double y, double opacity) {
    cairo_t* cr = Cr(m_native);
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(source.GetNative()), x, y);
    // The nearest filter keeps fractional positions from blurring the image.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, source.GetWidth(), source.GetHeight());
    // Full opacity fills the image rectangle. Otherwise the rectangle becomes a temporary clip and
    // the source is painted with that alpha, where a negative opacity counts as 0.
    if (opacity >= 1.0) {
        cairo_fill(cr);
    } else {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::max(0.0, opacity));
        cairo_restore(cr);
    }
}

void Canvas::DrawSurfaceScaled(const Surface& source, double sx, double sy, double sw, double sh, double dx, double dy,
                               double dw, double dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    cairo_t* cr = Cr(m_native);
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    // For sw = 16 and dw = 32, each source pixel covers 2 x 2 destination pixels.
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(source.GetNative()), -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // PAD repeats the edge pixels, so samples just past the source edge are not transparent.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, sw, sh);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::TileSurface(const Surface& source, double sx, double sy, double sw, double sh, double dx, double dy,
                         double dw, double dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    cairo_t* cr = Cr(m_native);
    // The sub-surface covers only the source rectangle, so repetition wraps at its edges.
    cairo_surface_t* tile =
        cairo_surface_create_for_rectangle(static_cast<cairo_surface_t*>(source.GetNative()), sx, sy, sw, sh);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t matrix;
    // The pattern matrix subtracts (dx, dy), putting the tile's top-left corner at the
    // destination's top-left corner.
    cairo_matrix_init_translate(&matrix, -dx, -dy);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_fill(cr);
    // The context keeps its own reference to the pattern set as its source, so both objects can be
    // released after the fill.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
}

void Canvas::DrawText(const FontFace& face, double pixelSize, double x, double baseline, std::string_view utf8,
                      std::uint32_t argb, bool underline, bool strikeout) {
    if (utf8.empty() || pixelSize <= 0)
        return;
    cairo_t* cr = Cr(m_native);
    // cairo_show_text needs a NUL-terminated string, which a string_view need not end in.
    const std::string text(utf8);
    cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(face.GetNative()));
    cairo_set_font_size(cr, pixelSize);
    SetColor(cr, argb);
    cairo_move_to(cr, x, baseline);
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
    if (underline || strikeout) {
        const double width = face.MeasureAdvance(utf8, pixelSize);
        // The line thickness is the pixel size divided by 14, rounded, and at least 1. At 28
        // pixels it is 2, the underline starts 3 pixels below the baseline and the strikeout 8
        // pixels above it. Both span the measured advance.
        const double thickness = std::max(1.0, std::round(pixelSize / 14.0));
        if (underline)
            FillRect(x, baseline + std::round(pixelSize * 0.1), width, thickness, argb);
        if (strikeout)
            FillRect(x, baseline - std::round(pixelSize * 0.28), width, thickness, argb);
    }
}

void Canvas::Flush() {
    // This flushes the target surface, making everything drawn visible to ReadPixel and to code
    // reading the surface's memory directly.
    cairo_surface_flush(static_cast<cairo_surface_t*>(m_surface.GetNative()));
}

} // namespace Oryx::Platform
