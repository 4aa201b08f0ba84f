// A full repaint of the shipped skin's main window ("mainControl" and its
// tree) off-screen with the raster renderer: every control's normal look and
// its text. `--png FILE` writes one repaint and `--sheet FILE` every look of
// the tree side by side, then the benchmark runs as usual.
#include "SkinPainter.h"

#include "Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "Renderer/FontRenderer/GLGlyphRenderer.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Renderer/OpenGL/GLRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Oryx;

struct Setup {
    RCPtr<LControlFactory> factory{new LControlFactory()};
    std::unique_ptr<bench::SkinPainter> painter;
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};

    Setup() {
        LFont::SetMeasurementRenderer(renderer.Get());
        if (factory->Load(u"::", 9) < 0) {
            std::fprintf(stderr, "skin: %s\n", factory->GetLastErrorText().ToUTF8().GetString());
            std::exit(1);
        }
        painter = std::make_unique<bench::SkinPainter>(factory, factory->FindTopLevelDescriptor(u"mainControl"));
    }
    ~Setup() { LFont::SetMeasurementRenderer(nullptr); }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_MainWindowRepaint(benchmark::State& state) {
    Setup& setup = TheSetup();
    RCPtr<LGDIRenderContextInfo> context =
        LGDIRenderContextInfo::CreateOffscreen(setup.painter->GetWidth(), setup.painter->GetHeight());
    for (auto _ : state) {
        setup.renderer->BeginFrame(context);
        setup.painter->Paint(*setup.renderer);
        setup.renderer->EndFrame();
    }
    state.counters["controls"] = static_cast<double>(setup.painter->GetControlCount());
    state.counters["texts"] = static_cast<double>(setup.painter->GetTextCount());
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMicrosecond);

// The OpenGL renderer (type 0): its own instance, created on first use.
LGLRenderer& GLRenderer() {
    static RCPtr<LGLRenderer> renderer(ConstRCPtr<LRenderer>(LRenderer::Create(LRenderer::OpenGL)), 0);
    return *renderer;
}

// The same repaint with the OpenGL renderer off-screen, the frame read back
// at its end (as a window's frame is presented).
void BM_MainWindowRepaintGL(benchmark::State& state) {
    Setup& setup = TheSetup();
    LGLRenderer& renderer = GLRenderer();
    RCPtr<LGLRenderContextInfo> context =
        renderer.CreateOffscreenContext(setup.painter->GetWidth(), setup.painter->GetHeight());
    for (auto _ : state) {
        renderer.BeginFrame(context);
        setup.painter->Paint(renderer);
        renderer.EndFrame();
    }
    state.counters["controls"] = static_cast<double>(setup.painter->GetControlCount());
}
BENCHMARK(BM_MainWindowRepaintGL)->Unit(benchmark::kMicrosecond);

// The floor of an OpenGL frame on this machine's driver: one fill of the
// window and the frame's end (with the read-back), nothing else.
void BM_EmptyFrameGL(benchmark::State& state) {
    Setup& setup = TheSetup();
    LGLRenderer& renderer = GLRenderer();
    RCPtr<LGLRenderContextInfo> context =
        renderer.CreateOffscreenContext(setup.painter->GetWidth(), setup.painter->GetHeight());
    const auto width = static_cast<float>(setup.painter->GetWidth());
    const auto height = static_cast<float>(setup.painter->GetHeight());
    for (auto _ : state) {
        renderer.BeginFrame(context);
        renderer.FillRect({0, 0, width, height}, ColorT{0, 0, 0, 1});
        renderer.EndFrame();
    }
}
BENCHMARK(BM_EmptyFrameGL)->Unit(benchmark::kMicrosecond);

