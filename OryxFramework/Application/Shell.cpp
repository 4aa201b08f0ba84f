#include "Application/Shell.h"

#include "Application/Version.h"
#include "ControlBase/Control.h"
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/Locale.h"
#include "Platform/MessageBox.h"
#include "Platform/WindowPlacement.h"
#include "Utilities/Storage/DebugTracer.h"
#include "Utilities/Storage/Exception.h"

namespace Oryx::ShellDetail {

namespace {

constexpr const char* kStartupText = "The application encountered problems during startup and will now close.";

String ProductName() {
    try {
        return Version().QueryValue(String(u"ProductName"));
    } catch (const std::exception&) {
        return String();
    }
}

// What the first copy does with a later copy's message: its main window
// comes forward (restored when minimised); a handed-over command line goes
// to the application when the window is enabled.
void OnInstanceMessage(const Platform::InstanceMessage& message) {
    LFrameworkApp* application = LFrameworkApp::GetCurrent();
    LRootWindow* window = application != nullptr ? application->GetRootWindow(0) : nullptr;
    if (window == nullptr || window->GetOSWindow() == nullptr)
        return;
    Platform::Window& os = *window->GetOSWindow();
    // The last active pop-up, taken before raising the main window makes
    // that one the active window.
    const RCPtr<LRootWindow> popup(application->GetActiveRootWindow());
    if (os.GetSizeState() == Platform::SizeState::Minimized)
        os.Show(Platform::ShowCommand::Restore);
    os.BringToTop();
    if (popup && popup.Get() != window && popup->GetOSWindow() != nullptr)
        popup->GetOSWindow()->BringToTop();
    if (message.kind != Platform::InstanceMessageKind::Data || message.id != Platform::kCommandLineId ||
        !Platform::IsValidUtf8(message.data))
        return;
    // The text ends with its NUL.
    std::string text(message.data.begin(), message.data.end());
    if (const std::size_t end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    std::printf("second-instance: %s\n", text.c_str());
    std::fflush(stdout);
    if (os.IsEnabled())
        application->OnSecondInstance(String(text.c_str()));
}

} // namespace

bool InitWindowSystem() {
    return Platform::WindowSystem::Initialize();
}

void TermWindowSystem(State& state) {
    LControl::SetFactory(nullptr);
    SetVersionErrorStrings(RCPtr<LStringTable>());
    state.instanceServer.Stop();
    state.factory.Reset();
    state.frameworkStrings.Reset();
    Platform::WindowSystem::Shutdown();
}

std::uint16_t UserLanguage() {
    return static_cast<std::uint16_t>(Platform::GetUserLanguageId() & 0xFFFF);
}

bool InitApplication(State& state, const char* guid) {
    if (state.scale <= 0)
        state.scale = Platform::GetDesktopScale();
    state.factory = RCPtr<LControlFactory>(new LControlFactory(ProductName()));
    const ORYXRESULT loaded = state.factory->Load(GetFolder(state, 1), state.language);
    if (Failed(loaded))
        ORYX_RAISE_FAILED(loaded, "Oryx::MFCFrameworkApp<class LApplication>::InitApplication");
    state.frameworkStrings = state.factory->GetFrameworkStrings();
    SetVersionErrorStrings(state.frameworkStrings);
    LControl::SetFactory(state.factory.Get());
    state.windowClass = std::string(guid) + "_ControlPanel";

    // Single instance: the lock tells whether a copy runs; a later copy
    // hands its command line over and ends, unless nobody answers (the
    // first copy is starting or closing): then it runs as a full copy.
    state.firstInstance = state.instanceLock.Acquire(state.windowClass);
    if (!state.firstInstance) {
        const bool handed = state.commandLine.empty()
                                ? Platform::ActivateRunningInstance(state.windowClass)
                                : Platform::SendCommandLineToRunningInstance(state.windowClass, state.commandLine) ||
                                      Platform::ActivateRunningInstance(state.windowClass);
        if (handed)
            return false;
    }
    return true;
}

void ShowStartupError(const State& state) {
    Platform::MessageBoxRequest request;
    request.caption = "Error";
    request.text = kStartupText;
    if (state.frameworkStrings) {
        String text;
        String caption;
        if (state.frameworkStrings->GetString(String(u"STARTUP_ERROR"), text) &&
            state.frameworkStrings->GetString(String(u"STARTUP_ERROR_CAPTION"), caption)) {
            request.text = NarrowString(text.GetString()).GetString();
            request.caption = NarrowString(caption.GetString()).GetString();
        }
    }
    request.icon = Platform::MessageBoxIcon::Error;
    Platform::ShowMessageBox(request);
}

bool InitInstance(State& state) {
    // "-DEBUG_CONSOLE" opens the debug console; "-DEBUG_CONSOLE:port:host"
    // sends the trace to a UDP port.
    DebugTracer::GetInstance().ApplyCommandLine(state.commandLine);
    return true;
}

void StartInstanceServer(State& state) {
    state.instanceServer.Start(state.windowClass, [](Platform::InstanceMessage message) {
        Platform::EventLoop::Post([message = std::move(message)] { OnInstanceMessage(message); });
    });
}

String GetFolder(const State& /*state*/, std::int32_t kind) {
    if (kind == 2 || kind == 3) {
        LFrameworkApp* application = LFrameworkApp::GetCurrent();
        return application != nullptr ? application->GetFolder(kind) : String();
    }
    return GetShellFolder(kind);
}

std::string PlacementSection(const LFrameworkApp& application, const std::string& windowClass) {
    return Platform::ProfileSectionPath(NarrowString(application.GetCompanyName().GetString()).GetString(),
                                        NarrowString(application.GetApplicationName().GetString()).GetString(),
                                        windowClass);
}

} // namespace Oryx::ShellDetail
