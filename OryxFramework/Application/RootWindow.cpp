/*
 * Turns the platform messages of one window into control input, layout, painting and closing.
 * OnOSMessage is the entry point. Pointer messages go to the capture holder or to the control
 * under the point. Keys go to the focused control, then to the window's hot keys, then to the
 * application's. A paint renders the root control into an image that is copied onto the window
 * surface, or renders straight to an OpenGL context. The window's own notification queue is
 * drained by DoIdlePass, which also carries out a close asked for by RequestClose.
 */
#include "Application/RootWindow.h"

#include "Application/FrameworkApp.h"
#include "ObjectBase/Notification.h"
#include "Platform/EventLoop.h"

#include "ControlBase/ControlFactory.h"
#include "ControlBase/LayoutDescriptor.h"
#include "ControlBase/Look.h"
#include "ControlBase/VisualPart.h"
#include "ControlBase/VisualPartDescriptor.h"
#include "Controls/FileDropper.h"
#include "ObjectBase/NotificationParams.h"
#include "Platform/Display.h"
#include "Platform/Utf8Codec.h"
#include "System/KeyCodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace Oryx {

namespace {

// One notch in the platform's wheel delta units; OnWheelDelta sends a wheel step only when the
// accumulated delta reaches it.
constexpr std::int32_t kWheelNotch = 120;

long Pixel(double value) {
    return static_cast<long>(std::lround(value));
}

// ORYX_TRACE_FRAMES=1: each presented frame writes "oryx-frame T X Y W H US"
// to standard error (T the monotonic clock in seconds, the rectangle, the
// paint time in microseconds), for the benchmarks and end-to-end tests.
bool TraceFrames() {
    // The variable is read once, on the first call, so later changes to the environment have no
    // effect. Only the first character is checked, so "10" also turns tracing on.
    static const bool on = [] {
        const char* value = std::getenv("ORYX_TRACE_FRAMES");
        return value != nullptr && value[0] == '1';
    }();
    return on;
}

// A dropped path in UTF-16; false when it is not valid UTF-8 (such a path
// would name another file once decoded).
bool DroppedPath(const std::string& utf8, String& path) {
    path = String();
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const char32_t cp = Utf8::Next(utf8, i);
        // A NUL code point rejects the path. U+FFFD is accepted only when the input bytes spell it
        // out (EF BF BD); any other way of arriving at it rejects the path.
        if (cp == 0 || (cp == 0xFFFD && utf8.compare(start, i - start, "\xEF\xBF\xBD") != 0))
            return false;
        Utf8::ToUtf16(cp, [&path](char32_t unit) { path += static_cast<char16_t>(unit); });
        // The limit counts UTF-16 units and is checked after each code point, so decoding stops as
        // soon as the path passes LFileDropper::kMaxPathLength.
        if (path.GetLength() > LFileDropper::kMaxPathLength)
            return false;
    }
    // An empty input gives an empty path, which is refused.
    return !path.IsEmpty();
}

// Hands dropped files to the file dropper under the point (the control hit
// there or its nearest parent that is one); nothing happens elsewhere. The
// paths are only passed on, never opened.
void DropFiles(const RCPtr<LControl>& root, PointD point, const std::vector<std::string>& files) {
    if (!root || files.empty())
        return;
    RCPtr<LControl> control = root->HitTest(point);
    // Walks up the parents from the control that was hit until one is a file dropper; a null
    // parent ends the walk with no target.
    while (control && dynamic_cast<LFileDropper*>(control.Get()) == nullptr)
        control = RCPtr<LControl>(control->GetParent());
    auto* dropper = dynamic_cast<LFileDropper*>(control.Get());
    if (dropper == nullptr || !dropper->IsEnabled())
        return;
    // Each path that fails DroppedPath is skipped on its own. The dropper is still called when all
    // of them fail, with an empty list.
    StringArray paths;
    for (const std::string& file : files) {
        String path;
        if (DroppedPath(file, path))
            paths.Append(path);
    }
    dropper->DropFiles(paths);
}

} // namespace

// Each root window has its own notification center named "RootWindow". Its hot-key table is built
// on that center's posting receiver, so the window's hot keys go through the queue that DoIdlePass
// drains.
LRootWindow::LRootWindow(const RCPtr<LRenderer>& renderer)
    : m_renderer(renderer), m_queue(new LNotificationCenter(String(u"RootWindow"))),
      m_hotKeys(new LGlobalHotKeyManager(m_queue->GetPostingReceiver())) {}

