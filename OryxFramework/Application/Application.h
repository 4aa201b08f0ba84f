#pragma once
// LApplication: the framework application of the control panel. It registers
// the control classes, chooses the skin, creates the main window from the
// skin control "mainControl" with its saved placement, and runs the event
// loop until an exit request that CanExit allows.
//
// Thread rule: user-interface thread only; it owns the root window and the
// control tree.
#include "Application/RootWindow.h"
#include "ControlBase/ControlFactory.h"

#include <functional>
#include <memory>
#include <string>

namespace Oryx {

class LApplication {
public:
    // The skin control the main window shows.
    static constexpr const char16_t* kMainControlName = u"mainControl";

    LApplication(const RCPtr<LControlFactory>& factory, std::string commandLine);
    ~LApplication();
    LApplication(const LApplication&) = delete;
    LApplication& operator=(const LApplication&) = delete;

    // "-renderer_gdi" or "/renderer_gdi" selects the raster renderer.
    void ParseCommandLine(const std::string& commandLine);
    // Renderer type: 0 OpenGL (drawn by the raster renderer until the OpenGL
    // renderer is part of the build), 1 raster.
    std::int32_t GetRendererType() const noexcept { return m_rendererType; }

    // Registers the framework's control classes: the classes registered by
    // `registration` first, then the base control for every class of the
    // skin that is still unregistered.
    void RegisterControlClasses(const std::function<void(LControlFactory&)>& registration);

    // Creates the main window at the layout of "mainControl" (raises
    // "Null Pointer : Invalid Control Name" when the skin lacks it), restores
    // the saved placement from `placementSection` onto a visible display.
    // Negative on failure.
    ORYXRESULT CreateMainWindow(std::int32_t rendererType, int scale, const std::string& title,
                                const std::string& placementSection);
    LRootWindow* GetMainWindow() const noexcept { return m_mainWindow.Get(); }

    // Lays out, shows the main window and runs the event loop until the quit
    // message; the main window is destroyed (its placement saved) afterwards.
    int RunApplication();

    // The exit request: ends the loop when CanExit allows it; false otherwise.
    bool RequestExit();
    // True unless the hook set by SetCanExit refuses.
    bool CanExit() const;
    void SetCanExit(std::function<bool()> canExit) { m_canExit = std::move(canExit); }

    void ShutDown();

private:
    void SavePlacement();

    RCPtr<LControlFactory> m_factory;
    std::string m_commandLine;
    std::int32_t m_rendererType = 0;
    RCPtr<LRootWindow> m_mainWindow;
    std::string m_placementSection;
    std::function<bool()> m_canExit;
    bool m_shuttingDown = false;
};

} // namespace Oryx
