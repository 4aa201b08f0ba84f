/*
 * Returns this process's id from getpid as a signed 32-bit value.
 */
#include "Platform/ProcessId.h"

#include <unistd.h>

namespace Oryx::Platform {

std::int32_t CurrentProcessId() noexcept {
    return static_cast<std::int32_t>(getpid());
}

} // namespace Oryx::Platform
