// OpenGL contexts on Mesa through EGL: the surfaceless platform needs no
// display, and its pbuffers are the off-screen colour buffers.
#include "Platform/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

namespace Oryx::Platform {

namespace {

// This is a test hook. Only the one step stored here is made to fail, and None lets every step
// run. It is atomic so tests can set it from any thread.
std::atomic<GLContextFailure> g_forcedFailure{GLContextFailure::None};

bool Forced(GLContextFailure step) {
    return IsGLContextFailureForced(step);
}

EGLDisplay HeadlessDisplay() {
    // The lambda runs once and its result is cached, failure included. After a failed lookup or
    // eglInitialize, every later call returns EGL_NO_DISPLAY without retrying.
    static const EGLDisplay display = [] {
        // eglGetPlatformDisplayEXT is an extension entry point, so it is looked up at run time. If
        // it is absent, there is no surfaceless display.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
            return EGL_NO_DISPLAY;
        EGLDisplay found = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (found == EGL_NO_DISPLAY || eglInitialize(found, &major, &minor) != EGL_TRUE)
            return EGL_NO_DISPLAY;
        return found;
    }();
    return display;
}

// EglSurface owns one pbuffer and destroys it with the display it was created on.
class EglSurface final : public GLSurface {
public:
    EglSurface(EGLDisplay display, EGLSurface surface, std::int32_t width, std::int32_t height)
        : m_display(display), m_surface(surface), m_width(width), m_height(height) {}
    ~EglSurface() override { eglDestroySurface(m_display, m_surface); }
    std::int32_t GetWidth() const noexcept override { return m_width; }
    std::int32_t GetHeight() const noexcept override { return m_height; }
    EGLSurface Native() const noexcept { return m_surface; }

private:
    EGLDisplay m_display;
    EGLSurface m_surface;
    std::int32_t m_width;
    std::int32_t m_height;
};

// m_own is a 1×1 pbuffer that the context binds whenever MakeCurrent gets no surface.
class EglContext final : public GLContext {
public:
    EglContext(EGLDisplay display, EGLConfig config, EGLContext context, std::unique_ptr<EglSurface> own,
               const GLPixelFormat& format)
        : m_display(display), m_config(config), m_context(context), m_own(std::move(own)), m_format(format) {}

    ~EglContext() override {
        // The context is unbound first if it is current on this thread. m_own is then destroyed
        // before the context itself.
        if (eglGetCurrentContext() == m_context)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        m_own.reset();
        eglDestroyContext(m_display, m_context);
    }

    const GLPixelFormat& GetPixelFormat() const noexcept override { return m_format; }

    std::unique_ptr<GLSurface> CreateSurface(std::int32_t width, std::int32_t height) override {
        return MakeSurface(m_display, m_config, width, height);
    }

    // The surfaceless display has no windows.
    std::unique_ptr<GLSurface> CreateWindowSurface(Window&) override { return nullptr; }

    bool MakeCurrent(GLSurface* surface) override {
        if (Forced(GLContextFailure::MakeCurrent))
            return false;
        // A null surface selects the context's own pbuffer. A surface of any other class than
        // EglSurface is refused with false.
        auto* own = dynamic_cast<EglSurface*>(surface);
        if (surface != nullptr && own == nullptr)
            return false;
        EGLSurface native = own != nullptr ? own->Native() : m_own->Native();
        return eglMakeCurrent(m_display, native, native, m_context) == EGL_TRUE;
    }

    void ReleaseCurrent() override {
        // This unbinds whatever context is current on the calling thread.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    void SwapBuffers() override {
        // A pbuffer has a single buffer; finishing makes its pixels readable.
        glFinish();
    }

    const char* GetExtensions() const override {
        // This needs a current context. When glGetString returns null, an empty string is returned
        // instead.
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }

