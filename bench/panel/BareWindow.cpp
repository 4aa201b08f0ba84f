// bench_bare_window: the reference the panel benchmarks measure Kestrel
// against. A bare SDL2 window of the panel's size (324 x 200) that paints a
// picture of the same kind with Cairo straight into the window's surface:
// the skin image's background and product picture, three drop-down boxes
// and the panel's texts. It sleeps in SDL_WaitEvent, repaints the whole
// window on every expose and writes, like Kestrel with ORYX_TRACE_FRAMES=1,
// "oryx-frame T X Y W H US" to standard error for each frame presented.
#include <SDL.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef KESTREL_SKIN_IMAGE
// Skin image path used when --image is not given; defining KESTREL_SKIN_IMAGE at build time
// replaces it.
#define KESTREL_SKIN_IMAGE "Kestrel.png"
#endif

namespace {

// Paint's background cut-out copies exactly this many pixels from the skin image, so changing the
// size changes the cut-out as well.
constexpr int kWidth = 324;
constexpr int kHeight = 200;

constexpr const char* kUsage =
    "Usage: bench_bare_window [--image PNG] [--frames N]\n"
    "A bare SDL2 + Cairo window of the Kestrel panel's size, the reference of\n"
    "bench/panel/panel_bench.py. Each frame presented writes\n"
    "\"oryx-frame T X Y W H US\" to standard error (T: monotonic seconds; US:\n"
    "paint time in microseconds). Ends on its close box, on Escape, or after N\n"
    "frames when --frames is given.\n"
    "\n"
    "  --image PNG   the skin image to cut the pictures from (default: the\n"
    "                shipped Panel/Resources/Kestrel.png)\n"
    "  --frames N    end after N frames\n"
    "  --help        show this text\n";

// Monotonic seconds, the T field of each frame line; only differences between such values are
// meaningful.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Cairo image surface over a part of the skin image, drawn at (x, y).
void DrawCutOut(cairo_t* cr, cairo_surface_t* image, int sx, int sy, int w, int h, double x, double y) {
    // The save/restore pair scopes the clip, so one cut-out's clip never narrows later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Offsetting the source by (x - sx, y - sy) puts image pixel (sx, sy) at (x, y). Drawing (188,
    // 312) at (0, 0) places the image at (-188, -312), and the clip keeps only the window-sized
    // region from that corner.
    cairo_set_source_surface(cr, image, x - sx, y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The text is always white, and y is the baseline rather than the top of the text.
void DrawText(cairo_t* cr, const char* text, double x, double y, double size, bool bold) {
    cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

void DrawCombo(cairo_t* cr, cairo_surface_t* image, double x, double y, const char* text) {
    // A box is built from row 20 of the image: a 4-pixel left edge, a repeated 10-pixel middle
    // tile and a 13-pixel right cap at x + 107.
    DrawCutOut(cr, image, 0, 20, 4, 20, x, y);
    // The tiles start at x + 4, x + 14 and so on up to x + 104, eleven in all. The last one ends
    // at x + 114, and the right cap drawn after it covers its end.
    for (double cx = x + 4; cx < x + 107; cx += 10)
        DrawCutOut(cr, image, 5, 20, 10, 20, cx, y);
    DrawCutOut(cr, image, 16, 20, 13, 20, x + 107, y);
    // The label starts 40 pixels in, with its baseline 14 pixels down.
    DrawText(cr, text, x + 40, y + 14, 12, false);
}

// One full repaint: what Kestrel's main window shows, drawn directly.
void Paint(cairo_t* cr, cairo_surface_t* image) {
    // The black fill first gives every pixel a defined value, including areas the image does not
    // cover and the whole window when no image was read.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Without an image only the texts are drawn; the cut-outs and combo boxes all need it.
    if (image != nullptr) {
        DrawCutOut(cr, image, 188, 312, kWidth, kHeight, 0, 0);
        DrawCutOut(cr, image, 291, 278, 221, 30, 12, 10);
    }
    DrawText(cr, "Kestrel", 241, 30, 19, true);
    DrawText(cr, "Hardware Connected", 12, 58, 12, false);
    DrawText(cr, "Not Streaming", 230, 58, 12, false);
    DrawText(cr, "Clock Source", 12, 86, 12, true);
    DrawText(cr, "Sample Rate", 12, 128, 12, true);
    DrawText(cr, "Preferred Buffer Size", 152, 128, 12, true);
    DrawText(cr, "Version", 12, 192, 12, false);
    DrawText(cr, "1.0.0", 58, 192, 12, false);
    if (image != nullptr) {
        DrawCombo(cr, image, 12, 90, "Internal");
        DrawCombo(cr, image, 12, 132, "48000");
        DrawCombo(cr, image, 152, 132, "256");
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string imagePath = KESTREL_SKIN_IMAGE;
    // Zero means no frame limit. A non-numeric or negative --frames value also ends up with no
    // limit, since strtol gives 0 for non-numeric text and only values above 0 are checked.
    long frameLimit = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option given last, without its value, falls through to the unknown-argument branch
        // and exits with 2.
        if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc) {
            imagePath = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frameLimit = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "bench_bare_window: unknown argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }

    // SDL is kept from installing its own signal handlers, and the window surface is requested
    // without framebuffer acceleration.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
    if (window == nullptr) {
        std::fprintf(stderr, "bench_bare_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // A failed read returns an error surface rather than null, so its status is checked and the
    // surface is destroyed before null replaces it.
    cairo_surface_t* image = cairo_image_surface_create_from_png(imagePath.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "bench_bare_window: cannot read %s; painting without it\n", imagePath.c_str());
        cairo_surface_destroy(image);
        image = nullptr;
    }

    long frames = 0;
    bool running = true;
    // The loop starts dirty, so the first frame is painted before any event is awaited.
    bool dirty = true;
    while (running) {
        if (dirty) {
            dirty = false;
            // The surface is fetched again on each repaint because a size change can replace it.
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            // RGB888 (and ARGB8888) share Cairo's RGB24 layout on this
            // little-endian machine; anything else is not drawn.
            if (surface != nullptr && surface->format->BytesPerPixel == 4) {
                const auto started = std::chrono::steady_clock::now();
                SDL_LockSurface(surface);
                // Cairo draws straight into the locked window pixels, using SDL's pitch as its
                // stride, with no intermediate copy.
                cairo_surface_t* target = cairo_image_surface_create_for_data(
                    static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24, surface->w, surface->h,
                    surface->pitch);
                cairo_t* cr = cairo_create(target);
                Paint(cr, image);
                cairo_destroy(cr);
                // The flush makes Cairo's drawing reach the pixels before the surface is unlocked
                // and presented.
                cairo_surface_flush(target);
                cairo_surface_destroy(target);
                SDL_UnlockSurface(surface);
                // US covers only the paint, from before the lock to after the unlock; presenting
                // is excluded, and T is read after the update.
                const auto painted = std::chrono::steady_clock::now();
                // Only a successful present is logged and counted toward the limit.
                if (SDL_UpdateWindowSurface(window) == 0) {
                    std::fprintf(stderr, "oryx-frame %.6f 0 0 %d %d %.1f\n", Now(), surface->w, surface->h,
                                 std::chrono::duration<double, std::micro>(painted - started).count());
                    std::fflush(stderr);
                    // With --frames 3, the third presented frame ends the loop.
                    if (frameLimit > 0 && ++frames >= frameLimit)
                        break;
                }
            }
        }
        SDL_Event event;
        // Blocks until an event arrives; a return of 0 means an error, which ends the loop.
        if (SDL_WaitEvent(&event) == 0)
            break;
        // Every queued event is drained before the next repaint, so a burst of exposes causes a
        // single repaint.
        do {
            if (event.type == SDL_QUIT)
                running = false;
            else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
                running = false;
            else if (event.type == SDL_WINDOWEVENT &&
                     (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                      event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                dirty = true;
        } while (SDL_PollEvent(&event) != 0);
    }
    // The image surface exists only when the PNG was read; the window is destroyed before SDL
    // shuts down.
    if (image != nullptr)
        cairo_surface_destroy(image);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
