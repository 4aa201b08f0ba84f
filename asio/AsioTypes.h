#pragma once
// The types, records, result codes and selectors of the ASIO interface,
// with the binary layout hosts expect: fields declared `long` are 32-bit,
// ASIOSampleRate is a double, and the records keep the 4-byte packing of
// the Windows headers, so that sizes and offsets match there in both the
// 64-bit and the 32-bit build.
#include "ComTypes.h"

#include <cstddef>
#include <cstdint>

using ASIOBool = std::int32_t;
inline constexpr ASIOBool ASIOFalse = 0;
inline constexpr ASIOBool ASIOTrue = 1;

using ASIOError = std::int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = std::int32_t;

// Result codes.
inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOError ASE_SUCCESS = 0x3F4847A0; // answer of future() to a supported selector
inline constexpr ASIOError ASE_NotPresent = -1000;
inline constexpr ASIOError ASE_HWMalfunction = -999;
inline constexpr ASIOError ASE_InvalidParameter = -998;
inline constexpr ASIOError ASE_InvalidMode = -997;
inline constexpr ASIOError ASE_SPNotAdvancing = -996;
inline constexpr ASIOError ASE_NoClock = -995;
inline constexpr ASIOError ASE_NoMemory = -994;

// Sample types.
enum : ASIOSampleType {
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt32MSB16 = 8,
    ASIOSTInt32MSB18 = 9,
    ASIOSTInt32MSB20 = 10,
    ASIOSTInt32MSB24 = 11,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
    ASIOSTInt32LSB16 = 24,
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27,
    ASIOSTDSDInt8LSB1 = 32,
    ASIOSTDSDInt8MSB1 = 33,
    ASIOSTDSDInt8NER8 = 40,
};

// Selectors of the host's asioMessage callback.
enum : std::int32_t {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioMMCCommand = 9,
    kAsioSupportsInputMonitor = 10,
    kAsioSupportsInputGain = 11,
    kAsioSupportsInputMeter = 12,
    kAsioSupportsOutputGain = 13,
    kAsioSupportsOutputMeter = 14,
    kAsioOverload = 15,
};

// Selectors of IASIO::future.
enum : std::int32_t {
    kAsioEnableTimeCodeRead = 1,
    kAsioDisableTimeCodeRead = 2,
    kAsioSetInputMonitor = 3,
    kAsioTransport = 4,
    kAsioSetInputGain = 5,
    kAsioGetInputMeter = 6,
    kAsioSetOutputGain = 7,
    kAsioGetOutputMeter = 8,
    kAsioCanInputMonitor = 9,
    kAsioCanTimeInfo = 10,
    kAsioCanTimeCode = 11,
    kAsioCanTransport = 12,
    kAsioCanInputGain = 13,
    kAsioCanInputMeter = 14,
    kAsioCanOutputGain = 15,
    kAsioCanOutputMeter = 16,
    kAsioOptionalOne = 17,
};

// AsioTimeInfo::flags.
enum : std::uint32_t {
    kSystemTimeValid = 1,
    kSamplePositionValid = 1 << 1,
    kSampleRateValid = 1 << 2,
    kSpeedValid = 1 << 3,
    kSampleRateChanged = 1 << 4,
    kClockSourceChanged = 1 << 5,
};

// ASIOTimeCode::flags.
enum : std::uint32_t {
    kTcValid = 1,
    kTcRunning = 1 << 1,
    kTcReverse = 1 << 2,
    kTcOnspeed = 1 << 3,
    kTcStill = 1 << 4,
    kTcSpeedValid = 1 << 8,
};

#pragma pack(push, 4)

// 64-bit values as two 32-bit words.
struct ASIOSamples {
    std::uint32_t hi;
    std::uint32_t lo;
};

// Nanoseconds, as two 32-bit words.
struct ASIOTimeStamp {
    std::uint32_t hi;
    std::uint32_t lo;
};

struct ASIOClockSource {
    std::int32_t index;
    std::int32_t associatedChannel;
    std::int32_t associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct ASIOChannelInfo {
    std::int32_t channel; // in
    ASIOBool isInput;     // in
    ASIOBool isActive;
    std::int32_t channelGroup;
    ASIOSampleType type;
    char name[32];
};

struct ASIOBufferInfo {
    ASIOBool isInput;         // in
    std::int32_t channelNum;  // in
    void* buffers[2];         // out: the two halves
};

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    std::uint32_t flags;
    char reserved[12];
};

