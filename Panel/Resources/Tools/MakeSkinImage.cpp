// Draws Kestrel.png, the image of the control panel's skin: every cut-out
// that Skins.xml names, at the coordinates it names them. Run it to restyle
// the skin:
//
//     make_skin_image <output.png>
//
// (the build target "update_skin_image" writes Panel/Resources/Kestrel.png).
// Only shapes are drawn, no text, so that the image is the same wherever it
// is made.
//
// Cut-outs (x, y, width, height):
//   slider track        0,   1, 100, 12     slider thumb      101,   1, 13, 12
//   combo box, closed   0,  20,  4/10/13 x 20 at x 0, 5, 16 (left cap, centre tile, right cap)
//   combo box, open     0,  42   (same columns)
//   combo box, disabled 0,  64   (same columns)
//   pop-up frame        0,  90, nine tiles 10 wide at x 0, 11, 22 and y 90, 101 (10 high), 112 (12 high)
//   product picture   291, 278, 221, 30
//   device view       188, 312, 324, 200
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr int kImageSize = 512;
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a = 1.0;
};

constexpr Rgba Hex(unsigned rgb, double alpha = 1.0) {
    return Rgba{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// The palette: a dark graphite panel with one blue accent.
constexpr Rgba kPanelTop = Hex(0x24272D);
constexpr Rgba kPanelBottom = Hex(0x17191D);
constexpr Rgba kHeaderTop = Hex(0x2C3038);
constexpr Rgba kHeaderBottom = Hex(0x23262C);
constexpr Rgba kSeparator = Hex(0x383D45);
constexpr Rgba kHighlight = Hex(0xFFFFFF, 0.05);
constexpr Rgba kAccent = Hex(0x4DA3FF);
constexpr Rgba kFieldTop = Hex(0x30343C);
constexpr Rgba kFieldBottom = Hex(0x282B31);
constexpr Rgba kFieldBorder = Hex(0x474D57);
constexpr Rgba kDisabledField = Hex(0x212328);
constexpr Rgba kDisabledBorder = Hex(0x30343A);
constexpr Rgba kGlyph = Hex(0xC9CED6);
constexpr Rgba kDisabledGlyph = Hex(0x5A606A);
constexpr Rgba kPopupFill = Hex(0x272A30);
constexpr Rgba kPopupBorder = Hex(0x4A505A);

void SetColor(cairo_t* cr, const Rgba& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
}

void HorizontalLine(cairo_t* cr, double x0, double x1, double y, const Rgba& color) {
    SetColor(cr, color);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x0, y + 0.5);
    cairo_line_to(cr, x1, y + 0.5);
    cairo_stroke(cr);
}

// Copies a rectangle of `from` to (x, y) of the image.
void Blit(cairo_t* cr, cairo_surface_t* from, double sx, double sy, double w, double h, double x, double y) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, from, x - sx, y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

// --- Slider --------------------------------------------------------------------

void DrawSliderTrack(cairo_t* cr, double x, double y) {
    // A groove 4 pixels high across the middle of the 100 x 12 cut-out.
    RoundedRect(cr, x + 1, y + 4, 98, 4, 2);
    SetColor(cr, Hex(0x101215));
    cairo_fill_preserve(cr);
    SetColor(cr, Hex(0x4A505A, 0.9));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    HorizontalLine(cr, x + 3, x + 97, y + 8, kHighlight);
}

void DrawSliderThumb(cairo_t* cr, double x, double y) {
    const double cx = x + 6.5;
    const double cy = y + 6;
    cairo_arc(cr, cx, cy + 0.6, 5.4, 0, 2 * kPi);
    SetColor(cr, Hex(0x000000, 0.35));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 5.0, 0, 2 * kPi);
    VerticalGradient(cr, cy - 5, cy + 5, Hex(0xF4F6F8), Hex(0xC8CDD4));
    cairo_fill_preserve(cr);
    SetColor(cr, Hex(0x8B939E));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 1.6, 0, 2 * kPi);
    SetColor(cr, kAccent);
    cairo_fill(cr);
}

// --- Combo box -------------------------------------------------------------------

enum class ComboState { Closed, Open, Disabled };

// Draws a whole 27 x 20 combo box (4 + 10 + 13) and cuts it into the three
// columns: left cap at x, centre at x + 5, right cap at x + 16.
void DrawComboBox(cairo_t* cr, double x, double y, ComboState state) {
    cairo_surface_t* box = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 27, 20);
    cairo_t* c = cairo_create(box);
    RoundedRect(c, 0.5, 0.5, 26, 19, 3);
    if (state == ComboState::Disabled)
        SetColor(c, kDisabledField);
    else
        VerticalGradient(c, 0, 20, kFieldTop, kFieldBottom);
    cairo_fill_preserve(c);
    SetColor(c, state == ComboState::Open ? kAccent
                                          : (state == ComboState::Disabled ? kDisabledBorder : kFieldBorder));
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
    if (state != ComboState::Disabled)
        HorizontalLine(c, 3, 24, 1, kHighlight);

    // The chevron in the right cap: down when closed, up when open.
    const double cx = 4 + 10 + 6.0;
    const double cy = 10.0;
    SetColor(c,
             state == ComboState::Disabled ? kDisabledGlyph : (state == ComboState::Open ? kAccent : kGlyph));
    cairo_set_line_width(c, 1.4);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    const double dy = state == ComboState::Open ? -1.5 : 1.5;
    cairo_move_to(c, cx - 3, cy - dy);
    cairo_line_to(c, cx, cy + dy);
    cairo_line_to(c, cx + 3, cy - dy);
    cairo_stroke(c);
    cairo_destroy(c);

    Blit(cr, box, 0, 0, 4, 20, x, y);
    Blit(cr, box, 4, 0, 10, 20, x + 5, y);
    Blit(cr, box, 14, 0, 13, 20, x + 16, y);
    cairo_surface_destroy(box);
}

