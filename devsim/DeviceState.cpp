/*
 * Holds the rules for a device record and the helpers that change it without breaking them.
 * IsValid checks each field against its limits and the relations between fields, such as the
 * current rate matching the selected one and the latencies following the buffer size. The Select
 * functions change one setting together with the fields derived from it, refusing values the
 * record does not allow. MakeInitialState builds a new record from plug options and defaults,
 * passes it through those Select functions and finally through IsValid, returning nothing when any
 * step refuses.
 */
#include "devsim/DeviceState.h"
#include "devsim/PlugOptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace devsim {

namespace {

bool IsTerminated(const char* field, std::size_t size) noexcept {
    // A fixed-size text field counts as terminated when a zero byte appears anywhere within it.
    return std::memchr(field, '\0', size) != nullptr;
}

bool IsFlag(std::uint32_t value) noexcept {
    return value == 0 || value == 1;
}

bool Fail(std::string* why, const char* text) {
    if (why != nullptr)
        *why = text;
    return false;
}

// Largest buffer size a range may name; keeps the arithmetic below in range.
constexpr std::int32_t kLargestBufferSize = 1 << 20;

} // namespace

bool IsValidBufferRange(const BufferSizeRange& range) noexcept {
    // The step is either a positive increment or -1, which means sizes double from the minimum.
    return range.minimum >= 1 && range.minimum <= range.maximum && range.maximum <= kLargestBufferSize &&
           (range.step == -1 || range.step >= 1);
}

bool IsBufferSizeOnRange(const BufferSizeRange& range, std::int32_t size) noexcept {
    if (!IsValidBufferRange(range) || size < range.minimum || size > range.maximum)
        return false;
    if (size == range.maximum)
        return true;
    if (range.step == -1) {
        std::int64_t candidate = range.minimum;
        // With doubling the candidate climbs from the minimum until it reaches the size: from 32,
        // size 128 is hit after two doublings, while 96 overshoots to 128 and fails.
        while (candidate < size)
            candidate *= 2;
        return candidate == size;
    }
    // With a fixed step the size must lie a whole number of steps above the minimum: minimum 32
    // and step 16 accept 48 and refuse 40.
    return (size - range.minimum) % range.step == 0;
}

int FindRate(const DeviceState& state, double rate) noexcept {
    // The count is clamped to kMaxRates so that a bad rateCount cannot index past the array.
    const std::uint32_t count = state.rateCount <= kMaxRates ? state.rateCount : kMaxRates;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Rates are compared exactly, so a requested rate must equal a table entry bit for bit.
        if (state.rates[i] == rate)
            return static_cast<int>(i);
    }
    return -1;
}

bool SelectSampleRate(DeviceState& state, double rate) noexcept {
    const int index = FindRate(state, rate);
    if (index < 0)
        return false;
    // A rate forced by the external clock cannot be changed from here.
    if (state.lockedRate < state.rateCount && state.lockedRate != static_cast<std::uint32_t>(index))
        return false;
    // A lockedRate at or beyond rateCount counts as no lock; the index and the value are set
    // together to keep the rule IsValid checks that currentRate equals rates[selectedRate].
    state.selectedRate = static_cast<std::uint32_t>(index);
    state.currentRate = state.rates[index];
    return true;
}

bool SelectBufferSize(DeviceState& state, std::int32_t size) noexcept {
    if (!IsBufferSizeOnRange(state.bufferRange, size))
        return false;
    state.bufferSize = size;
    state.inputLatency = size + state.inputLatencyExtra;
    // Both latencies follow the new size: size 256 with extras 24 and 40 gives 280 and 296.
    state.outputLatency = size + state.outputLatencyExtra;
    return true;
}

bool SelectClockSource(DeviceState& state, std::uint32_t index) noexcept {
    if (index >= state.clockSourceCount)
        return false;
    state.selectedClockSource = index;
    return true;
}

void CopyName(char* field, std::size_t fieldSize, const std::string& text) noexcept {
    if (fieldSize == 0)
        return;
    // Zeroing first makes the field always end in a zero byte; longer text is cut to fieldSize - 1
    // bytes, so a 5-byte field holds "Output" as "Outp".
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), text.size() < fieldSize ? text.size() : fieldSize - 1);
}

