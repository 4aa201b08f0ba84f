// The simulated kernel driver's clock: buffer-switch events in turn, the
// tone in the input halves, loop-back, status bits raised by changes from
// outside, and stopping on release or close.
#include "KernelSimFixture.h"

namespace {

using namespace kernelsim_test;

// ---- Streaming -------------------------------------------------------------------

class StreamingTest : public KernelSimTest {
protected:
    static constexpr std::int32_t kRate = 48000;
    static constexpr std::int32_t kSize = 1024; // about 21 ms per half
    static constexpr std::uint32_t kChannels = 8;

    void SetUp() override {
        KernelSimTest::SetUp();
        id = Plug();
        device.Reset(OpenDevice(PathOf(id).c_str()));
        ASSERT_TRUE(device.IsValid());
        h = device.Get();
        ASSERT_TRUE(Put(h, Ks::DeviceProperty::SampleRate, kRate));
        ASSERT_TRUE(Put(h, Ks::DeviceProperty::BufferSize, kSize));
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            inputs[c].assign(2 * kSize, 0);
            outputs[c].assign(2 * kSize, c == 3 ? 0x40000000 : 0);
        }
        Ks::BufferTable in{}, out{};
        // Input channel 5 and output 6 have no buffer.
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            if (c != 5) {
                in.channels[c] = {reinterpret_cast<std::uintptr_t>(inputs[c].data()),
                                  reinterpret_cast<std::uintptr_t>(inputs[c].data() + kSize)};
            }
            if (c != 6) {
                out.channels[c] = {reinterpret_cast<std::uintptr_t>(outputs[c].data()),
                                   reinterpret_cast<std::uintptr_t>(outputs[c].data() + kSize)};
            }
        }
        in.bytesPerHalf = out.bytesPerHalf = kSize * 4;
        ASSERT_TRUE(Put(h, Ks::StreamProperty::InputBufferTable, in));
        ASSERT_TRUE(Put(h, Ks::StreamProperty::OutputBufferTable, out));
        Ks::BufferSwitchEvents events{};
        events.events[0] = DeviceEventHandle(switches[0]);
        events.events[1] = DeviceEventHandle(switches[1]);
        ASSERT_TRUE(Put(h, Ks::StreamProperty::BufferSwitchEvents, events));
        ASSERT_TRUE(Put(h, Ks::StreamProperty::Prepare, std::uint32_t{1}));
    }

    // The index of the next signalled event, or -1.
    int NextSwitch(int timeoutMs = 5000) {
        Event* const events[] = {&switches[0], &switches[1]};
        const int index = WaitAny(events, 2, timeoutMs);
        return index >= 0 ? index : -1;
    }

    static std::int32_t Tone(std::uint32_t channel, std::int64_t n) {
        const std::int64_t frequency = 250 * (channel + 1);
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(n * frequency % kRate) / kRate;
        return static_cast<std::int32_t>(std::lround(536870912.0 * std::sin(angle)));
    }

    std::uint32_t StatusBits() {
        std::uint32_t bits = 0xDEADBEEF;
        EXPECT_TRUE(Get(h, Ks::StreamProperty::StatusBits, bits));
        return bits;
    }

    // Waits for switches until the status bits are non-zero (false after
    // `switches` switches without).
    bool WaitForStatusBits(int count = 20) {
        for (int n = 0; n < count; ++n) {
            if (NextSwitch() == -1)
                return false;
            if (StatusBits() != 0)
                return true;
        }
        return false;
    }

    // A copy of the input half that the device completed last, taken while
    // the device left it alone; the position it ends at, or -1 when no
    // half could be copied within a few switches.
    std::int64_t CopyCompletedHalf(std::vector<std::int32_t> (&copy)[kChannels]) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (NextSwitch() == -1)
                return -1;
            Ks::Position position{}, still{};
            if (!Get(h, Ks::StreamProperty::Position, position))
                return -1;
            const std::int64_t half = (position.samplePosition / kSize - 1) % 2;
            for (std::uint32_t c = 0; c < kChannels; ++c)
                copy[c].assign(inputs[c].begin() + half * kSize, inputs[c].begin() + (half + 1) * kSize);
            if (Get(h, Ks::StreamProperty::Position, still) &&
                still.samplePosition == position.samplePosition)
                return position.samplePosition;
        }
        return -1;
    }

    DeviceId id;
    DeviceHandle h = kInvalidDeviceHandle;
    std::vector<std::int32_t> inputs[kChannels];
    std::vector<std::int32_t> outputs[kChannels];
    Event switches[2];
    // Declared last so that it closes first: a clock still running writes
    // into the buffers above and signals the events.
    UniqueDeviceHandle device;
};