// --- Pop-up frame -------------------------------------------------------------------

// A 30 x 32 floating panel with a soft shadow (6 pixels around, 8 below),
// cut into nine tiles: three columns of 10 and rows of 10, 10 and 12.
void DrawPopupFrame(cairo_t* cr, double x, double y) {
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 32);
    cairo_t* c = cairo_create(frame);
    for (int i = 6; i >= 1; --i) {
        RoundedRect(c, 6 - i, 6 - i + 1.5, 18 + 2 * i, 18 + 2 * i, 3 + i);
        SetColor(c, Hex(0x000000, 0.05));
        cairo_fill(c);
    }
    RoundedRect(c, 6.5, 6.5, 17, 17, 3);
    SetColor(c, kPopupFill);
    cairo_fill_preserve(c);
    SetColor(c, kPopupBorder);
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
    // The centre tile is plain fill, whatever the shadow did there.
    cairo_rectangle(c, 10, 10, 10, 10);
    SetColor(c, kPopupFill);
    cairo_fill(c);
    cairo_destroy(c);

    const double columns[3] = {0, 10, 20};
    const double rows[3] = {0, 10, 20};
    const double heights[3] = {10, 10, 12};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            Blit(cr, frame, columns[column], rows[row], 10, heights[row], x + 11 * column, y + 11 * row);
    }
    cairo_surface_destroy(frame);
}

// --- Product picture -------------------------------------------------------------------

void DrawJack(cairo_t* cr, double cx, double cy, double r) {
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    VerticalGradient(cr, cy - r, cy + r, Hex(0x5A616B), Hex(0x30353C));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r - 1.6, 0, 2 * kPi);
    SetColor(cr, Hex(0x121418));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.38, 0, 2 * kPi);
    SetColor(cr, Hex(0x3A4048));
    cairo_fill(cr);
}

void DrawKnob(cairo_t* cr, double cx, double cy, double r, double angle) {
    cairo_arc(cr, cx, cy + 0.8, r + 0.6, 0, 2 * kPi);
    SetColor(cr, Hex(0x000000, 0.45));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    VerticalGradient(cr, cy - r, cy + r, Hex(0x6B737E), Hex(0x2E3238));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r - 2, 0, 2 * kPi);
    VerticalGradient(cr, cy - r, cy + r, Hex(0x3F454E), Hex(0x262A2F));
    cairo_fill(cr);
    // The position mark.
    SetColor(cr, kAccent);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx + std::cos(angle) * (r - 6), cy + std::sin(angle) * (r - 6));
    cairo_line_to(cr, cx + std::cos(angle) * (r - 3), cy + std::sin(angle) * (r - 3));
    cairo_stroke(cr);
}

