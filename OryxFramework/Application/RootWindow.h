#pragma once
// LRootWindow: holds a control tree in an OS window. It turns the window's
// messages into control input (mouse with capture, wheel with accumulation
// to whole notches, keys with their sides, focus, activation, size, close),
// and paints what the tree invalidated with its renderer into a logical
// image that is copied, scaled up by whole pixels, to the window's surface;
// only the invalid rectangle is drawn and presented.
//
// Thread rule: user-interface thread only, like the controls it holds.
#include "Application/OSWindow.h"
#include "ControlBase/Control.h"
#include "ControlBase/IRootWindow.h"
#include "ObjectBase/NotificationCenter.h"
#include "Platform/Display.h"
#include "System/GlobalHotKeyManager.h"
#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Bitmap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Oryx {

class LVisualPart;

class LRootWindow : public IRootWindow, public OSWindow {
public:
    explicit LRootWindow(const RCPtr<LRenderer>& renderer);
    ~LRootWindow() override;

    // Installs `control` as the root control filling the client area (null
    // detaches the current one).
    ORYXRESULT SetRootControl(const RCPtr<LControl>& control);
    // Creates the top-level skin control `name` for this window and
    // installs it. E_FAIL when the skin has no such control.
    ORYXRESULT SetRootControl(const String& name);
    const RCPtr<LControl>& GetRootControl() const noexcept { return m_root; }

    // Input entry points, in client coordinates (logical pixels). They do
    // nothing while the OS window is not the active window (a press on an
    // inactive window activates it first, see OnOSMessage). A root window
    // without an OS window takes input as given: nothing but a caller
    // driving the tree directly (a test) can send it any.
    // kind 0 press, 1 release, 2 double click; button 1, 2 or 4.
    void OnMouseButton(std::int32_t kind, std::uint32_t button, std::uint32_t modifiers, PointD point);
    void OnMouseMove(PointD point, std::uint32_t modifiers);
    // direction 0 vertical negative, 1 vertical positive, 2 horizontal
    // negative, 3 horizontal positive.
    void OnMouseWheel(PointD point, std::uint32_t modifiers, std::int32_t direction);
    void OnKey(LKeyParam* key);

    // Lays the root control out to the client area.
    void Layout(const RectT<long>& client);
    // Lays the root control out to the OS window's client area.
    void LayoutToClient();
    // One idle pass: a requested close ends the window's modal loop with
    // the requested result, or destroys a window that is not modal (it
    // leaves the application's list). True when work is left.
    bool DoIdlePass(bool first);
    // Asks the window to close at its next idle pass. E_FAIL without an
    // OS window.
    ORYXRESULT RequestClose(std::int32_t modalResult);
    bool IsCloseRequested() const noexcept { return m_closeRequested; }
    // The close box of the application's root window 0 posts
    // "NID_APP_EXIT_REQ" to the center "application"; any other window's
    // requests its own close.

    const RCPtr<LRenderer>& GetRenderer() const noexcept { return m_renderer; }
    // The window's own notification queue (delivered in its idle pass) and
    // its hot-key table on it, filled from the root control's "GHK" entries.
    const RCPtr<LNotificationCenter>& GetQueue() const noexcept { return m_queue; }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeys() const noexcept { return m_hotKeys; }
    // The innermost focused control, or null.
    LControl* GetFocusControl() const noexcept { return m_focus; }
    // Makes `cursor` the pointer's shape over the window (0: the arrow);
    // returns the previous one.
    Platform::CursorHandle SetWindowCursor(Platform::CursorHandle cursor);
    // Frames presented so far (for start-up measurements and tests).
    std::uint64_t GetPresentCount() const noexcept { return m_presents; }

    // IRootWindow
    RectT<double> GetTopLevelFrame() const override;
    void MoveWindowTo(const RectT<long>& bounds) override;
    void SetTitle(const String& title) override;
    void SetCaptureControl(LControl* control) override;
    void ReleaseCaptureControl(LControl* control) override;
    void RedeliverPointer() override;
    void OnFocusControlChanged(LControl* control) override;
    ORYXRESULT MoveFocus(LKeyParam* key) override;
    void InvalidateRect(const RectT<long>& rect) override;

protected:
    void OnOSMessage(const Platform::WindowMessage& message) override;

private:
    bool TakesInput() const;
    void Paint(const Platform::Rect& area);
    // A window drawn by OpenGL: the renderer presents on the window itself.
    void PaintOnWindow(Platform::Window& window);
    void OnWheelDelta(const Platform::WindowMessage& message);
    RCPtr<LControl> TargetAt(PointD point) const;
    // Gives every image part of the tree without a bitmap its cut-out.
    void SupplyBitmaps(LControl& control);
    void SupplyBitmap(LVisualPart* part);

    RCPtr<LRenderer> m_renderer;
    std::map<std::u16string, RCPtr<LBitmap>> m_images; // whole images by file name
    RCPtr<LRenderContextInfo> m_context;
    std::vector<std::uint32_t> m_image; // logical pixels of the client area
    std::int32_t m_imageWidth = 0;
    std::int32_t m_imageHeight = 0;
    std::int32_t m_width = 1024;
    std::int32_t m_height = 768;
    RCPtr<LControl> m_root;
    LControl* m_focus = nullptr;
    LControl* m_capture = nullptr;
    std::uint32_t m_pressed = 0;
    std::int32_t m_wheelX = 0;
    std::int32_t m_wheelY = 0;
    PointD m_pointer{-1.0, -1.0};
    std::uint32_t m_modifiers = 0;
    bool m_active = false;
    bool m_moving = false;
    std::uint64_t m_presents = 0;
    RCPtr<LNotificationCenter> m_queue;
    RCPtr<LGlobalHotKeyManager> m_hotKeys;
    bool m_closeRequested = false;
    std::int32_t m_closeResult = 0;
};

} // namespace Oryx
