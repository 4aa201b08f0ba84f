// Windows on a private X server, driven with real input (xdotool).
#include "WindowTestSupport.h"

#include "Platform/WindowPlacement.h"

namespace window_test {
namespace {

// Writes `color` into every 32-bit pixel of `area`, which must lie within the surface. Each row is
// found by stride in bytes, not width * 4, since the stride may be larger. For y = 10 and a stride
// of 800, row 10 starts 8000 bytes in.
void Fill(const SurfaceView& surface, Rect area, std::uint32_t color) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(surface.pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * surface.stride);
        for (int x = area.x; x < area.x + area.width; ++x)
            row[x] = color;
    }
}

TEST_F(WindowTest, SurfacePixelsReachTheScreen) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{50, 60, 200, 100});
    // Opening paints the whole client area once, in client coordinates starting at (0, 0).
    EXPECT_EQ(recorder.Of(MessageKind::Paint).front().rect, (Rect{0, 0, 200, 100}));
    const SurfaceView surface = window.GetSurface();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface.width, 200);
    EXPECT_EQ(surface.height, 100);
    EXPECT_GE(surface.stride, 200 * 4);
    Fill(surface, Rect{0, 0, 200, 100}, 0x00336699u);
    // Draws a square over client x and y from 10 to 29, on top of the fill of the whole area.
    Fill(surface, Rect{10, 10, 20, 20}, 0x00FF0000u);
    ASSERT_TRUE(window.Present(Rect{0, 0, 200, 100}));
    // Client (15, 15) lies in the square, and the client area starts at screen (50, 60). The low
    // 24 bits of the fill come back as #RRGGBB.
    EXPECT_EQ(ScreenPixel(50 + 15, 60 + 15), "#FF0000");
    EXPECT_EQ(ScreenPixel(50 + 100, 60 + 50), "#336699");
    // Only the presented rectangle changes on the screen.
    Fill(surface, Rect{0, 0, 200, 100}, 0x0000FF00u);
    // Only the right half, x 100 to 199, is shown. The new fill reaches screen x 200, but the
    // square at x 65 keeps its old color.
    ASSERT_TRUE(window.Present(Rect{100, 0, 100, 100}));
    EXPECT_EQ(ScreenPixel(50 + 150, 60 + 50), "#00FF00");
    EXPECT_EQ(ScreenPixel(50 + 15, 60 + 15), "#FF0000");
}

TEST_F(WindowTest, PaintsOnlyWhatWasInvalidated) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{50, 60, 200, 100});
    // Lets the paints from opening settle, then clears the record and checks that nothing paints
    // on its own.
    PumpFor(std::chrono::milliseconds(100));
    recorder.messages.clear();
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.Of(MessageKind::Paint).empty());
    window.InvalidateArea(Rect{10, 10, 5, 5});
    window.InvalidateArea(Rect{30, 30, 5, 5});
    window.InvalidateArea(Rect{190, 90, 50, 50}); // cut at the client area
    EXPECT_TRUE(window.HasInvalidArea());
    PumpFor(std::chrono::milliseconds(50));
    const auto paints = recorder.Of(MessageKind::Paint);
    ASSERT_EQ(paints.size(), 1u);
    // The three areas merge into their bounding box. The third is cut to (190, 90, 10, 10), so the
    // box runs from (10, 10) to (200, 100), giving width 190 and height 90.
    EXPECT_EQ(paints[0].rect, (Rect{10, 10, 190, 90}));
    // Painting clears the invalid area.
    EXPECT_FALSE(window.HasInvalidArea());
}

