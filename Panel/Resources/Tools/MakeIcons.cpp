// Draws the program's icon and its two drag cursors as icon and cursor
// files (PNG images inside an .ico or .cur directory):
//
//     make_icons <folder>
//
// writes <folder>/Kestrel.ico (icon 128: 32 x 32 and 16 x 16, the maker's
// mark on the product's graphite), DropMove.cur (cursor 102) and
// DropCopy.cur (cursor 103), both 32 x 32 with the hot spot at the arrow's
// tip. The build target "update_icons" writes them into Panel/Resources.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a = 1.0;
};

constexpr Rgba Hex(unsigned rgb, double alpha = 1.0) {
    return Rgba{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

void SetColor(cairo_t* cr, const Rgba& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The maker's mark as on the product's face: a white kestrel's wing in a
// blue disc of radius r.
void DrawMark(cairo_t* cr, double cx, double cy, double r) {
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    VerticalGradient(cr, cy - r, cy + r, Hex(0x6BB6FF), Hex(0x2F7FD8));
    cairo_fill(cr);
    const double k = r / 7.5;
    auto x = [&](double dx) { return cx + dx * k; };
    auto y = [&](double dy) { return cy + dy * k; };
    SetColor(cr, Hex(0xFFFFFF, 0.97));
    cairo_move_to(cr, x(-5), y(2.5));
    cairo_curve_to(cr, x(-2), y(-3), x(2), y(-4.5), x(5.5), y(-4));
    cairo_curve_to(cr, x(2.5), y(-2), x(1.5), y(0), x(1.5), y(3.5));
    cairo_curve_to(cr, x(0), y(1.5), x(-2.5), y(1.5), x(-5), y(2.5));
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The icon at `size` pixels: a graphite tile with a lit top edge and the mark.
cairo_surface_t* DrawIcon(int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const double s = size;
    const double radius = size >= 32 ? 6 : 3;
    RoundedRect(cr, 0.5, 0.5, s - 1, s - 1, radius);
    VerticalGradient(cr, 0, s, Hex(0x3A3F48), Hex(0x17191D));
    cairo_fill_preserve(cr);
    SetColor(cr, Hex(0x0E1013));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (size >= 32) {
        cairo_move_to(cr, radius, 1.5);
        cairo_line_to(cr, s - radius, 1.5);
        SetColor(cr, Hex(0xFFFFFF, 0.14));
        cairo_stroke(cr);
    }
    DrawMark(cr, s / 2, s / 2, size >= 32 ? 11.5 : 6.2);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// The pointer arrow with its tip at (1, 1): white with a black edge.
void DrawArrow(cairo_t* cr) {
    cairo_move_to(cr, 1.5, 1.5);
    cairo_line_to(cr, 1.5, 18.5);
    cairo_line_to(cr, 5.5, 14.5);
    cairo_line_to(cr, 8.5, 21.0);
    cairo_line_to(cr, 11.0, 20.0);
    cairo_line_to(cr, 8.0, 13.5);
    cairo_line_to(cr, 13.5, 13.5);
    cairo_close_path(cr);
    SetColor(cr, Hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    SetColor(cr, Hex(0x000000));
    cairo_set_line_width(cr, 1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

// A drag cursor: the arrow and the dragged item below it, a sheet with a
// dotted edge; the copy cursor adds the blue plus badge.
cairo_surface_t* DrawDropCursor(bool copy) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(surface);
    DrawArrow(cr);
    // The dragged sheet: white inside an edge of alternating black and
    // white pixels, readable on dark and light backgrounds.
    constexpr int kLeft = 13, kTop = 20, kRight = 25, kBottom = 28; // inclusive
    cairo_rectangle(cr, kLeft, kTop, kRight - kLeft + 1, kBottom - kTop + 1);
    SetColor(cr, Hex(0xFFFFFF));
    cairo_fill(cr);
    SetColor(cr, Hex(0x000000));
    for (int x = kLeft; x <= kRight; ++x)
        for (int y : {kTop, kBottom})
            if ((x + y) % 2 == 0)
                cairo_rectangle(cr, x, y, 1, 1);
    for (int y = kTop + 1; y < kBottom; ++y)
        for (int x : {kLeft, kRight})
            if ((x + y) % 2 == 0)
                cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    if (copy) {
        cairo_rectangle(cr, 21.5, 22.5, 9, 9);
        SetColor(cr, Hex(0x2F7FD8));
        cairo_fill_preserve(cr);
        SetColor(cr, Hex(0x000000));
        cairo_stroke(cr);
        SetColor(cr, Hex(0xFFFFFF));
        cairo_rectangle(cr, 23, 26, 6, 2);
        cairo_rectangle(cr, 25, 24, 2, 6);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void Put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

struct Entry {
    cairo_surface_t* surface;
    int hotX; // icons: 0
    int hotY;
};

// An icon (type 1) or cursor (type 2) directory with PNG images; the cursor
// entries carry their hot spot where an icon names planes and bit depth.
bool WriteIconFile(const std::string& path, int type, const std::vector<Entry>& entries) {
    std::vector<std::vector<unsigned char>> images;
    for (const Entry& entry : entries) {
        std::vector<unsigned char> png;
        if (cairo_surface_write_to_png_stream(entry.surface, &Append, &png) != CAIRO_STATUS_SUCCESS)
            return false;
        images.push_back(std::move(png));
    }
    std::vector<unsigned char> out;
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(type));
    Put16(out, static_cast<unsigned>(entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int width = cairo_image_surface_get_width(entries[i].surface);
        const int height = cairo_image_surface_get_height(entries[i].surface);
        out.push_back(static_cast<unsigned char>(width >= 256 ? 0 : width));
        out.push_back(static_cast<unsigned char>(height >= 256 ? 0 : height));
        out.push_back(0); // colour count: true colour
        out.push_back(0);
        Put16(out, type == 2 ? static_cast<unsigned>(entries[i].hotX) : 1u);
        Put16(out, type == 2 ? static_cast<unsigned>(entries[i].hotY) : 32u);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images)
        out.insert(out.end(), image.begin(), image.end());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: make_icons <folder>\n"
                     "Writes Kestrel.ico (icon 128), DropMove.cur (cursor 102) and DropCopy.cur (cursor 103).\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string folder = argv[1];
    cairo_surface_t* large = DrawIcon(32);
    cairo_surface_t* small = DrawIcon(16);
    cairo_surface_t* move = DrawDropCursor(false);
    cairo_surface_t* copy = DrawDropCursor(true);
    const bool ok = WriteIconFile(folder + "/Kestrel.ico", 1, {{large, 0, 0}, {small, 0, 0}}) &&
                    WriteIconFile(folder + "/DropMove.cur", 2, {{move, 1, 1}}) &&
                    WriteIconFile(folder + "/DropCopy.cur", 2, {{copy, 1, 1}});
    for (cairo_surface_t* surface : {large, small, move, copy})
        cairo_surface_destroy(surface);
    if (!ok) {
        std::fprintf(stderr, "make_icons: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
