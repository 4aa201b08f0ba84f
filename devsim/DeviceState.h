#pragma once
// The state of one simulated Kestrel as it lives in shared memory.
//
// Every process that maps the state (32-bit and 64-bit alike) sees the same
// bytes, so this record holds only fixed-width fields at fixed offsets: no
// pointers, no types whose size or alignment differs between the two builds.
// 8-byte fields carry alignas(8) because 32-bit builds align them to 4 inside
// structs otherwise; the static_asserts below pin the layout.
#include <cstddef>
#include <cstdint>
#include <string>

namespace devsim {

inline constexpr std::uint32_t kMaxChannels = 20; // per direction (size of a buffer table)
inline constexpr std::uint32_t kMaxRates = 16;
inline constexpr std::uint32_t kMaxClockSources = 12;     // entries of the kernel's clock source list
inline constexpr std::uint32_t kNameSize = 32;            // names hold 31 bytes and a NUL
inline constexpr std::uint32_t kNoLockedRate = kMaxRates; // locked index that names no rate

// Four characters read as one big-endian 32-bit constant.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

// Clock source kinds.
inline constexpr std::uint32_t kClockInternal = 0;
inline constexpr std::uint32_t kClockSpdif = FourCC('s', 'p', 'd', 'f');
inline constexpr std::uint32_t kClockAdat = FourCC('a', 'd', 't', 'o');
inline constexpr std::uint32_t kClockWordClock = FourCC('w', 'r', 'd', 'c');

// Clock status values.
inline constexpr std::int32_t kClockAbsent = 0;
inline constexpr std::int32_t kClockGood = 1;
inline constexpr std::int32_t kClockRateMismatch = 2;

// What the input channels carry while streaming.
inline constexpr std::uint32_t kInputTone = 0;     // a test tone per channel
inline constexpr std::uint32_t kInputLoopBack = 1; // what the host wrote to the same output channel
// Clock modes.
inline constexpr std::uint32_t kClockFreeRunning = 0; // periods on the schedule of the rate
inline constexpr std::uint32_t kClockStepped = 1;     // one period per step asked

struct ChannelInfo {
    char name[kNameSize]; // UTF-8, NUL-terminated
    std::int32_t group;
};

struct ClockSource {
    std::uint32_t kind;      // four-character code, 0 for the internal clock
    std::int32_t identifier; // as handed out with the source list
    std::int32_t channel;    // associated channel, -1 for none
    std::int32_t group;      // associated group, -1 for none
    char name[kNameSize];
};

// Buffer sizes offered: from the minimum to the maximum, each next size adding
// the step, or doubling when the step is -1. The maximum is always offered.
struct BufferSizeRange {
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
};

// The record that the driver sends for input monitoring.
struct MonitorLevels {
    alignas(8) double levelA; // dB
    alignas(8) double levelB; // dB
    std::int32_t channel;     // input channel within the device
    std::uint32_t padding;
};

struct MonitorLevelPair {
    alignas(8) double levelA;
    alignas(8) double levelB;
};

// What the kernel driver reports as the device description.
struct DeviceDescription {
    std::int32_t unused;
    std::int32_t valueA;
    std::int32_t valueB;
    std::int32_t valueC;
    char text1[32];
    char text2[144];
    char text3[144];
};

struct alignas(8) DeviceState {
    // Identity and attachment. The identifier never changes after creation.
    std::uint8_t identifier[32];
    std::uint32_t attached; // 0 or 1
    std::int32_t ownerPid;  // process holding the device exclusively, 0 when free

    // Channels.
    std::uint32_t inputCount;
    std::uint32_t outputCount;
    ChannelInfo inputs[kMaxChannels];
    ChannelInfo outputs[kMaxChannels];

    // Sample rates. The current rate is always rates[selectedRate].
    std::uint32_t rateCount;
    std::uint32_t selectedRate;
    std::uint32_t lockedRate;   // rate forced by an external clock; >= rateCount when none
    std::uint32_t rateTableKey; // changes whenever the rate table changes (done by every update)
    alignas(8) double rates[kMaxRates];
    alignas(8) double currentRate;

    // Clock.
    std::uint32_t clockSourceCount;
    std::uint32_t selectedClockSource;
    std::int32_t clockStatus; // kClockAbsent, kClockGood or kClockRateMismatch
    std::uint32_t reserved0;
    ClockSource clockSources[kMaxClockSources];

