#pragma once
// The system's part of message boxes, for Common/MessageBox.cpp.
#include "Platform/MessageBox.h"

namespace Oryx::Platform {

// Shows a box when no presenter is installed. Linux: its text goes to
// standard error with the default answer (the window layer installs the
// presenter that draws boxes). Windows: the system's box where a desktop is
// shown to a user, else standard error.
MessageBoxResult PresentWithSystem(const MessageBoxRequest& request);

} // namespace Oryx::Platform