struct ASIOTimeCode {
    double speed;
    ASIOSamples timeCodeSamples;
    std::uint32_t flags;
    char future[64];
};

struct ASIOTime {
    std::int32_t reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

// The host's functions, cdecl on 32-bit x86 Windows (ComTypes.h).
struct ASIOCallbacks {
    void(ASIO_CDECL* bufferSwitch)(std::int32_t doubleBufferIndex, ASIOBool directProcess);
    void(ASIO_CDECL* sampleRateDidChange)(ASIOSampleRate rate);
    std::int32_t(ASIO_CDECL* asioMessage)(std::int32_t selector, std::int32_t value, void* message, double* opt);
    ASIOTime*(ASIO_CDECL* bufferSwitchTimeInfo)(ASIOTime* params, std::int32_t doubleBufferIndex,
                                                ASIOBool directProcess);
};

struct ASIOInputMonitor {
    std::int32_t input; // -1: all inputs
    std::int32_t output;
    std::int32_t gain; // 0x20000000 is unity
    ASIOBool state;
    std::int32_t pan; // 0 left, 0x7FFFFFFF right
};

#pragma pack(pop)

// The layout of every record, for both builds.
static_assert(sizeof(ASIOSamples) == 8 && sizeof(ASIOTimeStamp) == 8);
static_assert(sizeof(ASIOClockSource) == 48 && offsetof(ASIOClockSource, isCurrentSource) == 12 &&
              offsetof(ASIOClockSource, name) == 16);
static_assert(sizeof(ASIOChannelInfo) == 52 && offsetof(ASIOChannelInfo, channelGroup) == 12 &&
              offsetof(ASIOChannelInfo, type) == 16 && offsetof(ASIOChannelInfo, name) == 20);
static_assert(sizeof(AsioTimeInfo) == 48 && offsetof(AsioTimeInfo, systemTime) == 8 &&
              offsetof(AsioTimeInfo, samplePosition) == 16 && offsetof(AsioTimeInfo, sampleRate) == 24 &&
              offsetof(AsioTimeInfo, flags) == 32 && offsetof(AsioTimeInfo, reserved) == 36);
static_assert(sizeof(ASIOTimeCode) == 84 && offsetof(ASIOTimeCode, timeCodeSamples) == 8 &&
              offsetof(ASIOTimeCode, flags) == 16 && offsetof(ASIOTimeCode, future) == 20);
static_assert(sizeof(ASIOTime) == 148 && offsetof(ASIOTime, timeInfo) == 16 && offsetof(ASIOTime, timeCode) == 64);
static_assert(sizeof(ASIOInputMonitor) == 20 && offsetof(ASIOInputMonitor, state) == 12 &&
              offsetof(ASIOInputMonitor, pan) == 16);
static_assert(offsetof(ASIOBufferInfo, channelNum) == 4 && offsetof(ASIOBufferInfo, buffers) == 8);
// The published ABI packs its records to 4 bytes on Windows: the doubles and
// 64-bit values inside them are 4-aligned in both builds (MSVC's and mingw's
// default would be 8 in the 32-bit build as well), here on every target.
static_assert(alignof(AsioTimeInfo) == 4 && alignof(ASIOTimeCode) == 4 && alignof(ASIOTime) == 4 &&
              alignof(ASIOClockSource) == 4 && alignof(ASIOChannelInfo) == 4);
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(sizeof(void*) != 8 || (sizeof(ASIOBufferInfo) == 24 && sizeof(ASIOCallbacks) == 32 &&
                                     offsetof(ASIOCallbacks, asioMessage) == 16 &&
                                     offsetof(ASIOCallbacks, bufferSwitchTimeInfo) == 24));
static_assert(sizeof(void*) != 4 || (sizeof(ASIOBufferInfo) == 16 && sizeof(ASIOCallbacks) == 16 &&
                                     offsetof(ASIOCallbacks, asioMessage) == 8 &&
                                     offsetof(ASIOCallbacks, bufferSwitchTimeInfo) == 12));
