// LFrameworkApp: secondary root windows, modal and pop-up, for controls shown
// beside the main window.
#include "Application/FrameworkApp.h"

#include "Application/RootWindow.h"
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/WindowPlacement.h"
#include "Utilities/Storage/String.h"

#include <cmath>

namespace Oryx {

// Returns the new window's index in the application's list, or E_FAIL; kind must be 0 (used by
// RunModalWindow) or 1 (used by OpenPopupWindow).
std::int32_t LFrameworkApp::CreateRootWindow(const RCPtr<LControl>& control, std::int32_t kind, bool /*systemMenu*/,
                                             bool /*minimizeBox*/, bool maximizeBox) {
    if (!control || (kind != 0 && kind != 1))
        return E_FAIL;
    // The active root window, or else window 0, supplies the screen position, scale and renderer,
    // so the new window needs one with an OS window and a renderer.
    LRootWindow* reference = GetActiveRootWindow();
    if (reference == nullptr)
        reference = GetRootWindow(0);
    if (reference == nullptr || reference->GetOSWindow() == nullptr || !reference->GetRenderer())
        return E_FAIL;
    Platform::Window& os = *reference->GetOSWindow();
    // The control's rectangle in the reference window's client area, on the
    // screen, then moved into the work area.
    const RectT<double> bounds = control->GetBounds();
    const Platform::Rect client = os.GetScreenClientArea();
    // Example: bounds x 10, width 200.4 and scale 2 give width 200 and a screen rectangle starting
    // at client.x + 20 with width 400.
    const int scale = std::max(1, os.GetScale());
    const int width = std::max(1, static_cast<int>(std::lround(bounds.width)));
    const int height = std::max(1, static_cast<int>(std::lround(bounds.height)));
    Platform::Rect rect{client.x + static_cast<int>(std::lround(bounds.x)) * scale,
                        client.y + static_cast<int>(std::lround(bounds.y)) * scale, width * scale, height * scale};
    rect = Platform::PlaceOnDisplays(rect, Platform::GetDisplayWorkAreas());

    RCPtr<LRootWindow> window(new LRootWindow(reference->GetRenderer()));
    std::string title;
    if (!control->GetLabel().IsEmpty())
        title = NarrowString(control->GetLabel().GetString()).GetString();
    // Fixed size unless a maximise box is asked for (then a sizing border).
    const int fixedWidth = maximizeBox ? 0 : width;
    const int fixedHeight = maximizeBox ? 0 : height;
    // The position stays in screen pixels from the placed rectangle, while the size is passed in
    // logical pixels together with the scale.
    const Platform::Rect logical{rect.x, rect.y, width, height};
    if (!window->CreateOSWindow(title, logical, fixedWidth, fixedHeight, fixedWidth, fixedHeight, scale,
                                reference->GetRenderer()->GetType() == LRenderer::OpenGL))
        return E_FAIL;
    window->GetOSWindow()->SetIcon(GetIcon());
    const std::int32_t index = AddRootWindow(window.Get());
    // On a failure the OS window is destroyed and the list entry removed, so no half-built window
    // remains.
    if (index < 0 || Failed(window->SetRootControl(control))) {
        window->DestroyOSWindow();
        RemoveRootWindow(window.Get());
        return E_FAIL;
    }
    window->LayoutToClient();
    window->GetOSWindow()->Show(Platform::ShowCommand::Show);
    return index;
}

std::int32_t LFrameworkApp::RunModalWindow(const RCPtr<LControl>& control, bool systemMenu) {
    LRootWindow* active = GetActiveRootWindow();
    if (active == nullptr)
        active = GetRootWindow(0);
    Platform::Window* owner = active != nullptr ? active->GetOSWindow() : nullptr;
    const std::int32_t index = CreateRootWindow(control, 0, systemMenu, false, false);
    if (index < 0)
        return E_FAIL;
    // This reference keeps the window alive until it is removed from the list below.
    const RCPtr<LRootWindow> window(GetRootWindow(index));
    // The loop runs the application's idle passes until the window's requested close ends it; its
    // result is returned to the caller.
    const int result =
        Platform::EventLoop::RunModal(*window->GetOSWindow(), owner, [this](int count) { return IdlePass(count); });
    // The caller's control is detached before the window is destroyed and removed.
    window->SetRootControl(RCPtr<LControl>());
    window->DestroyOSWindow();
    RemoveRootWindow(window.Get());
    return result;
}

std::int32_t LFrameworkApp::OpenPopupWindow(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox,
                                            bool maximizeBox) {
    // A pop-up stays open after this returns; only its index comes back.
    return CreateRootWindow(control, 1, systemMenu, minimizeBox, maximizeBox);
}

} // namespace Oryx
