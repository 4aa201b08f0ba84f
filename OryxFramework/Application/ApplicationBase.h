#pragma once
// LApplicationBase<TApp>: the platform part of the application object, a
// template over the program's application class. It owns the settings store
// (the ini library), the start tick, the main window (root window 0, built
// from the skin control GetMainControlName() with its saved placement), and
// the exit path: "NID_APP_EXIT_REQ" on the center "application" ends the
// event loop when CanExit allows it and changes nothing otherwise.
//
// Thread rule: user-interface thread only, like LFrameworkApp.
#include "Application/FrameworkApp.h"
#include "Utilities/Storage/InivaultStore.h"

#include <cstdint>
#include <string>

namespace Oryx {

namespace ApplicationBaseDetail {

struct State {
    RCPtr<LInivault> settings;
    std::uint32_t lastTick = 0;
    double seconds = 0.0;
    int scale = 1;
    std::string placementSection;
};

void Construct(State& state);
void Destroy(State& state);
double ElapsedSeconds(State& state);
ORYXRESULT StartUp(LFrameworkApp& application);
ORYXRESULT CreateMainWindow(LFrameworkApp& application, State& state, std::int32_t rendererType);
void RunApplication(LFrameworkApp& application, State& state);
void HandleExitRequest(LFrameworkApp& application);
void ShutDown(LFrameworkApp& application, State& state);

} // namespace ApplicationBaseDetail

// The renderer of a new window for a renderer type (0 OpenGL, 1 raster,
// 2 Direct3D 9); any other type raises the renderer's domain error. The one
// place where windows get their renderers.
RCPtr<LRenderer> CreateWindowRenderer(std::int32_t rendererType);

template <class TApp> class LApplicationBase : public LFrameworkApp {
public:
    // Loads the ini library from the program's folder and starts the clock
    // of GetElapsedSeconds.
    LApplicationBase(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStrings,
                     std::string commandLineUtf8)
        : LFrameworkApp(factory, frameworkStrings, std::move(commandLineUtf8)) {
        ApplicationBaseDetail::Construct(m_state);
    }
    ~LApplicationBase() override { ApplicationBaseDetail::Destroy(m_state); }

    ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) override {
        if (notification != nullptr && String(notification->GetID()) == String(kExitRequestId)) {
            if (!CanExit())
                return S_OK;
            LFrameworkApp::ReceiveNotification(sender, notification);
            ApplicationBaseDetail::HandleExitRequest(*this);
        }
        return S_OK;
    }

    // Framework start-up, then the subscription to the exit request.
    ORYXRESULT RunApplicationStartup() override {
        const ORYXRESULT result = LFrameworkApp::RunApplicationStartup();
        if (Failed(result))
            return E_FAIL;
        return ApplicationBaseDetail::StartUp(*this);
    }

    // Creates root window 0 at the layout of the main control. Raises
    // "Null Pointer : Invalid Control Name" when the skin lacks it; E_FAIL
    // when the window system refused the window.
    virtual ORYXRESULT CreateMainWindow(std::int32_t rendererType) {
        return ApplicationBaseDetail::CreateMainWindow(*this, m_state, rendererType);
    }
    // Lays out and shows the main window, one idle pass, the event loop
    // until the quit message, one more idle pass; the main window's
    // placement is saved and the window destroyed.
    virtual void RunApplication() {
        OnBeforeRun();
        ApplicationBaseDetail::RunApplication(*this, m_state);
    }
    virtual void OnBeforeRun() {}
    virtual std::int32_t GetRendererType() { return 1; }

    ORYXRESULT ShutDown() override {
        ApplicationBaseDetail::ShutDown(*this, m_state);
        return LFrameworkApp::ShutDown();
    }

    double GetElapsedSeconds() override { return ApplicationBaseDetail::ElapsedSeconds(m_state); }
    const RCPtr<LInivault>& GetSettings() const noexcept { return GetSettingsStore(); }
    const RCPtr<LInivault>& GetSettingsStore() const noexcept { return m_state.settings; }

    // The whole-number scale windows are drawn at (1 to 8).
    void SetWindowScale(int scale) noexcept { m_state.scale = scale < 1 ? 1 : scale; }
    // The registry section of the main window's placement ("WP").
    void SetPlacementSection(std::string section) { m_state.placementSection = std::move(section); }
    const std::string& GetPlacementSection() const noexcept { return m_state.placementSection; }

private:
    ApplicationBaseDetail::State m_state;
};

} // namespace Oryx