LRootWindow::~LRootWindow() {
    // The root control is detached from this window before Destroy, so it cannot call back here.
    // The OS window is released last.
    if (m_root) {
        m_root->SetRootWindow(nullptr);
        m_root->Destroy();
    }
    m_root.Reset();
    DestroyOSWindow();
}

ORYXRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control) {
    // Focus and capture point into the old control tree, so they are cleared before that tree is
    // replaced.
    m_focus = nullptr;
    m_capture = nullptr;
    if (m_root)
        m_root->SetRootWindow(nullptr);
    // The hot keys come from the root control's string table entry under "GHK", so the old root's
    // keys are dropped with it.
    m_hotKeys->RemoveAll();
    m_root = control;
    if (!m_root)
        return S_OK;
    m_root->SetRootWindow(this);
    if (const RCPtr<LStringTable>& entry = m_root->GetStringTableEntry())
        m_hotKeys->AddHotKeys(entry, String(u"GHK"));
    // The root control always fills the window.
    if (const RCPtr<LLayoutDescriptor>& layout = m_root->GetLayout()) {
        // Both positions are reset, and both sizes are made relative to the client at factor 1.0.
        layout->xPosition = LLayoutDescriptor::Position{};
        layout->yPosition = LLayoutDescriptor::Position{};
        for (LLayoutDescriptor::Size* size : {&layout->xSize, &layout->ySize}) {
            *size = LLayoutDescriptor::Size{};
            size->reference = LLayoutDescriptor::SizeClient;
            size->rel = 1.0f;
        }
    }
    // The new root takes the focus, and its label, when it has one, becomes the window title.
    m_root->SetFocus();
    if (!m_root->GetLabel().IsEmpty())
        SetTitle(m_root->GetLabel());
    // The layout uses the size stored by the last Layout or MoveWindowTo.
    Layout(RectT<long>{0, 0, m_width, m_height});
    return S_OK;
}