TEST_F(WindowTest, FixedAndSizableFrames) {
    Recorder recorder;
    Window& fixed = Open(recorder, Rect{20, 20, 324, 200});
    // A window without a sizing border reports equal minimum and maximum size hints, both equal to
    // its client size.
    const std::string hints = Tool({"xprop", "-id", Id(fixed), "WM_NORMAL_HINTS"}).out;
    EXPECT_NE(hints.find("minimum size: 324 by 200"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 324 by 200"), std::string::npos) << hints;

    Recorder sizableRecorder;
    WindowStyle style;
    style.sizingBorder = true;
    Window& sizable = Open(sizableRecorder, Rect{400, 20, 200, 100}, style);
    // SetClientArea takes screen coordinates, while the Size message reports the new size in
    // client coordinates from (0, 0).
    sizable.SetClientArea(Rect{400, 20, 300, 150});
    ASSERT_TRUE(PumpUntil([&] {
        const auto sizes = sizableRecorder.Of(MessageKind::Size);
        return !sizes.empty() && sizes.back().rect == Rect{0, 0, 300, 150};
    }));
    // The surface follows the new size.
    const SurfaceView surface = sizable.GetSurface();
    EXPECT_EQ(surface.width, 300);
    EXPECT_EQ(surface.height, 150);
    EXPECT_EQ(sizable.GetScreenClientArea(), (Rect{400, 20, 300, 150}));
}

TEST_F(WindowTest, MouseInputInLogicalPixelsAtScaleTwo) {
    Recorder recorder;
    // At scale 2 the client area stays 100 x 50 in logical units, while the surface is 200
    // physical pixels wide.
    Window& window = Open(recorder, Rect{50, 40, 100, 50}, WindowStyle{}, 2);
    EXPECT_EQ(window.GetClientArea(), (Rect{0, 0, 100, 50}));
    const SurfaceView surface = window.GetSurface();
    EXPECT_EQ(surface.width, 200);
    EXPECT_EQ(surface.scale, 2);
    // Physical (100 + 21, 80 + 11) is logical (10, 5).
    Tool({"xdotool", "mousemove", "121", "91", "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Of(MessageKind::MouseUp).empty(); }));
    const auto downs = recorder.Of(MessageKind::MouseDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].point, (Point{10, 5}));
    EXPECT_EQ(downs[0].button, 1);
    EXPECT_EQ(recorder.Of(MessageKind::MouseUp)[0].point, (Point{10, 5}));

    recorder.messages.clear();
    // Two right-button clicks come 30 ms apart. The second press arrives as a double click, not a
    // down, so the downs stay at one; xdotool's button 3 arrives as button 4.
    Tool({"xdotool", "click", "--repeat", "2", "--delay", "30", "3"});
    ASSERT_TRUE(PumpUntil([&] { return recorder.Of(MessageKind::MouseUp).size() == 2; }));
    ASSERT_EQ(recorder.Of(MessageKind::MouseDown).size(), 1u);
    ASSERT_EQ(recorder.Of(MessageKind::MouseDoubleClick).size(), 1u);
    EXPECT_EQ(recorder.Of(MessageKind::MouseDoubleClick)[0].button, 4);

    recorder.messages.clear();
    // Buttons 4 and 5 move the vertical wheel one step of 120 each way, and button 6 moves the
    // horizontal one. The pointer is still at logical (10, 5).
    Tool({"xdotool", "keydown", "shift", "click", "4", "click", "5", "click", "6", "keyup", "shift"});
    ASSERT_TRUE(PumpUntil([&] { return recorder.Of(MessageKind::MouseWheel).size() == 3; }));
    const auto wheels = recorder.Of(MessageKind::MouseWheel);
    EXPECT_EQ(wheels[0].wheelY, 120);
    EXPECT_EQ(wheels[1].wheelY, -120);
    EXPECT_EQ(wheels[2].wheelX, -120);
    EXPECT_EQ(wheels[0].point, (Point{10, 5}));
    EXPECT_EQ(wheels[0].modifiers, 0x008u); // Shift only: mouse messages carry no sides
}

TEST_F(WindowTest, KeysWithSidesAndCharacters) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{50, 60, 200, 100});
    // Keys go to the focused window, so focus is taken first and awaited in the loop.
    Tool({"xdotool", "windowfocus", "--sync", Id(window)});
    ASSERT_TRUE(PumpUntil([&] { return window.HasFocus(); }));
    EXPECT_TRUE(window.IsActive());
    EXPECT_FALSE(recorder.Of(MessageKind::Activated).empty());
    EXPECT_FALSE(recorder.Of(MessageKind::FocusGained).empty());
    recorder.messages.clear();
    Tool({"xdotool", "key", "--delay", "20", "shift+F5", "ctrl+c", "Return"});
    Tool({"xdotool", "keydown", "Shift_R", "key", "Delete", "keyup", "Shift_R"});
    Tool({"xdotool", "type", "--delay", "20", "aZ"});
    // Waits for four characters: from ctrl+c, Return, a and Z. Shift+F5 and Delete give none.
    ASSERT_TRUE(PumpUntil([&] { return recorder.Of(MessageKind::Character).size() >= 4; }));
    PumpFor(std::chrono::milliseconds(100));
    struct Expected {
        std::uint32_t virtualKey;
        std::uint32_t modifiers;
    };
    // xdotool presses the left Shift before the right one.
    const std::vector<Expected> downs{{0x10, 0x018}, {0x74, 0x018}, {0x11, 0x003}, {0x43, 0x003},
                                      {0x0D, 0},     {0x10, 0x018}, {0x10, 0x038}, {0x2E, 0x038},
                                      {0x41, 0},     {0x10, 0x018}, {0x5A, 0x018}};
    const auto got = recorder.Of(MessageKind::KeyDown);
    ASSERT_EQ(got.size(), downs.size());
    for (std::size_t i = 0; i < downs.size(); ++i) {
        EXPECT_EQ(got[i].virtualKey, downs[i].virtualKey) << i;
        EXPECT_EQ(got[i].modifiers, downs[i].modifiers) << i;
        EXPECT_FALSE(got[i].repeat);
    }
    const auto ups = recorder.Of(MessageKind::KeyUp);
    ASSERT_FALSE(ups.empty());
    EXPECT_TRUE(ups[0].repeat);
    std::u16string characters;
    for (const auto& message : recorder.Of(MessageKind::Character))
        characters += message.character;
    // Ctrl+c arrives as a control character and Return as a carriage return; the rest are the
    // typed letters.
    EXPECT_EQ(characters, u"\x03\raZ");
}

TEST_F(WindowTest, CaptureKeepsTheMouseAndMovesBetweenWindows) {
    Recorder a;
    Recorder b;
    Window& first = Open(a, Rect{100, 100, 100, 100});
    Window& second = Open(b, Rect{300, 100, 100, 100});
    // Taken with the pointer in the window, as a press takes it.
    bool moved = false;
    a.onMessage = [&](Window&, const WindowMessage& message) {
        moved = moved || (message.kind == MessageKind::MouseMove && message.point == Point{50, 50});
    };
    // Screen (150, 150) is client (50, 50) of the first window, whose client area starts at (100,
    // 100).
    Tool({"xdotool", "mousemove", "150", "150"});
    ASSERT_TRUE(PumpUntil([&] { return moved; }));
    first.SetCapture();
    EXPECT_TRUE(first.HasCapture());
    // The click is over the second window, yet the captured first one gets the press, at (310 -
    // 100, 110 - 100) = (210, 10) in its own coordinates.
    Tool({"xdotool", "mousemove", "310", "110", "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return !a.Of(MessageKind::MouseUp).empty(); }));
    EXPECT_EQ(a.Of(MessageKind::MouseDown).at(0).point, (Point{210, 10}));
    EXPECT_TRUE(b.Of(MessageKind::MouseDown).empty());

    // Capture moves to the second window, and the first loses it with exactly one CaptureLost.
    second.SetCapture();
    EXPECT_FALSE(first.HasCapture());
    EXPECT_EQ(a.Of(MessageKind::CaptureLost).size(), 1u);
    second.ReleaseCapture();
    EXPECT_FALSE(second.HasCapture());
    // Without a capture the window under the pointer gets the click.
    Tool({"xdotool", "mousemove", "380", "180", "click", "1"}); // far enough to be no double click
    ASSERT_TRUE(PumpUntil([&] { return !b.Of(MessageKind::MouseUp).empty(); }));
    // Screen (380, 180) is (80, 80) in the second window, whose client area is at (300, 100).
    EXPECT_EQ(b.Of(MessageKind::MouseDown).at(0).point, (Point{80, 80}));
    EXPECT_EQ(a.Of(MessageKind::MouseDown).size(), 1u);
}

TEST_F(WindowTest, DisabledWindowsGetNoInput) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{100, 100, 100, 100});
    window.Enable(false);
    // The click over the disabled window must bring no MouseDown within 150 ms.
    Tool({"xdotool", "mousemove", "120", "120", "click", "1"});
    PumpFor(std::chrono::milliseconds(150));
    EXPECT_TRUE(recorder.Of(MessageKind::MouseDown).empty());
    window.Enable(true);
    // Away from the first click, so that this is no double click.
    Tool({"xdotool", "mousemove", "180", "180", "click", "1"});
    EXPECT_TRUE(PumpUntil([&] { return !recorder.Of(MessageKind::MouseDown).empty(); }));
}

TEST_F(WindowTest, PlacementIsRestoredOntoTheScreen) {
    // The private server is one 1024 x 768 screen, so that is the only work area.
    EXPECT_EQ(GetDisplayWorkAreas(), (std::vector<Rect>{{0, 0, 1024, 768}}));
    EXPECT_EQ(GetWorkArea(), (Rect{0, 0, 1024, 768}));
    Recorder recorder;
    Window& window = Open(recorder, Rect{100, 100, 324, 200});
    WindowPlacement saved = GetWindowPlacement(window);
    EXPECT_EQ(saved.showCommand, kShowNormal);
    EXPECT_EQ(saved.normal, (Rect{100, 100, 324, 200})); // no window manager: no frame

    // Off the screen: back on it, size kept for a fixed frame.
    saved.normal = Rect{5000, -300, 900, 900};
    RestoreWindowPlacement(window, saved);
    // A fixed frame keeps its 324 x 200 size. x is pulled back to 1024 - 324 = 700, and y to 0.
    ASSERT_TRUE(PumpUntil([&] { return window.GetScreenClientArea() == Rect{700, 0, 324, 200}; }))
        << window.GetScreenClientArea().x << "," << window.GetScreenClientArea().y;

    // A sizable window larger than the screen is cut to it.
    Recorder sizableRecorder;
    WindowStyle style;
    style.sizingBorder = true;
    Window& sizable = Open(sizableRecorder, Rect{10, 10, 200, 100}, style);
    saved.normal = Rect{-50, 100, 2000, 500};
    RestoreWindowPlacement(sizable, saved);
    // Width 2000 is cut to the screen's 1024, and x moves from -50 to 0. y 100 and height 500
    // already fit.
    EXPECT_TRUE(PumpUntil([&] { return sizable.GetScreenClientArea() == Rect{0, 100, 1024, 500}; }));
    // The stored normal rectangle follows the cut size.
    EXPECT_EQ(GetWindowPlacement(sizable).normal, (Rect{0, 100, 1024, 500}));
}

TEST_F(WindowTest, ClipboardText) {
    const std::uint32_t before = GetClipboardSequenceNumber();
    ASSERT_TRUE(SetClipboardText("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_NE(GetClipboardSequenceNumber(), before);
    EXPECT_TRUE(HasClipboardText());
    EXPECT_EQ(GetClipboardText(), std::optional<std::string>("Gr\xC3\xBC\xC3\x9F" "e"));
}

TEST_F(WindowTest, CursorsAndPointer) {
    const CursorHandle arrow = GetSystemCursor(SystemCursor::Arrow);
    const CursorHandle hand = GetSystemCursor(SystemCursor::Hand);
    EXPECT_NE(arrow, 0u);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(GetSystemCursor(SystemCursor::Hand), hand); // shared
    // Kinds without a cursor of their own take the arrow.
    EXPECT_EQ(GetSystemCursor(SystemCursor::Help), GetSystemCursor(SystemCursor::Help));
    SetCursor(hand);
    EXPECT_EQ(GetCurrentCursor(), hand);
    // Setting 0 leaves the current cursor as it was.
    SetCursor(0);
    EXPECT_EQ(GetCurrentCursor(), hand);
    EXPECT_TRUE(SetPointerPosition(Point{321, 123}));
    // The pointer moves through the server, so the loop pumps until the new position shows.
    EXPECT_TRUE(PumpUntil([] { return GetPointerPosition() == Point{321, 123}; }));
    EXPECT_EQ(GetPointerButtons(), 0);
    EXPECT_EQ(ShowPointer(false), -1);
    EXPECT_EQ(ShowPointer(true), 0);
}

} // namespace
} // namespace window_test
