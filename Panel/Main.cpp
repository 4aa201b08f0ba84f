// Kestrel: the control panel. Starts the framework shell (strings and skin,
// single instance, main window with "mainControl", event loop) and ends
// with the shell's exit code: 1 after a normal run, -1 when start-up fails
// or another copy is running.
#include "Application/Application.h"
#include "Controls/StandardControls.h"
#include "Engine/RootModuleEngine.h"
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/Locale.h"
#include "Platform/MessageBox.h"
#include "Platform/SingleInstance.h"
#include "Platform/WindowPlacement.h"
#include "UI/ControlPanelClasses.h"
#include "Utilities/Storage/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "0.0.0"
#endif

namespace {

constexpr const char* kCompanyName = "Kestrel";
constexpr const char* kApplicationName = "Kestrel Control Panel";
// Names the single-instance lock and socket and the placement's section.
constexpr const char* kWindowClass = "KestrelControlPanel";

constexpr const char* kUsage =
    "Usage: Kestrel [options]\n"
    "The Kestrel control panel.\n"
    "\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "  --scale N        draw the window at the whole-number scale N (1 to 8)\n"
    "  -renderer_gdi    draw with the raster renderer\n"
    "  -DEBUG_CONSOLE   trace to the debug console\n";

void ShowStartupError(const std::string& text = "The application encountered problems during startup and will now close.") {
    Oryx::Platform::MessageBoxRequest request;
    request.caption = "Error";
    request.text = text;
    request.icon = Oryx::Platform::MessageBoxIcon::Error;
    Oryx::Platform::ShowMessageBox(request);
}

struct WindowSystemScope {
    bool ok = Oryx::Platform::WindowSystem::Initialize();
    ~WindowSystemScope() {
        if (ok)
            Oryx::Platform::WindowSystem::Shutdown();
    }
};

int RunShell(const std::string& commandLine, int scale) {
    using namespace Oryx;
    WindowSystemScope windowSystem;
    if (!windowSystem.ok)
        return -1;

    // Strings and skins from the program's resources in the user's language.
    RCPtr<LControlFactory> factory;
    try {
        factory = RCPtr<LControlFactory>(new LControlFactory(String(kApplicationName)));
        const ORYXRESULT loaded = factory->Load(String(u"::"), Platform::GetUserLanguageId());
        if (loaded < 0)
            ORYX_RAISE_FAILED(loaded, "Oryx::MFCFrameworkApp<class LApplication>::InitApplication");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kestrel: %s\n", error.what());
        ShowStartupError();
        return -1;
    }

    // Single instance: a second copy hands its command line to the first,
    // which comes forward, and ends.
    Platform::InstanceLock lock;
    if (!lock.Acquire(kWindowClass)) {
        const bool handed = commandLine.empty() ? Platform::ActivateRunningInstance(kWindowClass)
                                                : Platform::SendCommandLineToRunningInstance(kWindowClass, commandLine);
        if (handed)
            return -1;
        // The first copy is starting or closing: run as a full instance.
    }

    LControl::SetFactory(factory.Get());
    struct FactoryScope {
        ~FactoryScope() { LControl::SetFactory(nullptr); }
    } factoryScope;

    LApplication application(factory, commandLine);
    application.ParseCommandLine(commandLine);
    application.RegisterControlClasses([](LControlFactory& controls) {
        RegisterStandardControls(controls);
        RegisterControlPanelClasses(controls);
    });

    RCPtr<LRootModuleEngine> engine(new LRootModuleEngine());
    engine->Initialize(0);

    ORYX_CHECK_RESULT(application.CreateMainWindow(application.GetRendererType(), scale, kCompanyName,
                                                   Platform::ProfileSectionPath(kCompanyName, kApplicationName, kWindowClass)),
                      "Oryx::MFCFrameworkApp<class LApplication>::Run");
    ORYX_CHECK_RESULT(application.GetMainWindow()->SetRootControl(String(LApplication::kMainControlName)),
                      "Oryx::MFCFrameworkApp<class LApplication>::Run");

    // Messages of a second copy arrive on the server's thread; the window
    // work happens on this thread.
    Platform::InstanceServer server;
    server.Start(kWindowClass, [&application](Platform::InstanceMessage message) {
        Platform::EventLoop::Post([&application, message = std::move(message)] {
            LRootWindow* window = application.GetMainWindow();
            if (window == nullptr || window->GetOSWindow() == nullptr)
                return;
            Platform::Window& os = *window->GetOSWindow();
            if (os.GetSizeState() == Platform::SizeState::Minimized)
                os.Show(Platform::ShowCommand::Restore);
            os.BringToTop();
            if (message.kind == Platform::InstanceMessageKind::Data && message.id == Platform::kCommandLineId &&
                Platform::IsValidUtf8(message.data)) {
                const std::string text(message.data.begin(), message.data.end());
                std::printf("second-instance: %s\n", text.c_str());
                std::fflush(stdout);
            }
        });
    });

    const int code = application.RunApplication();
    server.Stop();
    application.ShutDown();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    int scale = 0;
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Kestrel %s\n", KESTREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--scale") == 0) {
            char* end = nullptr;
            const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || value < 1 || value > 8) {
                std::fprintf(stderr, "Kestrel: --scale wants a whole number from 1 to 8\n%s", kUsage);
                return 2;
            }
            scale = static_cast<int>(value);
            ++i;
            continue;
        }
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    try {
        if (scale == 0) {
            scale = Oryx::Platform::GetDesktopScale();
        }
        return RunShell(commandLine, scale);
    } catch (const std::exception& error) {
        // An error out of the running shell ends it in order.
        std::fprintf(stderr, "Kestrel: %s\n", error.what());
        ShowStartupError(error.what());
        return -1;
    }
}
