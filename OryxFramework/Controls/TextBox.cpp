// LTextBox: editing, selection, clipboard commands and painting.
#include "Controls/TextBox.h"

#include "ControlBase/Look.h"
#include "Controls/StateLook.h"
#include "Controls/TextClipboard.h"
#include "ObjectBase/NotificationParams.h"
#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Graphics/FontText.h"

#include <cmath>
#include <cstdlib>

namespace Oryx {

namespace {

// Virtual-key codes that the editing keys are compared with.
constexpr std::uint32_t kBack = 0x08;
constexpr std::uint32_t kReturn = 0x0D;
constexpr std::uint32_t kEnd = 0x23;
constexpr std::uint32_t kHome = 0x24;
constexpr std::uint32_t kLeft = 0x25;
constexpr std::uint32_t kRight = 0x27;
constexpr std::uint32_t kInsert = 0x2D;
constexpr std::uint32_t kDelete = 0x2E;

// UTF-16 surrogate halves: a high half followed by a low half makes one character, and the caret
// never stops between them.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The edit commands added to the context menu, in menu order, each handled by PerformEdit.
const char16_t* const kEditCommands[] = {u"EDIT_CUT", u"EDIT_COPY", u"EDIT_PASTE", u"EDIT_DELETE"};

} // namespace

LTextBox::LTextBox(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

ORYXRESULT LTextBox::Initialize() {
    const ORYXRESULT result = LScrollView::Initialize();
    if (Failed(result))
        return result;
    if (const RCPtr<LControlDescriptor> descriptor = GetDescriptor()) {
        // MAX_LENGTH is read as a decimal integer. SetMaxLength turns 0, a negative or an
        // unreadable value into the default.
        if (const String* text = descriptor->GetCreateParameter(String(u"MAX_LENGTH")))
            SetMaxLength(static_cast<std::int32_t>(std::strtol(text->ToUTF8().ToStd().c_str(), nullptr, 10)));
        // ACCEPTED_CHARACTERS is read after MAX_LENGTH, whose own relabel cleaned without it, so
        // only the relabel below applies both rules to the label.
        if (const String* text = descriptor->GetCreateParameter(String(u"ACCEPTED_CHARACTERS")))
            m_accepted = *text;
    }
    // A label from the string table obeys the same rules as typed text.
    SetLabel(GetLabel());
    return result;
}

void LTextBox::SetMaxLength(std::int32_t length) {
    // A positive length is capped at kMaxMaxLength, and any other gives kDefaultMaxLength. A text
    // now too long is cut by SetLabel, which also moves the caret to the end.
    m_maxLength = length > 0 ? std::min(length, kMaxMaxLength) : kDefaultMaxLength;
    if (GetText().GetLength() > m_maxLength)
        SetLabel(GetText());
}

// --- Text and caret ------------------------------------------------------------------------

std::int32_t LTextBox::Previous(std::int32_t index) const {
    const String& text = GetText();
    if (index <= 0)
        return 0;
    // Steps over a surrogate pair as one character: with 'a' followed by a pair, Previous(3) is 1
    // and Next(1) is 3.
    if (index >= 2 && IsLow(text[index - 1]) && IsHigh(text[index - 2]))
        return index - 2;
    return index - 1;
}

std::int32_t LTextBox::Next(std::int32_t index) const {
    const String& text = GetText();
    const std::int32_t length = text.GetLength();
    if (index >= length)
        return length;
    if (index + 1 < length && IsHigh(text[index]) && IsLow(text[index + 1]))
        return index + 2;
    return index + 1;
}

String LTextBox::Clean(const String& text) const {
    String clean;
    const std::int32_t length = text.GetLength();
    for (std::int32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        // A complete pair stays only when no accepted list is set. It is skipped whole either way,
        // so its low half is never read as a lone half.
        if (IsHigh(c) && i + 1 < length && IsLow(text[i + 1])) {
            // Characters outside the basic plane: kept unless a list of
            // accepted characters (which holds none of them) is set.
            if (m_accepted.IsEmpty()) {
                clean += c;
                clean += text[i + 1];
            }
            ++i;
            continue;
        }
        if (IsHigh(c) || IsLow(c))
            continue;  // a lone half is no character
        char16_t keep = c;
        // Newline and tab become spaces and still face the accepted list afterwards; other control
        // characters and DEL are dropped. Example: "a\tb" cleans to "a b".
        if (c == u'\n' || c == u'\t')
            keep = u' ';
        else if (c < 0x20 || c == 0x7F)
            continue;
        if (!m_accepted.IsEmpty() && m_accepted.Find(keep) < 0)
            continue;
        clean += keep;
    }
    return clean;
}

void LTextBox::SetLabel(const String& label) {
    String text = Clean(label);
    // The cut keeps a pair whole: when the limit would split one, the whole pair is dropped.
    // Example: a limit of 3 on "ab" plus a pair cuts at 2.
    if (text.GetLength() > m_maxLength) {
        std::int32_t cut = m_maxLength;
        if (IsLow(text[cut]) && IsHigh(text[cut - 1]))
            --cut;
        text = text.Left(cut);
    }
    LScrollView::SetLabel(text);
    // A new label puts caret and anchor at its end and drops a pending high half. Unlike an edit,
    // it sends no NID_TEXTBOX_TEXT_CHANGE.
    m_caret = m_anchor = text.GetLength();
    m_pendingHigh = 0;
    KeepCaretVisible();
    Invalidate();
}

void LTextBox::SetTextAndCaret(const String& text, std::int32_t caret, bool notify) {
    // Takes the text as given, with no cleaning or length check, so callers must pass text already
    // cleaned and cut, as ReplaceSelection does.
    LScrollView::SetLabel(text);
    m_caret = m_anchor = caret;
    KeepCaretVisible();
    Invalidate();
    if (notify) {
        // An edit marks the text as changed, so losing the focus later validates it.
        m_changedSinceValidation = true;
        Send(u"NID_TEXTBOX_TEXT_CHANGE");
    }
}

String LTextBox::GetSelectedText() const {
    return GetText().Mid(GetSelectionStart(), GetSelectionEnd() - GetSelectionStart());
}

void LTextBox::SetSelection(std::int32_t anchor, std::int32_t caret) {
    const std::int32_t length = GetText().GetLength();
    // Clamps to 0..length and moves an index that lands between the halves of a pair back onto the
    // pair's start.
    const auto snap = [&](std::int32_t i) {
        i = std::clamp(i, 0, length);
        return (i > 0 && i < length && IsLow(GetText()[i]) && IsHigh(GetText()[i - 1])) ? i - 1 : i;
    };
    m_anchor = snap(anchor);
    m_caret = snap(caret);
    KeepCaretVisible();
    Invalidate();
}

void LTextBox::MoveCaret(std::int32_t index, bool extend) {
    // Extending keeps the anchor; otherwise the selection collapses onto the new caret.
    SetSelection(extend ? m_anchor : index, index);
}

bool LTextBox::ReplaceSelection(const String& typed) {
    const String& text = GetText();
    const std::int32_t start = GetSelectionStart();
    const std::int32_t end = GetSelectionEnd();
    String insert = Clean(typed);
    // room is what the maximum allows once the selection is gone. Example: maximum 10, text 8 and
    // selection 2 give room 4, so pasting "abcdef" inserts "abcd". With room 0 or less nothing is
    // inserted.
    const std::int32_t room = m_maxLength - (text.GetLength() - (end - start));
    if (insert.GetLength() > room) {
        std::int32_t cut = std::max(room, 0);
        if (cut > 0 && IsLow(insert[cut]) && IsHigh(insert[cut - 1]))
            --cut;
        insert = insert.Left(cut);
    }
    // Returns false only when nothing changes: nothing to insert and no selection. Deleting a
    // selection with an empty insert still counts as a change.
    if (insert.IsEmpty() && start == end)
        return false;
    // The caret ends after the inserted text, and the change notification is sent.
    SetTextAndCaret(text.Left(start) + insert + text.Mid(end), start + insert.GetLength(), true);
    return true;
}

bool LTextBox::DeleteSelection() {
    // Returns false on an empty selection so Back and Delete can fall back to a single character.
    if (GetSelectionStart() == GetSelectionEnd())
        return false;
    return ReplaceSelection(String());
}

void LTextBox::Copy() {
    // An empty selection leaves the clipboard as it was.
    if (GetSelectionStart() != GetSelectionEnd())
        LTextClipboard::Get().SetText(GetSelectedText());
}

void LTextBox::Validate() {
    m_changedSinceValidation = false;
    Send(u"NID_TEXTBOX_VALIDATED");
}

// --- Commands and keys -----------------------------------------------------------------------

StringArray LTextBox::GetContextMenuEntries() const {
    StringArray entries = LScrollView::GetContextMenuEntries();
    for (const char16_t* command : kEditCommands)
        entries.Append(String(command));
    return entries;
}

ORYXRESULT LTextBox::PerformEdit(const String& command) {
    // Holds a reference to this control while the notifications go out, since their handlers run
    // before this method returns.
    const RCPtr<LControl> self(this);
    if (command == String(u"EDIT_COPY")) {
        Copy();
        Send(u"NID_EDIT_COPY_REQ");
    } else if (command == String(u"EDIT_CUT")) {
        // Cut copies first, then deletes, and sends both requests, even when the selection is
        // empty.
        Copy();
        Send(u"NID_EDIT_COPY_REQ");
        DeleteSelection();
        Send(u"NID_EDIT_DELETE_REQ");
    } else if (command == String(u"EDIT_PASTE")) {
        // The paste request is sent whether or not the clipboard held text.
        if (const std::optional<String> text = LTextClipboard::Get().GetText())
            ReplaceSelection(*text);
        Send(u"NID_EDIT_PASTE_REQ");
    } else if (command == String(u"EDIT_DELETE")) {
        DeleteSelection();
        Send(u"NID_EDIT_DELETE_REQ");
    } else {
        // S_FALSE tells the caller the command is not an edit command.
        return S_FALSE;
    }
    return S_OK;
}

ORYXRESULT LTextBox::OnKey(LKeyParam* key) {
    // Key-ups, Tab and Alt combinations stay with the base.
    if (key == nullptr || !key->IsKeyDown() || key->IsTab() || key->IsAlt())
        return LScrollView::OnKey(key);
    const RCPtr<LControl> self(this);
    const char16_t ch = key->GetCharacter();
    if (ch != 0 && !key->IsCtrl()) {
        // A high half is held until its low half arrives as the next character. Any other key
        // clears it, so an unpaired high half is dropped.
        if (IsHigh(ch)) {
            m_pendingHigh = ch;
            return S_OK;
        }
        String typed;
        if (IsLow(ch)) {
            if (m_pendingHigh == 0)
                return S_OK;  // the second half of nothing
            typed += m_pendingHigh;
        }
        m_pendingHigh = 0;
        // Carriage return and backspace characters are consumed here with no edit; Return and Back
        // act only through the virtual-key switch below, on events that carry no character. Other
        // control characters go to the base.
        if (ch < 0x20 || ch == 0x7F)
            return ch == u'\r' || ch == 0x08 ? S_OK : LScrollView::OnKey(key);
        typed += ch;
        ReplaceSelection(typed);
        return S_OK;
    }
    m_pendingHigh = 0;
    const std::uint32_t vk = key->GetVirtualKey();
    const bool shift = key->IsShift();
    const bool ctrl = key->IsCtrl();
    const std::int32_t length = GetText().GetLength();
    switch (vk) {
    case kLeft:
        // Without Shift, Left and Right on a selection collapse it to its near end instead of
        // moving the caret.
        if (!shift && GetSelectionStart() != GetSelectionEnd())
            MoveCaret(GetSelectionStart(), false);
        else
            MoveCaret(Previous(m_caret), shift);
        return S_OK;
    case kRight:
        if (!shift && GetSelectionStart() != GetSelectionEnd())
            MoveCaret(GetSelectionEnd(), false);
        else
            MoveCaret(Next(m_caret), shift);
        return S_OK;
    case kHome:
        MoveCaret(0, shift);
        return S_OK;
    case kEnd:
        MoveCaret(length, shift);
        return S_OK;
    case kBack:
        // Back deletes the selection; with none, it selects the character before the caret (a
        // whole pair if it is one) and deletes that.
        if (!DeleteSelection() && m_caret > 0) {
            SetSelection(m_caret, Previous(m_caret));
            DeleteSelection();
        }
        return S_OK;
    case kDelete:
        // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes. Plain Insert falls
        // through to the Ctrl letters and then to the base.
        if (shift)
            return PerformEdit(String(u"EDIT_CUT"));
        if (!DeleteSelection() && m_caret < length) {
            SetSelection(m_caret, Next(m_caret));
            DeleteSelection();
        }
        return S_OK;
    case kInsert:
        if (ctrl)
            return PerformEdit(String(u"EDIT_COPY"));
        if (shift)
            return PerformEdit(String(u"EDIT_PASTE"));
        break;
    case kReturn:
        Validate();
        return S_OK;
    default:
        break;
    }
    // Ctrl letters compare the virtual key with the upper-case letter; with Shift as well, they go
    // to the base.
    if (ctrl && !shift) {
        switch (vk) {
        case 'A':
            SetSelection(0, length);
            return S_OK;
        case 'C':
            return PerformEdit(String(u"EDIT_COPY"));
        case 'X':
            return PerformEdit(String(u"EDIT_CUT"));
        case 'V':
            return PerformEdit(String(u"EDIT_PASTE"));
        default:
            break;
        }
    }
    return LScrollView::OnKey(key);
}

// --- Mouse and focus ---------------------------------------------------------------------------

void LTextBox::OnConditionsChanged(LConditionsParam* param) {
    LScrollView::OnConditionsChanged(param);
    if (param != nullptr && (param->changed & kHasFocus) != 0) {
        // Losing the focus after an edit that was not yet validated validates now. The repaint
        // shows or hides the caret, which is drawn only with the focus.
        if ((param->conditions & kHasFocus) == 0 && m_changedSinceValidation)
            Validate();
        Invalidate();  // the caret
    }
    UpdateStateLook(*this);
}

void LTextBox::OnLeftDown(LMouseButtonParam* param) {
    LScrollView::OnLeftDown(param);
    SetFocus();
    if (param == nullptr)
        return;
    const double x = param->x - GetWindowPosition().x;
    // The press's x in the control's own coordinates picks the nearest caret place, and a set
    // modifier bit extends the selection from the anchor.
    MoveCaret(IndexAt(x), (param->modifiers & 0x0004u) != 0);
}

void LTextBox::OnDoubleClick(LMouseButtonParam* param) {
    LScrollView::OnDoubleClick(param);
    // A double click selects the whole text.
    SetSelection(0, GetText().GetLength());
}

void LTextBox::OnMouseMoved(LPointWithModifiersParam* param) {
    LScrollView::OnMouseMoved(param);
    if (param == nullptr || (GetConditions() & (kLeftDown | kLeftDrag)) == 0)
        return;
    // Dragging with the left button extends the selection from the anchor set at the press.
    MoveCaret(IndexAt(param->x - GetWindowPosition().x), true);
}

// --- Geometry and painting ---------------------------------------------------------------------

RectT<long> LTextBox::TextArea() const {
    const RCPtr<LLook>& look = GetLook(GetCurrentLookIndex());
    // Uses the look's text box when the look has text; otherwise the client area inset by 2 pixels
    // left and right, so a width of 100 gives 96.
    if (look && look->HasText())
        return look->GetTextBox();
    const RectT<double> client = GetClientRect();
    return {static_cast<long>(client.x) + 2, static_cast<long>(client.y), static_cast<long>(client.width) - 4,
            static_cast<long>(client.height)};
}

double LTextBox::XOf(std::int32_t index) const {
    LMeasurementRenderer* measure = LFont::GetMeasurementRenderer();
    // The x of a caret place is the text area's left, less the scroll offset, plus the width of
    // the text before it. Without a measuring renderer or a font, every place maps to the left
    // edge.
    const double left = static_cast<double>(TextArea().x) - m_offset;
    if (measure == nullptr || !GetFont() || index <= 0)
        return left;
    return left + LFontText::TextWidth(GetText().Left(index), *GetFont(), *measure);
}

std::int32_t LTextBox::IndexAt(double x) const {
    // Caret places grow to the right: the nearest one is where the
    // distance stops shrinking.
    const std::int32_t length = GetText().GetLength();
    std::int32_t best = 0;
    double distance = std::abs(x - XOf(0));
    for (std::int32_t i = Next(0); i <= length && i > best; i = Next(i)) {
        const double d = std::abs(x - XOf(i));
        // The i > best test stops the loop at the end, where Next returns length again. Example:
        // places at 0, 10, 20 and 30 with x = 25 give distances 25, 15, 5 and 5; the tie stops the
        // loop and 20 wins.
        if (d >= distance)
            break;
        best = i;
        distance = d;
    }
    return best;
}

void LTextBox::KeepCaretVisible() {
    const RectT<long> area = TextArea();
    // caret is the caret's distance from the text's start, independent of the scroll. Example:
    // area width 100, caret 150 and offset 0 give offset 51, putting the caret at 99; moving the
    // caret back to 30 then sets the offset to 30.
    const double caret = XOf(m_caret) + m_offset - static_cast<double>(area.x);
    if (caret - m_offset > static_cast<double>(area.width) - 1.0)
        m_offset = caret - static_cast<double>(area.width) + 1.0;
    if (caret - m_offset < 0.0)
        m_offset = caret;
    m_offset = std::max(m_offset, 0.0);
}

void LTextBox::PaintContent(LRenderer& renderer, const RectT<long>& dirty) {
    const RCPtr<LFont>& font = GetFont();
    if (!font)
        return;
    const RectT<long> area = TextArea();
    // Painting is clipped to where the text area and the dirty rectangle overlap; with no overlap
    // nothing is drawn.
    const long left = std::max(area.x, dirty.x);
    const long top = std::max(area.y, dirty.y);
    const long right = std::min(area.x + area.width, dirty.x + dirty.width);
    const long bottom = std::min(area.y + area.height, dirty.y + dirty.height);
    if (right <= left || bottom <= top)
        return;
    // The colour is opaque black unless the look's text foreground part is a colour without a
    // bitmap, in which case that part's colour at its top-left is used.
    ColorT color{0.0f, 0.0f, 0.0f, 1.0f};
    const RCPtr<LLook>& look = GetLook(GetCurrentLookIndex());
    if (look && look->GetTextForegroundPart() && !look->GetTextForegroundPart()->HasBitmap()) {
        const LVisualPart& part = *look->GetTextForegroundPart();
        color = ColorT::Unpack(part.GetColorAtPoint(0.0, 0.0, part.GetWidth(), part.GetHeight()));
    }
    const auto lineHeight = static_cast<float>(font->GetLineHeight());
    // The line is centred vertically: a 20-pixel area and a 14-pixel line put it 3 pixels down.
    const float y = static_cast<float>(area.y) + (static_cast<float>(area.height) - lineHeight) * 0.5f;
    // The clip pushed here is popped at the end, and every path after it reaches PopState.
    renderer.PushContext(PointT<double>{0.0, 0.0},
                         RectT<double>{static_cast<double>(left), static_cast<double>(top),
                                       static_cast<double>(right - left), static_cast<double>(bottom - top)},
                         RCPtr<LStencil>(), true);
    // The selection is filled before the text so the text draws over it.
    if (GetSelectionStart() != GetSelectionEnd()) {
        const auto from = static_cast<float>(XOf(GetSelectionStart()));
        const auto to = static_cast<float>(XOf(GetSelectionEnd()));
        // The selection in the text's colour at low opacity, readable on any fill.
        renderer.FillRect({from, y, to - from, lineHeight}, ColorT{color.red, color.green, color.blue, 0.35f});
    }
    if (!GetText().IsEmpty())
        renderer.DrawText(GetText(), *font, PointT<float>{static_cast<float>(XOf(0)), y}, color);
    // The caret is a 1-pixel bar at the floored x, drawn only with the focus.
    if (HasFocus())
        renderer.FillRect({static_cast<float>(std::floor(XOf(m_caret))), y, 1.0f, lineHeight}, color);
    renderer.PopState();
}

} // namespace Oryx
