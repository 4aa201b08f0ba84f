/*
 * Implements the framework application object: the current-instance pointer, the list of root
 * windows, application-wide services such as folders, cursors, fonts, message boxes, time, key and
 * pointer state, skin switching, and the idle work that drives the event loop. The constructor
 * makes the instance current and creates the application center, the hot-key manager and the
 * clipboard. RunApplicationStartup then registers control classes, hot keys and the clipboard and
 * applies a skin. ShutDown and the destructor release these again. Each idle pass processes every
 * notification center, ticks timed control work and runs each root window's idle pass.
 */
#include "Application/FrameworkApp.h"

#include "Application/Clipboard.h"
#include "Application/Version.h"
#include "ControlBase/Control.h"
#include "ControlBase/ControlDescriptor.h"
#include "Controls/ApplicationClock.h"
#include "Controls/StandardControls.h"
#include "Controls/TextClipboard.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "ObjectBase/NotificationQueue.h"
#include "Platform/Clock.h"
#include "Platform/EventLoop.h"
#include "Platform/Icon.h"
#include "Platform/KnownFolders.h"
#include "Platform/ProgramPath.h"
#include "Platform/SystemFont.h"
#include "Utilities/Graphics/ControlFont.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

namespace Oryx {

namespace {

// Set by the constructor. The destructor clears it only when it still points at the instance being
// destroyed.
LFrameworkApp* g_current = nullptr;
// Guards g_resourceFolder, which SetResourceFolder writes and GetShellFolder reads for kind 1.
std::mutex g_folderLock;
String g_resourceFolder;

constexpr const char* kFrameworkAppClass = "Oryx::LFrameworkApp";

// Stands in for a framework class without an implementation yet: the base
// control showing the first look of its skin.
class LSkinLookControl : public LControl {
public:
    LSkinLookControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

protected:
    // Selects look 0 only when the skin defines at least one look.
    void OnCreateComplete() override {
        LControl::OnCreateComplete();
        if (GetLookCount() > 0)
            SetLookIndex(0);
    }
};

constexpr CreateFunction kLook = &LControl::CreateT<LSkinLookControl>;

} // namespace

// Replaces each listed character with an underscore so the name can serve as a folder name. For
// example, "A/B: C" becomes "A_B_ C".
String CleanFolderName(const String& name) {
    std::u16string text(name.GetString(), static_cast<std::size_t>(name.GetLength()));
    for (char16_t& c : text)
        if (std::u16string_view(u"\\/:*?\"<>|&;,^()").find(c) != std::u16string_view::npos)
            c = u'_';
    return String(text.c_str());
}

void RegisterFrameworkControlClasses(LControlFactory& factory) {
    // The controls of the framework register themselves (they keep their
    // class when registered again); every class of the table without an
    // implementation yet shows its skin's looks.
    const ORYXRESULT standard = RegisterStandardControls(factory);
    if (Failed(standard))
        ORYX_RAISE_FAILED(standard, "Oryx::LFrameworkApp::RunApplicationStartup");
    static const char16_t* const kClasses[] = {
        u"Framework.Button", u"Framework.OverlayButton", u"Framework.ListBox", u"Framework.listboxNoScroll",
        u"Framework.ListBoxItem", u"Framework.CheckedListBox", u"Framework.CheckedListBoxItem",
        u"Framework.ListBoxWithIcons", u"Framework.listbox2ColumnSortable", u"Framework.ScrollBar",
        u"Framework.ScrollChannel", u"Framework.ComboBox", u"Framework.ComboTextBox", u"Framework.CheckedComboBox",
        u"Framework.ComboBoxWithIcons", u"Framework.ComboSlider", u"Framework.ComboSlider.DropDownPanel",
        u"Framework.Slider", u"Framework.Knob", u"Framework.TabControl", u"Framework.Label", u"Framework.TextBox",
        u"Framework.NumericUpDown", u"Framework.Panel", u"Framework.ToolTip", u"Framework.PopupMenu",
        u"Framework.MenuItem", u"Framework.ComboMenu", u"Framework.MainMenu", u"Framework.FileDropper",
        u"Framework.StatusBar", u"Framework.SplitterH", u"Framework.SplitterV", u"Framework.LevelMeter",
        u"Framework.ProgressBar",
    };
    for (const char16_t* name : kClasses) {
        // Every class in the table is registered with the skin-look creator. A failed registration
        // raises an error that names RunApplicationStartup.
        const ORYXRESULT result = factory.RegisterControlClass(String(name), kLook);
        if (Failed(result))
            ORYX_RAISE_FAILED(result, "Oryx::LFrameworkApp::RunApplicationStartup");
    }
}

// Walks the descriptor tree of every top-level skin and registers each class name starting with
// `prefix` with the skin-look creator. Names are collected with duplicates, and the registration
// results are ignored.
void RegisterSkinLookFallbacks(LControlFactory& factory, const char16_t* prefix) {
    std::vector<String> names;
    // The generic lambda receives itself as `self`, because a lambda cannot call itself by name.
    auto collect = [&names](auto& self, const RCPtr<LControlDescriptor>& descriptor) -> void {
        if (!descriptor)
            return;
        names.push_back(descriptor->className);
        for (std::int32_t i = 0; i < descriptor->children.GetCount(); ++i)
            self(self, descriptor->children[i]);
    };
    for (std::int32_t i = 0; i < factory.GetTopLevelSkinCount(); ++i)
        collect(collect, factory.GetRootDescriptor(i));
    const std::u16string_view start(prefix);
    for (const String& name : names) {
        const std::u16string_view text(name.GetString(), static_cast<std::size_t>(name.GetLength()));
        // A class registered already keeps its function.
        if (text.starts_with(start))
            factory.RegisterControlClass(name, kLook);
    }
}

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStrings,
                             std::string commandLineUtf8)
    : m_factory(factory), m_commandLine(std::move(commandLineUtf8)), m_frameworkStrings(frameworkStrings) {
    // The application strings come from the factory. When there is no factory, or it returns none,
    // an empty table is used, so later users always find a table.
    if (m_factory)
        m_applicationStrings = m_factory->GetApplicationStrings();
    if (!m_applicationStrings)
        m_applicationStrings = RCPtr<LStringTable>(new LStringTable());
    g_current = this;
    m_center = GetNotificationCenterManager()->GetCenter(kApplicationCenterName);
    // Hot keys deliver their notifications through the application center's posting receiver.
    m_hotKeys = RCPtr<LGlobalHotKeyManager>(new LGlobalHotKeyManager(m_center->GetPostingReceiver()));
    m_clipboard = RCPtr<LClipboard>(new LClipboard());
}

