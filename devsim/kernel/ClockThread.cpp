#include "devsim/kernel/ClockThread.h"

#include "Platform/Clock.h"
#include "Platform/DeviceClock.h"
#include "Platform/Thread.h"
#include "devsim/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#if defined(__SANITIZE_THREAD__)
#define KESTREL_KERNEL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTREL_KERNEL_TSAN 1
#endif
#endif

#ifdef KESTREL_KERNEL_TSAN
// Dynamic annotations of the thread sanitizer's runtime.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace devsim::kernel {

namespace {

// The clock thread plays the part of the device's DMA engine: its accesses
// to the host's buffers are no accesses of a processor thread, ordered with
// the host only by the buffer-switch events. The thread sanitizer is told to
// look away from them.
class DmaAccess {
public:
#ifdef KESTREL_KERNEL_TSAN
    DmaAccess() noexcept {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~DmaAccess() {
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
#else
    DmaAccess() noexcept = default;
#endif
    DmaAccess(const DmaAccess&) = delete;
    DmaAccess& operator=(const DmaAccess&) = delete;
};

// Longest single sleep, so that Stop is seen promptly with long periods.
constexpr std::int64_t kMaxSleepNs = 20'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The position's time stamps: the platform's monotonic nanoseconds, which
// the driver's own time stamps use too.
std::int64_t MonotonicNs() noexcept {
    return Oryx::Platform::GetMonotonicNs();
}

std::int32_t* HalfAddress(const Ks::BufferTableEntry& entry, int half) noexcept {
    return reinterpret_cast<std::int32_t*>(half == 0 ? entry.firstHalf : entry.secondHalf);
}

// Samples the device moves per half of a table: the buffer size, or fewer
// when the table's halves are smaller.
std::uint32_t FramesPerHalf(const Ks::BufferTable& table, std::int32_t bufferSize) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(table.bytesPerHalf / Ks::kBytesPerSample,
                                                              static_cast<std::uint64_t>(bufferSize)));
}

} // namespace

std::int32_t ToneSample(std::uint32_t channel, std::int64_t n, std::int32_t rate) noexcept {
    if (rate <= 0 || n < 0)
        return 0;
    // The phase as an exact fraction of a cycle: (n x f mod rate) / rate.
    const std::int64_t step = (n % rate) * ToneFrequency(channel) % rate;
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(step) / static_cast<double>(rate);
    return static_cast<std::int32_t>(std::lround(kToneAmplitude * std::sin(angle)));
}

