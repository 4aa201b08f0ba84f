#pragma once
// What a control asks of the root window that holds its tree: placement of
// a top-level control, the mouse capture, the re-delivered pointer, the
// window-level focus and repainting. The shell's root window implements it.
//
// Thread rule: user-interface thread only, like the controls that call it.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Rect.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

namespace Oryx {

class LControl;
class LKeyParam;

class IRootWindow : public virtual LRefCountedObject {
public:
    // The frame a top-level control is laid out in (screen work area or the
    // window's client area, in pixels).
    virtual RectT<double> GetTopLevelFrame() const = 0;
    // Moves and resizes the platform window to a top-level control's bounds.
    virtual void MoveWindowTo(const RectT<long>& bounds) = 0;
    // The window title (the top-level control's label).
    virtual void SetTitle(const String& title) = 0;
    // Routes all mouse input to `control` until it releases the capture.
    virtual void SetCaptureControl(LControl* control) = 0;
    // Ends the capture when `control` holds it.
    virtual void ReleaseCaptureControl(LControl* control) = 0;
    // Delivers the current pointer position again, so that hover moves to
    // whatever is under the pointer now.
    virtual void RedeliverPointer() = 0;
    // The focused control of the window changed (null: none).
    virtual void OnFocusControlChanged(LControl* control) = 0;
    // Tab escalated past the top-level control (Shift set in the key: backwards).
    virtual ORYXRESULT MoveFocus(LKeyParam* key) = 0;
    // Repaints a rectangle in window client coordinates.
    virtual void InvalidateRect(const RectT<long>& rect) = 0;

protected:
    ~IRootWindow() override = default;
};

} // namespace Oryx
