#pragma once
// The calling process's id, as other processes see it.
#include <cstdint>

namespace Oryx::Platform {

std::int32_t CurrentProcessId() noexcept;

} // namespace Oryx::Platform
