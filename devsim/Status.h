#pragma once
// Outcome of the device state operations.
#include <cstdint>

namespace devsim {

enum class Status : std::int32_t {
    Ok = 0,
    Refused,         // the change breaks a rule of the device; nothing was stored
    NotFound,        // no device with that identifier
    Gone,            // the device was removed while it was open
    Busy,            // the state stayed locked for too long, or the device is in exclusive use
    Full,            // no free device slot
    InvalidArgument, // the request itself is malformed
    Corrupt,         // the shared file or a device record fails its checks
    Incompatible,    // the shared file was made by another layout version
    Unsafe,          // the folder or the file is not ours, or not private
    SystemError,     // a system call failed
};

const char* ToString(Status status) noexcept;

} // namespace devsim
