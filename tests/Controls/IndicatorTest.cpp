// The framework's indicators: LToolTip, LProgressBar (worded time
// remaining on the fake clock), LLevelMeter (clip light) and LStatusBar,
// each driven and painted.
#include "ControlsTestSupport.h"

#include "Controls/Dialog.h"
#include "Controls/FileDropper.h"
#include "Controls/LevelMeter.h"
#include "Controls/ProgressBar.h"
#include "Controls/StatusBar.h"
#include "Controls/ToolTip.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Graphics/FontText.h"

namespace control_test {
namespace {

// Each colour is used by a single part, so a pixel read back names the part that painted it. Back
// and Tip also set the text margins and the text colours: white on Back, black on Tip. The "Drop"
// list has slot 0 for Back and slot 1 for Green.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="Back" ColorType="SolidFill" Color="0xFF202830"/>
    <Colorizer Name="Tip" ColorType="SolidFill" Color="0xFFFFF4C0"/>
    <Colorizer Name="Black" ColorType="SolidFill" Color="0xFF000000"/>
    <Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
    <Colorizer Name="Green" ColorType="SolidFill" Color="0xFF30C050"/>
    <Colorizer Name="Red" ColorType="SolidFill" Color="0xFFE03020"/></Colorizers>
  <Parts><Part Name="Back" Width="8" Height="8" ResizeType="Tile" ColorizerName="Back"/>
    <Part Name="Tip" Width="8" Height="8" ResizeType="Tile" ColorizerName="Tip"/>
    <Part Name="Black" Width="8" Height="8" ResizeType="Tile" ColorizerName="Black"/>
    <Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
    <Part Name="Green" Width="8" Height="8" ResizeType="Tile" ColorizerName="Green"/>
    <Part Name="Red" Width="8" Height="8" ResizeType="Tile" ColorizerName="Red"/></Parts>
  <Looks>
    <Look Name="Back"><ClientPart Name="Back" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
    <Look Name="Tip"><ClientPart Name="Tip" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4" TextHAlign="0.5"
        TextTopRel="0" TextTopAbs="2" TextBottomRel="1" TextBottomAbs="-2" TextVAlign="0.5" TextForegroundPart="Black"/></Look>
    <Look Name="Green"><ClientPart Name="Green" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
    <Look Name="Red"><ClientPart Name="Red" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
  </Looks>
  <LookLists><LookList Name="Back" NumLooks="1"><Look Name="Back" Index="0"/></LookList>
    <LookList Name="Tip" NumLooks="1"><Look Name="Tip" Index="0"/></LookList>
    <LookList Name="Green" NumLooks="1"><Look Name="Green" Index="0"/></LookList>
    <LookList Name="Red" NumLooks="1"><Look Name="Red" Index="0"/></LookList>
    <LookList Name="Drop" NumLooks="2"><Look Name="Back" Index="0"/><Look Name="Green" Index="1"/></LookList></LookLists>)";

// Besides "top", the tree defines "toolTip" and "dialogFace" at the top level. SetUp creates only
// "top". The tip is reached through its owner after ShowToolTip, and the dialog face is cloned in
// DialogPicture.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="200"><Skin Name="top">
    <SubControl Class="Framework.Button" Name="owner" XPositionAbs="20" YPositionAbs="20" XSizeAbs="40" YSizeAbs="20"/>
    <SubControl Class="Framework.Button" Name="lowOwner" XPositionAbs="250" YPositionAbs="180" XSizeAbs="40" YSizeAbs="20"/>
    <SubControl Class="Framework.ProgressBar" Name="progress" XPositionAbs="20" YPositionAbs="60" XSizeAbs="200" YSizeAbs="40">
      <Skin Name="progress" LookList="Back">
        <SubControl Class="Framework.Label" Name="activeOverlay" LayoutOrder="1" XSizeAbs="0" YSizeAbs="10"><Skin Name="activeOverlay" LookList="Green"/></SubControl>
        <SubControl Class="Framework.Label" Name="percentCompleteLabel" LayoutOrder="2" YPositionAbs="10" XSizeAbs="50" YSizeAbs="30"><Skin Name="percentCompleteLabel" LookList="Back"/></SubControl>
        <SubControl Class="Framework.Label" Name="timeRemainingLabel" LayoutOrder="3" XPositionAbs="50" YPositionAbs="10" XSizeAbs="150" YSizeAbs="30"><Skin Name="timeRemainingLabel" LookList="Back"/></SubControl>
      </Skin></SubControl>
    <SubControl Class="Framework.LevelMeter" Name="meter" XPositionAbs="240" YPositionAbs="20" XSizeAbs="12" YSizeAbs="100">
      <Skin Name="meter" LookList="Back">
        <SubControl Class="Framework.Label" Name="activeOverlay" LayoutOrder="1"><Skin Name="activeOverlay" LookList="Green"/></SubControl>
        <SubControl Class="Framework.Button" Name="peakHi" LayoutOrder="2" XSizeAbs="12" YSizeAbs="6"><Skin Name="peakHi" LookList="Red"/></SubControl>
      </Skin></SubControl>
    <SubControl Class="Framework.FileDropper" Name="drop" XPositionAbs="0" YPositionAbs="160" XSizeAbs="100" YSizeAbs="30">
      <Skin Name="drop" LookList="Drop"/>
      <CreateParamList><CreateParam ID="ACCEPTED_EXTENSIONS">.wav; .AIF</CreateParam></CreateParamList></SubControl>
    <SubControl Class="Framework.StatusBar" Name="status" XPositionAbs="0" YPositionAbs="130" XSizeAbs="200" YSizeAbs="20"><Skin Name="status" LookList="Back"/></SubControl>
  </Skin></SubControl>
  <SubControl Class="Framework.ToolTip" Name="toolTip" LayoutOrder="998" XSizeAbs="100" YSizeAbs="20"><Skin Name="toolTip" LookList="Tip"/></SubControl>
  <SubControl Class="Framework.Panel" Name="dialogFace" XPositionAbs="40" YPositionAbs="30" XSizeAbs="160" YSizeAbs="100">
    <Skin Name="dialogFace" LookList="Back">
      <SubControl Class="Framework.Label" Name="message" XPositionAbs="10" YPositionAbs="10" XSizeAbs="140" YSizeAbs="30"><Skin Name="message" LookList="Back"/></SubControl>
      <SubControl Class="Framework.Button" Name="ok" XPositionAbs="100" YPositionAbs="66" XSizeAbs="50" YSizeAbs="24"><Skin Name="ok" LookList="Tip"/></SubControl>
    </Skin></SubControl>)";

