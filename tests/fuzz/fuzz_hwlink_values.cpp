// The device interface library's value records: arbitrary kinds, sizes and
// bytes set into the library's own value, converted every way, read as a
// caller's value by the parameter writes and applied to a device state;
// then every parameter of that state is read back and stored into a value.
// Input: kind (1 byte), parameter selector (1 byte), then the value bytes.
#include "Hwlink/Hwlink.h"
#include "Hwlink/Parameters.h"
#include "Hwlink/ValueAbi.h"

#include "devsim/DeviceState.h"
#include "devsim/PlugOptions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

volatile std::uint64_t g_sink;

constexpr std::int32_t kParams[] = {0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    5,
                                    6,
                                    7,
                                    8,
                                    9,
                                    10,
                                    hwlink::kParamAttached,
                                    hwlink::kParamLatencies,
                                    hwlink::kParamMonitorLevels,
                                    hwlink::kParamMonitorFlagB,
                                    hwlink::kParamMonitorFlagA,
                                    11,
                                    -1};

void Convert(const hwlink::LibraryValue& value) {
    g_sink = g_sink + (value.ToBool() ? 1u : 0u) + value.ToUInt() + static_cast<std::uint64_t>(value.ToInt64());
    const float f = value.ToFloat();
    const double d = value.ToDouble();
    g_sink = g_sink + (std::isnan(f) ? 1u : 0u) + (std::isnan(d) ? 1u : 0u);
    std::size_t size = 0;
    if (const void* raw = value.GetRawData(size)) {
        const auto* bytes = static_cast<const unsigned char*>(raw);
        for (std::size_t i = 0; i < size; ++i)
            g_sink = g_sink + bytes[i];
    }
    std::size_t count = 0;
    if (const void* array = value.GetArray(count)) {
        const auto* bytes = static_cast<const unsigned char*>(array);
        g_sink = g_sink + (count != 0 ? bytes[0] : 0u);
    }
    // A text is zero-terminated within its size.
    if (const char* text = value.AsString())
        Check(value.fields.size != 0 && std::memchr(text, '\0', value.fields.size) != nullptr);
}

std::unique_ptr<devsim::DeviceState> MakeState() {
    // A plugged device as the simulator makes one.
    auto state = devsim::MakeInitialState(devsim::PlugOptions{}, devsim::DeviceId{});
    Check(state.has_value());
    return std::make_unique<devsim::DeviceState>(*state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::int32_t kind = static_cast<std::int8_t>(data[0]);
    const std::int32_t param = kParams[data[1] % std::size(kParams)];
    // Exactly the value bytes on the heap, so that reads past them are seen.
    const std::size_t length = size - 2;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length == 0 ? 1 : length]);
    if (length != 0)
        std::memcpy(bytes.get(), data + 2, length);

    hwlink::LibraryValue value;
    const bool set = value.Set(kind, bytes.get(), length);
    Check(set || value.fields.kind == hwlink::kEmpty);
    Convert(value);

    auto state = MakeState();
    hwlink::ParamWrite write;
    const std::int32_t parsed = hwlink::ParseWrite(param, hwlink::CallerValue(&value), write);
    if (parsed == XDI_OK)
        hwlink::ApplyWrite(*state, write);

    for (const std::int32_t id : kParams) {
        hwlink::ParamValue read;
        if (hwlink::ReadParam(*state, id, read) != XDI_OK)
            continue;
        hwlink::LibraryValue out;
        out.Set(hwlink::kText, "previous", 9);
        if (hwlink::StoreValue(read, hwlink::CallerValue(&out)) == XDI_OK)
            Convert(out);
    }
    return 0;
}
