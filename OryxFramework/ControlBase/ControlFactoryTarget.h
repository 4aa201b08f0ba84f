#pragma once
// What the control factory asks of a control. The control base implements
// it; the factory creates controls through the registered create functions
// and otherwise only names, re-skins and places them in a root window.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

namespace Oryx {

class LControlDescriptor;
class IRootWindow;

class IControlFactoryTarget : public virtual LRefCountedObject {
public:
    // The control's name (from its descriptor).
    virtual String GetName() const = 0;
    // The descriptor last applied; empty before the first.
    virtual RCPtr<LControlDescriptor> GetDescriptor() const = 0;
    // Takes over a descriptor: its layout (as a private clone), skin and
    // label. Used when a control is created and when it is re-skinned.
    virtual ORYXRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) = 0;
    // Places a top-level control in its root window; the control keeps its
    // own reference to the window.
    virtual ORYXRESULT SetRootWindow(IRootWindow* window) = 0;
};

} // namespace Oryx
