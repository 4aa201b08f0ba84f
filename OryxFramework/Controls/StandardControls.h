#pragma once
// Registers the standard controls with a control factory under their class
// names. The application calls it once, before any skin is created.
#include "ControlBase/ControlFactory.h"

namespace Oryx {

// S_OK, or the first failed registration's result. Ends with
// RegisterOtherControls.
ORYXRESULT RegisterStandardControls(LControlFactory& factory);
// The framework's further controls (text box, menus, ...), in the order of
// the framework's class table.
ORYXRESULT RegisterOtherControls(LControlFactory& factory);

} // namespace Oryx