// These are the English words that LProgressBar::WordTime puts together. They are parsed from
// memory in language 9.
const std::string kStrings = R"(<Corvane_StringTable_Definitions><Application Name="Test"/><StringTable ID="Framework">
  <String ID="HOURS_SINGULAR"><Locale LCID="0x0009">Hour</Locale></String>
  <String ID="HOURS_PLURAL"><Locale LCID="0x0009">Hours</Locale></String>
  <String ID="MINUTES_SINGULAR"><Locale LCID="0x0009">Minute</Locale></String>
  <String ID="MINUTES_PLURAL"><Locale LCID="0x0009">Minutes</Locale></String>
  <String ID="SECONDS_SINGULAR"><Locale LCID="0x0009">Second</Locale></String>
  <String ID="SECONDS_PLURAL"><Locale LCID="0x0009">Seconds</Locale></String>
  <String ID="REMAINING"><Locale LCID="0x0009">Remaining</Locale></String>
  </StringTable></Corvane_StringTable_Definitions>)";

class IndicatorTest : public ::testing::Test {
protected:
    // The GDI renderer is set for text measurement before the skin is loaded, so the tip can size
    // itself to its text. TearDown sets it back to null after the tree is gone.
    void SetUp() override {
        LFont::SetMeasurementRenderer(renderer.Get());
        skin.Load(kDefinitions, kTree);
        ASSERT_EQ(skin.factory->ParseStringTables(kStrings.c_str(), kStrings.size(), 9), S_OK);
        window->frame = {0, 0, 300, 200};
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
    }
    void TearDown() override {
        if (top)
            top->Destroy();
        LFont::SetMeasurementRenderer(nullptr);
    }
    // This paints the control into a new offscreen image of w by h pixels and writes it as a PNG
    // to the test temporary folder. It returns the image so that pixels can be checked.
    RCPtr<LGDIRenderContextInfo> Paint(LControl& control, std::int32_t w, std::int32_t h, const std::string& png) {
        RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(w, h);
        renderer->BeginFrame(context);
        control.Paint(*renderer, RectT<long>{0, 0, w, h});
        renderer->EndFrame();
        EXPECT_TRUE(context->WritePng(::testing::TempDir() + png));
        return context;
    }