bool IsValid(const DeviceState& s, std::string* why) {
    if (!IsFlag(s.attached) || !IsFlag(s.streaming) || !IsFlag(s.monitorFlagA) || !IsFlag(s.monitorFlagB))
        return Fail(why, "a flag is neither 0 nor 1");
    if (s.ownerPid < 0)
        return Fail(why, "negative owner");
    if (s.inputCount > kMaxChannels || s.outputCount > kMaxChannels)
        return Fail(why, "too many channels");
    // Every name in the arrays is checked, not only the first inputCount or outputCount.
    for (std::uint32_t i = 0; i < kMaxChannels; ++i) {
        if (!IsTerminated(s.inputs[i].name, kNameSize) || !IsTerminated(s.outputs[i].name, kNameSize))
            return Fail(why, "unterminated channel name");
    }
    if (s.rateCount < 1 || s.rateCount > kMaxRates)
        return Fail(why, "rate count out of range");
    for (std::uint32_t i = 0; i < s.rateCount; ++i) {
        if (!std::isfinite(s.rates[i]) || s.rates[i] < 1.0 || s.rates[i] > 1e7)
            return Fail(why, "rate out of range");
        for (std::uint32_t j = 0; j < i; ++j) {
            // Rates must be distinct so that FindRate maps each rate to a single index.
            if (s.rates[j] == s.rates[i])
                return Fail(why, "rate listed twice");
        }
    }
    if (s.selectedRate >= s.rateCount)
        return Fail(why, "selected rate out of range");
    // Exact equality holds because SelectSampleRate copies the value from the table.
    if (s.currentRate != s.rates[s.selectedRate])
        return Fail(why, "current rate is not the selected rate");
    // lockedRate may lie beyond rateCount, meaning no lock, but must fit in a signed 32-bit value.
    if (s.lockedRate > 0x7FFFFFFF)
        return Fail(why, "locked rate index out of range");
    if (s.clockSourceCount < 1 || s.clockSourceCount > kMaxClockSources)
        return Fail(why, "clock source count out of range");
    if (s.selectedClockSource >= s.clockSourceCount)
        return Fail(why, "selected clock source out of range");
    // All kMaxClockSources entries are checked, including unused ones, which a zeroed record
    // satisfies.
    for (const ClockSource& source : s.clockSources) {
        if (!IsTerminated(source.name, kNameSize))
            return Fail(why, "unterminated clock source name");
    }
    if (s.clockStatus < kClockAbsent || s.clockStatus > kClockRateMismatch)
        return Fail(why, "clock status out of range");
    if (!IsValidBufferRange(s.bufferRange))
        return Fail(why, "malformed buffer size range");
    if (!IsBufferSizeOnRange(s.bufferRange, s.bufferSize))
        return Fail(why, "buffer size not on the range");
    // The extras are bounded by 1 << 20 like the largest buffer size, so the latency sums stay
    // within 32 bits.
    if (s.inputLatencyExtra < 0 || s.outputLatencyExtra < 0 || s.inputLatencyExtra > (1 << 20) ||
        s.outputLatencyExtra > (1 << 20) || s.inputLatency != s.bufferSize + s.inputLatencyExtra ||
        s.outputLatency != s.bufferSize + s.outputLatencyExtra)
        return Fail(why, "latencies do not follow the buffer size");
    // The monitored channel must be an index below kMaxChannels, whatever the device's channel
    // counts are.
    if (s.monitorLevels.channel < 0 || s.monitorLevels.channel >= static_cast<std::int32_t>(kMaxChannels) ||
        !std::isfinite(s.monitorLevels.levelA) || !std::isfinite(s.monitorLevels.levelB))
        return Fail(why, "malformed monitor levels");
    for (const MonitorLevelPair& pair : s.inputMonitorLevels) {
        if (!std::isfinite(pair.levelA) || !std::isfinite(pair.levelB))
            return Fail(why, "malformed monitor levels");
    }
    if (!IsTerminated(s.description.text1, sizeof s.description.text1) ||
        !IsTerminated(s.description.text2, sizeof s.description.text2) ||
        !IsTerminated(s.description.text3, sizeof s.description.text3))
        return Fail(why, "unterminated description text");
    if (s.clockMode != kClockFreeRunning && s.clockMode != kClockStepped)
        return Fail(why, "unknown clock mode");
    if (s.inputSource != kInputTone && s.inputSource != kInputLoopBack)
        return Fail(why, "unknown input source");
    return true;
}