    // MakeSurface is static so that Create can build the 1×1 pbuffer before any context exists.
    // Non-positive sizes are refused before EGL is called.
    static std::unique_ptr<EglSurface> MakeSurface(EGLDisplay display, EGLConfig config, std::int32_t width,
                                                   std::int32_t height) {
        if (width <= 0 || height <= 0)
            return nullptr;
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
        if (surface == EGL_NO_SURFACE)
            return nullptr;
        return std::make_unique<EglSurface>(display, surface, width, height);
    }

private:
    EGLDisplay m_display;
    EGLConfig m_config;
    EGLContext m_context;
    std::unique_ptr<EglSurface> m_own;
    GLPixelFormat m_format;
};

} // namespace

std::unique_ptr<GLContext> GLContext::Create(const GLPixelFormatRequest& request, GLContextFailure& failure) {
    // Before each step, failure is set to that step, so any early return reports where creation
    // stopped. It is reset to None only on success.
    failure = GLContextFailure::ChoosePixelFormat;
    EGLDisplay display = HeadlessDisplay();
    if (display == EGL_NO_DISPLAY || Forced(GLContextFailure::ChoosePixelFormat))
        return nullptr;
    // RGBA of the requested colour depth; no depth or stencil buffer.
    const EGLint channel = request.colorBits >= 24 ? 8 : 5;
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 channel,
                                 EGL_GREEN_SIZE,
                                 channel,
                                 EGL_BLUE_SIZE,
                                 channel,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 0,
                                 EGL_STENCIL_SIZE,
                                 0,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglBindAPI selects desktop OpenGL for the context created below. Only one matching config is
    // requested, and a count below 1 means none matched.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE || eglChooseConfig(display, attributes, &config, 1, &count) != EGL_TRUE ||
        count < 1)
        return nullptr;

    failure = GLContextFailure::SetPixelFormat;
    std::unique_ptr<EglSurface> own =
        Forced(GLContextFailure::SetPixelFormat) ? nullptr : EglContext::MakeSurface(display, config, 1, 1);
    if (!own)
        return nullptr;

    failure = GLContextFailure::CreateContext;
    EGLContext context =
        Forced(GLContextFailure::CreateContext) ? EGL_NO_CONTEXT : eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
        return nullptr;

    // Off-screen buffers keep their contents: they behave as a double buffer
    // swapped by copy.
    GLPixelFormat format;
    format.doubleBuffered = request.doubleBuffer;
    format.swapCopy = true;
    failure = GLContextFailure::None;
    return std::make_unique<EglContext>(display, config, context, std::move(own), format);
}

// This guards the byte-order assumption that GLReadPixels relies on.
static_assert(std::endian::native == std::endian::little, "GLReadPixels reads BGRA bytes as 0xAARRGGBB words");

void GLReadPixels(std::int32_t width, std::int32_t height, std::vector<std::uint32_t>& pixels) {
    // Negative sizes count as 0, so the result is an empty vector.
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    // Every pixel is overwritten below: a buffer of the same size is reused
    // as it is (no fill, no new allocation per frame).
    pixels.resize(count);
    if (count == 0)
        return;
    // Blue, green, red, alpha bytes are 0xAARRGGBB words on this
    // little-endian machine, the colour buffer's own layout. OpenGL rows run
    // bottom-up: read into a scratch buffer of this thread, kept between
    // frames, and copy the rows top-down.
    thread_local std::vector<std::uint32_t> bottomUp;
    bottomUp.resize(count);
    // Four-byte pixels make every row a multiple of 4 bytes. With this alignment, rows are packed
    // with no padding, which matches the width stride of the copy below.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
    // For width 3 and height 2, output row 0 takes bottomUp[3..5] and output row 1 takes
    // bottomUp[0..2].
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width,
                    bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * width,
                    static_cast<std::size_t>(width) * sizeof(std::uint32_t));
}

void SetGLContextFailureForTesting(GLContextFailure failure) noexcept {
    // Setting None clears the forced failure.
    g_forcedFailure.store(failure);
}

bool IsGLContextFailureForced(GLContextFailure step) noexcept {
    return g_forcedFailure.load() == step;
}

} // namespace Oryx::Platform
