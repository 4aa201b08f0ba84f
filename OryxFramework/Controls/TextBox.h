#pragma once
// LTextBox ("Framework.TextBox"): one line of editable text (the control's
// label). Typing replaces the selection; Left/Right/Home/End move the caret
// (with Shift they extend the selection), Backspace and Delete remove,
// Ctrl+A selects all, Ctrl+X/C/V (and Shift+Delete, Ctrl+Insert,
// Shift+Insert) cut, copy and paste through LTextClipboard, Enter confirms.
// A press places the caret, a drag selects, a double click selects all.
//
// Text is bounded: at most "MAX_LENGTH" UTF-16 units (create parameter,
// default kDefaultMaxLength); typed or pasted text beyond it is cut off.
// Any Unicode is kept; a surrogate pair is one character that caret moves,
// deletions and the bound never split (lone surrogates are dropped). Line
// breaks and tabs in pasted text become spaces, other control characters
// are dropped. "ACCEPTED_CHARACTERS" (or SetAcceptedCharacters) limits the
// characters that may be entered.
//
// Notifications: "NID_TEXTBOX_TEXT_CHANGE" after every change by the user,
// "NID_TEXTBOX_VALIDATED" when the text is confirmed (Enter, or the focus
// leaving after a change); the edit commands "EDIT_CUT", "EDIT_COPY",
// "EDIT_PASTE" and "EDIT_DELETE" (its context-menu entries) send
// "NID_EDIT_COPY_REQ", "NID_EDIT_PASTE_REQ" and "NID_EDIT_DELETE_REQ" (a
// cut sends the copy and the delete request) after doing the edit.
// Looks: 2 slots (normal, focused) or 3 (normal, hovered, focused); the
// text is painted in the current look's text box and colour, the caret
// while focused.
//
// Thread rule: user-interface thread only.
#include "ControlBase/ScrollView.h"

#include <algorithm>

namespace Oryx {

class LTextBox : public LScrollView {
public:
    static constexpr std::int32_t kDefaultMaxLength = 1024;
    static constexpr std::int32_t kMaxMaxLength = 1 << 20;

    LTextBox(const RCPtr<LControl>& parent, const String& name);

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LTextBox>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    StringArray GetContextMenuEntries() const override;
    // "EDIT_CUT", "EDIT_COPY", "EDIT_PASTE", "EDIT_DELETE"; S_FALSE for others.
    ORYXRESULT PerformEdit(const String& command) override;
    // The text set from outside (bounded, cleaned); the caret goes to the
    // end; no notification.
    void SetLabel(const String& label) override;

    const String& GetText() const noexcept { return GetLabel(); }
    std::int32_t GetMaxLength() const noexcept { return m_maxLength; }
    void SetMaxLength(std::int32_t length);
    // Empty: every character.
    void SetAcceptedCharacters(const String& characters) { m_accepted = characters; }
    std::int32_t GetCaret() const noexcept { return m_caret; }
    std::int32_t GetSelectionStart() const noexcept { return std::min(m_anchor, m_caret); }
    std::int32_t GetSelectionEnd() const noexcept { return std::max(m_anchor, m_caret); }
    String GetSelectedText() const;
    // Selects from `anchor` to `caret` (clamped, moved off the middle of a pair).
    void SetSelection(std::int32_t anchor, std::int32_t caret);
    // Replaces the selection with `text` as typed or pasted: cleaned,
    // filtered and bounded. False when nothing changed.
    bool ReplaceSelection(const String& text);
    // The caret index nearest to x (control coordinates), and the x of an index.
    std::int32_t IndexAt(double x) const;
    double XOf(std::int32_t index) const;

protected:
    void OnConditionsChanged(LConditionsParam* param) override;
    void OnLeftDown(LMouseButtonParam* param) override;
    void OnDoubleClick(LMouseButtonParam* param) override;
    void OnMouseMoved(LPointWithModifiersParam* param) override;
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override;

private:
    RectT<long> TextArea() const;
    String Clean(const String& text) const;
    std::int32_t Previous(std::int32_t index) const;
    std::int32_t Next(std::int32_t index) const;
    void SetTextAndCaret(const String& text, std::int32_t caret, bool notify);
    void MoveCaret(std::int32_t index, bool extend);
    void KeepCaretVisible();
    bool DeleteSelection();
    void Copy();
    void Validate();

    std::int32_t m_maxLength = kDefaultMaxLength;
    String m_accepted;
    std::int32_t m_caret = 0;
    std::int32_t m_anchor = 0;
    char16_t m_pendingHigh = 0;
    double m_offset = 0.0;
    bool m_changedSinceValidation = false;
};

} // namespace Oryx
