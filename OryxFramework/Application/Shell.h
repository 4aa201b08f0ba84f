#pragma once
// MFCFrameworkApp<TApp>: the process's shell around the application object
// of class TApp (derived from LApplicationBase<TApp>). FrameworkWinMain
// runs its stages in order and returns the exit code:
//   window system up (else -1) -> InitApplication (control factory with the
//   string tables and skins, single-instance rule; false gives -1) ->
//   InitInstance ("-DEBUG_CONSOLE", settings key; false gives
//   ExitInstance's 1) -> Run (application start-up, main window with the
//   main control, event loop, shut-down; 1).
// A second copy hands its command line to the first one (identifier 1125
// over the instance socket named after the window class), whose main
// window comes forward, and ends with -1.
//
// TApp provides: static constexpr const char* kApplicationGuid (the window
// class is that text followed by "_ControlPanel").
//
// Thread rule: the process's main thread, which becomes the GUI thread.
// The instance listener's thread only posts to the event loop.
#include "Application/ApplicationBase.h"
#include "Platform/SingleInstance.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace Oryx {

namespace ShellDetail {

struct State {
    RCPtr<LControlFactory> factory;
    RCPtr<LStringTable> frameworkStrings;
    bool firstInstance = true;
    std::uint16_t language = 0x0409;
    std::string commandLine; // UTF-8
    std::string windowClass;
    Platform::InstanceLock instanceLock;
    Platform::InstanceServer instanceServer;
    int scale = 1;
};

bool InitWindowSystem();
void TermWindowSystem(State& state);
std::uint16_t UserLanguage();
// Steps 3 to 7 of InitApplication; raises on errors. False when another
// copy took the command line.
bool InitApplication(State& state, const char* guid);
// The start-up error box (framework strings when present).
void ShowStartupError(const State& state);
bool InitInstance(State& state);
// Listens for later copies; their messages reach the current application.
void StartInstanceServer(State& state);
String GetFolder(const State& state, std::int32_t kind);
// "Software\<company>\<application>\<window class>".
std::string PlacementSection(const LFrameworkApp& application, const std::string& windowClass);

} // namespace ShellDetail

template <class TApp> class MFCFrameworkApp {
public:
    MFCFrameworkApp() = default;
    ~MFCFrameworkApp() = default;
    MFCFrameworkApp(const MFCFrameworkApp&) = delete;
    MFCFrameworkApp& operator=(const MFCFrameworkApp&) = delete;

    // The whole-number scale of the windows (0: the desktop's).
    void SetScale(int scale) noexcept { m_state.scale = scale; }

    // The process entry: `commandLine` is the UTF-8 command line, `lcid` -1
    // for the user's language.
    int FrameworkWinMain(const std::string& commandLine, std::int32_t lcid) {
        m_state.commandLine = commandLine;
        if (!ShellDetail::InitWindowSystem())
            return -1;
        m_state.language =
            lcid == -1 ? ShellDetail::UserLanguage() : static_cast<std::uint16_t>(lcid & 0xFFFF);
        int code = 0;
        if (!InitApplication())
            code = -1;
        else if (!InitInstance())
            code = ExitInstance();
        else
            code = Run();
        ShellDetail::TermWindowSystem(m_state);
        return code;
    }

    bool InitApplication() {
        try {
            return ShellDetail::InitApplication(m_state, TApp::kApplicationGuid);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            ShellDetail::ShowStartupError(m_state);
            return false;
        }
    }

    bool InitInstance() { return ShellDetail::InitInstance(m_state); }

    // Errors raised in here are not caught (the caller ends the process).
    int Run() {
        m_application = RCPtr<TApp>(new TApp(m_state.factory, m_state.frameworkStrings, m_state.commandLine));
        m_application->SetLanguage(m_state.language);
        m_application->SetWindowScale(m_state.scale);
        m_application->SetPlacementSection(ShellDetail::PlacementSection(*m_application, m_state.windowClass));
        m_application->ParseCommandLine(String(m_state.commandLine.c_str()));
        const ORYXRESULT started = m_application->RunApplicationStartup();
        if (Failed(started)) {
            if (!m_application->GetStartupError().empty())
                std::fprintf(stderr, "%s\n", m_application->GetStartupError().c_str());
            ORYX_RAISE_FAILED(started, "Oryx::MFCFrameworkApp<class LApplication>::Run");
        }
        ORYX_CHECK_RESULT(m_application->CreateMainWindow(m_application->GetRendererType()),
                          "Oryx::MFCFrameworkApp<class LApplication>::Run");
        ORYX_CHECK_RESULT(m_application->GetRootWindow(0)->SetRootControl(m_application->GetMainControlName()),
                          "Oryx::MFCFrameworkApp<class LApplication>::Run");
        m_application->OnApplicationStarted();
        ShellDetail::StartInstanceServer(m_state);
        m_application->RunApplication();
        m_state.instanceServer.Stop();
        m_application->ShutDown();
        m_application.Reset();
        return 1;
    }

    int ExitInstance() { return 1; }

    // The idle hook: an idle pass while the application runs; more calls
    // only while work is left and the count is below 2.
    bool OnIdle(std::int32_t count) { return m_application && m_application->IdlePass(count); }

    String GetFolder(std::int32_t kind) const { return ShellDetail::GetFolder(m_state, kind); }
    const std::string& GetWindowClassName() const noexcept { return m_state.windowClass; }
    const RCPtr<TApp>& GetApplication() const noexcept { return m_application; }

private:
    ShellDetail::State m_state;
    RCPtr<TApp> m_application;
};

} // namespace Oryx
