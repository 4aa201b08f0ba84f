/*
 * Reports the calling process's Windows id as a signed 32-bit number.
 */
#include "Platform/ProcessId.h"

#include <windows.h>

namespace Oryx::Platform {

std::int32_t CurrentProcessId() noexcept {
    return static_cast<std::int32_t>(GetCurrentProcessId());
}

} // namespace Oryx::Platform
