// LTextBox: typing and caret moves, selection with keys and mouse, the edit
// commands through the clipboard, the bound on typed and pasted text,
// surrogate pairs, confirmation, and a picture of the box.
#include "ControlsTestSupport.h"

#include "Controls/TextBox.h"
#include "Controls/TextClipboard.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

namespace control_test {
namespace {

// A white box with black text in a 2-pixel margin; focused: a blue frame.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
    <Colorizer Name="Black" ColorType="SolidFill" Color="0xFF000000"/>
    <Colorizer Name="Blue" ColorType="SolidFill" Color="0xFF2060C0"/></Colorizers>
  <Parts><Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
    <Part Name="Black" Width="8" Height="8" ResizeType="Tile" ColorizerName="Black"/>
    <Part Name="Blue" Width="8" Height="8" ResizeType="Tile" ColorizerName="Blue"/></Parts>
  <Looks>
    <Look Name="Box"><ClientPart Name="Black" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <NonClientParts><NonClientPart Name="White" OffsetLeft="1" OffsetTop="1" OffsetRight="-1" OffsetBottom="-1"/></NonClientParts>
      <TextProperties TextLeftRel="0" TextLeftAbs="3" TextRightRel="1" TextRightAbs="-3" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="Black"/></Look>
    <Look Name="BoxFocused"><ClientPart Name="Blue" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <NonClientParts><NonClientPart Name="White" OffsetLeft="1" OffsetTop="1" OffsetRight="-1" OffsetBottom="-1"/></NonClientParts>
      <TextProperties TextLeftRel="0" TextLeftAbs="3" TextRightRel="1" TextRightAbs="-3" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="Black"/></Look>
  </Looks>
  <LookLists><LookList Name="TextBox" NumLooks="2"><Look Name="Box" Index="0"/><Look Name="BoxFocused" Index="1"/></LookList></LookLists>)";

const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="100"><Skin Name="top">
    <SubControl Class="Framework.TextBox" Name="text" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="120" YSizeAbs="20">
      <Skin Name="text" LookList="TextBox"/></SubControl>
    <SubControl Class="Framework.TextBox" Name="short" TabStop="2" XPositionAbs="10" YPositionAbs="40" XSizeAbs="120" YSizeAbs="20">
      <Skin Name="short" LookList="TextBox"/>
      <CreateParamList><CreateParam ID="MAX_LENGTH">5</CreateParam></CreateParamList></SubControl>
    <SubControl Class="Framework.TextBox" Name="digits" TabStop="3" XPositionAbs="150" YPositionAbs="10" XSizeAbs="60" YSizeAbs="20">
      <Skin Name="digits" LookList="TextBox"/>
      <CreateParamList><CreateParam ID="ACCEPTED_CHARACTERS">0123456789</CreateParam></CreateParamList></SubControl>
  </Skin></SubControl>)";

constexpr std::uint32_t kBack = 0x08, kReturn = 0x0D, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kRight = 0x27,
                        kDelete = 0x2E;

class FakeClipboard : public ITextClipboard {
public:
    FakeClipboard() { LTextClipboard::Install(this); }
    ~FakeClipboard() override { LTextClipboard::Install(nullptr); }
    FakeClipboard(const FakeClipboard&) = delete;
    FakeClipboard& operator=(const FakeClipboard&) = delete;
    std::optional<String> GetText() override { return text; }
    bool SetText(const String& value) override {
        text = value;
        return true;
    }
    std::optional<String> text;
};

class TextBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        LFont::SetMeasurementRenderer(renderer.Get());
        skin.Load(kDefinitions, kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        box = dynamic_cast<LTextBox*>(Find(top, u"text").Get());
        ASSERT_NE(box, nullptr);
        log->Watch(*box, {u"NID_TEXTBOX_TEXT_CHANGE", u"NID_TEXTBOX_VALIDATED", u"NID_EDIT_COPY_REQ",
                          u"NID_EDIT_PASTE_REQ", u"NID_EDIT_DELETE_REQ"});
        box->SetFocus();
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
        LFont::SetMeasurementRenderer(nullptr);
    }
    // Types UTF-16 units as character messages.
    static void Type(LControl& control, const std::u16string& text) {
        for (const char16_t c : text) {
            const RCPtr<LKeyParam> key = CreateKeyParam(static_cast<std::uint32_t>(c) | LKeyParam::kKeyDown, 0, 0, 1);
            control.OnKey(key.Get());
        }
    }
    static void Key(LControl& control, std::uint32_t vk, std::uint32_t modifiers = 0) {
        const RCPtr<LKeyParam> key = CreateKeyParam((vk << 16) | LKeyParam::kKeyDown | modifiers, 0, 0, 1);
        control.OnKey(key.Get());
    }
    std::u16string Text(LTextBox& b) const { return std::u16string(b.GetText().GetString(), static_cast<std::size_t>(b.GetText().GetLength())); }
    std::size_t Count(const char* id) const { return static_cast<std::size_t>(std::count(log->ids.begin(), log->ids.end(), id)); }

    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LTextBox* box = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
    FakeClipboard clipboard;
};

TEST_F(TextBoxTest, TypingMovingAndDeleting) {
    Type(*box, u"abc");
    EXPECT_EQ(Text(*box), u"abc");
    EXPECT_EQ(box->GetCaret(), 3);
    Key(*box, kLeft);
    Type(*box, u"X");
    EXPECT_EQ(Text(*box), u"abXc");
    Key(*box, kBack);
    EXPECT_EQ(Text(*box), u"abc");
    Key(*box, kHome);
    Key(*box, kDelete);
    EXPECT_EQ(Text(*box), u"bc");
    Key(*box, kEnd);
    Key(*box, kLeft, LKeyParam::kShift);
    EXPECT_EQ(Narrow(box->GetSelectedText()), "c");
    Type(*box, u"Z");
    EXPECT_EQ(Text(*box), u"bZ");
    // Left with a selection collapses it to its start; Backspace at 0 and
    // Delete at the end change nothing.
    Key(*box, 'A', LKeyParam::kCtrl);
    Key(*box, kLeft);
    EXPECT_EQ(box->GetCaret(), 0);
    Key(*box, kBack);
    Key(*box, kEnd);
    Key(*box, kDelete);
    EXPECT_EQ(Text(*box), u"bZ");
    // One change notification per change; Enter confirms.
    EXPECT_EQ(Count("NID_TEXTBOX_TEXT_CHANGE"), 7u);
    Key(*box, kReturn);
    EXPECT_EQ(log->ids.back(), "NID_TEXTBOX_VALIDATED");
    // Text set from outside is no user change.
    log->ids.clear();
    box->SetLabel(String(u"48000"));
    EXPECT_EQ(box->GetCaret(), 5);
    EXPECT_TRUE(log->ids.empty());
}

// A character outside the basic plane (U+1F600, two UTF-16 units) is one
// step for the caret, one deletion, and never split.
TEST_F(TextBoxTest, SurrogatePairsAreNeverSplit) {
    Type(*box, u"a\U0001F600b");
    EXPECT_EQ(Text(*box), u"a\U0001F600b");
    EXPECT_EQ(box->GetCaret(), 4);
    Key(*box, kLeft);
    Key(*box, kLeft);
    EXPECT_EQ(box->GetCaret(), 1);
    Key(*box, kRight);
    EXPECT_EQ(box->GetCaret(), 3);
    Key(*box, kLeft, LKeyParam::kShift);
    EXPECT_EQ(box->GetSelectedText(), String(u"\U0001F600"));
    Key(*box, kRight);
    Key(*box, kBack);
    EXPECT_EQ(Text(*box), u"ab");
    Type(*box, u"\U0001F600");
    Key(*box, kLeft);
    Key(*box, kDelete);
    EXPECT_EQ(Text(*box), u"ab");
    // A selection end in the middle of a pair moves to its start.
    box->SetLabel(String(u"x\U0001F600"));
    box->SetSelection(2, 2);
    EXPECT_EQ(box->GetCaret(), 1);
    // Lone halves are dropped, typed or pasted.
    box->SetLabel(String());
    Type(*box, u"\xDE00" u"c\xD83D" u"d");
    EXPECT_EQ(Text(*box), u"cd");
    clipboard.text = String(u"e\xD83D" u"f\xDE00");
    Key(*box, 'V', LKeyParam::kCtrl);
    EXPECT_EQ(Text(*box), u"cdef");
}

