// The kernel request routines: nothing is sent without a device, the
// procedures built on them, and the requests against a simulated device.
#include "AuralisTestSupport.h"

#include "KernelRequests.h"

#include <cstring>
#include <functional>

namespace auralis_test {
namespace {

using namespace KernelRequests;
using Oryx::Platform::DeviceHandle;
using Oryx::Platform::kInvalidDeviceHandle;

// Each request function must return false on the invalid handle and leave its output arguments as
// they were.
TEST(KernelRequestsTest, InvalidHandleSendsNothing) {
    const DeviceHandle none = kInvalidDeviceHandle;
    // Every output is seeded with values other than its default, so a write on failure would show.
    Ks::ClockSourceList list{};
    list.count = 5;
    std::int32_t value = 17;
    std::uint32_t bits = 17;
    Ks::Position position{3, 4};
    Ks::ChannelName name{};
    Ks::DeviceDescription description{};
    description.inputCount = 9;
    Ks::VersionRecord version{};
    Ks::Latencies latencies{1, 2};
    Ks::BufferSizes sizes{1, 2, 3, 4};
    Ks::CurrentRateRecord current{};
    Ks::RateTableEntry entry{};
    // The lambdas capture by reference, so any write a request made would land in the locals
    // checked below.
    const std::vector<std::function<bool()>> requests{
        [&] { return ReadClockSources(none, list); },
        [&] { return SelectClockSource(none, 1); },
        [&] { return ReadUseState(none, value); },
        [&] { return WriteInputBufferTable(none, Ks::BufferTable{}); },
        [&] { return WriteOutputBufferTable(none, Ks::BufferTable{}); },
        [&] { return WriteBufferSwitchEvents(none, Ks::BufferSwitchEvents{}); },
        [&] { return Prepare(none); },
        [&] { return ReleaseInputBufferTable(none); },
        [&] { return ReleaseOutputBufferTable(none); },
        [&] { return WriteCurrentBufferIndex(none, 1); },
        [&] { return StartStreaming(none); },
        [&] { return StopStreaming(none); },
        [&] { return ReadStatusBits(none, bits); },
        [&] { return ReadPosition(none, position); },
        [&] { return ReadInputChannelName(none, 0, name); },
        [&] { return ReadOutputChannelName(none, 0, name); },
        [&] { return CanSampleRate(none, 48000); },
        [&] { return ReadLatencies(none, latencies); },
        [&] { return ReadBufferSizes(none, sizes); },
        [&] { return ReadDescription(none, description); },
        [&] { return ReadVersion(none, version); },
        [&] { return ReadSampleRate(none, value); },
        [&] { return WriteSampleRate(none, 48000); },
        [&] { return ReadBufferSize(none, value); },
        [&] { return WriteBufferSize(none, 256); },
        [&] { return WriteChangeEvent(none, Ks::ChangeEventRecord{}); },
        [&] { return ForgetChangeEvent(none); },
        [&] { return ReadClockState(none, value); },
        [&] { return ReadCurrentRate(none, current); },
        [&] { return ReadRateTableEntry(none, 0, entry); },
        [&] { return ReadCurrentSampleRate(none, value); },
    };
    // The index in the message tells which of the 31 requests failed.
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_FALSE(requests[i]()) << "request " << i;
    // Values stay as they were.
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(value, 17);
    EXPECT_EQ(bits, 17u);
    EXPECT_EQ(position.samplePosition, 3);
    EXPECT_EQ(description.inputCount, 9);
    EXPECT_EQ(latencies.output, 2);
}

// Each UTF-16 unit becomes its low byte. The copy stops at the first zero unit, at the 64-unit
// field, or one byte short of the buffer for the terminator.
TEST(KernelRequestsTest, ChannelNamesAreNarrowedAndBounded) {
    Ks::ChannelName record{};
    const char16_t text[] = u"Mic \u00C4\u0141";
    for (std::size_t i = 0; text[i] != 0; ++i)
        record.name[i] = text[i];
    char name[32];
    NarrowChannelName(record, name, sizeof name);
    // U+00C4 keeps its low byte 0xC4, and U+0141 keeps 0x41.
    EXPECT_STREQ(name, "Mic \xC4\x41");

    // No terminator among the 64 units: cut to the field.
    for (auto& unit : record.name)
        unit = u'n';
    NarrowChannelName(record, name, sizeof name);
    // A 32-byte buffer holds 31 characters plus the terminator.
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
    char wide[80];
    NarrowChannelName(record, wide, sizeof wide);
    // An 80-byte buffer is bounded by the field instead: 64 characters.
    EXPECT_EQ(std::string(wide), std::string(64, 'n'));
}

class KernelRequestsDeviceTest : public AuralisTest {};

TEST_F(KernelRequestsDeviceTest, RequestsReachTheDevice) {
    // Plugs one simulated device with 6 inputs and 4 outputs, which the description read below
    // must report.
    const auto ids = Plug(Options(6, 4));
    // The last input's name and group are set in the simulated state before the device is opened.
    Change(ids[0], [](devsim::DeviceState& s) {
        devsim::CopyName(s.inputs[5].name, "Line 6");
        s.inputs[5].group = 3;
        return true;
    });
    // The device path is built from the plugged device's id in hex.
    Oryx::Platform::UniqueDeviceHandle device(Oryx::Platform::OpenDevice(("/dev/kestrel/" + ids[0].ToHex()).c_str()));
    ASSERT_TRUE(device.IsValid());

    std::int32_t rate = 0;
    ASSERT_TRUE(ReadCurrentSampleRate(device.Get(), rate));
    EXPECT_EQ(rate, 48000);
    // A listed rate is accepted, and an arbitrary one is not.
    EXPECT_TRUE(CanSampleRate(device.Get(), 96000));
    EXPECT_FALSE(CanSampleRate(device.Get(), 12345));
    // The rate read back afterwards shows that the write reached the device.
    ASSERT_TRUE(WriteSampleRate(device.Get(), 96000));
    ASSERT_TRUE(ReadCurrentSampleRate(device.Get(), rate));
    EXPECT_EQ(rate, 96000);

    Ks::DeviceDescription description{};
    ASSERT_TRUE(ReadDescription(device.Get(), description));
    EXPECT_EQ(description.inputCount, 6);
    EXPECT_EQ(description.outputCount, 4);

    Ks::ChannelName name{};
    ASSERT_TRUE(ReadInputChannelName(device.Get(), 5, name));
    char text[32];
    NarrowChannelName(name, text, sizeof text);
    EXPECT_STREQ(text, "Line 6");
    EXPECT_EQ(name.group, 3);
    // With 4 outputs the valid indices are 0 to 3, so index 4 fails.
    EXPECT_FALSE(ReadOutputChannelName(device.Get(), 4, name));

    ASSERT_TRUE(SelectClockSource(device.Get(), 1));
    Ks::ClockSourceList list{};
    ASSERT_TRUE(ReadClockSources(device.Get(), list));
    EXPECT_EQ(list.count, 4);
    EXPECT_NE(list.entries[1].isCurrent, 0);
    // The selection shows both in the listed entry and in the simulated device's own state.
    EXPECT_EQ(State(ids[0]).selectedClockSource, 1u);
}

} // namespace
} // namespace auralis_test
