#pragma once
// OSWindow: one platform window and the message sink it reports to. The
// root window builds on it; the platform window is created hidden and lives
// exactly as long as this object.
//
// Thread rule: user-interface thread only (the thread that runs the event
// loop); the platform layer checks it.
#include "Platform/Window.h"

#include <memory>
#include <string>

namespace Oryx {

class OSWindow : public Platform::IWindowHandler {
public:
    OSWindow() = default;
    ~OSWindow() override;
    OSWindow(const OSWindow&) = delete;
    OSWindow& operator=(const OSWindow&) = delete;

    // Creates the platform window (hidden) with the client rectangle in
    // logical pixels. Fixed size when the minimum and maximum sizes are
    // equal, else a sizing border, with a maximise box when there is no
    // maximum. False when the window system refused. With `openGL` the
    // window is drawn by an OpenGL context rather than through its pixels.
    bool CreateOSWindow(const std::string& title, const Platform::Rect& client, int minWidth, int minHeight,
                        int maxWidth, int maxHeight, int scale, bool openGL = false);
    void DestroyOSWindow() noexcept;

    Platform::Window* GetOSWindow() const noexcept { return m_window.get(); }
    // Runs or stops the window's 33 ms wake-up timer (timer 1). It runs only
    // while timed work waits (an auto-repeating button, a delayed tip):
    // queued notifications wake the loop themselves, so an idle window
    // sleeps. GUI thread.
    void SetWakeTimer(bool on);

protected:
    // Every platform message of the window, in order.
    virtual void OnOSMessage(const Platform::WindowMessage& message) = 0;

private:
    void OnWindowMessage(Platform::Window& window, const Platform::WindowMessage& message) final;

    std::unique_ptr<Platform::Window> m_window;
    bool m_wakeTimer = false;
};

} // namespace Oryx
