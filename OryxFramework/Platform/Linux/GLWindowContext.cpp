// OpenGL contexts that draw on the window layer's windows: SDL's contexts
// (GLX on X11). The requested pixel format becomes SDL's GL attributes, which
// also give the windows created afterwards a matching visual.
#include "Platform/EventLoop.h"
#include "Platform/GLContext.h"
#include "Platform/Linux/SdlWindowSystem.h"

#include <GL/gl.h>

#include <cstdio>

namespace Oryx::Platform {

namespace {

class SdlWindowSurface final : public GLSurface {
public:
    explicit SdlWindowSurface(SDL_Window* window) : m_window(window) {}
    std::int32_t GetWidth() const noexcept override { return Size().first; }
    std::int32_t GetHeight() const noexcept override { return Size().second; }
    bool IsWindow() const noexcept override { return true; }
    SDL_Window* Native() const noexcept { return m_window; }
    // Whether the window's swap interval has been set (once, with the
    // context current on it).
    bool swapIntervalSet = false;

private:
    std::pair<std::int32_t, std::int32_t> Size() const noexcept {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        return {width, height};
    }

    SDL_Window* m_window;
};

class SdlContext final : public GLContext {
public:
    SdlContext(SDL_Window* hidden, SDL_GLContext context, const GLPixelFormat& format)
        : m_hidden(hidden), m_context(context), m_format(format) {}

    ~SdlContext() override {
        if (SDL_GL_GetCurrentContext() == m_context)
            SDL_GL_MakeCurrent(m_hidden, nullptr);
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_hidden);
    }

    const GLPixelFormat& GetPixelFormat() const noexcept override { return m_format; }

    // Off-screen buffers come from the headless context (Create).
    std::unique_ptr<GLSurface> CreateSurface(std::int32_t, std::int32_t) override { return nullptr; }

    std::unique_ptr<GLSurface> CreateWindowSurface(Window& window) override {
        WindowSystem::RequireGuiThread("GLContext::CreateWindowSurface");
        SDL_Window* native = WindowSystemAccess::Native(window);
        if (native == nullptr || !window.IsOpenGL() || (SDL_GetWindowFlags(native) & SDL_WINDOW_OPENGL) == 0)
            return nullptr;
        return std::make_unique<SdlWindowSurface>(native);
    }

    bool MakeCurrent(GLSurface* surface) override {
        WindowSystem::RequireGuiThread("GLContext::MakeCurrent");
        if (IsGLContextFailureForced(GLContextFailure::MakeCurrent))
            return false;
        auto* window = dynamic_cast<SdlWindowSurface*>(surface);
        if (surface != nullptr && window == nullptr)
            return false;
        SDL_Window* native = window != nullptr ? window->Native() : m_hidden;
        if (SDL_GL_MakeCurrent(native, m_context) != 0)
            return false;
        m_current = native;
        if (window != nullptr && !window->swapIntervalSet) {
            // Frames are presented when painted, without waiting for the
            // display's refresh, as the raster renderer's are; GLX sets the
            // interval per window. Where it cannot be set, the default stays.
            window->swapIntervalSet = true;
            SDL_GL_SetSwapInterval(0);
        }
        return true;
    }

    void ReleaseCurrent() override {
        if (m_current != nullptr)
            SDL_GL_MakeCurrent(m_current, nullptr);
        m_current = nullptr;
    }

    void SwapBuffers() override {
        if (m_current == nullptr)
            return;
        if (m_current == m_hidden || !m_format.doubleBuffered)
            glFlush();
        else
            SDL_GL_SwapWindow(m_current);
    }

    const char* GetExtensions() const override {
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }

private:
    SDL_Window* m_hidden;
    SDL_GLContext m_context;
    SDL_Window* m_current = nullptr;
    GLPixelFormat m_format;
};

bool SetAttributes(const GLPixelFormatRequest& request) {
    // RGBA of the requested colour depth; no depth, stencil or alpha buffer.
    const int channel = request.colorBits >= 24 ? 8 : 5;
    return SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel) == 0 && SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel) == 0 && SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0) == 0 && SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffer ? 1 : 0) == 0;
}

} // namespace

std::unique_ptr<GLContext> GLContext::CreateForWindows(const GLPixelFormatRequest& request,
                                                       GLContextFailure& failure) {
    failure = GLContextFailure::ChoosePixelFormat;
    if (!WindowSystem::IsInitialized() || IsGLContextFailureForced(GLContextFailure::ChoosePixelFormat))
        return nullptr;
    WindowSystem::RequireGuiThread("GLContext::CreateForWindows");
    if (!SetAttributes(request)) {
        std::fprintf(stderr, "OpenGL: no pixel format: %s\n", SDL_GetError());
        return nullptr;
    }

    // A window with the format: without one the display has no such visual
    // (no GLX, no matching format).
    SDL_Window* hidden = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (hidden == nullptr) {
        std::fprintf(stderr, "OpenGL: no pixel format: %s\n", SDL_GetError());
        return nullptr;
    }
    failure = GLContextFailure::SetPixelFormat;
    if (IsGLContextFailureForced(GLContextFailure::SetPixelFormat)) {
        SDL_DestroyWindow(hidden);
        return nullptr;
    }

    failure = GLContextFailure::CreateContext;
    SDL_GLContext context =
        IsGLContextFailureForced(GLContextFailure::CreateContext) ? nullptr : SDL_GL_CreateContext(hidden);
    if (context == nullptr) {
        std::fprintf(stderr, "OpenGL: no context: %s\n", SDL_GetError());
        SDL_DestroyWindow(hidden);
        return nullptr;
    }
    // SDL makes the new context current; the renderer makes it current when it draws.
    GLPixelFormat format;
    int doubleBuffered = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffered);
    format.doubleBuffered = doubleBuffered != 0;
    // GLX does not say whether a swap keeps the back buffer: frames on a
    // window are painted whole.
    format.swapCopy = false;
    SDL_GL_MakeCurrent(hidden, nullptr);
    failure = GLContextFailure::None;
    return std::make_unique<SdlContext>(hidden, context, format);
}

} // namespace Oryx::Platform
