#pragma once
// One simulated Kestrel, opened from a DeviceRegistry.
//
// Reads are lock-free and never block (the clock thread reads here); updates
// serialise with every other writer of every process and are all-or-nothing.
#include "Platform/SharedStateFile.h"
#include "devsim/DeviceId.h"
#include "devsim/DeviceState.h"
#include "devsim/Status.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace devsim {

namespace detail {
class SharedFile;
}

class ExclusiveUse;

// Where a waiter stands: which change counter it watches and its value.
struct ChangeMark {
    std::uint32_t word = 0; // slot index, or kRegistryWord while the device is gone
    std::uint32_t count = 0;
    friend bool operator==(const ChangeMark&, const ChangeMark&) = default;
};
inline constexpr std::uint32_t kRegistryWord = 0xFFFFFFFF;

class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceId& Id() const noexcept { return m_id; }

    // The published state. Gone when the device was removed (it is followed
    // when it comes back in another slot), Corrupt when the record breaks the
    // rules. Lock-free; allocates nothing.
    Status Read(DeviceState& out) const noexcept;

    // Applies change to a copy of the state and publishes the copy when the
    // change returns true (or nothing) and the result keeps every rule; the
    // identifier cannot change. Refused leaves the state as it was.
    template <class Change> Status Update(Change&& change) {
        auto call = [](void* context, DeviceState& state) -> bool {
            auto& fn = *static_cast<std::remove_reference_t<Change>*>(context);
            if constexpr (std::is_void_v<std::invoke_result_t<decltype(fn), DeviceState&>>) {
                fn(state);
                return true;
            } else {
                return static_cast<bool>(fn(state));
            }
        };
        return UpdateWith(call, const_cast<void*>(static_cast<const void*>(std::addressof(change))));
    }

    // Change notification: take a mark, read, then wait with the mark. The
    // wait returns the new mark at the first change after the mark was taken,
    // at a wake-up or at the timeout (then the mark is unchanged).
    ChangeMark Mark() const noexcept;
    ChangeMark WaitForChange(const ChangeMark& seen, std::chrono::nanoseconds timeout) const noexcept;
    // Wakes every waiter of this device, in every process, without changing
    // the state: the change counters advance, so that no waiter can miss the
    // wake-up; they look, find nothing new and wait again. Lets a thread of
    // ours stop waiting or look at once.
    void WakeWaiters() const noexcept;

    // Names the published state: the slot and its generation, 0 while the
    // slot holds no device. Equal values mean an unchanged state. Lock-free.
    std::uint64_t PublishedVersion() const noexcept;

    // Values of the running device, outside the locked state. The status bits
    // count as a change; peaks and positions do not. These go to the slot the
    // device was found in by the last read.
    std::uint32_t StatusBits() const noexcept;
    void SetStatusBits(std::uint32_t bits) noexcept;
    void ClearStatusBits(std::uint32_t bits) noexcept;
    float OutputPeak(std::uint32_t channel) const noexcept;
    void SetOutputPeak(std::uint32_t channel, float peak) noexcept;
    // Asks a stepped clock for more periods; the count of periods asked.
    void StepClock(std::uint32_t periods) noexcept;
    std::uint32_t ClockSteps() const noexcept;
    // Written by one writer (the holder of the exclusive use).
    void PublishPosition(std::int64_t samplePosition, std::int64_t timeStamp) noexcept;
    // False when no consistent position could be read.
    bool ReadPosition(std::int64_t& samplePosition, std::int64_t& timeStamp) const noexcept;

    // Exclusive use: one holder at a time across all processes, released when
    // the holder is destroyed or its process dies. Busy while held elsewhere.
    Status AcquireExclusive(std::unique_ptr<ExclusiveUse>& use);
    // Process id of the live holder, 0 when free (a dead holder counts as free).
    std::int32_t UsedBy() const noexcept;

private:
    friend class DeviceRegistry;
    friend class ExclusiveUse;
    Device(std::shared_ptr<detail::SharedFile> file, const DeviceId& id, std::uint32_t slot);

    using ChangeFunction = bool (*)(void* context, DeviceState& state);
    Status UpdateWith(ChangeFunction change, void* context);
    std::uint32_t CurrentSlot() const noexcept { return m_slot.load(std::memory_order_relaxed); }
    // Advances the change counters of the device's slot and of the file, and
    // wakes their waiters.
    void CountChange() const noexcept;

    std::shared_ptr<detail::SharedFile> m_file;
    DeviceId m_id;
    mutable std::atomic<std::uint32_t> m_slot;
};

// The exclusive use of a device, held until destroyed.
class ExclusiveUse {
public:
    ~ExclusiveUse();
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

    Device& GetDevice() noexcept { return *m_device; }

private:
    friend class Device;
    ExclusiveUse(std::unique_ptr<Device> device,
                 std::unique_ptr<Oryx::Platform::SharedStateFile::ByteLock> lock) noexcept;

    std::unique_ptr<Device> m_device;
    std::unique_ptr<Oryx::Platform::SharedStateFile::ByteLock> m_lock; // the lock on the device's use byte
};

} // namespace devsim
