#include "Application/ApplicationBase.h"

#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/LayoutDescriptor.h"
#include "ObjectBase/Notification.h"
#include "Platform/Clock.h"
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/ProgramPath.h"
#include "Platform/WindowPlacement.h"
#include "Renderer/OpenGL/GLRenderer.h"
#include "Utilities/Storage/Exception.h"

#include <cmath>

namespace Oryx {

RCPtr<LRenderer> CreateWindowRenderer(std::int32_t rendererType) {
    // An OpenGL renderer without a usable context (its warning box has been
    // shown) leaves the raster renderer to draw the window.
    try {
        return LRenderer::Create(rendererType);
    } catch (const RuntimeError&) {
        if (rendererType != LRenderer::OpenGL)
            throw;
        return LRenderer::Create(LRenderer::Gdi);
    }
}

namespace ApplicationBaseDetail {

namespace {

void SavePlacement(LRootWindow& window, const State& state) {
    if (state.placementSection.empty() || window.GetOSWindow() == nullptr)
        return;
    Platform::SaveWindowPlacement(state.placementSection, Platform::GetWindowPlacement(*window.GetOSWindow()));
}

void DestroyMainWindow(LFrameworkApp& application, const State& state) {
    const RCPtr<LRootWindow> window(application.GetRootWindow(0));
    if (!window)
        return;
    SavePlacement(*window, state);
    if (LFont::GetMeasurementRenderer() == window->GetRenderer().Get())
        LFont::SetMeasurementRenderer(nullptr);
    window->SetRootControl(RCPtr<LControl>());
    window->DestroyOSWindow();
    application.RemoveRootWindow(window.Get());
}

} // namespace

void Construct(State& state) {
    state.settings = RCPtr<LInivault>(new LInivault());
    // The ini library sits beside the program; without it settings keep
    // their defaults.
    state.settings->Load(String(Platform::GetProgramFolder().c_str()));
    state.lastTick = Platform::GetTickCountMs();
    state.seconds = 0.0;
}

void Destroy(State& state) {
    if (state.settings)
        state.settings->Unload();
    state.settings.Reset();
}

double ElapsedSeconds(State& state) {
    const std::uint32_t now = Platform::GetTickCountMs();
    state.seconds += static_cast<double>(now - state.lastTick) / 1000.0;
    state.lastTick = now;
    return state.seconds;
}

ORYXRESULT StartUp(LFrameworkApp& application) {
    Platform::BeginTimerPeriod(1);
    if (application.Register(application.GetApplicationCenter().Get(), kExitRequestId) == nullptr)
        return E_FAIL;
    return S_OK;
}

ORYXRESULT CreateMainWindow(LFrameworkApp& application, State& state, std::int32_t rendererType) {
    const RCPtr<LControlDescriptor> descriptor =
        application.GetFactory() ? application.GetFactory()->FindTopLevelDescriptor(application.GetMainControlName())
                                 : RCPtr<LControlDescriptor>();
    if (!descriptor || !descriptor->layout)
        ORYX_RAISE_NULL("Invalid Control Name", "Oryx::LApplicationBase<class LApplication>::CreateMainWindow");
    const LLayoutDescriptor& layout = *descriptor->layout;
    // The OpenGL renderer's warning boxes speak the framework strings.
    LGLRenderer::SetDefaultStrings([strings = application.GetFrameworkStrings()](std::string_view key) {
        String text;
        if (!strings || !strings->GetString(String(std::u16string(key.begin(), key.end()).c_str()), text))
            return std::string();
        return std::string(text.ToUTF8().GetString());
    });
    const RCPtr<LRenderer> renderer = CreateWindowRenderer(rendererType);
    RCPtr<LRootWindow> window(new LRootWindow(renderer));
    const Platform::Rect client{static_cast<int>(std::lround(layout.xPosition.abs)),
                                static_cast<int>(std::lround(layout.yPosition.abs)),
                                static_cast<int>(std::lround(layout.xSize.abs)),
                                static_cast<int>(std::lround(layout.ySize.abs))};
    const std::string title(NarrowString(application.GetCompanyName().GetString()).GetString());
    if (!window->CreateOSWindow(title, client, static_cast<int>(layout.xMin.abs), static_cast<int>(layout.yMin.abs),
                                static_cast<int>(layout.xMax.abs), static_cast<int>(layout.yMax.abs), state.scale,
                                renderer->GetType() == LRenderer::OpenGL))
        return E_FAIL;
    // Icon 128, for the title bar and the task switcher alike.
    window->GetOSWindow()->SetIcon(application.GetIcon());
    application.AddRootWindow(window.Get());
    // Labels and fonts measure text with the main window's renderer; set
    // before the control tree is built, cleared when the window goes.
    LFont::SetMeasurementRenderer(renderer.Get());

    Platform::Window& os = *window->GetOSWindow();
    if (!state.placementSection.empty()) {
        if (std::optional<Platform::WindowPlacement> saved = Platform::LoadWindowPlacement(state.placementSection)) {
            if (saved->showCommand == Platform::kShowMinimized)
                saved->showCommand = Platform::kShowNormal;
            Platform::RestoreWindowPlacement(os, *saved);
        }
    }
    // Back onto a display that exists now.
    const Platform::Rect screen = os.GetScreenClientArea();
    const Platform::Rect placed = Platform::PlaceOnDisplays(screen, Platform::GetDisplayWorkAreas());
    if (!(placed == screen))
        os.SetClientArea(placed);
    return S_OK;
}

void RunApplication(LFrameworkApp& application, State& state) {
    LRootWindow* main = application.GetRootWindow(0);
    if (main == nullptr || main->GetOSWindow() == nullptr)
        return;
    main->LayoutToClient();
    main->GetOSWindow()->Show(Platform::ShowCommand::Show);
    application.DoIdleProcessing(true);
    // Idle passes run while the queue is empty: the first after new work
    // with the first-pass flag, more only while work is left (at most
    // three in a row); then the loop sleeps until input, a posted task or
    // notification, or a window's wake-up timer.
    Platform::EventLoop::Run([&application](int count) { return application.IdlePass(count); });
    application.DoIdleProcessing(true);
    DestroyMainWindow(application, state);
}

void HandleExitRequest(LFrameworkApp& /*application*/) {
    // The main window goes (its placement saved) when the loop has ended.
    Platform::EventLoop::PostQuit(0);
}

void ShutDown(LFrameworkApp& application, State& state) {
    DestroyMainWindow(application, state);
    while (application.GetRootWindowCount() > 0) {
        const RCPtr<LRootWindow> window(application.GetRootWindow(application.GetRootWindowCount() - 1));
        window->SetRootControl(RCPtr<LControl>());
        window->DestroyOSWindow();
        application.RemoveRootWindow(window.Get());
    }
    Platform::EndTimerPeriod(1);
}

} // namespace ApplicationBaseDetail

} // namespace Oryx
