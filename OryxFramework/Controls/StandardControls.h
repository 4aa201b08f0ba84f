#pragma once
// Registers the standard controls with a control factory under their class
// names. The application calls it once, before any skin is created.
#include "ControlBase/ControlFactory.h"

namespace Oryx {

// S_OK, or the first failed registration's result.
ORYXRESULT RegisterStandardControls(LControlFactory& factory);

} // namespace Oryx