TEST_F(StreamingTest, SignalsTheEventsInTurnAndFillsTheInputHalvesWithTheTone) {
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    EXPECT_EQ(Read(id).streaming, 1u);

    constexpr int kSwitches = 12;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t lastPosition = 0, lastTime = 0;
    int inTurn = 0, checkedHalves = 0;
    int counts[2] = {0, 0};
    for (int n = 0; n < kSwitches; ++n) {
        const int index = NextSwitch();
        ASSERT_NE(index, -1) << "switch " << n;
        ++counts[index];

        // The position counts whole halves and the time runs forward.
        Ks::Position position{};
        ASSERT_TRUE(Get(h, Ks::StreamProperty::Position, position));
        EXPECT_EQ(position.samplePosition % kSize, 0);
        EXPECT_GE(position.samplePosition, lastPosition);
        EXPECT_GE(position.timeStamp, lastTime);

        // Period k (from 0) ends at position (k + 1) x size by signalling
        // event (k + 1) % 2: event 1 first, then in turn. When this wake-up
        // follows the previous one by exactly one period (a slow reader may
        // find both events signalled), its event must be that one.
        if (position.samplePosition == lastPosition + kSize) {
            EXPECT_EQ(index, static_cast<int>(position.samplePosition / kSize % 2)) << "switch " << n;
            ++inTurn;
        }
        lastPosition = position.samplePosition;
        lastTime = position.timeStamp;

        // The last completed half holds samples [position - size, position)
        // unless the device got round to it again meanwhile: copy, then check
        // that the position did not move.
        const std::int64_t half = (position.samplePosition / kSize - 1) % 2;
        std::vector<std::int32_t> copy[kChannels];
        for (std::uint32_t c = 0; c < kChannels; ++c)
            copy[c].assign(inputs[c].begin() + half * kSize, inputs[c].begin() + (half + 1) * kSize);
        Ks::Position still{};
        ASSERT_TRUE(Get(h, Ks::StreamProperty::Position, still));
        if (still.samplePosition != position.samplePosition)
            continue;
        ++checkedHalves;
        const std::int64_t first = position.samplePosition - kSize;
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            if (c == 5) {
                EXPECT_EQ(copy[c], std::vector<std::int32_t>(kSize, 0)) << "channel without a buffer";
                continue;
            }
            for (std::int32_t i = 0; i < kSize; ++i) {
                ASSERT_NEAR(copy[c][i], Tone(c, first + i), 1) << "channel " << c << " sample " << i;
            }
        }
    }
    EXPECT_GT(inTurn, 0);
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(checkedHalves, 0);
    // Loosely: not a burst, not stalled (12 halves take about 0.26 s).
    EXPECT_GT(elapsed, 0.5 * (kSwitches - 1) * kSize / kRate);
    EXPECT_LT(elapsed, 20.0);

    // Peaks of the output halves reach the device state.
    const std::unique_ptr<devsim::Device> state = registry->OpenDevice(id);
    ASSERT_TRUE(state);
    EXPECT_NEAR(state->OutputPeak(3), 0.5f, 1e-6);
    EXPECT_EQ(state->OutputPeak(0), 0.0f);

    // While streaming, the tables and events stay as they were given.
    Ks::BufferTable table{};
    EXPECT_FALSE(Put(h, Ks::StreamProperty::InputBufferTable, table));
    Ks::BufferSwitchEvents events{};
    events.events[0] = DeviceEventHandle(switches[0]);
    events.events[1] = DeviceEventHandle(switches[1]);
    EXPECT_FALSE(Put(h, Ks::StreamProperty::BufferSwitchEvents, events));

    ASSERT_TRUE(Put(h, Ks::StreamProperty::Stop, std::uint32_t{1}));
    EXPECT_EQ(Read(id).streaming, 0u);
    switches[0].TryWait();
    switches[1].TryWait();
    EXPECT_EQ(NextSwitch(100), -1) << "no switches after stop";
}

TEST_F(StreamingTest, ReleasingABufferTableStopsTheClockFirst) {
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    ASSERT_NE(NextSwitch(), -1);
    ASSERT_TRUE(Put(h, Ks::StreamProperty::ReleaseInputBuffers, std::uint32_t{1}));
    // The buffers may be freed now: nothing writes them any more.
    for (auto& channel : inputs)
        std::fill(channel.begin(), channel.end(), 7);
    switches[0].TryWait();
    switches[1].TryWait();
    EXPECT_EQ(NextSwitch(100), -1);
    for (auto& channel : inputs)
        EXPECT_EQ(channel, std::vector<std::int32_t>(2 * kSize, 7));
    EXPECT_EQ(Read(id).streaming, 0u);
}

TEST_F(StreamingTest, ClosingAStreamingHandleStopsItAndFreesTheDevice) {
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    ASSERT_NE(NextSwitch(), -1);
    device.Reset();
    EXPECT_EQ(Read(id).streaming, 0u);
    switches[0].TryWait();
    switches[1].TryWait();
    EXPECT_EQ(NextSwitch(100), -1);
    UniqueDeviceHandle again(OpenDevice(PathOf(id).c_str()));
    EXPECT_TRUE(again.IsValid());
}

