// Streaming through the exported entry points against simulated devices:
// the order of the halves, the time values, the status poll and device
// changes, two drivers in one process, and stopping from other threads.
#include "AuralisTestSupport.h"
#include "LoadedModules.h"
#include "StreamHost.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace auralis_test {
namespace {

constexpr std::int32_t kSelectorDg01 = 0x44673031;
constexpr std::int32_t kSelectorDg03 = 0x44673033;
constexpr std::int32_t kSelectorPT01 = 0x50543031;
constexpr std::int32_t kBufferSize = 64;

class StreamingTest : public AuralisTest {
protected:
    void SetUp() override {
        AuralisTest::SetUp();
        Install();
        StreamHost<0>::State().Clear();
        StreamHost<1>::State().Clear();
    }

    // Buffers for the first two inputs and outputs, with the callbacks of host N.
    template <int N> static void CreateBuffers(IASIO& driver, std::int32_t size = kBufferSize) {
        ASIOBufferInfo infos[4] = {};
        for (int i = 0; i < 4; ++i) {
            infos[i].isInput = i < 2 ? ASIOTrue : ASIOFalse;
            infos[i].channelNum = i % 2;
        }
        ASSERT_EQ(driver.createBuffers(infos, 4, size, StreamHost<N>::Callbacks()), ASE_OK);
    }

    static bool WaitForSwitches(const StreamHostState& host, int count) {
        return WaitUntil([&] { return host.Count() >= count; });
    }

    // The device completes one period per StepClock, so the order of the
    // signals is the test's.
    void UseSteppedClock(const devsim::DeviceId& id) {
        Change(id, [](devsim::DeviceState& s) {
            s.clockMode = devsim::kClockStepped;
            return true;
        });
    }