LFrameworkApp::~LFrameworkApp() {
    // Every registration ends, the centers go with the manager, the pool is
    // switched off.
    SetNotificationPostedHook(nullptr);
    UnregisterAll();
    m_rootWindows.clear();
    // The text clipboard is uninstalled only when this clipboard is still the installed one. A
    // clipboard installed by other code stays in place.
    if (m_clipboard && &LTextClipboard::Get() == static_cast<ITextClipboard*>(m_clipboard.Get()))
        LTextClipboard::Install(nullptr);
    m_clipboard.Reset();
    m_hotKeys.Reset();
    m_center.Reset();
    ReleaseNotificationCenterManager();
    EnableNotificationPool(false);
    if (g_current == this)
        g_current = nullptr;
}

LFrameworkApp* LFrameworkApp::GetCurrent() noexcept {
    return g_current;
}

// On the exit request, marks the application as shutting down, which makes IdlePass stop the loop.
// It then asks every root window except index 0 to close, from the last one down to index 1.
ORYXRESULT LFrameworkApp::ReceiveNotification(LNotificationDistributor* /*sender*/, LNotification* notification) {
    if (notification == nullptr || String(notification->GetID()) != String(kExitRequestId))
        return S_OK;
    m_shuttingDown = true;
    for (std::int32_t i = GetRootWindowCount() - 1; i >= 1; --i)
        m_rootWindows[static_cast<std::size_t>(i)]->RequestClose(0);
    return S_OK;
}

