#pragma once
// The property requests exchanged with the Kestrel's kernel-mode audio driver.
//
// Every request is DeviceIoControl(IOCTL_KS_PROPERTY) with a KsProperty header
// (or a header followed by an int32 argument) as input and the value record as
// output, for reads and writes alike. The records below are the bytes on the
// wire: little-endian, fixed offsets. Fields that hold a pointer or a handle
// are std::uintptr_t, so one source gives the 8-byte layout of 64-bit builds
// and the 4-byte layout of 32-bit builds; the assertions at the end pin both.
// Bytes that carry nothing are sent as zero.
//
// Event handles in records: on Linux they are the descriptors of the events
// (Oryx::Platform::Event::NativeHandle()) widened to pointer size; the
// simulated kernel driver duplicates what it keeps.
#include <cstddef>
#include <cstdint>

namespace Ks {

inline constexpr std::uint32_t IOCTL_KS_PROPERTY = 0x002F0003;

// A channel's direction, as the index of per-direction tables on both sides
// of the protocol (the driver's and the kernel driver's): 0 for outputs, 1
// for inputs, the value of ASIO's isInput.
enum Direction : int { kOutput = 0, kInput = 1 };
inline constexpr std::uint32_t KSPROPERTY_TYPE_GET = 1; // read
inline constexpr std::uint32_t KSPROPERTY_TYPE_SET = 2; // write

// A GUID in its Windows field layout.
struct KsGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
constexpr bool operator==(const KsGuid& a, const KsGuid& b) noexcept {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i])
            return false;
    }
    return true;
}

// {EC564D60-879D-44B9-8AFF-9B9656A80B36}
inline constexpr KsGuid StreamPropertySet{0xEC564D60, 0x879D, 0x44B9,
                                          {0x8A, 0xFF, 0x9B, 0x96, 0x56, 0xA8, 0x0B, 0x36}};
// {55A8C0F3-67A0-4AF8-9C0D-EC86AE3F6789}
inline constexpr KsGuid DevicePropertySet{0x55A8C0F3, 0x67A0, 0x4AF8,
                                          {0x9C, 0x0D, 0xEC, 0x86, 0xAE, 0x3F, 0x67, 0x89}};

// Property ids of StreamPropertySet.
enum class StreamProperty : std::uint32_t {
    ClockSources = 0,         // read/write ClockSourceList (write: index at offset 4)
    UseState = 1,             // read int32, 0 when the device is free
    InputBufferTable = 3,     // write BufferTable
    OutputBufferTable = 4,    // write BufferTable
    BufferSwitchEvents = 5,   // write BufferSwitchEvents
    Prepare = 6,              // write uint32 1
    ReleaseInputBuffers = 7,  // write uint32 1
    ReleaseOutputBuffers = 8, // write uint32 1
    CurrentBufferIndex = 9,   // write uint32 0 or 1; fails while status is pending
    Start = 10,               // write uint32 1
    Stop = 11,                // write uint32 1
    StatusBits = 12,          // read uint32
    Position = 15,            // read Position
    InputChannelName = 16,    // read ChannelName, argument: channel within the device
    OutputChannelName = 17,   // read ChannelName, argument: channel within the device
    CanSampleRate = 18,       // write int32 rate in Hz
    Latencies = 19,           // read Latencies
    BufferSizes = 20,         // read BufferSizes
};

// Property ids of DevicePropertySet.
enum class DeviceProperty : std::uint32_t {
    Description = 0,       // read DeviceDescription
    Version = 1,           // read VersionRecord
    SampleRate = 4,        // read/write int32 rate in Hz
    BufferSize = 5,        // read/write int32 samples
    SetChangeEvent = 7,    // write ChangeEventRecord
    ForgetChangeEvent = 8, // write uint32 1
    ClockState = 10,       // read int32
    CurrentRate = 14,      // read CurrentRateRecord
    RateTable = 15,        // read RateTableEntry, argument: table index
};

// Request header (KSPROPERTY).
struct KsProperty {
    KsGuid set;
    std::uint32_t id;
    std::uint32_t flags; // KSPROPERTY_TYPE_GET or KSPROPERTY_TYPE_SET
};

// Header followed by an int32 argument (channel number, table index).
struct KsPropertyWithArgument {
    KsProperty property;
    std::int32_t argument;
    std::uint32_t unused; // zero
};

constexpr KsProperty MakeProperty(StreamProperty id, std::uint32_t flags) noexcept {
    return {StreamPropertySet, static_cast<std::uint32_t>(id), flags};
}
constexpr KsProperty MakeProperty(DeviceProperty id, std::uint32_t flags) noexcept {
    return {DevicePropertySet, static_cast<std::uint32_t>(id), flags};
}
constexpr KsPropertyWithArgument MakeProperty(StreamProperty id, std::uint32_t flags,
                                              std::int32_t argument) noexcept {
    return {MakeProperty(id, flags), argument, 0};
}
constexpr KsPropertyWithArgument MakeProperty(DeviceProperty id, std::uint32_t flags,
                                              std::int32_t argument) noexcept {
    return {MakeProperty(id, flags), argument, 0};
}

// ---- Value records ---------------------------------------------------------

inline constexpr std::size_t kMaxClockSources = 12;
inline constexpr std::size_t kClockSourceNameSize = 32;
inline constexpr std::size_t kBufferTableChannels = 20; // channels per device and direction
inline constexpr std::size_t kChannelNameUnits = 64;    // UTF-16 code units
inline constexpr std::size_t kBytesPerSample = 4;       // every channel is 32-bit integer

