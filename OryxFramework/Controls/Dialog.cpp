// LDialog: closing with a result.
#include "Controls/Dialog.h"

namespace Oryx {

void LDialog::Close(std::int32_t result) {
    if (m_closed)
        return;
    // Keeps the dialog alive while "NID_DIALOG_CLOSED" listeners run. m_closed is set first, so a
    // nested Close does nothing.
    const RCPtr<LControl> self(this);
    m_closed = true;
    m_result = result;
    SetVisible(false);
    Send(u"NID_DIALOG_CLOSED");
}

ORYXRESULT LDialog::OnKey(LKeyParam* key) {
    // Only an unmodified key-down without a character closes the dialog; other keys go to LPanel.
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && key->GetVirtualKey() == 0x1B && !key->IsAlt() &&
        !key->IsCtrl()) {
        Close(kCancel);
        return S_OK;
    }
    return LPanel::OnKey(key);
}

} // namespace Oryx
