/*
 * Creates and owns the platform window under a root window and passes that window's messages on to
 * the subclass through OnOSMessage. A message from any other window is ignored. DestroyOSWindow
 * detaches the handler before releasing the window, so nothing reaches this object while the
 * window goes away.
 */
#include "Application/OSWindow.h"

namespace Oryx {

OSWindow::~OSWindow() {
    DestroyOSWindow();
}

bool OSWindow::CreateOSWindow(const std::string& title, const Platform::Rect& client, int minWidth, int minHeight,
                              int maxWidth, int maxHeight, int scale, bool openGL) {
    Platform::WindowStyle style;
    // Fixed only when both sizes are positive and equal in each axis, e.g. a minimum and maximum
    // of 400x300.
    const bool fixed = minWidth > 0 && minWidth == maxWidth && minHeight > 0 && minHeight == maxHeight;
    style.sizingBorder = !fixed;
    // A maximise box appears only when one of the maximum dimensions is zero or negative.
    style.maximizeBox = !fixed && (maxWidth <= 0 || maxHeight <= 0);
    style.hidden = true;
    style.openGL = openGL;
    m_window = Platform::Window::Create(title, client, style, this, scale);
    if (!m_window)
        return false;
    if (!fixed) {
        if (minWidth > 0 || minHeight > 0)
            m_window->SetMinimumSize(minWidth, minHeight);
        if (maxWidth > 0 && maxHeight > 0)
            m_window->SetMaximumSize(maxWidth, maxHeight);
    }
    return true;
}

void OSWindow::SetWakeTimer(bool on) {
    // A repeated start or stop is skipped.
    if (!m_window || on == m_wakeTimer)
        return;
    m_wakeTimer = on;
    if (on)
        m_window->StartTimer(1, 33);
    else
        m_window->StopTimer(1);
}

void OSWindow::DestroyOSWindow() noexcept {
    if (m_window)
        m_window->SetHandler(nullptr);
    m_window.reset();
}

void OSWindow::OnWindowMessage(Platform::Window& window, const Platform::WindowMessage& message) {
    if (&window == m_window.get())
        OnOSMessage(message);
}

} // namespace Oryx
