#pragma once
// LFrameworkApp: the platform-independent part of the application object.
// It holds the control factory with the string tables and skins, the list of
// root windows (index 0 is the main window's), the default font, the
// application's hot-key table (on the notification center "application")
// and the clipboard object, registers the framework's control classes and
// chooses the skin. One application exists at a time; framework code
// reaches it through GetCurrent().
//
// Thread rule: user-interface thread only (the thread that runs the event
// loop). Other threads reach the application only by posting to the center
// "application".
#include "Application/RootWindow.h"
#include "ControlBase/ControlFactory.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationClient.h"
#include "Platform/Display.h"
#include "Platform/MessageBox.h"
#include "System/GlobalHotKeyManager.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/String.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Oryx {

class LClipboard;

// The notification that asks the program to end.
inline constexpr const char16_t* kExitRequestId = u"NID_APP_EXIT_REQ";
// The program's icon resource, shown by every window.
inline constexpr int kIconResource = 128;
// The notification center of the application.
inline constexpr const char16_t* kApplicationCenterName = u"application";

// Replaces every character that may not stand in a folder name (\ / : * ? "
// < > | & ; , ^ ( )) by "_".
String CleanFolderName(const String& name);
// The folders the shell answers itself: 0 the program's folder, 1 "::" (or
// the folder set with SetResourceFolder), 4 documents; 2 and 3 are the
// application's (empty here). Other kinds raise "Unknown Path ID.".
String GetShellFolder(std::int32_t kind);

