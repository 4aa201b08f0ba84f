#pragma once
// LClipboard: the process's clipboard object. It caches the clipboard's
// text (re-read when the system clipboard's sequence number changed) and
// serves the edit requests posted to the center "application"
// ("NID_EDIT_CUT_REQ", "NID_EDIT_COPY_REQ", "NID_EDIT_PASTE_REQ",
// "NID_EDIT_DELETE_REQ") by letting the focused control of the active root
// window perform the edit when its context menu offers it. It is also the
// text controls' clipboard (installed by the framework application), so
// their cut, copy and paste reach the system's clipboard.
//
// Thread rule: user-interface thread only; the busy flag guards against
// re-entry from inside a set, not against other threads.
#include "Controls/TextClipboard.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationHandler.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

#include <cstdint>
#include <optional>

namespace Oryx {

class LClipboard : public virtual LRefCountedObject, public ITextClipboard {
public:
    LClipboard();
    ~LClipboard() override;

    // ITextClipboard: the text controls' view of the same clipboard.
    std::optional<String> GetText() override { return GetClipboardValue(); }
    bool SetText(const String& text) override { return SetClipboardValue(text) == S_OK; }

    // Registers the four edit handlers with `center`; a refused
    // registration raises a failed-result error.
    void Initialize(LNotificationCenter* center);
    // The clipboard's text; nullopt when it holds none.
    const std::optional<String>& GetClipboardValue();
    // Puts `value` on the clipboard (nullopt empties it): 0, E_FAIL when the
    // clipboard refused, 1 while another set is running.
    ORYXRESULT SetClipboardValue(const std::optional<String>& value);

private:
    ORYXRESULT OnEditRequest(LNotificationDistributor* sender, LNotification* notification);

    std::uint32_t m_sequence = 0;
    bool m_seen = false;
    std::optional<String> m_value;
    bool m_busy = false;
    RCPtr<LNotificationHandler<LClipboard>> m_handler;
};

} // namespace Oryx
