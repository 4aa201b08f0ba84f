#pragma once
// A host for streaming tests: callbacks that record every buffer switch into
// fixed arrays (nothing allocates on the stream thread) and count host
// messages. The driver calls callbacks without a context, so each slot N is
// a host of its own; two drivers streaming at once use two slots.
#include "AsioTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace auralis_test {

struct SwitchRecord {
    std::int32_t index = 0;
    std::uint64_t samplePosition = 0; // of the time info (or getSamplePosition without it)
    std::uint32_t flags = 0;
    double sampleRate = 0.0;
};

struct StreamHostState {
    static constexpr int kMaxSwitches = 8192;
    SwitchRecord switches[kMaxSwitches];
    std::atomic<int> count{0};
    std::atomic<int> resetRequests{0};
    std::atomic<int> messages[256] = {};
    std::atomic<bool> answerTimeInfo{true};
    // Switch number whose callback sleeps for sleepMs, and a sleep for every switch.
    std::atomic<int> sleepAt{-1};
    std::atomic<int> sleepMs{0};
    std::atomic<int> sleepEveryUs{0};
    // Switch number whose callback waits until released, and whether one is waiting.
    std::atomic<int> holdAt{-1};
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    // Called on the stream thread at every switch, when set.
    std::atomic<void (*)(int)> onSwitch{nullptr};

    void Clear() {
        count = 0;
        resetRequests = 0;
        for (auto& m : messages)
            m = 0;
        answerTimeInfo = true;
        sleepAt = -1;
        sleepMs = 0;
        sleepEveryUs = 0;
        holdAt = -1;
        holding = false;
        released = false;
        onSwitch = nullptr;
    }

    int Count() const { return count.load(std::memory_order_acquire); }
    // Entries below Count() are complete.
    const SwitchRecord& At(int i) const { return switches[i]; }

    void Record(const SwitchRecord& record) {
        const int n = count.load(std::memory_order_relaxed);
        if (n < kMaxSwitches)
            switches[n] = record;
        if (auto* fn = onSwitch.load())
            fn(n);
        if (n == holdAt.load()) {
            holding = true;
            while (!released.load())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (n == sleepAt.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs.load()));
        if (const int us = sleepEveryUs.load(); us > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(us));
        count.store(n + 1, std::memory_order_release);
    }
};

template <int N> struct StreamHost {
    static StreamHostState& State() {
        static StreamHostState state;
        return state;
    }
    static void BufferSwitch(std::int32_t index, ASIOBool) {
        SwitchRecord record;
        record.index = index;
        State().Record(record);
    }
    static void SampleRateDidChange(ASIOSampleRate) {}
    static std::int32_t AsioMessage(std::int32_t selector, std::int32_t, void*, double*) {
        StreamHostState& host = State();
        if (selector >= 0 && selector < 256)
            ++host.messages[selector];
        if (selector == kAsioSupportsTimeInfo)
            return host.answerTimeInfo ? 1 : 0;
        if (selector == kAsioResetRequest) {
            ++host.resetRequests;
            return 1;
        }
        return 0;
    }
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, std::int32_t index, ASIOBool) {
        SwitchRecord record;
        record.index = index;
        record.samplePosition = static_cast<std::uint64_t>(time->timeInfo.samplePosition.hi) << 32 |
                                time->timeInfo.samplePosition.lo;
        record.flags = time->timeInfo.flags;
        record.sampleRate = time->timeInfo.sampleRate;
        State().Record(record);
        return time;
    }
    static ASIOCallbacks* Callbacks() {
        static ASIOCallbacks callbacks{&BufferSwitch, &SampleRateDidChange, &AsioMessage, &BufferSwitchTimeInfo};
        return &callbacks;
    }
};

} // namespace auralis_test