    // Buffers and latencies (samples). The latencies follow the buffer size:
    // buffer size plus the fixed extra of each direction.
    BufferSizeRange bufferRange;
    std::int32_t bufferSize;
    std::int32_t inputLatency;
    std::int32_t outputLatency;
    std::int32_t inputLatencyExtra;
    std::int32_t outputLatencyExtra;

    // Versions and status values.
    std::int32_t versionA;
    std::int32_t versionB;
    std::int32_t driverVersion;
    std::uint32_t streaming; // 0 or 1
    std::int32_t audioStatusB;

    // Input monitoring.
    std::uint32_t monitorFlagA; // 0 or 1
    std::uint32_t monitorFlagB; // 0 or 1
    std::uint32_t reserved1;
    MonitorLevels monitorLevels; // the last record received
    MonitorLevelPair inputMonitorLevels[kMaxChannels];

    DeviceDescription description;

    std::uint32_t inputSource;  // kInputTone or kInputLoopBack (0 in files of older builds)
    // Sample position at which streaming starts (low and high word), so
    // that long-running positions can be tried without waiting for them.
    std::uint32_t positionBaseLow;
    std::uint32_t positionBaseHigh;
    // kClockFreeRunning, or kClockStepped: the clock completes one period
    // per step asked with Device::StepClock (deterministic tests).
    std::uint32_t clockMode;
    std::uint32_t reserved[28]; // zero; room for later fields
};

static_assert(sizeof(ChannelInfo) == 36);
static_assert(sizeof(ClockSource) == 48);
static_assert(sizeof(BufferSizeRange) == 12);
static_assert(sizeof(MonitorLevels) == 24 && alignof(MonitorLevels) == 8);
static_assert(sizeof(MonitorLevelPair) == 16);
static_assert(sizeof(DeviceDescription) == 336);
static_assert(offsetof(DeviceState, attached) == 32);
static_assert(offsetof(DeviceState, inputs) == 48);
static_assert(offsetof(DeviceState, outputs) == 768);
static_assert(offsetof(DeviceState, rateCount) == 1488);
static_assert(offsetof(DeviceState, rates) == 1504);
static_assert(offsetof(DeviceState, currentRate) == 1632);
static_assert(offsetof(DeviceState, clockSources) == 1656);
static_assert(offsetof(DeviceState, bufferRange) == 2232);
static_assert(offsetof(DeviceState, versionA) == 2264);
static_assert(offsetof(DeviceState, monitorLevels) == 2296);
static_assert(offsetof(DeviceState, inputMonitorLevels) == 2320);
static_assert(offsetof(DeviceState, description) == 2640);
static_assert(offsetof(DeviceState, inputSource) == 2976);
static_assert(offsetof(DeviceState, positionBaseLow) == 2980);
static_assert(offsetof(DeviceState, clockMode) == 2988);
static_assert(offsetof(DeviceState, reserved) == 2992);
static_assert(sizeof(DeviceState) == 3104 && alignof(DeviceState) == 8);

inline std::uint64_t PositionBase(const DeviceState& state) noexcept {
    return std::uint64_t{state.positionBaseHigh} << 32 | state.positionBaseLow;
}
inline void SetPositionBase(DeviceState& state, std::uint64_t position) noexcept {
    state.positionBaseLow = static_cast<std::uint32_t>(position);
    state.positionBaseHigh = static_cast<std::uint32_t>(position >> 32);
}

// ---- Rules and helpers over a state -------------------------------------------

// Checks every rule a stored state obeys. On failure `why` (when given) says
// which one was broken.
bool IsValid(const DeviceState& state, std::string* why = nullptr);

bool IsValidBufferRange(const BufferSizeRange& range) noexcept;
// Whether size is one of the sizes the range offers.
bool IsBufferSizeOnRange(const BufferSizeRange& range, std::int32_t size) noexcept;

// Index of rate in the rate table, or -1.
int FindRate(const DeviceState& state, double rate) noexcept;

// Selects a rate of the table (the selected index follows). False when the
// rate is not in the table, or an external clock forces another rate.
bool SelectSampleRate(DeviceState& state, double rate) noexcept;
// Sets the buffer size and the latencies that follow it. False when the size
// is not on the range.
bool SelectBufferSize(DeviceState& state, std::int32_t size) noexcept;
// False when index does not name a clock source.
bool SelectClockSource(DeviceState& state, std::uint32_t index) noexcept;

// Copies text into a fixed name field, cutting it to fit and NUL-terminating it.
void CopyName(char* field, std::size_t fieldSize, const std::string& text) noexcept;
template <std::size_t N> void CopyName(char (&field)[N], const std::string& text) noexcept {
    CopyName(field, N, text);
}

} // namespace devsim