class LFrameworkApp : public LNotificationClient {
public:
    // Becomes the current application; finds or creates the center
    // "application" with the hot-key table on it, and the clipboard object.
    LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStrings,
                  std::string commandLineUtf8);
    ~LFrameworkApp() override;
    LFrameworkApp(const LFrameworkApp&) = delete;
    LFrameworkApp& operator=(const LFrameworkApp&) = delete;

    // The application while it exists; null otherwise.
    static LFrameworkApp* GetCurrent() noexcept;

    // Notification client: the exit request sets the shutting-down flag and
    // asks every root window but the main one, the last first, to close.
    ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) override;

    virtual ORYXRESULT ParseCommandLine(const String& commandLine);
    virtual void OnApplicationStarted() {}
    virtual void OnSecondInstance(const String& /*commandLine*/) {}
    bool IsShuttingDown() const noexcept { return m_shuttingDown; }

    // Texts of the version values (Version).
    virtual String GetCompanyName() const;
    virtual String GetProductName() const;
    virtual String GetProductVersion() const;
    virtual String GetSettingsVersion() const { return String(u"1_0_0"); }
    virtual String GetApplicationName() const { return GetProductName(); }
    virtual String GetMainControlName() const { return String(u"mainControl"); }

    // The cursor of a framework cursor name ("UI_CURSOR_ARROW", ...); the
    // arrow for names it does not know.
    virtual Platform::CursorHandle GetCursorHandle(const String& name) const;
    // The program's icon: icon resource 128 (0 when the program has none).
    // Every window of the application shows it.
    virtual Platform::IconHandle GetIcon() const;
    std::uint16_t GetLanguage() const noexcept { return m_language; }
    void SetLanguage(std::uint16_t language) noexcept { m_language = language; }
    // The desktop's user-interface font: face, size in points, style bits
    // (1 bold, 2 italic, 4 underline, 8 strike-out). E_FAIL when unknown.
    virtual ORYXRESULT GetSystemFont(String& faceName, float& size, std::int32_t& style) const;
    Platform::Rect GetWorkArea() const { return Platform::GetWorkArea(); }
    // Well-known folders: 0 program folder, 1 "::" (the program's
    // resources, or the skin folder set with SetResourceFolder), 2 and 3 the
    // common and per-user settings folders, 4 documents. Others raise
    // "Unknown Path ID.".
    virtual String GetFolder(std::int32_t kind) const;
    static void SetResourceFolder(const String& folder);

    RCPtr<LRenderer> GetRenderer() const;
    virtual std::int32_t GetCurrentSkinIndex() { return 0; }
    ORYXRESULT SetSkin(std::int32_t index);

    std::uint32_t GetMilliseconds() const noexcept;
    // The current UTC time: year, month, day of week (0 Sunday), day, hour,
    // minute, second, milliseconds.
    void GetUtcTime(std::array<std::int32_t, 8>& parts) const;
    // The top-level skin control `name` without a root window; null when
    // the skin has none.
    RCPtr<LControl> CreateDetachedControl(const String& name) const;
    // Power events reach the application from the main window: always
    // allowed.
    virtual std::int32_t OnPowerBroadcast(std::uint32_t /*event*/, std::uintptr_t /*data*/) { return 1; }
    virtual double GetElapsedSeconds() { return 0.0; }
    ORYXRESULT QueryKeyState(std::uint32_t virtualKey, bool& down, bool& toggled) const;
    // A modal box owned by the active root window (or root window 0) while
    // the main window exists.
    Platform::MessageBoxResult ShowMessageBox(const String& text, const String& caption,
                                              Platform::MessageBoxButtons buttons,
                                              Platform::MessageBoxIcon icon) const;

    // Root windows, in creation order.
    std::int32_t AddRootWindow(LRootWindow* window);
    ORYXRESULT RemoveRootWindow(LRootWindow* window);
    std::int32_t GetRootWindowCount() const noexcept { return static_cast<std::int32_t>(m_rootWindows.size()); }
    LRootWindow* GetRootWindow(std::int32_t index) const;
    // The root window with the highest index whose OS window is active.
    LRootWindow* GetActiveRootWindow() const;

    // Secondary windows (SecondaryWindows.cpp). `CreateRootWindow` shows an
    // existing control (a detached one) in a new root window at the
    // control's rectangle, taken in the client coordinates of the active
    // root window (or root window 0) and moved into the work area; kind 0
    // is modal (its owner, the active window, is disabled while its loop
    // runs), 1 a pop-up without owner. The window shares that root
    // window's renderer. Returns the new window's index, E_FAIL when it
    // could not be made. GUI thread.
    std::int32_t CreateRootWindow(const RCPtr<LControl>& control, std::int32_t kind, bool systemMenu,
                                  bool minimizeBox, bool maximizeBox);
    // Shows `control` in a modal root window and runs its loop until the
    // window closes (`RequestClose` on it, or its close box with 0); the
    // window is gone afterwards. The modal result, or E_FAIL.
    std::int32_t RunModalWindow(const RCPtr<LControl>& control, bool systemMenu);
    // Shows `control` in a pop-up root window; its index, or E_FAIL.
    std::int32_t OpenPopupWindow(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox,
                                 bool maximizeBox);

    int SetPointerVisible(bool visible) const { return Platform::ShowPointer(visible); }
    ORYXRESULT SetPointerPosition(Platform::Point screen) const;
    Platform::Point GetPointerPosition() const;
    std::uint32_t GetMouseButtons() const;

    // Delivers the application's queued notifications (and "NID_IDLE" on the
    // first pass), then gives each root window, the last first, its idle
    // pass. True when work is left.
    virtual bool DoIdleProcessing(bool first);
    // The event loop's idle hook (main and modal loops): an idle pass while
    // the application is not shutting down, the first after new work with
    // the first-pass flag; more calls only while work is left and `count`
    // is below 2.
    bool IdlePass(int count);

    // Framework start-up: the notification pool, the framework's control
    // classes, the hot keys of the application strings, the clipboard and
    // the skin. E_FAIL when any of it raised.
    virtual ORYXRESULT RunApplicationStartup();
    // Releases the factory, the hot-key table and the clipboard.
    virtual ORYXRESULT ShutDown();
    virtual bool CanExit() { return true; }
    // The text of the error that ended RunApplicationStartup, if any.
    const std::string& GetStartupError() const noexcept { return m_startupError; }

    const RCPtr<LControlFactory>& GetFactory() const noexcept { return m_factory; }
    const std::string& GetCommandLine() const noexcept { return m_commandLine; }
    const RCPtr<LStringTable>& GetFrameworkStrings() const noexcept { return m_frameworkStrings; }
    const RCPtr<LStringTable>& GetApplicationStrings() const noexcept { return m_applicationStrings; }
    const RCPtr<LFont>& GetDefaultFont() const noexcept { return m_defaultFont; }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeys() const noexcept { return m_hotKeys; }
    const RCPtr<LClipboard>& GetClipboard() const noexcept { return m_clipboard; }
    const RCPtr<LNotificationCenter>& GetApplicationCenter() const noexcept { return m_center; }

protected:
    void SetShuttingDown() noexcept { m_shuttingDown = true; }
    // Called by SetSkin after the skin `index` was applied (the program
    // stores the choice).
    virtual void OnSkinChanged(std::int32_t /*index*/) {}

private:
    RCPtr<LControlFactory> m_factory;
    std::string m_commandLine;
    std::vector<RCPtr<LRootWindow>> m_rootWindows;
    RCPtr<LStringTable> m_frameworkStrings;
    RCPtr<LStringTable> m_applicationStrings;
    bool m_shuttingDown = false;
    RCPtr<LFont> m_defaultFont;
    RCPtr<LNotificationCenter> m_center;
    RCPtr<LGlobalHotKeyManager> m_hotKeys;
    RCPtr<LClipboard> m_clipboard;
    std::uint16_t m_language = 0x0409;
    std::string m_startupError;
};

// Registers the framework's control classes: the standard controls, then
// the base control showing its skin's looks for each class of the
// framework's table that has no implementation yet. A failed registration
// raises a failed-result error.
void RegisterFrameworkControlClasses(LControlFactory& factory);
// Registers, for every class of the loaded skins whose name starts with
// `prefix` and that has no class yet, the base control showing the first
// look of its skin.
void RegisterSkinLookFallbacks(LControlFactory& factory, const char16_t* prefix);

} // namespace Oryx