ORYXRESULT LFrameworkApp::ParseCommandLine(const String& /*commandLine*/) {
    return S_OK;
}

String LFrameworkApp::GetCompanyName() const {
    return Version().QueryValue(String(u"CompanyName"));
}

String LFrameworkApp::GetProductName() const {
    return Version().QueryValue(String(u"ProductName"));
}

String LFrameworkApp::GetProductVersion() const {
    return Version().QueryValue(String(u"ProductVersion"));
}

Platform::IconHandle LFrameworkApp::GetIcon() const {
    return Platform::LoadResourceIcon(kIconResource);
}

// Maps a framework cursor name to a system cursor. Any name not in the table gets the arrow.
Platform::CursorHandle LFrameworkApp::GetCursorHandle(const String& name) const {
    using Platform::SystemCursor;
    struct Entry {
        const char16_t* name;
        SystemCursor cursor;
    };
    static constexpr Entry kCursors[] = {
        {u"UI_CURSOR_ARROW", SystemCursor::Arrow},        {u"UI_CURSOR_IBEAM", SystemCursor::IBeam},
        {u"UI_CURSOR_WAIT", SystemCursor::Wait},          {u"UI_CURSOR_CROSS", SystemCursor::Cross},
        {u"UI_CURSOR_UP_ARROW", SystemCursor::UpArrow},   {u"UI_CURSOR_SIZE_ALL", SystemCursor::SizeAll},
        {u"UI_CURSOR_SIZE_NWSE", SystemCursor::SizeNWSE}, {u"UI_CURSOR_SIZE_NESW", SystemCursor::SizeNESW},
        {u"UI_CURSOR_SIZE_WE", SystemCursor::SizeWE},     {u"UI_CURSOR_SIZE_NS", SystemCursor::SizeNS},
        {u"UI_CURSOR_NO_DROP", SystemCursor::No},         {u"UI_CURSOR_HAND", SystemCursor::Hand},
        {u"UI_CURSOR_APP_STARTING", SystemCursor::AppStarting}, {u"UI_CURSOR_HELP", SystemCursor::Help},
    };
    for (const Entry& entry : kCursors)
        if (name == String(entry.name))
            return Platform::GetSystemCursor(entry.cursor);
    return Platform::GetSystemCursor(SystemCursor::Arrow);
}

ORYXRESULT LFrameworkApp::GetSystemFont(String& faceName, float& size, std::int32_t& style) const {
    // The outputs are reset first, so a failure leaves an empty name, size 0 and style 0.
    faceName = String();
    size = 0.0f;
    style = 0;
    const std::optional<Platform::SystemFont> font = Platform::GetSystemUiFont();
    if (!font)
        return E_FAIL;
    faceName = String(font->family.c_str());
    size = font->points;
    style = font->style;
    return S_OK;
}

void LFrameworkApp::SetResourceFolder(const String& folder) {
    std::lock_guard lock(g_folderLock);
    g_resourceFolder = folder;
}

// Kind 0 is the program folder. Kind 1 is the resource folder, or the literal "::" when none was
// set. Kinds 2 and 3 are empty here, since GetFolder resolves them. Kind 4 is Documents. Any other
// kind raises OutOfRangeError.
String GetShellFolder(std::int32_t kind) {
    switch (kind) {
    case 0:
        return String(Platform::GetProgramFolder().c_str());
    case 1: {
        std::lock_guard lock(g_folderLock);
        return g_resourceFolder.IsEmpty() ? String(u"::") : g_resourceFolder;
    }
    case 2:
    case 3:
        return String();
    case 4:
        return String(Platform::GetKnownFolder(Platform::KnownFolder::Documents, false).c_str());
    default:
        ORYX_RAISE(OutOfRangeError, "Unknown Path ID.", "Oryx::MFCFrameworkApp<class LApplication>::GetFolder");
    }
}

