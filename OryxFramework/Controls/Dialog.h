#pragma once
// LDialog: a panel shown as a dialog (not registered with the factory; an
// application makes it from its own class). Close(result) hides it, keeps
// the result and sends "NID_DIALOG_CLOSED"; Escape closes it with
// kCancel. A dialog that is already closed is not closed again.
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"

namespace Oryx {

class LDialog : public LPanel {
public:
    static constexpr std::int32_t kCancel = 0;
    static constexpr std::int32_t kOk = 1;

    using LPanel::LPanel;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LDialog>(result, parent, descriptor);
    }
    ORYXRESULT OnKey(LKeyParam* key) override;

    void Close(std::int32_t result);
    bool IsClosed() const noexcept { return m_closed; }
    std::int32_t GetResult() const noexcept { return m_result; }

private:
    bool m_closed = false;
    std::int32_t m_result = kCancel;
};

} // namespace Oryx