    static bool AvrtLoaded() { return ModuleLoaded(kAvrtFileName); }
};

TEST_F(StreamingTest, HalvesAlternateFromTheFirstSwitchInBothCallbackModes) {
    const auto ids = Plug(Options(4, 4));
    UseSteppedClock(ids[0]);
    auto device = Devices().OpenDevice(ids[0]);
    ASSERT_NE(device, nullptr);
    for (const bool timeInfo : {true, false}) {
        SCOPED_TRACE(timeInfo ? "bufferSwitchTimeInfo" : "bufferSwitch");
        StreamHostState& host = StreamHost<0>::State();
        host.Clear();
        host.answerTimeInfo = timeInfo;
        ComRef<IASIO> driver = CreateInitialisedDriver();
        ASSERT_TRUE(driver);
        CreateBuffers<0>(*driver);
        ASSERT_EQ(driver->start(), ASE_OK);
        // The device signals event 1, 0, 1, 0, ...: the host gets halves 0, 1, 0, 1, ...
        constexpr int kSwitches = 8;
        for (int i = 0; i < kSwitches; ++i) {
            device->StepClock(1);
            ASSERT_TRUE(WaitForSwitches(host, i + 1));
        }
        ASSERT_EQ(driver->stop(), ASE_OK);
        ASSERT_EQ(host.Count(), kSwitches);
        for (int i = 0; i < kSwitches; ++i) {
            EXPECT_EQ(host.At(i).index, i % 2) << "switch " << i;
            if (timeInfo) {
                // The driver's own count: one buffer more at every switch.
                EXPECT_EQ(host.At(i).samplePosition, static_cast<std::uint64_t>(i + 1) * kBufferSize);
                EXPECT_EQ(host.At(i).flags, static_cast<std::uint32_t>(kSystemTimeValid | kSamplePositionValid |
                                                                        kSampleRateValid));
            }
        }
        ASIOSamples position{};
        ASIOTimeStamp stamp{};
        ASSERT_EQ(driver->getSamplePosition(&position, &stamp), ASE_OK);
        EXPECT_EQ(position.hi, 0u);
        EXPECT_EQ(position.lo, static_cast<std::uint32_t>(kSwitches * kBufferSize));
        // A new start counts from zero again.
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_EQ(driver->getSamplePosition(&position, &stamp), ASE_OK);
        EXPECT_EQ(position.lo, 0u);
        EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    }
}

TEST_F(StreamingTest, HalvesStillAlternateWhenBothEventsWereSignalledBeforeTheWake) {
    const auto ids = Plug(Options(2, 2));
    UseSteppedClock(ids[0]);
    auto device = Devices().OpenDevice(ids[0]);
    ASSERT_NE(device, nullptr);
    StreamHostState& host = StreamHost<0>::State();
    // The second switch (half 1) holds the thread while the device signals
    // event 1 and then event 0: when the thread waits again it expects
    // event 1, and both are signalled.
    host.holdAt = 1;
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    CreateBuffers<0>(*driver);
    ASSERT_EQ(driver->start(), ASE_OK);
    device->StepClock(2);
    ASSERT_TRUE(WaitUntil([&] { return host.holding.load(); }));
    device->StepClock(2);
    ASSERT_TRUE(WaitUntil([&] {
        std::int64_t position = 0;
        std::int64_t time = 0;
        return device->ReadPosition(position, time) && position == 4 * kBufferSize;
    }));
    host.released = true;
    ASSERT_TRUE(WaitForSwitches(host, 4));
    device->StepClock(2);
    ASSERT_TRUE(WaitForSwitches(host, 6));
    ASSERT_EQ(driver->stop(), ASE_OK);
    ASSERT_EQ(host.Count(), 6);
    for (int i = 0; i < host.Count(); ++i)
        EXPECT_EQ(host.At(i).index, i % 2) << "switch " << i;
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

TEST_F(StreamingTest, DevicePositionCarriesIntoTheHighWordAfterTwoToThe32Samples) {
    const auto ids = Plug(Options(2, 2));
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    Change(ids[0], [](devsim::DeviceState& s) {
        devsim::SetPositionBase(s, kWrap - 4 * kBufferSize);
        return true;
    });
    StreamHostState& host = StreamHost<0>::State();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    ASSERT_EQ(driver->future(kSelectorDg03, nullptr), ASE_SUCCESS);
    CreateBuffers<0>(*driver);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(host, 10));
    // getSamplePosition splits the device position the same way.
    ASIOSamples samples{};
    ASIOTimeStamp stamp{};
    ASSERT_EQ(driver->getSamplePosition(&samples, &stamp), ASE_OK);
    EXPECT_EQ(samples.hi, 1u);
    ASSERT_EQ(driver->stop(), ASE_OK);
    // Halves handled late read the same device position twice, so the
    // positions only never go back; past the wrap they carry into hi.
    bool above = false;
    std::uint64_t previous = 0;
    for (int i = 0; i < host.Count(); ++i) {
        const std::uint64_t position = host.At(i).samplePosition;
        ASSERT_EQ((position - (kWrap - 4 * kBufferSize)) % kBufferSize, 0u) << "switch " << i;
        ASSERT_GE(position, previous) << "switch " << i;
        previous = position;
        above = above || position >= kWrap;
    }
    EXPECT_TRUE(above);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

TEST_F(StreamingTest, RateChangeIsFlaggedInExactlyOneTimeInfoSwitch) {
    Plug(Options(2, 2));
    StreamHostState& host = StreamHost<0>::State();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    CreateBuffers<0>(*driver);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(host, 4));
    // Switches numbered below this one had ended before the change.
    const int before = host.Count();
    ASSERT_EQ(driver->setSampleRate(44100.0), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(host, host.Count() + 8));
    ASSERT_EQ(driver->stop(), ASE_OK);
    int flagged = 0;
    for (int i = 0; i < host.Count(); ++i) {
        if ((host.At(i).flags & kSampleRateChanged) != 0) {
            ++flagged;
            EXPECT_EQ(host.At(i).sampleRate, 44100.0);
            EXPECT_GE(i, before);
        }
    }
    EXPECT_EQ(flagged, 1);
    EXPECT_EQ(host.At(host.Count() - 1).sampleRate, 44100.0);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

TEST_F(StreamingTest, StatusBitsAskOncePerChangeNotPerCycle) {
    const auto ids = Plug(Options(2, 2));
    auto device = Devices().OpenDevice(ids[0]);
    ASSERT_NE(device, nullptr);
    StreamHostState& host = StreamHost<0>::State();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    driver->future(kSelectorPT01, nullptr); // any result: the selector turns private mode on
    CreateBuffers<0>(*driver);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(host, 2));

    struct Step {
        std::uint32_t bits;
        int resets;  // in all, after the step
        int message208;
    };
    const Step steps[] = {
        {0x10, 1, 0},        // set: one request
        {0x10, 1, 0},        // kept set over many cycles: nothing more
        {0x10 | 0x40, 2, 1}, // another bit changes: 0x10 asks again, 0x40 gives 208
        {0x00, 2, 1},        // cleared: the poll's write succeeds again
        {0x10, 3, 1},        // set again: a new request
    };
    for (const Step& step : steps) {
        device->ClearStatusBits(~step.bits);
        device->SetStatusBits(step.bits);
        const int seen = host.Count();
        ASSERT_TRUE(WaitForSwitches(host, seen + 6));
        EXPECT_EQ(host.resetRequests.load(), step.resets) << "bits " << step.bits;
        EXPECT_EQ(host.messages[208].load(), step.message208) << "bits " << step.bits;
    }
    // The polls that had to read the bits were counted.
    std::int32_t queries = 0;
    ASSERT_EQ(driver->future(kSelectorDg01, &queries), ASE_SUCCESS);
    EXPECT_GT(queries, 0);
    device->ClearStatusBits(~0u);
    ASSERT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

TEST_F(StreamingTest, UnplugWhileStreamingAsksForResetStopsAndClosesTheDevices) {
    const auto ids = Plug(Options(2, 2));
    StreamHostState& host = StreamHost<0>::State();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    CreateBuffers<0>(*driver);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(host, 4));
    Unplug(ids[0]);
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(WaitUntil([&] { return driver->getBufferSize(&a, &b, &c, &d) == ASE_HWMalfunction; }));
    // The request follows the clean-up.
    EXPECT_TRUE(WaitUntil([&] { return host.resetRequests.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.resetRequests.load(), 1);
    // Stopped: no more switches.
    const int count = host.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.Count(), count);
    ASIOSampleRate rate = 0;
    EXPECT_EQ(driver->getSampleRate(&rate), ASE_HWMalfunction);
    EXPECT_EQ(driver->getLatencies(&a, &b), ASE_HWMalfunction);
    EXPECT_EQ(driver->start(), ASE_HWMalfunction);
    EXPECT_EQ(driver->stop(), ASE_HWMalfunction);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    driver.Reset();
    // A new driver object finds no device.
    ComRef<IASIO> again = CreateDriver();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->init(nullptr), ASIOFalse);
}

TEST_F(StreamingTest, TwoDriversStreamInOneProcessAndShareTheThreadClass) {
    // The first driver takes the second device; the first device comes back
    // for the second driver.
    auto ids = Plug(Options(2, 2), 2);
    Unplug(ids[0]);
    ComRef<IASIO> first = CreateInitialisedDriver();
    ASSERT_TRUE(first);
    devsim::PlugOptions again = Options(2, 2);
    again.identifier = ids[0];
    ASSERT_EQ(Devices().Plug(again), devsim::Status::Ok);
    ComRef<IASIO> second = CreateInitialisedDriver();
    ASSERT_TRUE(second);

    CreateBuffers<0>(*first);
    CreateBuffers<1>(*second);
    ASSERT_EQ(first->start(), ASE_OK);
    ASSERT_EQ(second->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(StreamHost<0>::State(), 6));
    ASSERT_TRUE(WaitForSwitches(StreamHost<1>::State(), 6));
    EXPECT_TRUE(AvrtLoaded());
    ASSERT_EQ(first->stop(), ASE_OK);
    // The second stream still runs with the class in force.
    const int count = StreamHost<1>::State().Count();
    ASSERT_TRUE(WaitForSwitches(StreamHost<1>::State(), count + 4));
    EXPECT_TRUE(AvrtLoaded());
    ASSERT_EQ(second->stop(), ASE_OK);
    EXPECT_FALSE(AvrtLoaded());
    EXPECT_EQ(first->disposeBuffers(), ASE_OK);
    EXPECT_EQ(second->disposeBuffers(), ASE_OK);
}

TEST_F(StreamingTest, StopAndDisposeFromAnotherThreadWhileCallbacksRun) {
    Plug(Options(2, 2));
    StreamHostState& host = StreamHost<0>::State();
    // Every callback takes a while, so the other thread meets one running.
    host.sleepEveryUs = 300;
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        CreateBuffers<0>(*driver);
        host.count = 0;
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(WaitForSwitches(host, 3));
        std::thread other([&] {
            if (round % 2 == 0) {
                EXPECT_EQ(driver->stop(), ASE_OK);
            }
            EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
        });
        other.join();
        // Once disposeBuffers returned, no callback runs any more.
        const int count = host.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(host.Count(), count);
    }
}