// Kind 2 uses the common and kind 3 the local application-data folder, each followed by the
// cleaned company name. For example, company "A/B" gives base + "/A_B". The result is empty when
// the base folder is unknown or the folders cannot be created.
String LFrameworkApp::GetFolder(std::int32_t kind) const {
    if (kind != 2 && kind != 3)
        return GetShellFolder(kind);
    const std::string base = Platform::GetKnownFolder(
        kind == 2 ? Platform::KnownFolder::CommonAppData : Platform::KnownFolder::LocalAppData, true);
    if (base.empty())
        return String();
    const std::string folder =
        base + "/" + std::string(NarrowString(CleanFolderName(GetCompanyName()).GetString()).GetString());
    return Platform::MakeDirectories(folder) ? String(folder.c_str()) : String();
}

// Returns the renderer of the first root window. With no windows it returns an empty pointer.
RCPtr<LRenderer> LFrameworkApp::GetRenderer() const {
    if (m_rootWindows.empty())
        return RCPtr<LRenderer>();
    return m_rootWindows.front()->GetRenderer();
}

ORYXRESULT LFrameworkApp::SetSkin(std::int32_t index) {
    String face;
    float size = 0.0f;
    std::int32_t style = 0;
    // A missing system UI font raises before the skin changes. The system font's values are handed
    // to the factory's GetDefaultFont before the font is looked up.
    const ORYXRESULT font = GetSystemFont(face, size, style);
    if (Failed(font))
        ORYX_RAISE_FAILED(font, "Oryx::LFrameworkApp::SetSkin");
    if (!m_factory)
        return E_FAIL;
    const ORYXRESULT chosen = m_factory->SetCurrentSkinIndex(index);
    if (Failed(chosen))
        return chosen;
    m_factory->GetDefaultFont(face, size, style);
    m_defaultFont = LFont::Find(face, size, style);
    SetDefaultFont(m_defaultFont);
    for (const RCPtr<LRootWindow>& window : m_rootWindows) {
        // The window that shows the wait cursor is looked up again for each window: the active
        // root window, or else the first one. Its previous cursor is restored after the reskin and
        // layout.
        LRootWindow* active = GetActiveRootWindow();
        LRootWindow* cursorWindow = active != nullptr ? active : m_rootWindows.front().Get();
        const Platform::CursorHandle previous =
            cursorWindow->SetWindowCursor(GetCursorHandle(String(u"UI_CURSOR_WAIT")));
        if (const RCPtr<LControl>& root = window->GetRootControl())
            m_factory->Reskin(RCPtr<IControlFactoryTarget>(root.Get()));
        window->LayoutToClient();
        cursorWindow->SetWindowCursor(previous);
    }
    // Runs only after every root window has been reskinned and laid out again.
    OnSkinChanged(index);
    return S_OK;
}

std::uint32_t LFrameworkApp::GetMilliseconds() const noexcept {
    return Platform::GetTickCountMs();
}

// Fills year, month (1 to 12), weekday (0 is Sunday), day, hour, minute, second and millisecond,
// all in UTC.
void LFrameworkApp::GetUtcTime(std::array<std::int32_t, 8>& parts) const {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(floor<milliseconds>(now - day));
    parts = {static_cast<std::int32_t>(static_cast<int>(date.year())),
             static_cast<std::int32_t>(static_cast<unsigned>(date.month())),
             static_cast<std::int32_t>(weekday(day).c_encoding()),
             static_cast<std::int32_t>(static_cast<unsigned>(date.day())),
             static_cast<std::int32_t>(time.hours().count()),
             static_cast<std::int32_t>(time.minutes().count()),
             static_cast<std::int32_t>(time.seconds().count()),
             static_cast<std::int32_t>(time.subseconds().count())};
}