ORYXRESULT LRootWindow::SetRootControl(const String& name) {
    // An empty name clears the root control.
    if (name.IsEmpty())
        return SetRootControl(RCPtr<LControl>());
    LControlFactory* factory = LControl::GetFactory();
    if (factory == nullptr)
        return E_FAIL;
    const RCPtr<IControlFactoryTarget> created = factory->CreateTopLevelControl(name, this);
    // A created object that is not an LControl counts as a failure, the same as no object.
    RCPtr<LControl> control(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
    if (!control)
        return E_FAIL;
    return SetRootControl(control);
}

void LRootWindow::Layout(const RectT<long>& client) {
    // Only the width and height are kept; the rectangle's x and y are not used. The whole client
    // area is then invalidated, so the next paint redraws all of it.
    m_width = static_cast<std::int32_t>(client.width);
    m_height = static_cast<std::int32_t>(client.height);
    if (m_root)
        m_root->Layout();
    InvalidateRect(RectT<long>{0, 0, m_width, m_height});
}

void LRootWindow::LayoutToClient() {
    if (Platform::Window* window = GetOSWindow()) {
        const Platform::Rect client = window->GetClientArea();
        Layout(RectT<long>{0, 0, client.width, client.height});
    }
}

bool LRootWindow::DoIdlePass(bool first) {
    // Holds a reference to this window for the whole pass, because RemoveRootWindow below takes it
    // out of the application's list.
    const RCPtr<LRootWindow> self(this);
    // The queue is drained first; a pending close is carried out only afterwards. The flag is
    // cleared so that each request closes only once.
    const bool work = m_queue->ProcessQueue(first);
    if (!m_closeRequested)
        return work;
    m_closeRequested = false;
    Platform::Window* window = GetOSWindow();
    if (window == nullptr)
        return false;
    // A modal window only ends its modal loop with the stored result. Its root control and OS
    // window stay for whoever runs that loop.
    if (window->IsModal()) {
        window->EndModal(m_closeResult);
        return work;
    }
    // A window that is not modal gives up its root control, its OS window and its place in the
    // application's list, then reports no work left.
    SetRootControl(RCPtr<LControl>());
    DestroyOSWindow();
    if (LFrameworkApp* application = LFrameworkApp::GetCurrent())
        application->RemoveRootWindow(this);
    return false;
}

ORYXRESULT LRootWindow::RequestClose(std::int32_t modalResult) {
    if (GetOSWindow() == nullptr)
        return E_FAIL;
    // The close takes effect on the next idle pass, and Wake makes sure the event loop runs one. A
    // window without an OS window refuses with E_FAIL.
    m_closeRequested = true;
    m_closeResult = modalResult;
    Platform::EventLoop::Wake();
    return S_OK;
}

Platform::CursorHandle LRootWindow::SetWindowCursor(Platform::CursorHandle cursor) {
    const Platform::CursorHandle previous = Platform::GetCurrentCursor();
    // Cursor 0 stands for the default: the application's arrow cursor, or the system arrow when
    // there is no application. Nothing is set when the cursor is unchanged. The cursor that was in
    // effect before is returned.
    if (cursor == 0) {
        LFrameworkApp* application = LFrameworkApp::GetCurrent();
        cursor = application != nullptr ? application->GetCursorHandle(String(u"UI_CURSOR_ARROW"))
                                         : Platform::GetSystemCursor(Platform::SystemCursor::Arrow);
    }
    if (cursor != previous)
        Platform::SetCursor(cursor);
    return previous;
}

// --- Coordinates and targets -------------------------------------------------

// The control that takes the pointer: the capture holder, else the control
// under the point. Controls take pointer positions in the window's client
// coordinates and place them against their own window position.
RCPtr<LControl> LRootWindow::TargetAt(PointD point) const {
    // Capture wins over hit-testing, so a drag keeps reaching the control that started it even
    // when the pointer leaves that control.
    RCPtr<LControl> target(m_capture);
    if (!target && m_root)
        target = m_root->HitTest(point);
    return target;
}

// --- Input -------------------------------------------------------------------

bool LRootWindow::TakesInput() const {
    const Platform::Window* window = GetOSWindow();
    // Without an OS window input is always taken; with one, only while that window is active.
    return window == nullptr || window->IsActive();
}

void LRootWindow::OnMouseButton(std::int32_t kind, std::uint32_t button, std::uint32_t modifiers, PointD point) {
    if (!TakesInput())
        return;
    m_pointer = point;
    // Kind 0 is a press, 1 a release, 2 a double click.
    if (kind == 1) {
        // A release reaches only the control that holds the capture.
        if (m_capture == nullptr)
            return;
        RCPtr<LControl> target(m_capture);
        // wasPressed tells the control whether m_pressed had this button down. m_pressed then
        // keeps only the buttons still held. For example, with buttons 1 and 2 down (3), releasing
        // 1 gives wasPressed 1 and leaves 2.
        const std::uint8_t wasPressed = (m_pressed & button) != 0 ? 1 : 0;
        m_pressed &= ~button;
        RCPtr<LMouseButtonParam> param(new LMouseButtonParam(Pixel(point.x), Pixel(point.y), modifiers, button,
                                                             wasPressed, m_pressed));
        target->OnMouseUp(param.Get());
        return;
    }
    const RCPtr<LControl> target = TargetAt(point);
    // The button is recorded as held before the target is checked, so a press that hits no control
    // still counts as held.
    m_pressed |= button;
    if (!target)
        return;
    RCPtr<LMouseButtonParam> param(new LMouseButtonParam(Pixel(point.x), Pixel(point.y), modifiers, button,
                                                         kind == 2 ? 1 : 0, m_pressed));
    target->OnMouseDown(param.Get());
}

void LRootWindow::OnMouseMove(PointD point, std::uint32_t modifiers) {
    if (!TakesInput())
        return;
    m_pointer = point;
    // The position and modifiers are kept so that RedeliverPointer can replay the move.
    m_modifiers = modifiers;
    const RCPtr<LControl> target = TargetAt(point);
    if (!target)
        return;
    RCPtr<LPointWithModifiersParam> param(new LPointWithModifiersParam(Pixel(point.x), Pixel(point.y), modifiers));
    target->OnMouseMove(param.Get());
}

void LRootWindow::OnMouseWheel(PointD point, std::uint32_t modifiers, std::int32_t direction) {
    if (!TakesInput())
        return;
    const RCPtr<LControl> target = TargetAt(point);
    // Directions 0 and 1 are vertical, 2 and 3 horizontal. Horizontal ones are shifted down to 0
    // and 1, so both handlers take the same range.
    const bool vertical = direction < 2;
    const std::int32_t dir = vertical ? direction : direction - 2;
    auto deliver = [&](LControl* control) {
        return vertical ? control->OnVerticalWheel(dir, modifiers) : control->OnHorizontalWheel(dir, modifiers);
    };
    const ORYXRESULT handled = target ? deliver(target.Get()) : S_FALSE;
    // When nothing was hit, or the target returned S_FALSE, the focused control gets the wheel,
    // unless it was the target.
    if (handled == S_FALSE && m_focus != nullptr && m_focus != target.Get()) {
        RCPtr<LControl> focus(m_focus);
        deliver(focus.Get());
    }
}

void LRootWindow::OnKey(LKeyParam* key) {
    // Keys without a focused control are dropped.
    if (m_focus == nullptr || key == nullptr || !TakesInput())
        return;
    RCPtr<LControl> focus(m_focus);
    // The chain stops at a key the focused control handled, or at any Tab key, even an unused one;
    // Tab never reaches the hot-key tables.
    if (focus->OnKey(key) != S_FALSE || key->IsTab())
        return;
    // Nobody used the key: the window's hot keys, then the application's.
    const LKeyRecord record{key->keyCode, key->sides, key->repeat};
    // The application's table is tried only when the window's table does not return S_OK.
    if (m_hotKeys->HandleHotKey(record) == S_OK)
        return;
    if (LFrameworkApp* application = LFrameworkApp::GetCurrent(); application != nullptr && application->GetHotKeys())
        application->GetHotKeys()->HandleHotKey(record);
}

void LRootWindow::OnWheelDelta(const Platform::WindowMessage& message) {
    const PointD point{static_cast<double>(message.point.x), static_cast<double>(message.point.y)};
    // Whole notches of 120 are reported; the remainder waits for the next message.
    auto step = [&](std::int32_t& sum, std::int32_t delta, std::int32_t negative, std::int32_t positive) {
        if (delta == 0)
            return;
        sum += delta;
        // Each axis keeps its own sum, and one message sends at most one step. Deltas of 90 and 90
        // make 180: one positive step, with 60 kept. A single 250 sends one step and keeps 10. A
        // sum of -150 sends one negative step and keeps -30.
        if (sum >= kWheelNotch) {
            sum %= kWheelNotch;
            OnMouseWheel(point, message.modifiers, positive);
        } else if (sum <= -kWheelNotch) {
            sum = -((-sum) % kWheelNotch);
            OnMouseWheel(point, message.modifiers, negative);
        }
    };
    // The vertical axis uses directions 0 for negative and 1 for positive; the horizontal axis
    // uses 2 and 3.
    step(m_wheelY, message.wheelY, 0, 1);
    step(m_wheelX, message.wheelX, 2, 3);
}

void LRootWindow::OnOSMessage(const Platform::WindowMessage& message) {
    using Platform::MessageKind;
    const PointD point{static_cast<double>(message.point.x), static_cast<double>(message.point.y)};
    switch (message.kind) {
    case MessageKind::MouseDown:
    case MessageKind::MouseDoubleClick:
        if (Platform::Window* window = GetOSWindow(); window != nullptr) {
            // A press on an inactive window activates it and is then
            // delivered, as the system's mouse activation does.
            if (!window->IsActive())
                window->TakeFocus();
            // Capture is taken only on the first held button, so the window keeps getting pointer
            // messages outside its area during a drag.
            if (m_pressed == 0)
                window->SetCapture();
        }
        OnMouseButton(message.kind == MessageKind::MouseDown ? 0 : 2, static_cast<std::uint32_t>(message.button),
                      message.modifiers, point);
        break;
    case MessageKind::MouseUp:
        OnMouseButton(1, static_cast<std::uint32_t>(message.button), message.modifiers, point);
        // The OS capture is released once no button is held any more.
        if (Platform::Window* window = GetOSWindow(); window != nullptr && m_pressed == 0)
            window->ReleaseCapture();
        break;
    case MessageKind::MouseMove:
        OnMouseMove(point, message.modifiers);
        break;
    case MessageKind::MouseLeave:
        // Hover ends when the pointer leaves, unless a control holds the capture.
        if (m_root && m_capture == nullptr)
            m_root->SetHover(false);
        break;
    case MessageKind::MouseWheel:
        OnWheelDelta(message);
        break;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp: {
        // A key the platform could not map (virtual key 0) is dropped.
        if (message.virtualKey == 0)
            break;
        RCPtr<LKeyParam> key(new LKeyParam(
            Keys::MakeKeyCode(message.virtualKey, message.modifiers, message.kind == MessageKind::KeyDown),
            Keys::SidesFromModifiers(message.modifiers), message.repeat ? 1 : 0, 1));
        OnKey(key.Get());
        break;
    }
    case MessageKind::Character: {
        // A character message carries no repeat flag.
        RCPtr<LKeyParam> key(new LKeyParam(Keys::MakeCharacterCode(message.character, message.modifiers),
                                           Keys::SidesFromModifiers(message.modifiers), 0, 1));
        OnKey(key.Get());
        break;
    }
    case MessageKind::FocusGained:
        // When the window gets the focus back and no control has it, the focus goes to the root
        // control.
        if (m_root && m_focus == nullptr)
            m_root->SetFocus();
        break;
    case MessageKind::FocusLost:
        break;
    case MessageKind::Activated:
        m_active = true;
        break;
    case MessageKind::Deactivated:
        m_active = false;
        break;
    case MessageKind::CaptureLost:
        // Losing the OS capture forgets all held buttons. The holder is cleared before
        // OnCaptureLost runs, so the control starts from no capture.
        m_pressed = 0;
        if (m_capture != nullptr) {
            RCPtr<LControl> capture(m_capture);
            m_capture = nullptr;
            capture->OnCaptureLost();
        }
        break;
    case MessageKind::Size:
        // Sizes are ignored while the window is minimised, and also during MoveWindowTo
        // (m_moving), which stores the size itself.
        if (message.sizeState != Platform::SizeState::Minimized && !m_moving)
            Layout(RectT<long>{0, 0, message.rect.width, message.rect.height});
        break;
    case MessageKind::Paint:
        Paint(message.rect);
        break;
    case MessageKind::Close: {
        // The main window does not close by itself: the exit request
        // decides.
        LFrameworkApp* application = LFrameworkApp::GetCurrent();
        // Only the main window posts the exit request. Any other window closes on its next idle
        // pass with result 0.
        if (application != nullptr && application->GetRootWindow(0) == this) {
            if (const RCPtr<LNotificationCenter>& center = application->GetApplicationCenter())
                center->Post(CreateNotification(kExitRequestId));
            Platform::EventLoop::Wake();
        } else {
            RequestClose(0);
        }
        break;
    }
    case MessageKind::DropFiles:
        DropFiles(m_root, point, message.files);
        break;
    case MessageKind::Move:
    // These kinds need no handling here.
    case MessageKind::Timer:
    case MessageKind::DisplayChange:
        break;
    }
}

// --- Painting ----------------------------------------------------------------

void LRootWindow::Paint(const Platform::Rect& requested) {
    Platform::Window* window = GetOSWindow();
    if (window == nullptr || !m_renderer)
        return;
    // An OpenGL window always repaints its whole client area, whatever rectangle was asked for.
    if (window->IsOpenGL()) {
        PaintOnWindow(*window);
        return;
    }
    const Platform::SurfaceView surface = window->GetSurface();
    if (!surface)
        return;
    // The surface is measured in device pixels; dividing by the scale gives the logical size. A
    // scale below 1 counts as 1, and 2000x1200 at scale 2 gives 1000x600.
    const int scale = std::max(1, surface.scale);
    const std::int32_t width = surface.width / scale;
    const std::int32_t height = surface.height / scale;
    // Only the part of the request that lies inside the logical surface is painted; an empty part
    // ends the paint.
    const Platform::Rect area = Platform::IntersectRect(requested, Platform::Rect{0, 0, width, height});
    if (area.IsEmpty())
        return;
    // The image and the render context are rebuilt when the size changes or there is no context.
    // The stride is 4 bytes per 32-bit pixel. If creation fails, m_context stays null, so the next
    // paint tries again.
    if (width != m_imageWidth || height != m_imageHeight || !m_context) {
        m_image.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
        m_imageWidth = width;
        m_imageHeight = height;
        LWindowSurface target;
        target.pixels = m_image.data();
        target.width = width;
        target.height = height;
        target.stride = width * 4;
        m_context.Reset();
        if (m_renderer->CreateRenderContext(target, m_context) < 0 || !m_context)
            return;
    }
    const RectT<long> dirty{area.x, area.y, area.width, area.height};
    const auto started = std::chrono::steady_clock::now();
    m_renderer->BeginFrame(m_context);
    m_renderer->SetClipRect(RectT<double>{static_cast<double>(area.x), static_cast<double>(area.y),
                                          static_cast<double>(area.width), static_cast<double>(area.height)});
    // The dirty area is cleared to opaque black before the controls paint over it.
    m_renderer->FillRect(RectT<float>{static_cast<float>(area.x), static_cast<float>(area.y),
                                      static_cast<float>(area.width), static_cast<float>(area.height)},
                         ColorT{0.0f, 0.0f, 0.0f, 1.0f});
    if (m_root) {
        // Bitmaps are supplied on every frame, so parts added since the last frame get their
        // images before they paint.
        SupplyBitmaps(*m_root);
        m_root->Paint(*m_renderer, dirty);
    }
    m_renderer->EndFrame();

    // Copy the dirty rectangle, each logical pixel as a scale x scale block.
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint32_t* source = m_image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int sy = 0; sy < scale; ++sy) {
            // The surface stride is in bytes. Each logical row is written scale times, each pixel
            // scale wide: at scale 2, logical (3, 4) fills device columns 6 and 7 on rows 8 and 9.
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(surface.pixels) +
                                                         static_cast<std::ptrdiff_t>(y * scale + sy) * surface.stride);
            for (int x = area.x; x < area.x + area.width; ++x)
                std::fill_n(row + static_cast<std::ptrdiff_t>(x) * scale, scale, source[x]);
        }
    }
    const auto painted = std::chrono::steady_clock::now();
    // A frame is counted and traced only when Present succeeds. The traced time covers rendering
    // and copying, not the presentation.
    if (window->Present(area)) {
        ++m_presents;
        if (TraceFrames())
            std::fprintf(stderr, "oryx-frame %.6f %d %d %d %d %.1f\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                         area.x, area.y, area.width, area.height,
                         std::chrono::duration<double, std::micro>(painted - started).count());
    }
}

