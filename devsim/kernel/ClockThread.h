#pragma once
// The simulated device's DMA engine: one thread per streaming device that, at
// the device's sample rate and buffer size, writes the input halves, reads the
// output halves and signals the two buffer-switch events in turn.
//
// Period k ends at start + (k + 1) x buffer size / rate, on an absolute
// schedule. At its end the half k % 2 is complete: its input half receives
// the test tone, the peaks of its output half go to the device state, the
// position (samples since start, performance-counter time) is published, and
// event 1 - k % 2 is signalled (event 1 first), telling the host that this
// half is its to process.
//
// Input channel c carries a sine of ToneFrequency(c) Hz at kToneAmplitude;
// sample n since start is ToneSample(c, n, rate), so a reader that knows the
// position can check every sample. With the device's input source set to
// loop-back it carries instead what the host wrote to output channel c in the
// same half (silence when there is no such output). The setting is read every
// period.
//
// The clock keeps the rate and buffer size it was started with. When the
// device's rate or selected clock source changes from outside while it runs,
// it raises kStatusRateChanged; when the buffer size changes,
// kStatusBufferSizeChanged: once per change, so that the host resets.
//
// Units linked to this one (LinkedUnits.h) get the same half in the same
// period: their inputs, their output peaks, with their own input source.
//
// The thread ("Kestrel clock") allocates nothing and takes no lock while it
// runs.
#include "Platform/KernelEvent.h"
#include "asio/KernelProtocol.h"
#include "devsim/kernel/LinkedUnits.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace devsim {
class Device;
}

namespace Oryx::Platform {
class DeadlineSleeper;
}

namespace devsim::kernel {

// Status bits raised by the device itself.
inline constexpr std::uint32_t kStatusRateChanged = 0x10; // rate or clock source
inline constexpr std::uint32_t kStatusBufferSizeChanged = 0x20;

inline constexpr std::int32_t kToneBaseHz = 250;
inline constexpr double kToneAmplitude = 536870912.0; // 2^29: a quarter of full scale

constexpr std::int32_t ToneFrequency(std::uint32_t channel) noexcept {
    return kToneBaseHz * static_cast<std::int32_t>(channel + 1);
}
// Sample n (counted from the start of streaming) of input channel c.
std::int32_t ToneSample(std::uint32_t channel, std::int64_t n, std::int32_t rate) noexcept;

struct StreamSetup {
    Device* device = nullptr; // outlives the thread
    // The buffer-switch events, kept by the owner while the thread runs.
    const Oryx::Platform::KernelEvent* events[2] = {nullptr, nullptr};
    Ks::BufferTable inputs{};  // copies of the tables handed over by the host; all zero for none
    Ks::BufferTable outputs{};
    std::uint32_t inputCount = 0;
    std::uint32_t outputCount = 0;
    std::int32_t rate = 0;         // Hz
    std::int32_t bufferSize = 0;   // samples per half
    std::uint32_t clockSource = 0; // selected clock source at the start
    std::int64_t firstPosition = 0; // sample position at the start
    bool stepped = false;           // one period per step asked, instead of the schedule
    LinkedSet linked;               // other units this clock moves in step (LinkedUnits.h)
};

class ClockThread {
public:
    ClockThread() = default;
    ~ClockThread() { Stop(); }
    ClockThread(const ClockThread&) = delete;
    ClockThread& operator=(const ClockThread&) = delete;

    // Starts streaming with setup; false when already running, when the
    // setup is unusable or no thread can be started.
    bool Start(const StreamSetup& setup);
    // Ends the thread and waits for it; its last period is not completed.
    void Stop() noexcept;
    bool IsRunning() const noexcept { return m_thread.joinable(); }

    // The holder of the device is about to select clock source index itself:
    // the running clock takes that change without raising a status bit.
    // Withdrawn with kNoClockSource when the selection was refused.
    void ExpectOwnClockSource(std::uint32_t index) noexcept {
        m_ownClockSource.store(index, std::memory_order_release);
    }
    static constexpr std::uint32_t kNoClockSource = 0xFFFFFFFF;

private:
    void Run() noexcept;
    void CompleteHalf(int half, std::int64_t firstSample, bool loopBack) noexcept;
    // The same half of every linked unit that is driven now.
    void CompleteLinkedHalves(int half, std::int64_t firstSample) noexcept;
    void MoveHalf(const UnitBuffers& unit, Device& device, int half, std::int64_t firstSample,
                  bool loopBack) const noexcept;
    // Sleeps until deadline (GetMonotonicNs) or until stopped; false when stopped.
    bool SleepUntil(Oryx::Platform::DeadlineSleeper& sleeper, std::int64_t deadline) const noexcept;
    // Waits until more steps were asked than done; false when stopped.
    bool WaitForStep(Oryx::Platform::DeadlineSleeper& sleeper, std::uint32_t done) const noexcept;

    StreamSetup m_setup;
    std::uint32_t m_stepsAtStart = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint32_t> m_ownClockSource{kNoClockSource};
    std::thread m_thread;
};

} // namespace devsim::kernel
