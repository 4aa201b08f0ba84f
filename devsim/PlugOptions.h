#pragma once
// What a newly plugged simulated Kestrel looks like.
#include "devsim/DeviceId.h"
#include "devsim/DeviceState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace devsim {

struct PlugOptions {
    // Without an identifier a new one is generated for every device. With one,
    // a device of that identifier that is already known is attached again,
    // keeping its state; otherwise it is created with that identifier.
    std::optional<DeviceId> identifier;
    std::uint32_t inputs = 8;
    std::uint32_t outputs = 8;
    std::vector<double> rates{44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    // 48000 when offered, else the first rate.
    std::optional<double> sampleRate;
    BufferSizeRange bufferRange{64, 2048, -1};
    // 256 when on the range, else the minimum.
    std::optional<std::int32_t> bufferSize;
    // Empty: internal, S/PDIF, ADAT and word clock.
    std::vector<ClockSource> clockSources;
};

// The state of a new device; Refused-style failure (nullopt) when the
// options break a rule (too many channels, a size off the range, ...).
std::optional<DeviceState> MakeInitialState(const PlugOptions& options, const DeviceId& identifier);

} // namespace devsim