TEST_F(TextBoxTest, TypedAndPastedTextIsBounded) {
    EXPECT_EQ(box->GetMaxLength(), LTextBox::kDefaultMaxLength);
    auto& shortBox = dynamic_cast<LTextBox&>(*Find(top, u"short"));
    EXPECT_EQ(shortBox.GetMaxLength(), 5);
    shortBox.SetFocus();
    clipboard.text = String(u"abcdefgh");
    Key(shortBox, 'V', LKeyParam::kCtrl);
    EXPECT_EQ(Text(shortBox), u"abcde");
    Type(shortBox, u"x");
    EXPECT_EQ(Text(shortBox), u"abcde");
    // A pair that would straddle the bound stays out whole.
    Key(shortBox, kBack);
    Key(shortBox, kBack);
    clipboard.text = String(u"z\U0001F600");
    Key(shortBox, 'V', LKeyParam::kCtrl);
    EXPECT_EQ(Text(shortBox), u"abcz");
    // Replacing a selection makes room.
    Key(shortBox, 'A', LKeyParam::kCtrl);
    clipboard.text = String(u"1\U0001F600" u"2");
    Key(shortBox, 'V', LKeyParam::kCtrl);
    EXPECT_EQ(Text(shortBox), u"1\U0001F600" u"2");
    // Text from outside is held to the same bound; line breaks in pasted
    // text become spaces, other control characters go.
    shortBox.SetLabel(String(u"0123456789"));
    EXPECT_EQ(Text(shortBox), u"01234");
    box->SetFocus();
    clipboard.text = String(u"one\ntwo\r\x01three");
    Key(*box, 'V', LKeyParam::kCtrl);
    EXPECT_EQ(Text(*box), u"one twothree");
    // Accepted characters only.
    auto& digits = dynamic_cast<LTextBox&>(*Find(top, u"digits"));
    digits.SetFocus();
    Type(digits, u"1a2\U0001F600" u"3");
    EXPECT_EQ(Text(digits), u"123");
}

TEST_F(TextBoxTest, EditCommandsGoThroughTheClipboard) {
    const StringArray entries = box->GetContextMenuEntries();
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < entries.GetCount(); ++i)
        names.push_back(Narrow(entries[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"EDIT_CUT", "EDIT_COPY", "EDIT_PASTE", "EDIT_DELETE"}));

    Type(*box, u"Hello world");
    box->SetSelection(0, 5);
    log->ids.clear();
    Key(*box, 'C', LKeyParam::kCtrl);
    ASSERT_TRUE(clipboard.text);
    EXPECT_EQ(Narrow(*clipboard.text), "Hello");
    EXPECT_EQ(Text(*box), u"Hello world");
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_EDIT_COPY_REQ"}));
    // Cut: copy, delete, one change.
    box->SetSelection(5, 11);
    log->ids.clear();
    Key(*box, 'X', LKeyParam::kCtrl);
    EXPECT_EQ(Narrow(*clipboard.text), " world");
    EXPECT_EQ(Text(*box), u"Hello");
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_EDIT_COPY_REQ", "NID_TEXTBOX_TEXT_CHANGE", "NID_EDIT_DELETE_REQ"}));
    // Paste at the start, then delete a selection through the command.
    Key(*box, kHome);
    EXPECT_EQ(box->PerformEdit(String(u"EDIT_PASTE")), S_OK);
    EXPECT_EQ(Text(*box), u" worldHello");
    box->SetSelection(0, 6);
    EXPECT_EQ(box->PerformEdit(String(u"EDIT_DELETE")), S_OK);
    EXPECT_EQ(Text(*box), u"Hello");
    // Copying nothing leaves the clipboard alone; unknown commands are refused.
    clipboard.text = String(u"kept");
    EXPECT_EQ(box->PerformEdit(String(u"EDIT_COPY")), S_OK);
    EXPECT_EQ(Narrow(*clipboard.text), "kept");
    EXPECT_EQ(box->PerformEdit(String(u"EDIT_UNDO")), S_FALSE);
    // Without an installed clipboard the process's own one serves.
    LTextClipboard::Install(nullptr);
    box->SetSelection(0, 5);
    Key(*box, 'C', LKeyParam::kCtrl);
    Key(*box, kEnd);
    Key(*box, 'V', LKeyParam::kCtrl);
    EXPECT_EQ(Text(*box), u"HelloHello");
    LTextClipboard::Install(&clipboard);
}

