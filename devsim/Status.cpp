/*
 * Maps each Status value to a fixed English message for logs and error reports; every result is a
 * string literal, so callers neither own nor free it.
 */
#include "devsim/Status.h"

namespace devsim {

const char* ToString(Status status) noexcept {
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::Refused:
        return "refused";
    case Status::NotFound:
        return "no such device";
    case Status::Gone:
        return "device removed";
    case Status::Busy:
        return "busy";
    case Status::Full:
        return "no free device slot";
    case Status::InvalidArgument:
        return "invalid argument";
    case Status::Corrupt:
        return "corrupt device state";
    case Status::Incompatible:
        return "device state of another layout version";
    case Status::Unsafe:
        return "device state folder or file not private to this user";
    case Status::SystemError:
        return "system error";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to Status,
    // since every listed case returns above.
    return "unknown status";
}

} // namespace devsim
