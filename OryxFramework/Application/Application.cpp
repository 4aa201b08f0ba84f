/*
 * Carries an application through its life around one main window. The command line may pick the
 * raster renderer. Control classes are registered with the factory, and the framework's classes
 * without their own code get a placeholder that shows its skin's first look. The main window is
 * built from the top-level descriptor's layout and put back where it was saved. RunApplication
 * then runs the event loop with idle ticks and saves the placement when the loop ends.
 * CreateMainWindow has to come before RunApplication, which returns at once without a window, and
 * the destructor calls ShutDown.
 */
#include "Application/Application.h"

#include "ControlBase/Control.h"
#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/LayoutDescriptor.h"
#include "Controls/ApplicationClock.h"
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/WindowPlacement.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Exception.h"

#include <cmath>

namespace Oryx {

namespace {

// Every class name in the descriptor tree below `descriptor`.
void CollectClasses(const RCPtr<LControlDescriptor>& descriptor, std::vector<String>& names) {
    // A null child ends only its own branch.
    if (!descriptor)
        return;
    names.push_back(descriptor->className);
    for (std::int32_t i = 0; i < descriptor->children.GetCount(); ++i)
        CollectClasses(descriptor->children[i], names);
}

// Matches "-name" or "/name" only as a whole word bounded by spaces or the line's ends. For
// "renderer_gdi", "app -renderer_gdi" matches; "-renderer_gdix" does not, and the search goes on
// from the next position.
bool HasOption(const std::string& line, const std::string& name) {
    for (const char* prefix : {"-", "/"}) {
        const std::string option = prefix + name;
        for (std::size_t at = line.find(option); at != std::string::npos; at = line.find(option, at + 1)) {
            const std::size_t end = at + option.size();
            const bool startOk = at == 0 || line[at - 1] == ' ';
            const bool endOk = end == line.size() || line[end] == ' ';
            if (startOk && endOk)
                return true;
        }
    }
    return false;
}

// Stands in for a control class without an implementation yet: the base
// control showing the first look of its skin.
class LSkinLookControl : public LControl {
public:
    LSkinLookControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

protected:
    void OnCreateComplete() override {
        LControl::OnCreateComplete();
        // A skin with no looks keeps the index the base control gave it.
        if (GetLookCount() > 0)
            SetLookIndex(0);
    }
};

} // namespace

LApplication::LApplication(const RCPtr<LControlFactory>& factory, std::string commandLine)
    : m_factory(factory), m_commandLine(std::move(commandLine)) {}

LApplication::~LApplication() {
    ShutDown();
}

void LApplication::ParseCommandLine(const std::string& commandLine) {
    if (HasOption(commandLine, "renderer_gdi"))
        m_rendererType = LRenderer::Gdi;
}

void LApplication::RegisterControlClasses(const std::function<void(LControlFactory&)>& registration) {
    if (registration)
        registration(*m_factory);
    // Classes without an implementation yet show the skin's looks through
    // the base control; a class registered above keeps its function.
    std::vector<String> names;
    for (std::int32_t i = 0; i < m_factory->GetTopLevelSkinCount(); ++i)
        CollectClasses(m_factory->GetRootDescriptor(i), names);
    // Every class name found is taken again, even when it repeats; only names under the
    // "Framework." and "ControlPanel." prefixes get the placeholder.
    for (const String& name : names) {
        const std::u16string_view text(name.GetString(), static_cast<std::size_t>(name.GetLength()));
        if (text.starts_with(u"Framework.") || text.starts_with(u"ControlPanel."))
            m_factory->RegisterControlClass(name, &LControl::CreateT<LSkinLookControl>);
    }
}

ORYXRESULT LApplication::CreateMainWindow(std::int32_t rendererType, int scale, const std::string& title,
                                          const std::string& placementSection) {
    const RCPtr<LControlDescriptor> descriptor = m_factory->FindTopLevelDescriptor(String(kMainControlName));
    if (!descriptor || !descriptor->layout)
        ORYX_RAISE_NULL("Invalid Control Name", "Oryx::LApplicationBase<class LApplication>::CreateMainWindow");
    const LLayoutDescriptor& layout = *descriptor->layout;
    // The OpenGL renderer has no window context yet: type 0 draws with the
    // raster renderer.
    const std::int32_t type = rendererType == LRenderer::OpenGL ? LRenderer::Gdi : rendererType;
    const RCPtr<LRenderer> renderer = LRenderer::Create(type);
    RCPtr<LRootWindow> window(new LRootWindow(renderer));
    // Absolute layout values are rounded to the nearest pixel (99.5 gives 100), while the minimum
    // and maximum sizes below are truncated by the cast (99.5 gives 99).
    const Platform::Rect client{static_cast<int>(std::lround(layout.xPosition.abs)),
                                static_cast<int>(std::lround(layout.yPosition.abs)),
                                static_cast<int>(std::lround(layout.xSize.abs)),
                                static_cast<int>(std::lround(layout.ySize.abs))};
    if (!window->CreateOSWindow(title, client, static_cast<int>(layout.xMin.abs), static_cast<int>(layout.yMin.abs),
                                static_cast<int>(layout.xMax.abs), static_cast<int>(layout.yMax.abs), scale))
        return E_FAIL;
    // Closing the window goes through RequestExit, so the exit check can refuse it.
    window->SetCloseHandler([this] { RequestExit(); });
    m_mainWindow = window;
    // Labels and fonts measure text with the main window's renderer; set
    // before the control tree is built, cleared in ShutDown.
    LFont::SetMeasurementRenderer(renderer.Get());
    m_placementSection = placementSection;

    Platform::Window& os = *window->GetOSWindow();
    if (std::optional<Platform::WindowPlacement> saved = Platform::LoadWindowPlacement(placementSection)) {
        // A window saved minimized comes back in its normal state.
        if (saved->showCommand == Platform::kShowMinimized)
            saved->showCommand = Platform::kShowNormal;
        Platform::RestoreWindowPlacement(os, *saved);
    }
    // Back onto a display that exists now.
    const Platform::Rect screen = os.GetScreenClientArea();
    const Platform::Rect placed = Platform::PlaceOnDisplays(screen, Platform::GetDisplayWorkAreas());
    // The client area is set only when PlaceOnDisplays moved it, for example when it was saved on
    // a display no longer present.
    if (!(placed == screen))
        os.SetClientArea(placed);
    return S_OK;
}

int LApplication::RunApplication() {
    if (!m_mainWindow)
        return 1;
    Platform::Window& os = *m_mainWindow->GetOSWindow();
    const Platform::Rect client = os.GetClientArea();
    // The root is laid out from the origin, at the client area's width and height.
    m_mainWindow->Layout(RectT<long>{0, 0, client.width, client.height});
    os.Show(Platform::ShowCommand::Show);
    const RCPtr<LRootWindow> window = m_mainWindow;
    // Timed control work (a held auto-repeat button, a simulated click) runs
    // on the idle passes the 33 ms wake-up timer brings; nothing spins.
    Platform::EventLoop::Run([window](int count) {
        if (!LIdleTicks::IsEmpty())
            LIdleTicks::TickAll();
        return window->DoIdlePass(count == 0);
    });
    // Runs after the loop ends, while the OS window still exists.
    SavePlacement();
    // Returns 1 however the loop ended.
    return 1;
}

bool LApplication::CanExit() const {
    // Without a handler, exit is always allowed.
    return !m_canExit || m_canExit();
}

bool LApplication::RequestExit() {
    if (!CanExit())
        return false;
    // Set before the quit message is posted.
    m_shuttingDown = true;
    Platform::EventLoop::PostQuit(0);
    return true;
}

void LApplication::SavePlacement() {
    // An empty section name means the placement is not kept; the OS window check also covers a
    // window already destroyed.
    if (!m_mainWindow || m_placementSection.empty() || m_mainWindow->GetOSWindow() == nullptr)
        return;
    Platform::SaveWindowPlacement(m_placementSection, Platform::GetWindowPlacement(*m_mainWindow->GetOSWindow()));
}

void LApplication::ShutDown() {
    if (m_mainWindow) {
        // The measurement renderer is the main window's own renderer, so it is cleared first, and
        // the control tree is dropped before the OS window is destroyed. A second call finds no
        // window and only resets the factory again.
        LFont::SetMeasurementRenderer(nullptr);
        m_mainWindow->SetRootControl(RCPtr<LControl>());
        m_mainWindow->DestroyOSWindow();
        m_mainWindow.Reset();
    }
    m_factory.Reset();
}

} // namespace Oryx