// A host that loops the second unit's inputs back to its outputs and
// compares them with the first unit's inputs, which carry the same tones.
namespace linked {
constexpr int kHalves = 2;
std::int32_t* g_in[4][kHalves];  // inputs 0, 1 (first unit), 8, 9 (second unit)
std::int32_t* g_out[2][kHalves]; // outputs 8, 9
std::atomic<int> g_switches{0};
std::atomic<int> g_mismatches{0};
std::atomic<std::int32_t> g_peak{0};

void BufferSwitch(std::int32_t index, ASIOBool) {
    for (int c = 0; c < 2; ++c) {
        const std::int32_t* first = g_in[c][index];
        const std::int32_t* second = g_in[2 + c][index];
        for (int i = 0; i < kBufferSize; ++i) {
            if (first[i] != second[i])
                ++g_mismatches;
            g_peak = std::max(g_peak.load(), second[i] < 0 ? -second[i] : second[i]);
            g_out[c][index][i] = second[i];
        }
    }
    ++g_switches;
}
std::int32_t Message(std::int32_t, std::int32_t, void*, double*) {
    return 0;
}
ASIOCallbacks g_callbacks{&BufferSwitch, nullptr, &Message, nullptr};
} // namespace linked

TEST_F(StreamingTest, LinkedUnitsStreamInStepThroughTheSecondUnitsChannels) {
    const auto ids = Plug(Options(8, 8), 2);
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    std::int32_t inputs = 0, outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    ASSERT_EQ(inputs, 16);
    ASSERT_EQ(outputs, 16);
    ASIOBufferInfo infos[6] = {};
    const std::int32_t inputChannels[4] = {0, 1, 8, 9};
    for (int i = 0; i < 4; ++i) {
        infos[i].isInput = ASIOTrue;
        infos[i].channelNum = inputChannels[i];
    }
    infos[4].channelNum = 8;
    infos[5].channelNum = 9;
    ASSERT_EQ(driver->createBuffers(infos, 6, kBufferSize, &linked::g_callbacks), ASE_OK);
    for (int h = 0; h < linked::kHalves; ++h) {
        for (int i = 0; i < 4; ++i)
            linked::g_in[i][h] = static_cast<std::int32_t*>(infos[i].buffers[h]);
        for (int o = 0; o < 2; ++o)
            linked::g_out[o][h] = static_cast<std::int32_t*>(infos[4 + o].buffers[h]);
    }
    // One period at a time, so that no half is rewritten while the host
    // compares it (a slow machine, an emulator).
    UseSteppedClock(ids[0]);
    auto first = Devices().OpenDevice(ids[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(driver->start(), ASE_OK);
    for (int i = 0; i < 40; ++i) {
        first->StepClock(1);
        ASSERT_TRUE(WaitUntil([i] { return linked::g_switches.load() >= i + 1; }));
    }
    // What the host looped back reached the second unit's outputs.
    auto second = Devices().OpenDevice(ids[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return second->OutputPeak(0) > 0.2f && second->OutputPeak(1) > 0.2f; }));
    ASSERT_EQ(driver->stop(), ASE_OK);
    // The second unit's inputs carried the first unit's tones, sample for
    // sample in the same half: the two clocks ran in step.
    EXPECT_EQ(linked::g_mismatches.load(), 0);
    EXPECT_GT(linked::g_peak.load(), 1 << 28);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

} // namespace
} // namespace auralis_test