    // The fake clock is declared first, so it is installed before any control is built and is
    // destroyed after the other fields.
    FakeClock clock;
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
};

TEST_F(IndicatorTest, ToolTipFitsItsTextBesideItsOwner) {
    LControl& owner = *Find(top, u"owner");
    owner.SetToolTipText(String(u"Smaller buffer"));
    ASSERT_EQ(owner.ShowToolTip(true), S_OK);
    auto* tip = dynamic_cast<LToolTip*>(owner.FindChild(String(u"toolTip")).Get());
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_TRUE(tip->IsNotFocusable());
    EXPECT_FALSE(tip->CanTakeFocus());
    // The tip is as wide as its measured text rounded up, plus 8: the Tip look's 4-pixel left and
    // right text margins.
    const double text = std::ceil(LFontText::TextWidth(String(u"Smaller buffer"), *tip->GetFont(), *renderer));
    EXPECT_EQ(tip->GetBounds().width, text + 8);
    // The tip opens 2 pixels below its owner. The owner is 20 high at y = 20, so its bottom is at
    // 40 and the tip's top at 42.
    EXPECT_EQ(tip->GetWindowPosition().x, 20.0);
    EXPECT_EQ(tip->GetWindowPosition().y, 42.0);
    // The pointer passes through the tip to what lies below.
    EXPECT_NE(top->HitTest({25, 45}).Get(), static_cast<LControl*>(tip));
    const auto image = Paint(*tip, static_cast<std::int32_t>(tip->GetBounds().width),
                             static_cast<std::int32_t>(tip->GetBounds().height), "controls_tooltip.png");
    // Pixel (1, 1) shows the tip's background colour.
    EXPECT_EQ(image->ReadPixel(1, 1), 0xFFFFF4C0u);
    owner.ShowToolTip(false);
    EXPECT_FALSE(tip->IsVisible());
    // No room below: above the owner, inside the window.
    LControl& low = *Find(top, u"lowOwner");
    // The low owner's bottom, at 180 + 20, touches the window's 200-pixel bottom edge. The tip
    // must therefore end above the owner's top, at 180, and its right edge must stay inside 300.
    low.SetToolTipText(String(u"A long tip at the window's corner"));
    low.ShowToolTip(true);
    const RCPtr<LControl> lowTip = low.FindChild(String(u"toolTip"));
    ASSERT_TRUE(lowTip);
    EXPECT_LT(lowTip->GetWindowPosition().y + lowTip->GetBounds().height, 180.0);
    EXPECT_LE(lowTip->GetWindowPosition().x + lowTip->GetBounds().width, 300.0);
}

