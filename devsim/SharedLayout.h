#pragma once
// Layout of the shared state file: a header, then one slot per device.
// Internal to the device state library.
//
// Every field has a fixed width and a fixed offset in 32-bit and 64-bit
// processes alike; the only synchronisation objects are 32-bit atomics
// (lock-free on both, and usable as the platform's cross-process wait words).
// Writers serialise with the file's writers' lock, held by the system
// (released when a process dies), never with a lock object in the shared
// memory.
#include "devsim/DeviceState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace devsim::detail {

inline constexpr const char* kFileName = "devices";
inline constexpr char kMagic[8] = {'K', 'S', 'T', 'R', 'L', 'S', 'I', 'M'};
inline constexpr std::uint32_t kLayoutVersion = 1;
inline constexpr std::uint32_t kSlotCount = 16;
inline constexpr std::uint32_t kStateWords = sizeof(DeviceState) / 4;

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == 4);

struct alignas(8) FileHeader {
    char magic[8];               // written last when the file is set up
    std::uint32_t layoutVersion; // kLayoutVersion
    std::uint32_t headerSize;    // sizeof(FileHeader)
    std::uint32_t slotCount;     // kSlotCount
    std::uint32_t slotSize;      // sizeof(DeviceSlot)
    std::uint32_t stateSize;     // sizeof(DeviceState)
    std::uint32_t fileSizeLow;   // total file size
    std::uint32_t fileSizeHigh;
    std::uint32_t reserved0;
    std::atomic<std::uint32_t> changeCounter; // futex word: bumped on every change of any device
    std::uint32_t plugSequence;               // serial of the last generated identifier (under the lock)
    std::uint32_t reserved[52];
};

// Values written by the device's clock (one writer, the process that holds the
// device exclusively) and read by anyone; never taken through the file lock.
struct alignas(8) RuntimeBlock {
    std::atomic<std::uint32_t> statusBits;
    std::atomic<std::uint32_t> positionSequence;          // odd while the position is being written
    std::atomic<std::uint32_t> position[4];               // sample position low, high; time low, high
    std::atomic<std::uint32_t> outputPeaks[kMaxChannels]; // float bit patterns
    std::atomic<std::uint32_t> clockSteps; // periods asked of a stepped clock, counting up
    std::atomic<std::uint32_t> reserved[37];
};

struct alignas(8) DeviceSlot {
    std::atomic<std::uint32_t> inUse;         // 0 free, 1 holds a device
    std::atomic<std::uint32_t> generation;    // published copy = generation & 1
    std::atomic<std::uint32_t> changeCounter; // futex word: bumped on every change of this device
    std::uint32_t reserved0;
    RuntimeBlock runtime;
    alignas(8) std::uint32_t copies[2][kStateWords];
};

static_assert(sizeof(FileHeader) == 256);
static_assert(offsetof(FileHeader, changeCounter) == 40);
static_assert(sizeof(RuntimeBlock) == 256);
static_assert(offsetof(RuntimeBlock, outputPeaks) == 24);
static_assert(offsetof(DeviceSlot, runtime) == 16);
static_assert(offsetof(DeviceSlot, copies) == 272);
static_assert(sizeof(DeviceSlot) == 272 + 2 * sizeof(DeviceState));

inline constexpr std::uint64_t kFileSize =
    sizeof(FileHeader) + std::uint64_t{kSlotCount} * sizeof(DeviceSlot);

// Byte locks of the file (Platform/SharedStateFile.h): one byte per slot for
// the exclusive use of a device, beyond the end of the file (on Linux the
// writers' lock is byte 0).
inline constexpr std::int64_t kUseLockOffset = static_cast<std::int64_t>(kFileSize) + 16;

} // namespace devsim::detail