// Changes made from outside while streaming: each raises its bit once, the
// clock goes on as started (position in steps of the start size, the tone at
// the start rate).
TEST_F(StreamingTest, OutsideChangesRaiseTheirStatusBitOnceAndTheClockKeepsItsSetup) {
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    ASSERT_NE(NextSwitch(), -1);
    EXPECT_EQ(StatusBits(), 0u);
    const std::unique_ptr<devsim::Device> outside = registry->OpenDevice(id);
    ASSERT_TRUE(outside);

    struct Case {
        const char* what;
        bool (*change)(DeviceState&);
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"rate", [](DeviceState& s) { return devsim::SelectSampleRate(s, 96000.0); }, 0x10},
        {"clock source", [](DeviceState& s) { return devsim::SelectClockSource(s, 2); }, 0x10},
        {"buffer size", [](DeviceState& s) { return devsim::SelectBufferSize(s, 512); }, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(outside->Update(c.change), Status::Ok);
        ASSERT_TRUE(WaitForStatusBits());
        EXPECT_EQ(StatusBits(), c.bits);
        // Taken away (as a host would find it handled), it stays away: the
        // change is reported once, not every period.
        outside->ClearStatusBits(c.bits);
        for (int n = 0; n < 4; ++n)
            ASSERT_NE(NextSwitch(), -1);
        EXPECT_EQ(StatusBits(), 0u);
    }
    EXPECT_EQ(Read(id).currentRate, 96000.0);

    std::vector<std::int32_t> copy[kChannels];
    const std::int64_t end = CopyCompletedHalf(copy);
    ASSERT_GT(end, 0);
    EXPECT_EQ(end % kSize, 0);
    for (std::int32_t i = 0; i < kSize; ++i)
        ASSERT_NEAR(copy[0][i], Tone(0, end - kSize + i), 1) << "sample " << i;
}

// The holder's own changes raise nothing: values written while stopped (as
// the driver writes the rate and the buffer size) and its own clock source
// selection while streaming. A start clears the two change bits, and only
// those.
TEST_F(StreamingTest, OwnChangesRaiseNothingAndAStartClearsOnlyTheChangeBits) {
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    ASSERT_NE(NextSwitch(), -1);
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Stop, std::uint32_t{1}));
    ASSERT_TRUE(Put(h, Ks::DeviceProperty::SampleRate, std::int32_t{96000}));
    ASSERT_TRUE(Put(h, Ks::DeviceProperty::BufferSize, std::int32_t{512}));
    const std::unique_ptr<devsim::Device> outside = registry->OpenDevice(id);
    ASSERT_TRUE(outside);
    ASSERT_EQ(outside->Update([](DeviceState& s) { return devsim::SelectClockSource(s, 1); }), Status::Ok);
    EXPECT_EQ(StatusBits(), 0u) << "nothing runs, nothing is raised";

    // Left over from before (0x30) and set for other purposes (0x41).
    outside->SetStatusBits(0x71);
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    EXPECT_EQ(StatusBits(), 0x41u);
    outside->ClearStatusBits(0x41);

    Ks::ClockSourceList select{};
    select.entries[0].index = 3;
    ASSERT_TRUE(Put(h, Ks::StreamProperty::ClockSources, select));
    for (int n = 0; n < 4; ++n)
        ASSERT_NE(NextSwitch(), -1);
    EXPECT_EQ(StatusBits(), 0u);
    EXPECT_EQ(Read(id).selectedClockSource, 3u);
}

// With the input source switched to loop-back while streaming, each input
// half carries what the host wrote to the same output channel's half of the
// same index; inputs without such an output get silence.
TEST_F(StreamingTest, LoopBackCopiesEachOutputHalfToTheSameInputHalf) {
    const std::unique_ptr<devsim::Device> state = registry->OpenDevice(id);
    ASSERT_TRUE(state);
    // Output 7 lies beyond the count; output 6 has no buffer.
    ASSERT_EQ(state->Update([](DeviceState& s) { s.outputCount = 7; }), Status::Ok);
    const auto pattern = [](std::uint32_t c, int half, std::int32_t i) {
        return static_cast<std::int32_t>(1000000 * (c + 1) + 100000 * half + i);
    };
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        for (int half = 0; half < 2; ++half) {
            for (std::int32_t i = 0; i < kSize; ++i)
                outputs[c][half * kSize + i] = pattern(c, half, i);
        }
    }
    ASSERT_TRUE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
    ASSERT_NE(NextSwitch(), -1);
    ASSERT_EQ(state->Update([](DeviceState& s) { s.inputSource = devsim::kInputLoopBack; }), Status::Ok);
    // The setting is read once per period. Up to three signals may still
    // come from periods that read it before (two pending events and the
    // period under way); the half found after them was completed later.
    for (int n = 0; n < 3; ++n)
        ASSERT_NE(NextSwitch(), -1);

    std::vector<std::int32_t> copy[kChannels];
    const std::int64_t end = CopyCompletedHalf(copy);
    ASSERT_GT(end, 0);
    const int half = static_cast<int>((end / kSize - 1) % 2);
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        if (c == 5)
            continue; // no input buffer
        for (std::int32_t i = 0; i < kSize; ++i) {
            const std::int32_t expected = c < 6 ? pattern(c, half, i) : 0;
            ASSERT_EQ(copy[c][i], expected) << "channel " << c << " half " << half << " sample " << i;
        }
    }
}

} // namespace