struct ClockSourceEntry {
    std::int32_t index;
    std::int32_t associatedChannel;
    std::int32_t associatedGroup;
    std::int32_t isCurrent; // non-zero for the source in use
    char name[kClockSourceNameSize]; // zero-terminated
};

struct ClockSourceList {
    std::int32_t count;
    ClockSourceEntry entries[kMaxClockSources];
};
// Offset of the index that a write of ClockSourceList selects (entries[0].index).
inline constexpr std::size_t kClockSourceSelectOffset = 4;

// The two halves of one channel's double buffer; both zero: no buffer.
struct BufferTableEntry {
    std::uintptr_t firstHalf;
    std::uintptr_t secondHalf;
};

// One per direction and device; entry k is the device's channel k.
struct BufferTable {
    BufferTableEntry channels[kBufferTableChannels];
    std::uint32_t bytesPerHalf; // buffer size in samples x 4
};

struct BufferSwitchEvents {
    std::uintptr_t events[2]; // event 0, event 1
#if UINTPTR_MAX == 0xFFFFFFFFu
    std::uint32_t unused[2] = {}; // zero
#endif
};

struct ChangeEventRecord {
    std::uintptr_t event;
#if UINTPTR_MAX == 0xFFFFFFFFu
    std::uint32_t unused = 0; // zero
#endif
};

struct ChannelName {
    std::uint16_t name[kChannelNameUnits]; // UTF-16, zero-terminated
    std::int32_t group;
};

struct Latencies {
    std::int32_t input;  // samples
    std::int32_t output; // samples
};

struct BufferSizes {
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t preferred;
    std::int32_t granularity; // -1: powers of two
};

struct Position {
    std::int64_t samplePosition;
    std::int64_t timeStamp; // performance-counter ticks
};

struct DeviceDescription {
    std::int32_t inputCount;
    std::int32_t outputCount;
    std::int32_t unused;
    std::int32_t valueA;
    std::int32_t valueB;
    char text1[32];  // zero-terminated
    char text2[144]; // zero-terminated
    char text3[144]; // zero-terminated
    std::int32_t valueC;
};

struct VersionRecord {
    std::int32_t reserved0[3];
    std::int32_t driverVersion;
    std::int32_t reserved1[5];
};

struct CurrentRateRecord {
    std::int32_t key;
    std::int32_t reserved0;
    std::int32_t tableIndex;
    std::int32_t reserved1;
};

struct RateTableEntry {
    std::int32_t key;
    std::int32_t reserved;
    std::int32_t sampleRate; // Hz
};

// ---- Layout ----------------------------------------------------------------

static_assert(sizeof(KsGuid) == 16);
static_assert(sizeof(KsProperty) == 24 && offsetof(KsProperty, id) == 16 && offsetof(KsProperty, flags) == 20);
static_assert(sizeof(KsPropertyWithArgument) == 32 && offsetof(KsPropertyWithArgument, argument) == 24);
static_assert(sizeof(ClockSourceEntry) == 48 && offsetof(ClockSourceEntry, isCurrent) == 12 &&
              offsetof(ClockSourceEntry, name) == 16);
static_assert(sizeof(ClockSourceList) == 580 && offsetof(ClockSourceList, entries) == 4);
static_assert(offsetof(ClockSourceList, entries) + offsetof(ClockSourceEntry, index) == kClockSourceSelectOffset);
static_assert(sizeof(ChannelName) == 132 && offsetof(ChannelName, group) == 128);
static_assert(sizeof(Latencies) == 8);
static_assert(sizeof(BufferSizes) == 16 && offsetof(BufferSizes, granularity) == 12);
static_assert(sizeof(Position) == 16 && offsetof(Position, timeStamp) == 8);
static_assert(sizeof(DeviceDescription) == 344 && offsetof(DeviceDescription, valueA) == 12 &&
              offsetof(DeviceDescription, valueB) == 16 && offsetof(DeviceDescription, text1) == 20 &&
              offsetof(DeviceDescription, text2) == 52 && offsetof(DeviceDescription, text3) == 196 &&
              offsetof(DeviceDescription, valueC) == 340);
static_assert(sizeof(VersionRecord) == 36 && offsetof(VersionRecord, driverVersion) == 12);
static_assert(sizeof(CurrentRateRecord) == 16 && offsetof(CurrentRateRecord, tableIndex) == 8);
static_assert(sizeof(RateTableEntry) == 12 && offsetof(RateTableEntry, sampleRate) == 8);
static_assert(sizeof(BufferSwitchEvents) == 16 && offsetof(BufferSwitchEvents, events) == 0);
static_assert(sizeof(ChangeEventRecord) == 8);

// The kernel side is built with the Windows SDK's default packing, where
// 64-bit members are 8-aligned in the 32-bit build too; no record here puts
// one where 4- and 8-byte alignment would differ, and each build checks the
// alignment its own compiler gives them (Linux i386 aligns them to 4).
#if defined(_WIN32) || UINTPTR_MAX != 0xFFFFFFFFu
static_assert(alignof(Position) == 8);
#else
static_assert(alignof(Position) == 4);
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(void*) == 4 && sizeof(std::uintptr_t) == 4);
static_assert(sizeof(BufferTableEntry) == 8);
static_assert(sizeof(BufferTable) == 164 && offsetof(BufferTable, bytesPerHalf) == 160);
static_assert(offsetof(BufferSwitchEvents, unused) == 8);
static_assert(offsetof(ChangeEventRecord, unused) == 4);
#else
static_assert(sizeof(void*) == 8 && sizeof(std::uintptr_t) == 8);
static_assert(sizeof(BufferTableEntry) == 16);
static_assert(sizeof(BufferTable) == 328 && offsetof(BufferTable, bytesPerHalf) == 320);
#endif

} // namespace Ks