TEST_F(IndicatorTest, ProgressBarWordsTheTimeRemaining) {
    // Singular words go with 1 and plural with 0. A time of 59.2 s reads as a whole minute.
    // Seconds are dropped once hours appear: 3661 s is "1 Hour 1 Minute" and 7325 s is "2 Hours 2
    // Minutes".
    const std::pair<double, const char*> cases[] = {
        {0, "0 Seconds Remaining"},           {1, "1 Second Remaining"},
        {59.2, "1 Minute Remaining"},         {61, "1 Minute 1 Second Remaining"},
        {120, "2 Minutes Remaining"},         {3600, "1 Hour Remaining"},
        {3661, "1 Hour 1 Minute Remaining"},  {7325, "2 Hours 2 Minutes Remaining"},
    };
    for (const auto& [seconds, words] : cases)
        EXPECT_EQ(Narrow(LProgressBar::WordTime(seconds)), words) << seconds;

    auto& bar = dynamic_cast<LProgressBar&>(*Find(top, u"progress"));
    LControl& percent = *Find(top, u"progress/percentCompleteLabel");
    LControl& remaining = *Find(top, u"progress/timeRemainingLabel");
    // At the start the percentage is 0% and no time is shown.
    bar.Start();
    EXPECT_EQ(Narrow(percent.GetLabel()), "0%");
    EXPECT_EQ(Narrow(remaining.GetLabel()), "");
    clock.now += 10.0;
    bar.SetProgress(0.25);
    EXPECT_EQ(Narrow(percent.GetLabel()), "25%");
    // 10 s for a quarter of the work gives 40 s in all, so 30 s remain. The green overlay is 0.25
    // × 200 = 50 wide.
    EXPECT_EQ(Narrow(remaining.GetLabel()), "30 Seconds Remaining");
    EXPECT_EQ(Find(top, u"progress/activeOverlay")->GetBounds().width, 50.0);
    clock.now += 290.0;
    bar.SetProgress(0.5);
    // 300 s for half the work gives 600 s in all, so 300 s (5 minutes) remain.
    EXPECT_EQ(Narrow(remaining.GetLabel()), "5 Minutes Remaining");
    const auto image = Paint(bar, 200, 40, "controls_progress.png");
    // At half progress the 10-high overlay is 100 wide, so pixel 99 of row 5 is green and pixel
    // 101 is the background.
    EXPECT_EQ(image->ReadPixel(99, 5), 0xFF30C050u);
    EXPECT_EQ(image->ReadPixel(101, 5), 0xFF202830u);
    bar.SetProgress(1.0);
    EXPECT_EQ(Narrow(percent.GetLabel()), "100%");
    // At full progress the bar shows 100% and clears the time text.
    EXPECT_EQ(Narrow(remaining.GetLabel()), "");
}

TEST_F(IndicatorTest, LevelMeterLatchesItsClipLight) {
    auto& meter = dynamic_cast<LLevelMeter&>(*Find(top, u"meter"));
    RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(meter, {u"NID_CLIPLIGHT_UNLATCHED"});
    LControl& light = *Find(top, u"meter/peakHi");
    EXPECT_FALSE(light.IsVisible());
    meter.SetLevel(0.5);
    const RectT<double> overlay = Find(top, u"meter/activeOverlay")->GetBounds();
    // At level 0.5 the 100-high meter's overlay is 50 high and starts at y = 50. It fills from the
    // bottom up.
    EXPECT_EQ(overlay.y, 50.0);  // from the bottom: taller than wide
    EXPECT_EQ(overlay.height, 50.0);
    meter.SetLevel(1.0);
    EXPECT_TRUE(meter.IsClipLatched());
    EXPECT_TRUE(light.IsVisible());
    meter.SetLevel(0.3);
    // A later, lower level leaves the clip light latched and visible.
    EXPECT_TRUE(light.IsVisible());  // latched until clicked
    const auto image = Paint(meter, 12, 100, "controls_levelmeter.png");
    // The light covers the top 6 rows, so y = 2 is red. At level 0.3 the overlay spans y = 70 to
    // 100, so y = 90 is green and y = 40 is the background.
    EXPECT_EQ(image->ReadPixel(6, 2), 0xFFE03020u);
    EXPECT_EQ(image->ReadPixel(6, 90), 0xFF30C050u);
    EXPECT_EQ(image->ReadPixel(6, 40), 0xFF202830u);
    Click(light);
    EXPECT_FALSE(meter.IsClipLatched());
    EXPECT_FALSE(light.IsVisible());
    Click(meter);
    // Clicking the light unlatches it and sends one notification. Clicking the meter afterwards
    // sends none, so the log holds exactly one.
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_CLIPLIGHT_UNLATCHED"}));
    log->UnregisterAll();
}

