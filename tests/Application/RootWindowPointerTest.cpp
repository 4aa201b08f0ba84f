// The root window hands pointer positions to controls in its client
// coordinates, as the controls take them: a press and release on a control
// nested inside a panel is a click on it, a release beside it is none.
#include "Application/RootWindow.h"
#include "ControlBase/ControlTestSupport.h"
#include "Controls/FileDropper.h"

#include <gtest/gtest.h>

namespace {

using namespace Oryx;
using namespace control_test;


// "inner" sits at 20,30 in the client area of "panel" (inset by 10), which
// sits at 40,50 in the window: its window rectangle is 70,90 to 120,110.
const std::string kTree = R"(
  <SubControl Class="Test.Control" Name="top" XSizeAbs="300" YSizeAbs="200">
    <Skin Name="top">
      <SubControl Class="Test.Control" Name="panel" XPositionAbs="40" YPositionAbs="50" XSizeAbs="150" YSizeAbs="120">
        <Skin Name="panel" LookList="Inset">
          <SubControl Class="Test.Control" Name="inner" XPositionAbs="20" YPositionAbs="30" XSizeAbs="50" YSizeAbs="20"/>
        </Skin>
      </SubControl>
    </Skin>
  </SubControl>)";

class PointerWindow : public LRootWindow {
public:
    PointerWindow() : LRootWindow(RCPtr<LRenderer>()) {}
    void Button(Platform::MessageKind kind, int x, int y) {
        Platform::WindowMessage message;
        message.kind = kind;
        message.button = 1;
        message.point = {x, y};
        OnOSMessage(message);
    }
    void Drop(int x, int y, std::vector<std::string> files) {
        Platform::WindowMessage message;
        message.kind = Platform::MessageKind::DropFiles;
        message.point = {x, y};
        message.files = std::move(files);
        OnOSMessage(message);
    }
};

TEST(RootWindowPointer, APressAndReleaseOnANestedControlIsAClickOnIt) {
    ScopedControlFactory skin;
    skin.Load(kInsetLookDefinitions, kTree);
    RCPtr<PointerWindow> window(new PointerWindow());
    const RCPtr<LControl> top = skin.Create(u"top", window.Get());
    ASSERT_TRUE(top);
    ASSERT_EQ(window->SetRootControl(top), S_OK);
    const RCPtr<LControl> inner = Find(top, u"panel/inner");
    ASSERT_TRUE(inner);
    RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(*inner, {u"NID_MOUSE_DOWN", u"NID_LEFT_CLICK"});

    struct Case {
        int pressX, pressY, releaseX, releaseY;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {100, 100, 101, 101, {"NID_MOUSE_DOWN", "NID_LEFT_CLICK"}}, // inside, released inside
        {100, 100, 130, 100, {"NID_MOUSE_DOWN"}},                   // released beside it: no click
        {30, 30, 100, 100, {}},                                     // pressed elsewhere
    };
    for (const Case& c : cases) {
        log->ids.clear();
        window->Button(Platform::MessageKind::MouseDown, c.pressX, c.pressY);
        window->Button(Platform::MessageKind::MouseUp, c.releaseX, c.releaseY);
        EXPECT_EQ(log->ids, c.expected) << "press at " << c.pressX << "," << c.pressY;
    }
    log->UnregisterAll();
    // The window holds the tree and the tree the window: part them.
    window->SetRootControl(RCPtr<LControl>());
    top->Destroy();
}

// Two file droppers: "drop" (every file) holding a plain control "face",
// and "sounds" (".wav" only) beside it.
const std::string kDropTree = R"(
  <SubControl Class="Test.Control" Name="top" XSizeAbs="300" YSizeAbs="200">
    <Skin Name="top">
      <SubControl Class="Test.FileDropper" Name="drop" XPositionAbs="10" YPositionAbs="10" XSizeAbs="100" YSizeAbs="80">
        <Skin Name="drop">
          <SubControl Class="Test.Control" Name="face" XPositionAbs="10" YPositionAbs="10" XSizeAbs="40" YSizeAbs="20"/>
        </Skin>
      </SubControl>
      <SubControl Class="Test.FileDropper" Name="sounds" XPositionAbs="150" YPositionAbs="10" XSizeAbs="100" YSizeAbs="80">
        <CreateParamList><CreateParam ID="ACCEPTED_EXTENSIONS">.wav</CreateParam></CreateParamList>
      </SubControl>
    </Skin>
  </SubControl>)";

