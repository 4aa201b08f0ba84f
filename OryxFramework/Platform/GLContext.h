#pragma once
// OpenGL contexts for the OpenGL renderer. A context is created with a
// requested pixel format (mapped to the platform's framebuffer attributes)
// and made current on one of its surfaces: its own 1 x 1 surface, and
// either off-screen colour buffers of any size that Mesa renders to without
// a display (tests, screenshots, benchmarks; Create) or the window layer's
// OpenGL windows (CreateForWindows).
//
// Threads: a context is current on at most one thread; the thread that makes
// it current must release it before another thread uses it. Surfaces and
// contexts are created and destroyed on the thread that draws with them; a
// context for windows belongs to the window layer's GUI thread (Window.h).
#include <cstdint>
#include <memory>
#include <vector>

namespace Oryx::Platform {

// The format a renderer asks for: RGBA with `colorBits` colour bits, no
// depth, stencil or alpha buffer requirements, double buffered on request.
struct GLPixelFormatRequest {
    bool doubleBuffer = true;
    std::int32_t colorBits = 32;
};

// The format obtained.
struct GLPixelFormat {
    bool doubleBuffered = false;
    // Swapping keeps the back buffer's contents (a copy, not an exchange).
    bool swapCopy = false;
};

// The step of context creation that failed.
enum class GLContextFailure { None, ChoosePixelFormat, SetPixelFormat, CreateContext, MakeCurrent };

class GLContext;
class Window;

// A colour buffer a context draws into: an off-screen buffer of width x
// height pixels, or a window's (its drawable size, physical pixels, read at
// each call).
class GLSurface {
public:
    virtual ~GLSurface() = default;
    virtual std::int32_t GetWidth() const noexcept = 0;
    virtual std::int32_t GetHeight() const noexcept = 0;
    // Whether SwapBuffers shows the frame on a window.
    virtual bool IsWindow() const noexcept { return false; }
};

class GLContext {
public:
    // A context on the platform's headless display; null with `failure` set
    // when no usable one exists.
    static std::unique_ptr<GLContext> Create(const GLPixelFormatRequest& request, GLContextFailure& failure);
    // A context that draws on the window layer's OpenGL windows
    // (WindowStyle::openGL), made on a hidden 1 x 1 window of its own; the
    // window system must be initialised and the caller be its GUI thread.
    // Windows created after this call get a pixel format the context can
    // use. Null with `failure` set when no usable one exists.
    static std::unique_ptr<GLContext> CreateForWindows(const GLPixelFormatRequest& request,
                                                       GLContextFailure& failure);

    virtual ~GLContext() = default;

    virtual const GLPixelFormat& GetPixelFormat() const noexcept = 0;
    // A colour buffer of this size for this context; null when none could be made.
    virtual std::unique_ptr<GLSurface> CreateSurface(std::int32_t width, std::int32_t height) = 0;
    // The colour buffer of an OpenGL window for this context; null when the
    // window is not an OpenGL window or the context draws off-screen only.
    // The surface must not outlive the window.
    virtual std::unique_ptr<GLSurface> CreateWindowSurface(Window& window) = 0;
    // Makes the context current on `surface`, or on its own 1 x 1 surface when null.
    virtual bool MakeCurrent(GLSurface* surface) = 0;
    virtual void ReleaseCurrent() = 0;
    // Presents the back buffer of the current surface.
    virtual void SwapBuffers() = 0;
    // The space-separated extension list of the context (current).
    virtual const char* GetExtensions() const = 0;

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

protected:
    GLContext() = default;
};

// Reads the current surface's colour buffer, top row first, as 0xAARRGGBB
// (not premultiplied).
void GLReadPixels(std::int32_t width, std::int32_t height, std::vector<std::uint32_t>& pixels);

// Tests: makes the next context creations fail at `failure` (None: normal).
void SetGLContextFailureForTesting(GLContextFailure failure) noexcept;
// Whether the testing hook asks `step` to fail.
bool IsGLContextFailureForced(GLContextFailure step) noexcept;

} // namespace Oryx::Platform
