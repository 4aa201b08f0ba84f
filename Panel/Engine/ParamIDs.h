#pragma once
// The device parameters, numbered relative to the first ID of the module
// tree's root. IDs 0 to 10 belong to the device's modules; the negative IDs
// are answered by the engine's root and never cached.
#include <cstdint>

enum : std::int32_t {
    PARAM_VERSION_A = 0,
    PARAM_VERSION_B = 1,
    PARAM_BUFFER_SIZE_RANGE = 2,  // list: minimum, maximum, step (-1 doubles)
    PARAM_BUFFER_SIZE = 3,        // 32-bit integer
    PARAM_SAMPLE_RATE_LIST = 4,   // list: selected index, locked index, rates
    PARAM_SAMPLE_RATE = 5,        // double, Hz
    PARAM_CLOCK_SOURCE = 6,       // 32-bit integer: index into the clock source list
    PARAM_CLOCK_STATUS = 7,       // 0 absent, 1 good, 2 rate mismatch
    PARAM_CLOCK_SOURCE_LIST = 8,  // list of lists: kind, identifier
    PARAM_STREAMING_STATUS = 9,   // bool
    PARAM_AUDIO_STATUS_B = 10,
    PARAM_ATTACHED_STATE = -2,    // bool
    PARAM_LATENCIES = -248,       // list: input latency, output latency
};

// Parameters 0 ... 10.
inline constexpr std::int32_t kDeviceParamCount = 11;

// Where each device module's range starts, relative to its device.
inline constexpr std::int32_t kVersionsParamOffset = 0;
inline constexpr std::int32_t kVersionsParamCount = 2;
inline constexpr std::int32_t kDriverStandardPropertiesParamOffset = 2;
inline constexpr std::int32_t kDriverStandardPropertiesParamCount = 7;
inline constexpr std::int32_t kAudioStatusParamOffset = 9;
inline constexpr std::int32_t kAudioStatusParamCount = 2;