// Creates a top-level control with no parent. The result is empty when there is no factory or the
// created object is not an LControl.
RCPtr<LControl> LFrameworkApp::CreateDetachedControl(const String& name) const {
    if (!m_factory)
        return RCPtr<LControl>();
    const RCPtr<IControlFactoryTarget> created = m_factory->CreateTopLevelControl(name, nullptr);
    return RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
}

// The outputs are cleared before the platform query, and the result is always S_OK.
ORYXRESULT LFrameworkApp::QueryKeyState(std::uint32_t virtualKey, bool& down, bool& toggled) const {
    down = false;
    toggled = false;
    Platform::QueryKeyState(virtualKey, down, toggled);
    return S_OK;
}

Platform::MessageBoxResult LFrameworkApp::ShowMessageBox(const String& text, const String& caption,
                                                         Platform::MessageBoxButtons buttons,
                                                         Platform::MessageBoxIcon icon) const {
    Platform::MessageBoxRequest request;
    request.text = NarrowString(text.GetString()).GetString();
    request.caption = NarrowString(caption.GetString()).GetString();
    request.buttons = buttons;
    request.icon = icon;
    // The box has an owner only when the first root window has an OS window. The owner is then the
    // active root window, or else window 0.
    request.hasOwner = !m_rootWindows.empty() && m_rootWindows.front()->GetOSWindow() != nullptr;
    RCPtr<LRootWindow> owner;
    if (request.hasOwner)
        owner = RCPtr<LRootWindow>(GetActiveRootWindow() != nullptr ? GetActiveRootWindow() : GetRootWindow(0));
    const Platform::MessageBoxResult result = Platform::ShowMessageBox(request);
    // The box took the activation and the focus (the system may tell only
    // later); its owner gets them back, as the system gives them back to a
    // box's owner window.
    if (owner && owner->GetOSWindow() != nullptr && owner->GetOSWindow()->IsVisible())
        owner->GetOSWindow()->TakeFocus();
    return result;
}

// A window already in the list keeps its place. For example, adding the window at index 1 again
// returns 1 and the list does not grow.
std::int32_t LFrameworkApp::AddRootWindow(LRootWindow* window) {
    for (std::size_t i = 0; i < m_rootWindows.size(); ++i)
        if (m_rootWindows[i].Get() == window)
            return static_cast<std::int32_t>(i);
    m_rootWindows.emplace_back(window);
    return GetRootWindowCount() - 1;
}

// Returns S_FALSE when the window is not in the list.
ORYXRESULT LFrameworkApp::RemoveRootWindow(LRootWindow* window) {
    const auto found = std::find_if(m_rootWindows.begin(), m_rootWindows.end(),
                                    [window](const RCPtr<LRootWindow>& w) { return w.Get() == window; });
    if (found == m_rootWindows.end())
        return S_FALSE;
    m_rootWindows.erase(found);
    return S_OK;
}

LRootWindow* LFrameworkApp::GetRootWindow(std::int32_t index) const {
    if (index < 0 || index >= GetRootWindowCount())
        return nullptr;
    return m_rootWindows[static_cast<std::size_t>(index)].Get();
}

// Searches from the last-added window backwards and returns the first one whose OS window is
// active.
LRootWindow* LFrameworkApp::GetActiveRootWindow() const {
    for (auto it = m_rootWindows.rbegin(); it != m_rootWindows.rend(); ++it)
        if (const Platform::Window* os = (*it)->GetOSWindow(); os != nullptr && os->IsActive())
            return it->Get();
    return nullptr;
}

ORYXRESULT LFrameworkApp::SetPointerPosition(Platform::Point screen) const {
    return Platform::SetPointerPosition(screen) ? S_OK : E_FAIL;
}