std::optional<DeviceState> MakeInitialState(const PlugOptions& options, const DeviceId& identifier) {
    // The limits set by the record's fixed arrays are checked before anything is written.
    if (options.inputs > kMaxChannels || options.outputs > kMaxChannels || options.rates.empty() ||
        options.rates.size() > kMaxRates || options.clockSources.size() > kMaxClockSources)
        return std::nullopt;

    DeviceState s;
    // Zeroing the whole record gives every field not set below the value 0 and terminates every
    // text field.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.identifier, identifier.bytes.data(), sizeof s.identifier);
    s.attached = 1;

    s.inputCount = options.inputs;
    s.outputCount = options.outputs;
    char name[kNameSize];
    // Names are written for all kMaxChannels channels whatever the counts are, so every entry
    // holds a terminated name: "Input 1", "Input 2" and so on.
    for (std::uint32_t i = 0; i < kMaxChannels; ++i) {
        std::snprintf(name, sizeof name, "Input %u", i + 1);
        CopyName(s.inputs[i].name, name);
        std::snprintf(name, sizeof name, "Output %u", i + 1);
        CopyName(s.outputs[i].name, name);
    }

    s.rateCount = static_cast<std::uint32_t>(options.rates.size());
    for (std::size_t i = 0; i < options.rates.size(); ++i)
        s.rates[i] = options.rates[i];
    s.lockedRate = kNoLockedRate;
    s.rateTableKey = 1;
    // Without a requested rate, 48000 is chosen when listed and otherwise the first rate; a
    // requested rate not in the list refuses the state.
    const double rate = options.sampleRate.value_or(FindRate(s, 48000.0) >= 0 ? 48000.0 : s.rates[0]);
    if (!SelectSampleRate(s, rate))
        return std::nullopt;

    if (options.clockSources.empty()) {
        const struct {
            std::uint32_t kind;
            const char* name;
        } defaults[] = {{kClockInternal, "Internal"},
                        {kClockSpdif, "S/PDIF Coax"},
                        {kClockAdat, "ADAT"},
                        {kClockWordClock, "Word Clock"}};
        // Each default source gets an identifier equal to its index, 0 to 3, and -1 for channel
        // and group.
        for (const auto& d : defaults) {
            ClockSource& source = s.clockSources[s.clockSourceCount];
            source.kind = d.kind;
            source.identifier = static_cast<std::int32_t>(s.clockSourceCount);
            source.channel = -1;
            source.group = -1;
            CopyName(source.name, d.name);
            ++s.clockSourceCount;
        }
    } else {
        // Given sources are copied as they are; their count was checked against kMaxClockSources
        // above.
        for (const ClockSource& source : options.clockSources)
            s.clockSources[s.clockSourceCount++] = source;
    }
    s.clockStatus = kClockGood;

    s.bufferRange = options.bufferRange;
    s.inputLatencyExtra = 24;
    s.outputLatencyExtra = 40;
    // The buffer size defaults to 256 when the range allows it and otherwise to the range minimum;
    // a requested size off the range refuses the state.
    const std::int32_t size = options.bufferSize.value_or(
        IsBufferSizeOnRange(options.bufferRange, 256) ? 256 : options.bufferRange.minimum);
    if (!SelectBufferSize(s, size))
        return std::nullopt;

    s.versionA = 0x00010002;
    s.versionB = 0x00000104;
    s.driverVersion = 0x00010000;

    s.description.valueA = 0x2F81;
    s.description.valueB = 0x0008;
    s.description.valueC = 1;
    CopyName(s.description.text1, "Kestrel");
    CopyName(s.description.text2, "Tarnwell Kestrel USB Audio Interface");
    // The serial number: the identifier's second half when it is printable.
    std::string serial(reinterpret_cast<const char*>(identifier.bytes.data()) + 16, 16);
    // A single byte outside printable ASCII switches the whole serial to the 32 hexadecimal digits
    // of the second half, while a generated identifier keeps its "SN" and digits.
    for (char c : serial) {
        if (c < 0x20 || c > 0x7E) {
            serial = identifier.SecondHalfHex();
            break;
        }
    }
    CopyName(s.description.text3, serial);

    // The final check covers what the options bring in that the steps above do not test, such as
    // the names and fields of given clock sources.
    if (!IsValid(s))
        return std::nullopt;
    return s;
}

} // namespace devsim