TEST_F(TextBoxTest, MouseSelectsAndLeavingConfirms) {
    Type(*box, u"abcdef");
    const PointD at = box->GetWindowPosition();
    // A press between "c" and "d" puts the caret there; a drag to the end selects.
    const double x = at.x + box->XOf(3);
    box->OnMouseDown(LeftAt(x + 1, at.y + 10).Get());
    EXPECT_EQ(box->GetCaret(), 3);
    box->OnMouseMove(CreatePointWithModifiersParam(static_cast<std::int32_t>(at.x + 118), static_cast<std::int32_t>(at.y + 10), 0).Get());
    box->OnMouseUp(LeftAt(at.x + 118, at.y + 10).Get());
    EXPECT_EQ(Narrow(box->GetSelectedText()), "def");
    // A double click: the root window marks the second press (state 1).
    box->OnMouseDown(CreateMouseButtonParam(static_cast<std::int32_t>(x), static_cast<std::int32_t>(at.y + 10), 0, 1, 1, 1).Get());
    box->OnMouseUp(LeftAt(x, at.y + 10).Get());
    EXPECT_EQ(Narrow(box->GetSelectedText()), "abcdef");
    // The focus leaving after a change confirms the text, once.
    log->ids.clear();
    Find(top, u"digits")->SetFocus();
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_TEXTBOX_VALIDATED"}));
    box->SetFocus();
    Find(top, u"digits")->SetFocus();
    EXPECT_EQ(log->ids.size(), 1u);
}

// The box in its looks: black text on white, a frame that turns blue with
// the focus, the caret after the text, the selection tinted.
TEST_F(TextBoxTest, PaintsTextCaretAndSelection) {
    Type(*box, u"48 kHz");
    const auto paint = [&](const std::string& png) {
        RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(120, 20);
        renderer->BeginFrame(context);
        box->Paint(*renderer, RectT<long>{0, 0, 120, 20});
        renderer->EndFrame();
        EXPECT_TRUE(context->WritePng(::testing::TempDir() + png));
        return context;
    };
    const auto focused = paint("controls_textbox_focused.png");
    EXPECT_EQ(focused->ReadPixel(0, 10), 0xFF2060C0u);  // the focused frame
    const auto caretX = static_cast<std::int32_t>(std::floor(box->XOf(box->GetCaret())));
    EXPECT_EQ(focused->ReadPixel(caretX, 10), 0xFF000000u);
    EXPECT_EQ(focused->ReadPixel(caretX + 3, 10), 0xFFFFFFFFu);
    int dark = 0;
    for (int x = 3; x < caretX - 1; ++x)
        for (int y = 2; y < 18; ++y)
            dark += (focused->ReadPixel(x, y) & 0xFF) < 128 ? 1 : 0;
    EXPECT_GT(dark, 30);
    box->SetSelection(0, 3);
    const auto selected = paint("controls_textbox_selected.png");
    EXPECT_NE(selected->ReadPixel(static_cast<std::int32_t>(box->XOf(1)), 4), 0xFFFFFFFFu);
    Find(top, u"digits")->SetFocus();
    const auto normal = paint("controls_textbox_normal.png");
    EXPECT_EQ(normal->ReadPixel(0, 10), 0xFF000000u);
    EXPECT_EQ(normal->ReadPixel(caretX, 10), 0xFFFFFFFFu);  // no caret without the focus
}

} // namespace
} // namespace control_test
