/*
 * Caches the system clipboard's text under the clipboard's sequence number and turns the four edit
 * requests into edits on the focused control. Initialize registers one handler method for all four
 * request ids, so it must run before any request is posted. GetClipboardValue and
 * SetClipboardValue share m_value, m_sequence and m_seen, so text written here is not read back
 * from the system on the next get.
 */
#include "Application/Clipboard.h"

#include "Application/FrameworkApp.h"
#include "Platform/Display.h"
#include "Utilities/Storage/Exception.h"

namespace Oryx {

namespace {

struct EditRequest {
    const char16_t* id;
    const char16_t* command;
};
constexpr EditRequest kEditRequests[] = {
    {u"NID_EDIT_CUT_REQ", u"EDIT_CUT"},
    {u"NID_EDIT_COPY_REQ", u"EDIT_COPY"},
    {u"NID_EDIT_PASTE_REQ", u"EDIT_PASTE"},
    {u"NID_EDIT_DELETE_REQ", u"EDIT_DELETE"},
};

} // namespace

LClipboard::LClipboard() : m_handler(new LNotificationHandler<LClipboard>(this)) {}

LClipboard::~LClipboard() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LClipboard::Initialize(LNotificationCenter* center) {
    for (const EditRequest& request : kEditRequests) {
        const ORYXRESULT result = m_handler->Register(center, request.id, &LClipboard::OnEditRequest);
        if (Failed(result))
            ORYX_RAISE_FAILED(result, "Oryx::LClipboard::Initialize");
    }
}

// One handler serves all four requests and tells them apart by notification id. The focused
// control is found through the current framework application and its active root window.
ORYXRESULT LClipboard::OnEditRequest(LNotificationDistributor* /*sender*/, LNotification* notification) {
    const LFrameworkApp* application = LFrameworkApp::GetCurrent();
    LRootWindow* window = application != nullptr ? application->GetActiveRootWindow() : nullptr;
    LControl* focus = window != nullptr ? window->GetFocusControl() : nullptr;
    // Without a focused control the request is still reported as handled, so it is dropped without
    // any edit.
    if (focus == nullptr || notification == nullptr)
        return kNotificationHandled;
    const String id(notification->GetID());
    for (const EditRequest& request : kEditRequests) {
        if (id != String(request.id))
            continue;
        const String command(request.command);
        // The command runs only when the focused control lists it among its context menu entries.
        // For example, a control that offers only EDIT_COPY ignores a cut request.
        const StringArray offered = focus->GetContextMenuEntries();
        for (std::int32_t i = 0; i < offered.GetCount(); ++i) {
            if (offered[i] == command) {
                // Keeps a reference to the control for as long as it performs the edit.
                RCPtr<LControl> keep(focus);
                keep->PerformEdit(command);
                break;
            }
        }
    }
    return kNotificationHandled;
}

const std::optional<String>& LClipboard::GetClipboardValue() {
    const std::uint32_t sequence = Platform::GetClipboardSequenceNumber();
    // The system is read again only before the first read or when its sequence number has moved.
    // For example, with 7 cached and the system reporting 7, the cached value returns as it is.
    if (!m_seen || sequence != m_sequence) {
        if (Platform::HasClipboardText()) {
            // A failed text read changes nothing, so the next call reads again.
            if (std::optional<std::string> text = Platform::GetClipboardText()) {
                m_value = String(text->c_str());
                m_sequence = sequence;
                m_seen = true;
            }
        } else {
            m_value.reset();
            m_sequence = sequence;
            m_seen = true;
        }
    }
    return m_value;
}

ORYXRESULT LClipboard::SetClipboardValue(const std::optional<String>& value) {
    if (m_busy)
        return S_FALSE;
    m_busy = true;
    // The guard clears the busy flag on every return path below, including the early returns.
    struct BusyScope {
        bool& busy;
        ~BusyScope() { busy = false; }
    } scope{m_busy};
    m_value = value;
    // A nullopt value clears the cached text and returns without calling the platform.
    if (!value)
        return S_OK;
    if (!Platform::SetClipboardText(std::string(NarrowString(value->GetString()).GetString())))
        return E_FAIL;
    // Records the sequence number produced by this write, so the next get serves the cache instead
    // of reading the text back.
    m_sequence = Platform::GetClipboardSequenceNumber();
    m_seen = true;
    return S_OK;
}

} // namespace Oryx