bool ClockThread::Start(const StreamSetup& setup) {
    if (m_thread.joinable() || setup.device == nullptr || setup.events[0] == nullptr ||
        setup.events[1] == nullptr || !setup.events[0]->IsValid() || !setup.events[1]->IsValid() ||
        setup.rate <= 0 || setup.bufferSize <= 0)
        return false;
    m_setup = setup;
    // Steps asked before the start do not count; taken here, before the
    // caller can ask for any.
    m_stepsAtStart = setup.device->ClockSteps();
    m_stop.store(false, std::memory_order_relaxed);
    m_ownClockSource.store(kNoClockSource, std::memory_order_relaxed);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void ClockThread::Stop() noexcept {
    if (!m_thread.joinable())
        return;
    m_stop.store(true, std::memory_order_relaxed);
    m_thread.join();
}

bool ClockThread::SleepUntil(Oryx::Platform::DeadlineSleeper& sleeper, std::int64_t deadline) const noexcept {
    for (;;) {
        if (m_stop.load(std::memory_order_relaxed))
            return false;
        const std::int64_t now = MonotonicNs();
        if (now >= deadline)
            return true;
        sleeper.SleepUntil(deadline - now > kMaxSleepNs ? now + kMaxSleepNs : deadline);
    }
}

bool ClockThread::WaitForStep(Oryx::Platform::DeadlineSleeper& sleeper, std::uint32_t done) const noexcept {
    // Polls: a stepped clock serves tests, which step far slower than this.
    constexpr std::int64_t kPollNs = 100'000;
    while (!m_stop.load(std::memory_order_relaxed)) {
        if (static_cast<std::int32_t>(m_setup.device->ClockSteps() - done) > 0)
            return true;
        sleeper.SleepUntil(MonotonicNs() + kPollNs);
    }
    return false;
}

void ClockThread::CompleteHalf(int half, std::int64_t firstSample, bool loopBack) noexcept {
    const UnitBuffers own{m_setup.inputs, m_setup.outputs, m_setup.inputCount, m_setup.outputCount};
    MoveHalf(own, *m_setup.device, half, firstSample, loopBack);
}

void ClockThread::CompleteLinkedHalves(int half, std::int64_t firstSample) noexcept {
    for (std::size_t i = 0; i < m_setup.linked.count; ++i) {
        LinkedUnit& unit = *m_setup.linked.units[i];
        if (!unit.driven.load(std::memory_order_seq_cst))
            continue;
        unit.inUse.fetch_add(1, std::memory_order_seq_cst);
        DeviceState state;
        if (unit.driven.load(std::memory_order_seq_cst) && unit.device.Read(state) == Status::Ok &&
            state.attached != 0)
            MoveHalf(unit.buffers, unit.device, half, firstSample, state.inputSource == kInputLoopBack);
        unit.inUse.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void ClockThread::MoveHalf(const UnitBuffers& unit, Device& device, int half, std::int64_t firstSample,
                           bool loopBack) const noexcept {
    [[maybe_unused]] const DmaAccess dma;
    const std::uint32_t inFrames = FramesPerHalf(unit.inputs, m_setup.bufferSize);
    const std::uint32_t outFrames = FramesPerHalf(unit.outputs, m_setup.bufferSize);
    for (std::uint32_t c = 0; c < unit.inputCount && c < Ks::kBufferTableChannels; ++c) {
        std::int32_t* samples = HalfAddress(unit.inputs.channels[c], half);
        if (samples == nullptr)
            continue;
        if (!loopBack) {
            for (std::uint32_t i = 0; i < inFrames; ++i)
                samples[i] = ToneSample(c, firstSample + i, m_setup.rate);
            continue;
        }
        // Loop-back: the output channel of the same number, same half.
        const std::int32_t* source = c < unit.outputCount ? HalfAddress(unit.outputs.channels[c], half) : nullptr;
        const std::uint32_t copied = source != nullptr ? std::min(inFrames, outFrames) : 0;
        if (copied != 0)
            std::memmove(samples, source, std::size_t{copied} * Ks::kBytesPerSample);
        std::fill(samples + copied, samples + inFrames, 0);
    }

    for (std::uint32_t c = 0; c < unit.outputCount && c < Ks::kBufferTableChannels; ++c) {
        const std::int32_t* samples = HalfAddress(unit.outputs.channels[c], half);
        if (samples == nullptr)
            continue;
        std::int64_t peak = 0;
        for (std::uint32_t i = 0; i < outFrames; ++i) {
            const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(samples[i]));
            peak = magnitude > peak ? magnitude : peak;
        }
        device.SetOutputPeak(c, static_cast<float>(static_cast<double>(peak) / 2147483648.0));
    }
}

void ClockThread::Run() noexcept {
    // Named so that tools (and tests) can tell the device's thread apart.
    Oryx::Platform::SetCurrentThreadName("Kestrel clock");
    // Above the driver's stream thread: the device runs first, as DMA does.
    // Without the permission the thread keeps its normal priority.
    Oryx::Platform::SetCurrentThreadDevicePriority();
    Oryx::Platform::DeadlineSleeper sleeper;

    Device& device = *m_setup.device;
    const std::int64_t rate = m_setup.rate;
    const std::int64_t size = m_setup.bufferSize;
    const std::int64_t periodNs = size * kNsPerSecond / rate;
    // The schedule counts samples from a base time; the base moves on every
    // 1000 s (exactly, in whole seconds) so that the products stay small.
    const std::int64_t rebaseSamples = rate * 1000;
    std::int64_t base = MonotonicNs();
    std::int64_t samplesSinceBase = 0;
    std::int64_t position = m_setup.firstPosition;
    device.PublishPosition(position, base);

    // The values last seen in the device state; a difference is a change
    // made since, reported once.
    std::int32_t seenRate = m_setup.rate;
    std::uint32_t seenClockSource = m_setup.clockSource;
    std::int32_t seenBufferSize = m_setup.bufferSize;

    std::uint32_t stepsDone = m_stepsAtStart;

    for (std::uint64_t k = 0;; ++k) {
        samplesSinceBase += size;
        std::int64_t deadline = base + samplesSinceBase * kNsPerSecond / rate;
        if (m_setup.stepped) {
            if (!WaitForStep(sleeper, stepsDone))
                return;
            ++stepsDone;
            deadline = MonotonicNs();
        } else if (!SleepUntil(sleeper, deadline)) {
            return;
        }
        const std::int64_t now = MonotonicNs();
        if (now - deadline > 2 * periodNs) {
            // Far behind (a stall): go on from now instead of catching up
            // with a burst of switches.
            base = now;
            samplesSinceBase = 0;
        } else if (samplesSinceBase >= rebaseSamples) {
            base += samplesSinceBase / rate * kNsPerSecond;
            samplesSinceBase %= rate;
        }

        // A device that was unplugged or removed stops moving audio.
        DeviceState state;
        if (device.Read(state) != Status::Ok || state.attached == 0)
            return;

        // The clock goes on as started; the host's buffers no longer fit the
        // device, and the status bits ask the host to reset.
        std::uint32_t raise = 0;
        const auto currentRate = static_cast<std::int32_t>(state.currentRate);
        if (currentRate != seenRate) {
            seenRate = currentRate;
            raise |= kStatusRateChanged;
        }
        if (state.selectedClockSource != seenClockSource) {
            seenClockSource = state.selectedClockSource;
            // The holder's own selection is no news to it.
            if (m_ownClockSource.exchange(kNoClockSource, std::memory_order_acq_rel) != seenClockSource)
                raise |= kStatusRateChanged;
        }
        if (state.bufferSize != seenBufferSize) {
            seenBufferSize = state.bufferSize;
            raise |= kStatusBufferSizeChanged;
        }
        if (raise != 0)
            device.SetStatusBits(raise);

        const int half = static_cast<int>(k & 1u);
        CompleteHalf(half, position, state.inputSource == kInputLoopBack);
        CompleteLinkedHalves(half, position);
        position += size;
        device.PublishPosition(position, MonotonicNs());
        m_setup.events[1 - half]->Signal();
    }
}

} // namespace devsim::kernel