// The Kestrel seen from the front: two combination inputs with their gain
// knobs, eight channel meters, the maker's mark, a headphone output and the
// monitor knob, in a dark aluminium case.
void DrawProductPicture(cairo_t* cr, double x, double y) {
    cairo_save(cr);
    cairo_translate(cr, x, y);

    // Case and shadow.
    RoundedRect(cr, 1, 2, 219, 28, 5);
    SetColor(cr, Hex(0x000000, 0.5));
    cairo_fill(cr);
    RoundedRect(cr, 0.5, 0.5, 220, 27.5, 5);
    VerticalGradient(cr, 0, 28, Hex(0x4A5059), Hex(0x2B2F35));
    cairo_fill_preserve(cr);
    SetColor(cr, Hex(0x1A1C20));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Face plate with a brushed finish.
    RoundedRect(cr, 3, 3, 215, 22, 3);
    VerticalGradient(cr, 3, 25, Hex(0x3C424A), Hex(0x30353C));
    cairo_fill(cr);
    for (int i = 0; i < 11; ++i) {
        HorizontalLine(cr, 5, 216, 4 + 2 * i, Hex(0xFFFFFF, i % 2 == 0 ? 0.025 : 0.0));
    }
    HorizontalLine(cr, 4, 217, 3, Hex(0xFFFFFF, 0.12));

    // Inputs 1 and 2 with gain knobs and signal lights.
    DrawJack(cr, 16, 14, 8);
    DrawJack(cr, 37, 14, 8);
    DrawKnob(cr, 57, 14, 6, -kPi * 0.25);
    DrawKnob(cr, 72, 14, 6, -kPi * 0.6);
    for (double lx : {57.0, 72.0}) {
        cairo_arc(cr, lx, 23.3, 0.9, 0, 2 * kPi);
        SetColor(cr, Hex(0x3DDC84));
        cairo_fill(cr);
    }

    // Eight channel meters in a dark window.
    RoundedRect(cr, 84, 6, 46, 16, 2);
    SetColor(cr, Hex(0x0E1013));
    cairo_fill(cr);
    const int levels[8] = {9, 11, 7, 10, 5, 6, 3, 4};
    for (int channel = 0; channel < 8; ++channel) {
        const double mx = 87 + channel * 5.4;
        for (int segment = 0; segment < 12; ++segment) {
            const double my = 19.5 - segment * 1.1;
            Rgba color = segment >= 11 ? Hex(0xFF5A52) : (segment >= 9 ? Hex(0xFFC24B) : Hex(0x3DDC84));
            if (segment >= levels[channel])
                color.a = 0.12;
            cairo_rectangle(cr, mx, my, 3.4, 0.75);
            SetColor(cr, color);
            cairo_fill(cr);
        }
    }

    // The maker's mark: a stylised kestrel's wing in a blue disc.
    cairo_arc(cr, 146, 14, 7.5, 0, 2 * kPi);
    VerticalGradient(cr, 6, 22, Hex(0x6BB6FF), Hex(0x2F7FD8));
    cairo_fill(cr);
    SetColor(cr, Hex(0xFFFFFF, 0.95));
    cairo_move_to(cr, 141, 16.5);
    cairo_curve_to(cr, 144, 11, 148, 9.5, 151.5, 10);
    cairo_curve_to(cr, 148.5, 12, 147.5, 14, 147.5, 17.5);
    cairo_curve_to(cr, 146, 15.5, 143.5, 15.5, 141, 16.5);
    cairo_close_path(cr);
    cairo_fill(cr);

    // Status lights: power and USB.
    for (int i = 0; i < 2; ++i) {
        cairo_arc(cr, 161 + i * 5.5, 14, 1.3, 0, 2 * kPi);
        SetColor(cr, i == 0 ? kAccent : Hex(0x3DDC84));
        cairo_fill(cr);
        cairo_arc(cr, 161 + i * 5.5, 14, 2.6, 0, 2 * kPi);
        SetColor(cr, i == 0 ? Hex(0x4DA3FF, 0.18) : Hex(0x3DDC84, 0.18));
        cairo_fill(cr);
    }

    // Headphone output and the monitor knob with its ring of light.
    DrawJack(cr, 180, 14, 5.5);
    cairo_arc(cr, 203, 14, 10.5, kPi * 0.75, kPi * 2.25);
    SetColor(cr, Hex(0x0E1013));
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_arc(cr, 203, 14, 10.5, kPi * 0.75, kPi * 1.7);
    SetColor(cr, kAccent);
    cairo_stroke(cr);
    DrawKnob(cr, 203, 14, 8.5, kPi * 1.7);

    cairo_restore(cr);
}

// --- Device view -----------------------------------------------------------------------

// The window's background: a header band for the product, the settings
// area below a separator, and a footer line for version and support link.
void DrawDeviceView(cairo_t* cr, double x, double y) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, 324, 200);
    VerticalGradient(cr, 0, 200, kPanelTop, kPanelBottom);
    cairo_fill(cr);

    cairo_rectangle(cr, 0, 0, 324, 68);
    VerticalGradient(cr, 0, 68, kHeaderTop, kHeaderBottom);
    cairo_fill(cr);
    // A thin accent along the top edge.
    cairo_pattern_t* accent = cairo_pattern_create_linear(0, 0, 324, 0);
    cairo_pattern_add_color_stop_rgba(accent, 0.0, kAccent.r, kAccent.g, kAccent.b, 0.0);
    cairo_pattern_add_color_stop_rgba(accent, 0.5, kAccent.r, kAccent.g, kAccent.b, 0.9);
    cairo_pattern_add_color_stop_rgba(accent, 1.0, kAccent.r, kAccent.g, kAccent.b, 0.0);
    cairo_rectangle(cr, 0, 0, 324, 2);
    cairo_set_source(cr, accent);
    cairo_fill(cr);
    cairo_pattern_destroy(accent);

    HorizontalLine(cr, 0, 324, 68, kSeparator);
    HorizontalLine(cr, 0, 324, 69, kHighlight);
    HorizontalLine(cr, 12, 312, 174, kSeparator);
    HorizontalLine(cr, 12, 312, 175, kHighlight);
    cairo_restore(cr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kImageSize, kImageSize);
    cairo_t* cr = cairo_create(image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);

    DrawSliderTrack(cr, 0, 1);
    DrawSliderThumb(cr, 101, 1);
    DrawComboBox(cr, 0, 20, ComboState::Closed);
    DrawComboBox(cr, 0, 42, ComboState::Open);
    DrawComboBox(cr, 0, 64, ComboState::Disabled);
    DrawPopupFrame(cr, 0, 90);
    DrawProductPicture(cr, 291, 278);
    DrawDeviceView(cr, 188, 312);

    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(image, argv[1]);
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
