// Files dropped on a window: SDL's drop sequence becomes one message.
#include "WindowTestSupport.h"

#include <SDL.h>

namespace window_test {
namespace {

// Queues SDL's drop sequence for `window`, as the system sends it.
void PushDrop(const Window& window, const std::vector<std::string>& files) {
    // The same zero-initialised event is pushed for every step, so the window ID set once stays
    // and only the type and file pointer change.
    SDL_Event event{};
    event.drop.windowID = window.GetId();
    event.type = SDL_DROPBEGIN;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    for (const std::string& file : files) {
        event.type = SDL_DROPFILE;
        // Each file is a fresh SDL_strdup copy, because an SDL drop event hands its heap string to
        // the handler, which frees it with SDL_free.
        event.drop.file = SDL_strdup(file.c_str());
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    event.type = SDL_DROPCOMPLETE;
    // Cleared so that the complete event does not carry the last file's pointer a second time.
    event.drop.file = nullptr;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(WindowTest, ADropOfFilesIsOneMessageAtThePointer) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{100, 100, 200, 150});
    // With the client area at (100, 100), screen (130, 140) is client (30, 40), the point checked
    // at the end.
    Tool({"xdotool", "mousemove", "130", "140"});
    // This path is kMaxDroppedPathBytes + 5 bytes long. The expected list shows that it and the
    // empty path are left out of the message.
    const std::string tooLong = "/tmp/" + std::string(kMaxDroppedPathBytes, 'x');
    PushDrop(window, {"/tmp/one.wav", "/tmp/zw\xC3\xB6lf.aif", tooLong, ""});
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Of(MessageKind::DropFiles).empty(); }));
    // Keeps dispatching a while longer so that a second DropFiles message, if one came, would be
    // counted.
    PumpFor(std::chrono::milliseconds(50));
    const auto drops = recorder.Of(MessageKind::DropFiles);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].files, (std::vector<std::string>{"/tmp/one.wav", "/tmp/zw\xC3\xB6lf.aif"}));
    EXPECT_EQ(drops[0].point, (Point{30, 40}));
}

TEST_F(WindowTest, DropsOfNothingOrOnADisabledWindowSendNothing) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{100, 100, 200, 150});
    PushDrop(window, {});
    window.Enable(false);
    PushDrop(window, {"/tmp/one.wav"});
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.Of(MessageKind::DropFiles).empty());
    // Enabled again, the next drop arrives whole, with nothing of the last.
    window.Enable(true);
    PushDrop(window, {"/tmp/two.wav"});
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Of(MessageKind::DropFiles).empty(); }));
    EXPECT_EQ(recorder.Of(MessageKind::DropFiles)[0].files, std::vector<std::string>{"/tmp/two.wav"});
}

} // namespace
} // namespace window_test
