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
// position can check every sample.
//
// The thread allocates nothing and takes no lock while it runs.
#include "asio/KernelProtocol.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace devsim {
class Device;
}

namespace devsim::kernel {

inline constexpr std::int32_t kToneBaseHz = 250;
inline constexpr double kToneAmplitude = 536870912.0; // 2^29: a quarter of full scale

constexpr std::int32_t ToneFrequency(std::uint32_t channel) noexcept {
    return kToneBaseHz * static_cast<std::int32_t>(channel + 1);
}
// Sample n (counted from the start of streaming) of input channel c.
std::int32_t ToneSample(std::uint32_t channel, std::int64_t n, std::int32_t rate) noexcept;

struct StreamSetup {
    Device* device = nullptr; // outlives the thread
    int events[2] = {-1, -1}; // event descriptors, kept open by the owner while the thread runs
    Ks::BufferTable inputs{};  // copies of the tables handed over by the host; all zero for none
    Ks::BufferTable outputs{};
    std::uint32_t inputCount = 0;
    std::uint32_t outputCount = 0;
    std::int32_t rate = 0;       // Hz
    std::int32_t bufferSize = 0; // samples per half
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

private:
    void Run() noexcept;
    void CompleteHalf(int half, std::int64_t firstSample) noexcept;
    // Sleeps until deadline (CLOCK_MONOTONIC ns) or until stopped; false when stopped.
    bool SleepUntil(std::int64_t deadline) const noexcept;

    StreamSetup m_setup;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace devsim::kernel