TEST_F(IndicatorTest, StatusBarShowsItsText) {
    auto& status = dynamic_cast<LStatusBar&>(*Find(top, u"status"));
    EXPECT_FALSE(status.CanTakeFocus());
    status.SetStatusText(String(u"Streaming at 48 kHz"));
    const auto image = Paint(status, 200, 20, "controls_statusbar.png");
    // The status text is counted as pixels whose low byte is above 200 in the left 120 columns.
    // The background's low byte is 0x30, so only the white text counts.
    int bright = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            bright += (image->ReadPixel(x, y) & 0xFF) > 200 ? 1 : 0;
    EXPECT_GT(bright, 40);
    // Near the right end, past the text, the status bar shows only its background.
    EXPECT_EQ(image->ReadPixel(190, 10), 0xFF202830u);
}

// A file dropper takes the files of its kinds, bounded, and reports them.
TEST_F(IndicatorTest, FileDropperTakesItsKindsOfFiles) {
    auto& drop = dynamic_cast<LFileDropper&>(*Find(top, u"drop"));
    RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(drop, {u"NID_FILES_DROPPED"});
    drop.SetDragOver(true);
    // While something is dragged over it, the dropper shows look slot 1, the Green look, which
    // pixel (50, 15) confirms.
    EXPECT_EQ(drop.GetCurrentLookIndex(), 1);
    const auto over = Paint(drop, 100, 30, "controls_filedropper_over.png");
    EXPECT_EQ(over->ReadPixel(50, 15), 0xFF30C050u);
    StringArray paths;
    for (const char16_t* path : {u"/tmp/take.WAV", u"/tmp/notes.txt", u"/tmp/loop.aif", u"", u"/tmp/wav"})
        paths.Append(String(path));
    // Extensions are matched without regard to case: "take.WAV" and "loop.aif" are taken in their
    // order. The text file, the empty path and "/tmp/wav", which has no ".wav" ending, are left
    // out.
    EXPECT_EQ(drop.DropFiles(paths), S_OK);
    EXPECT_FALSE(drop.IsDragOver());
    // A drop ends the drag-over state and returns the look to slot 0.
    EXPECT_EQ(drop.GetCurrentLookIndex(), 0);
    ASSERT_EQ(drop.GetDroppedFiles().GetCount(), 2);
    EXPECT_EQ(Narrow(drop.GetDroppedFiles()[0]), "/tmp/take.WAV");
    EXPECT_EQ(Narrow(drop.GetDroppedFiles()[1]), "/tmp/loop.aif");
    EXPECT_EQ(log->ids.size(), 1u);
    // Nothing of its kinds, or too many: nothing new, or the first kMaxFiles.
    StringArray other;
    other.Append(String(u"/tmp/readme.md"));
    // A drop with none of the accepted kinds returns S_FALSE and keeps the files from the earlier
    // drop.
    EXPECT_EQ(drop.DropFiles(other), S_FALSE);
    EXPECT_EQ(drop.GetDroppedFiles().GetCount(), 2);
    StringArray many;
    for (int i = 0; i < LFileDropper::kMaxFiles + 10; ++i)
        many.Append(String(u"/tmp/a.wav"));
    EXPECT_EQ(drop.DropFiles(many), S_OK);
    // A larger drop is capped at kMaxFiles entries.
    EXPECT_EQ(drop.GetDroppedFiles().GetCount(), LFileDropper::kMaxFiles);
    // A name of kMaxPathLength characters plus ".wav" is refused even though its extension
    // matches.
    EXPECT_FALSE(drop.Accepts(String(std::u16string(LFileDropper::kMaxPathLength, u'a').c_str()) + u".wav"));
    log->UnregisterAll();
}