void LRootWindow::PaintOnWindow(Platform::Window& window) {
    // Each frame paints the whole client area: a presented back buffer need
    // not keep the previous frame.
    const Platform::Rect client = window.GetClientArea();
    // An empty or minimised client area is not painted.
    if (client.IsEmpty() || window.GetSizeState() == Platform::SizeState::Minimized)
        return;
    // The context is rebuilt on a size change or when there is none. Its target carries the native
    // window and no pixel buffer.
    if (client.width != m_imageWidth || client.height != m_imageHeight || !m_context) {
        m_imageWidth = client.width;
        m_imageHeight = client.height;
        LWindowSurface target;
        target.width = client.width;
        target.height = client.height;
        target.nativeWindow = &window;
        m_context.Reset();
        if (m_renderer->CreateRenderContext(target, m_context) < 0 || !m_context)
            return;
    }
    const RectT<long> all{0, 0, client.width, client.height};
    const auto started = std::chrono::steady_clock::now();
    m_renderer->BeginFrame(m_context);
    m_renderer->SetClipRect(RectT<double>{0.0, 0.0, static_cast<double>(client.width), static_cast<double>(client.height)});
    m_renderer->FillRect(RectT<float>{0.0f, 0.0f, static_cast<float>(client.width), static_cast<float>(client.height)},
                         ColorT{0.0f, 0.0f, 0.0f, 1.0f});
    if (m_root) {
        SupplyBitmaps(*m_root);
        m_root->Paint(*m_renderer, all);
    }
    m_renderer->EndFrame();
    // This frame is counted without any check that it was presented.
    ++m_presents;
    // The paint time includes the presentation (the swap).
    if (TraceFrames())
        std::fprintf(stderr, "oryx-frame %.6f %d %d %d %d %.1f\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(), 0, 0,
                     client.width, client.height,
                     std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
}

void LRootWindow::SupplyBitmap(LVisualPart* part) {
    // Only parts that want a bitmap, have none yet and have a descriptor are filled. Later frames
    // therefore touch only parts still without a bitmap.
    if (part == nullptr || !part->HasBitmap() || part->GetBitmap() != nullptr || !part->GetDescriptor())
        return;
    const LImageReference& image = part->GetDescriptor()->image;
    const std::u16string name(image.fileName.GetString(), static_cast<std::size_t>(image.fileName.GetLength()));
    // Images are cached by file name for this window. A failed load is cached as null, so a file
    // that cannot be read is tried only once.
    auto found = m_images.find(name);
    if (found == m_images.end()) {
        RCPtr<LBitmap> loaded;
        try {
            loaded = LBitmap::Load(image.fileName);
        } catch (const std::exception&) {
            // An image that cannot be read leaves its parts empty.
        }
        found = m_images.emplace(name, loaded).first;
    }
    if (!found->second)
        return;
    // The part gets the descriptor's rectangle of the cached image. When no cut-out comes back,
    // the part stays empty and is tried again on the next frame.
    const RCPtr<LBitmap> cut = found->second->CutOut(RectT<std::int32_t>{image.x, image.y, image.width, image.height});
    if (cut)
        part->SetBitmap(cut.Get());
}

void LRootWindow::SupplyBitmaps(LControl& control) {
    // Visits every look's parts and its client part, then the children depth first.
    for (std::int32_t i = 0; i < control.GetLookCount(); ++i) {
        const RCPtr<LLook>& look = control.GetLook(i);
        if (!look)
            continue;
        for (std::int32_t p = 0; p < look->GetPartCount(); ++p)
            SupplyBitmap(look->GetPart(p).Get());
        SupplyBitmap(look->GetClientPart().Get());
    }
    const LControl::ChildControlList& children = control.GetChildren();
    for (std::int32_t i = 0; i < children.GetCount(); ++i)
        if (const RCPtr<LControl>& child = children.GetAt(i))
            SupplyBitmaps(*child);
}

// --- IRootWindow ---------------------------------------------------------------

RectT<double> LRootWindow::GetTopLevelFrame() const {
    // The frame is always at the origin, with the size stored by the last Layout or MoveWindowTo.
    return {0.0, 0.0, static_cast<double>(m_width), static_cast<double>(m_height)};
}

void LRootWindow::MoveWindowTo(const RectT<long>& bounds) {
    Platform::Window* window = GetOSWindow();
    if (window == nullptr)
        return;
    const Platform::Rect client = window->GetClientArea();
    // Only the size is used. The window keeps its screen position, and the bounds' x and y are
    // ignored; an unchanged client size does nothing.
    if (client.width == bounds.width && client.height == bounds.height)
        return;
    Platform::Rect screen = window->GetScreenClientArea();
    screen.width = static_cast<int>(bounds.width);
    screen.height = static_cast<int>(bounds.height);
    // While m_moving is set, a Size message raised inside SetClientArea is ignored by OnOSMessage;
    // the new size is stored just after.
    m_moving = true;
    window->SetClientArea(screen);
    m_moving = false;
    m_width = static_cast<std::int32_t>(bounds.width);
    m_height = static_cast<std::int32_t>(bounds.height);
}

void LRootWindow::SetTitle(const String& title) {
    if (Platform::Window* window = GetOSWindow())
        window->SetTitle(std::string(NarrowString(title.GetString()).GetString()));
}

void LRootWindow::SetCaptureControl(LControl* control) {
    m_capture = control;
}

void LRootWindow::ReleaseCaptureControl(LControl* control) {
    // Only the holder can release the capture; a release from any other control leaves it alone.
    if (m_capture == control)
        m_capture = nullptr;
}

void LRootWindow::RedeliverPointer() {
    // Replays a move at the last pointer position, so the controls under the pointer see it again.
    // It is skipped when either coordinate is negative.
    if (m_pointer.x >= 0.0 && m_pointer.y >= 0.0)
        OnMouseMove(m_pointer, m_modifiers);
}

void LRootWindow::OnFocusControlChanged(LControl* control) {
    m_focus = control;
}

ORYXRESULT LRootWindow::MoveFocus(LKeyParam* /*key*/) {
    // Tab past the last control wraps around to the first.
    if (m_root)
        m_root->SetFocus();
    return S_OK;
}

void LRootWindow::InvalidateRect(const RectT<long>& rect) {
    // Does nothing without an OS window; the coordinates are cut to int.
    if (Platform::Window* window = GetOSWindow())
        window->InvalidateArea(Platform::Rect{static_cast<int>(rect.x), static_cast<int>(rect.y),
                                              static_cast<int>(rect.width), static_cast<int>(rect.height)});
}

} // namespace Oryx