// The glyph atlases of every text of the main window built from nothing:
// each glyph rasterised by FreeType, packed and uploaded.
void BM_GlyphAtlasBuild(benchmark::State& state) {
    Setup& setup = TheSetup();
    LGLRenderer& renderer = GLRenderer();
    RCPtr<LGLRenderContextInfo> context = renderer.CreateOffscreenContext(8, 8);
    std::int64_t glyphs = 0;
    for (auto _ : state) {
        RCPtr<LGlyphProcessor> processor(new LGLGlyphRenderer());
        // The font files as the renderer's own font renderer scanned them.
        RCPtr<LFreetypeFontRenderer> fonts(new LFreetypeFontRenderer(processor, processor, false));
        renderer.BeginFrame(context);
        setup.painter->ForEachText([&](const String& text, const LFont& font) {
            glyphs += fonts->RenderText(text, font, LGLGlyphRenderer::kBoundsFlag | LGLGlyphRenderer::kUploadFlag);
        });
        renderer.EndFrame();
    }
    state.counters["characters"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GlyphAtlasBuild)->Unit(benchmark::kMicrosecond);

// Every look of the tree once (all states of every control), 120 x 24 each.
void BM_AllLooks(benchmark::State& state) {
    Setup& setup = TheSetup();
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(640, 480);
    for (auto _ : state) {
        setup.renderer->BeginFrame(context);
        setup.painter->PaintLookSheet(*setup.renderer, 640, 120, 24);
        setup.renderer->EndFrame();
    }
}
BENCHMARK(BM_AllLooks)->Unit(benchmark::kMicrosecond);

bool WriteRepaint(const char* path) {
    Setup& setup = TheSetup();
    RCPtr<LGDIRenderContextInfo> context =
        LGDIRenderContextInfo::CreateOffscreen(setup.painter->GetWidth(), setup.painter->GetHeight());
    setup.renderer->BeginFrame(context);
    setup.painter->Paint(*setup.renderer);
    setup.renderer->EndFrame();
    if (!context->WritePng(path))
        return false;
    // Beside it, the OpenGL renderer's repaint ("NAME_gl.png").
    LGLRenderer& renderer = GLRenderer();
    RCPtr<LGLRenderContextInfo> glContext =
        renderer.CreateOffscreenContext(setup.painter->GetWidth(), setup.painter->GetHeight());
    renderer.BeginFrame(glContext);
    setup.painter->Paint(renderer);
    renderer.EndFrame();
    std::string glPath = path;
    const std::size_t dot = glPath.rfind(".png");
    glPath = (dot == std::string::npos ? glPath : glPath.substr(0, dot)) + "_gl.png";
    return glContext->WritePng(glPath);
}

// `count` full repaints with one renderer after one to warm its caches; the
// frames themselves in functions of their own, for callgrind's
// --toggle-collect (the instruction counts do not depend on the machine's load).
template <class Context> void PaintFrames(LRenderer& renderer, const Context& context, int count) {
    Setup& setup = TheSetup();
    for (int i = 0; i < count; ++i) {
        renderer.BeginFrame(context);
        setup.painter->Paint(renderer);
        renderer.EndFrame();
    }
}

[[gnu::noinline]] void MeasuredFramesRaster(const RCPtr<LGDIRenderContextInfo>& context, int count) {
    PaintFrames(*TheSetup().renderer, context, count);
}

[[gnu::noinline]] void MeasuredFramesGL(const RCPtr<LGLRenderContextInfo>& context, int count) {
    PaintFrames(GLRenderer(), context, count);
}

void CallgrindFrames(int count) {
    Setup& setup = TheSetup();
    RCPtr<LGDIRenderContextInfo> raster =
        LGDIRenderContextInfo::CreateOffscreen(setup.painter->GetWidth(), setup.painter->GetHeight());
    PaintFrames(*setup.renderer, raster, 1);
    MeasuredFramesRaster(raster, count);
    RCPtr<LGLRenderContextInfo> gl =
        GLRenderer().CreateOffscreenContext(setup.painter->GetWidth(), setup.painter->GetHeight());
    PaintFrames(GLRenderer(), gl, 1);
    MeasuredFramesGL(gl, count);
}

bool WriteSheet(const char* path) {
    Setup& setup = TheSetup();
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(640, 480);
    setup.renderer->BeginFrame(context);
    setup.renderer->FillRect({0, 0, 640, 480}, ColorT{0.25f, 0.25f, 0.3f, 1});
    setup.painter->PaintLookSheet(*setup.renderer, 640, 120, 24);
    setup.renderer->EndFrame();
    return context->WritePng(path);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--png") == 0) {
            if (!WriteRepaint(argv[++i]))
                return 1;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--callgrind-frames") == 0) {
            CallgrindFrames(std::atoi(argv[++i]));
            return 0;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--sheet") == 0) {
            if (!WriteSheet(argv[++i]))
                return 1;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