// LDialog is an application's class: made from a descriptor under its own name.
TEST_F(IndicatorTest, DialogClosesOnceWithItsResult) {
    // The dialog class is registered under an application name. The descriptor is built by hand,
    // with an empty layout, and the control is created as a child of "top".
    skin.factory->RegisterControlClass(String(u"Test.Dialog"), &LDialog::Create);
    RCPtr<LControlDescriptor> descriptor(new LControlDescriptor());
    descriptor->className = String(u"Test.Dialog");
    descriptor->name = String(u"dialog");
    descriptor->layout = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor());
    const RCPtr<IControlFactoryTarget> target = skin.factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(top.Get()));
    auto* dialog = dynamic_cast<LDialog*>(target.Get());
    ASSERT_NE(dialog, nullptr);
    RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(*dialog, {u"NID_DIALOG_CLOSED"});
    // Escape closes the dialog with the cancel result.
    EXPECT_EQ(PressKey(*dialog, 0x1B), S_OK);
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(dialog->GetResult(), LDialog::kCancel);
    dialog->Close(LDialog::kOk);
    // Once the dialog is closed, a second Close changes neither the result nor the count of
    // notifications.
    EXPECT_EQ(dialog->GetResult(), LDialog::kCancel);
    EXPECT_EQ(log->ids.size(), 1u);
    log->UnregisterAll();
}

// A dialog with the face of the skin's "dialogFace": its panel, text and
// button while open; closed, nothing of it is drawn.
TEST_F(IndicatorTest, DialogPicture) {
    skin.factory->RegisterControlClass(String(u"Test.Dialog"), &LDialog::Create);
    const RCPtr<LControlDescriptor> face = skin.factory->FindTopLevelDescriptor(String(u"dialogFace"));
    ASSERT_TRUE(face);
    // The dialog gets "dialogFace"'s layout and children under the name "dialog". Its class is
    // switched to the registered dialog class, and the face's createFunction is cleared.
    RCPtr<LControlDescriptor> descriptor = skin.factory->CloneDescriptor(face, face->layout, String(u"dialog"));
    descriptor->className = String(u"Test.Dialog");
    descriptor->createFunction = nullptr;
    const RCPtr<IControlFactoryTarget> target = skin.factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(top.Get()));
    auto* dialog = dynamic_cast<LDialog*>(target.Get());
    ASSERT_NE(dialog, nullptr);
    const RCPtr<LControl> message = dialog->FindChild(String(u"message"));
    const RCPtr<LControl> ok = dialog->FindChild(String(u"ok"));
    ASSERT_TRUE(message && ok);
    message->SetLabel(String(u"Save the setup?"));
    ok->SetLabel(String(u"OK"));
    top->Layout();
    const auto open = Paint(*top, 300, 200, "controls_dialog_open.png");
    // The face sits at (40, 30) and is 160 by 100, so (45, 125) lies on it. The OK button is
    // placed at (100, 66) inside the face, spanning 140 to 190 and 96 to 120 in the window, so
    // (142, 100) lies on it.
    EXPECT_EQ(open->ReadPixel(45, 125), 0xFF202830u);   // the dialog's face
    EXPECT_EQ(open->ReadPixel(142, 100), 0xFFFFF4C0u);  // its button
    int bright = 0;  // the message in white on the face
    // The message spans x 50 to 190 and y 40 to 70: the face origin plus the label's offset of 10
    // and its size of 140 by 30.
    for (int y = 40; y < 70; ++y)
        for (int x = 50; x < 190; ++x)
            bright += (open->ReadPixel(x, y) & 0xFF) > 200 ? 1 : 0;
    EXPECT_GT(bright, 30);
    int dark = 0;  // "OK" in black on the button
    for (int y = 96; y < 120; ++y)
        for (int x = 140; x < 190; ++x)
            dark += (open->ReadPixel(x, y) & 0xFF) < 60 ? 1 : 0;
    EXPECT_GT(dark, 5);
    dialog->Close(LDialog::kOk);
    const auto closed = Paint(*top, 300, 200, "controls_dialog_closed.png");
    // Once the dialog is closed, neither the face colour nor the button colour is drawn at those
    // points.
    EXPECT_NE(closed->ReadPixel(45, 125), 0xFF202830u);
    EXPECT_NE(closed->ReadPixel(142, 100), 0xFFFFF4C0u);
}

} // namespace
} // namespace control_test