std::vector<std::string> Files(const LFileDropper& dropper) {
    std::vector<std::string> files;
    for (std::int32_t i = 0; i < dropper.GetDroppedFiles().GetCount(); ++i)
        files.push_back(Narrow(dropper.GetDroppedFiles()[i]));
    return files;
}

TEST(RootWindowPointer, DroppedFilesReachTheDropperUnderThePoint) {
    ScopedControlFactory skin;
    skin.factory->RegisterControlClass(String(u"Test.FileDropper"), &LFileDropper::Create);
    skin.Load(kInsetLookDefinitions, kDropTree);
    RCPtr<PointerWindow> window(new PointerWindow());
    const RCPtr<LControl> top = skin.Create(u"top", window.Get());
    ASSERT_TRUE(top);
    ASSERT_EQ(window->SetRootControl(top), S_OK);
    auto* drop = dynamic_cast<LFileDropper*>(Find(top, u"drop").Get());
    auto* sounds = dynamic_cast<LFileDropper*>(Find(top, u"sounds").Get());
    ASSERT_TRUE(drop != nullptr && sounds != nullptr);
    RCPtr<NotificationLog> dropLog(new NotificationLog);
    dropLog->Watch(*drop, {u"NID_FILES_DROPPED"});
    RCPtr<NotificationLog> soundsLog(new NotificationLog);
    soundsLog->Watch(*sounds, {u"NID_FILES_DROPPED"});

    const auto dropAt = [&](int x, int y, std::vector<std::string> files) { window->Drop(x, y, std::move(files)); };
    // On the dropper's own child: the dropper takes every file, the UTF-8
    // names as UTF-16; a name that is no valid UTF-8 is left out.
    dropAt(25, 25, {"/tmp/a.txt", "/tmp/b\xC3\xA9\xF0\x9F\x8E\xB5.wav", "/tmp/bad\xFF.wav", "/tmp/\xEF\xBF\xBD.wav"});
    ASSERT_EQ(drop->GetDroppedFiles().GetCount(), 3);
    EXPECT_EQ(Files(*drop)[0], "/tmp/a.txt");
    EXPECT_EQ(drop->GetDroppedFiles()[1], String(u"/tmp/b\u00E9\U0001F3B5.wav"));
    EXPECT_EQ(drop->GetDroppedFiles()[2], String(u"/tmp/\uFFFD.wav"));
    EXPECT_EQ(dropLog->ids.size(), 1u);
    EXPECT_TRUE(soundsLog->ids.empty());

    // On the other dropper: only its kinds; the first is untouched.
    dropAt(200, 50, {"/tmp/c.txt", "/tmp/d.wav"});
    EXPECT_EQ(Files(*sounds), std::vector<std::string>{"/tmp/d.wav"});
    EXPECT_EQ(drop->GetDroppedFiles().GetCount(), 3);
    EXPECT_EQ(dropLog->ids.size(), 1u);

    // Beside both, outside the window, or an empty drop: nobody hears of it.
    dropAt(130, 150, {"/tmp/e.wav"});
    dropAt(-5, 500, {"/tmp/f.wav"});
    dropAt(200, 50, {});
    EXPECT_EQ(dropLog->ids.size(), 1u);
    EXPECT_EQ(soundsLog->ids.size(), 1u);
    EXPECT_EQ(Files(*sounds), std::vector<std::string>{"/tmp/d.wav"});

    dropLog->UnregisterAll();
    soundsLog->UnregisterAll();
    window->SetRootControl(RCPtr<LControl>());
    top->Destroy();
}

} // namespace