Platform::Point LFrameworkApp::GetPointerPosition() const {
    // Adds the client-area origin to the client pointer position. For example, client (10,20) in
    // an area at (100,200) gives (110,220).
    if (LRootWindow* active = GetActiveRootWindow()) {
        const Platform::Point client = active->GetOSWindow()->GetPointer();
        const Platform::Rect screen = active->GetOSWindow()->GetScreenClientArea();
        return Platform::Point{screen.x + client.x, screen.y + client.y};
    }
    return Platform::GetPointerPosition();
}

std::uint32_t LFrameworkApp::GetMouseButtons() const {
    if (LRootWindow* active = GetActiveRootWindow())
        return static_cast<std::uint32_t>(active->GetOSWindow()->GetButtons());
    return static_cast<std::uint32_t>(Platform::GetPointerButtons());
}

bool LFrameworkApp::DoIdleProcessing(bool first) {
    bool work = GetNotificationCenterManager()->ProcessAllCenters(first);
    // Timed control work (a held auto-repeat button, a simulated click).
    if (!LIdleTicks::IsEmpty())
        LIdleTicks::TickAll();
    // A pass may close (and remove) windows: walk a copy.
    const std::vector<RCPtr<LRootWindow>> windows = m_rootWindows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        work = (*it)->DoIdlePass(first) || work;
    // The wake-up timer runs only while timed work waits; posted
    // notifications wake the loop through the posted hook.
    const bool timed = !LIdleTicks::IsEmpty();
    // After the pass, each window's wake timer runs exactly when timed work remains.
    for (const RCPtr<LRootWindow>& window : m_rootWindows)
        window->SetWakeTimer(timed);
    return work;
}

// Count 0 is the first pass after new work. The loop asks for another pass only while work remains
// and count is below 2, so passes 0, 1 and 2 are at most three in a row.
bool LFrameworkApp::IdlePass(int count) {
    if (IsShuttingDown())
        return false;
    return DoIdleProcessing(count == 0) && count < 2;
}

// The order matters. The pool and the wake hook come first, then class registration, hot keys from
// the "GHK" entries, clipboard registration and installation, and the skin last. A std::exception
// from any step is kept in m_startupError and turned into E_FAIL.
ORYXRESULT LFrameworkApp::RunApplicationStartup() {
    try {
        EnableNotificationPool(true);
        // A notification posted from any thread (the engine's values) wakes
        // the loop, which delivers it in its idle pass.
        SetNotificationPostedHook(&Platform::EventLoop::Wake);
        if (!m_factory)
            return E_FAIL;
        RegisterFrameworkControlClasses(*m_factory);
        m_hotKeys->AddHotKeys(m_applicationStrings, String(u"GHK"));
        m_clipboard->Initialize(m_center.Get());
        LTextClipboard::Install(m_clipboard.Get());
        const std::int32_t skins = m_factory->GetTopLevelSkinCount();
        const std::int32_t stored = GetCurrentSkinIndex();
        // A stored index outside the skins falls back into them.
        const std::int32_t index = std::clamp(stored, 0, std::max(0, skins - 1));
        const ORYXRESULT skin = SetSkin(index);
        if (Failed(skin))
            ORYX_RAISE_FAILED(skin, kFrameworkAppClass + std::string("::RunApplicationStartup"));
        return S_OK;
    } catch (const std::exception& error) {
        m_startupError = error.what();
        return E_FAIL;
    }
}

// Releases the factory, the hot keys and the clipboard. Root windows are not touched here, and the
// clipboard is uninstalled only when it is still the installed one.
ORYXRESULT LFrameworkApp::ShutDown() {
    m_factory.Reset();
    m_hotKeys.Reset();
    if (m_clipboard && &LTextClipboard::Get() == static_cast<ITextClipboard*>(m_clipboard.Get()))
        LTextClipboard::Install(nullptr);
    m_clipboard.Reset();
    return S_OK;
}

} // namespace Oryx
