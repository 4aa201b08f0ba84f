#pragma once
// The device parameters: how each is read from the device state and how a
// caller's value is checked and applied to it.
#include "Hwlink/ValueAbi.h"
#include "devsim/DeviceState.h"

#include <cstdint>
#include <vector>

namespace hwlink {

// IDs beyond 0 ... 10.
inline constexpr std::int32_t kParamAttached = -2;
inline constexpr std::int32_t kParamLatencies = -248;
inline constexpr std::int32_t kParamMonitorLevels = -249;
inline constexpr std::int32_t kParamMonitorFlagB = -250;
inline constexpr std::int32_t kParamMonitorFlagA = -251;

// The parameters reported to the callbacks, in reporting order.
inline constexpr std::int32_t kReportedParams[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, kParamAttached};

// A value the library produces: its kind and its bytes (a scalar's value
// bytes, or the data of an owned kind).
struct ParamValue {
    std::int32_t kind = kEmpty;
    std::vector<unsigned char> data;
    friend bool operator==(const ParamValue&, const ParamValue&) = default;
};

// XDI_OK with the value, or XDI_E_UNKNOWN_PARAM for an ID that cannot be read.
std::int32_t ReadParam(const devsim::DeviceState& state, std::int32_t id, ParamValue& out);

// A write taken from a caller's value, before it meets the device state.
struct ParamWrite {
    std::int32_t id = 0;
    std::int64_t integer = 0;
    double number = 0.0;
    bool flag = false;
    devsim::MonitorLevels levels{};
};

// Checks the ID and the value's kind and reads the value through its
// operations: XDI_OK, XDI_E_UNKNOWN_PARAM, XDI_E_READ_ONLY or XDI_E_WRONG_KIND.
std::int32_t ParseWrite(std::int32_t id, const CallerValue& value, ParamWrite& out);

// Applies a parsed write when the device offers the value: XDI_OK or
// XDI_E_OUT_OF_RANGE (state untouched).
std::int32_t ApplyWrite(devsim::DeviceState& state, const ParamWrite& write);

// Fills a caller's value; XDI_E_NO_MEMORY when its allocation fails.
std::int32_t StoreValue(const ParamValue& value, CallerValue out);

} // namespace hwlink
