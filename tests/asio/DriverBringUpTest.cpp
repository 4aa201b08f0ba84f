// Bring-up of the driver object against simulated devices: the presence
// check, discovery of up to four devices, the master device, the channel
// maps across devices and the monitoring parameters.
#include "AuralisTestSupport.h"

#include "devsim/Device.h"

#include <cmath>
#include <cstring>
#include <string>

namespace auralis_test {
namespace {

using DriverBringUpTest = AuralisTest;

constexpr const char* kNoHardware = "No hardware found or already in use!";

std::string ErrorMessage(IASIO& driver) {
    char text[128];
    std::memset(text, 'x', sizeof text);
    driver.getErrorMessage(text);
    return std::string(text, strnlen(text, sizeof text));
}

std::string ChannelName(IASIO& driver, bool input, std::int32_t channel) {
    ASIOChannelInfo info{};
    info.channel = channel;
    info.isInput = input ? ASIOTrue : ASIOFalse;
    EXPECT_EQ(driver.getChannelInfo(&info), ASE_OK);
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

void ExpectUnusable(IASIO& driver) {
    EXPECT_EQ(driver.init(nullptr), ASIOFalse);
    EXPECT_EQ(ErrorMessage(driver), kNoHardware);
    std::int32_t inputs = -1;
    std::int32_t outputs = -1;
    EXPECT_EQ(driver.getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 0);
    std::int32_t a = 0;
    std::int32_t b = 0;
    EXPECT_EQ(driver.getLatencies(&a, &b), ASE_HWMalfunction);
    EXPECT_EQ(driver.start(), ASE_HWMalfunction);
    EXPECT_EQ(driver.canSampleRate(48000.0), ASE_NoClock);
}

TEST_F(DriverBringUpTest, WithoutDevicesTheDriverIsCreatedButInitFails) {
    ComRef<IASIO> driver = CreateDriver();
    ASSERT_TRUE(driver);
    ExpectUnusable(*driver);
    // The name does not depend on the hardware.
    char name[32] = {};
    driver->getDriverName(name);
    EXPECT_STREQ(name, "Kestrel ASIO");
}

TEST_F(DriverBringUpTest, FirstDeviceWithoutLastPathMakesInitFail) {
    const auto ids = Plug(Options(8, 8), 2);
    RemoveLastPath(ids[0]);
    ComRef<IASIO> driver = CreateDriver();
    ASSERT_TRUE(driver);
    ExpectUnusable(*driver);
}

TEST_F(DriverBringUpTest, FirstDeviceInUseMakesTheWholeDriverUnusable) {
    const auto ids = Plug(Options(8, 8), 2);
    {
        // Another process's driver holds the first device.
        auto device = Devices().OpenDevice(ids[0]);
        ASSERT_NE(device, nullptr);
        std::unique_ptr<devsim::ExclusiveUse> use;
        ASSERT_EQ(device->AcquireExclusive(use), devsim::Status::Ok);
        ComRef<IASIO> driver = CreateDriver();
        ASSERT_TRUE(driver);
        ExpectUnusable(*driver);
    }
    // A second driver object in the same process finds the devices taken.
    ComRef<IASIO> first = CreateInitialisedDriver();
    ComRef<IASIO> second = CreateDriver();
    ASSERT_TRUE(second);
    ExpectUnusable(*second);
    second.Reset();
    first.Reset();
    // Released with the driver: a new one gets them.
    ComRef<IASIO> third = CreateInitialisedDriver();
    ASSERT_TRUE(third);
}

TEST_F(DriverBringUpTest, ChannelsOfTwoDevicesFollowEachOther) {
    const auto ids = Plug(Options(8, 4), 2);
    Change(ids[1], [](devsim::DeviceState& s) {
        devsim::CopyName(s.inputs[0].name, "Second In 1");
        devsim::CopyName(s.outputs[3].name, "Second Out 4");
        return true;
    });
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 16);
    EXPECT_EQ(outputs, 8);
    EXPECT_EQ(ChannelName(*driver, true, 7), "Input 8");
    EXPECT_EQ(ChannelName(*driver, true, 8), "Second In 1");
    EXPECT_EQ(ChannelName(*driver, false, 7), "Second Out 4");

    // Monitoring levels for input 8 go to channel 0 of the second device.
    ASIOInputMonitor monitor{8, 0, 0x20000000, ASIOFalse, 0};
    EXPECT_EQ(driver->future(kAsioSetInputMonitor, &monitor), ASE_SUCCESS);
    const devsim::DeviceState second = State(ids[1]);
    EXPECT_EQ(second.monitorLevels.channel, 0);
    EXPECT_DOUBLE_EQ(second.monitorLevels.levelA, -200.0);
    EXPECT_DOUBLE_EQ(second.monitorLevels.levelB, -200.0);
    EXPECT_EQ(State(ids[0]).monitorLevels.levelA, 0.0);
    // Setting input monitoring turns both flags on everywhere.
    for (const auto& id : ids) {
        EXPECT_EQ(State(id).monitorFlagA, 1u);
        EXPECT_EQ(State(id).monitorFlagB, 1u);
    }
}

TEST_F(DriverBringUpTest, MasterIsTheLastOpenedDeviceWhenTheFirstSlotIsNotActive) {
    // The first device has no channels, so slot 0 does not take part.
    Plug(Options(0, 0));
    Plug(Options(8, 8));
    devsim::PlugOptions third = Options(2, 2);
    third.bufferRange = {128, 1024, -1};
    Plug(third);
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 10);
    EXPECT_EQ(outputs, 10);
    // Stream-wide values come from the master: the third device.
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t preferred = 0;
    std::int32_t granularity = 0;
    ASSERT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(minimum, 128);
    EXPECT_EQ(maximum, 1024);
}

TEST_F(DriverBringUpTest, OnlyFourDevicesAreServed) {
    Plug(Options(2, 1), 5);
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 8);
    EXPECT_EQ(outputs, 4);
}

TEST_F(DriverBringUpTest, DeviceRefusingTheRateShowsAMessageAndInitFails) {
    Plug(Options(8, 8));
    devsim::PlugOptions slow = Options(8, 8);
    slow.rates = {44100.0};
    Plug(slow);
    ComRef<IASIO> driver = CreateDriver();
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->init(nullptr), ASIOFalse);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Corvane ASIO driver");
    EXPECT_EQ(boxes[0].text, "The ASIO sample rate is not supported by one of the interfaces!\n"
                             "Please check your sync settings in the Control Panel.");
}

TEST_F(DriverBringUpTest, MonitoringStartsOffAndFlagsFollowTheSelectors) {
    const auto ids = Plug(Options(8, 8), 2);
    for (const auto& id : ids) {
        Change(id, [](devsim::DeviceState& s) {
            s.monitorFlagA = 1;
            s.monitorFlagB = 1;
            return true;
        });
    }
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    for (const auto& id : ids) {
        EXPECT_EQ(State(id).monitorFlagA, 0u);
        EXPECT_EQ(State(id).monitorFlagB, 0u);
    }
    std::int32_t on = 1;
    EXPECT_EQ(driver->future(0x50543039 /* PT09 */, &on), ASE_SUCCESS);
    for (const auto& id : ids)
        EXPECT_EQ(State(id).monitorFlagA, 1u);
    // Flag B goes through the job worker.
    EXPECT_EQ(driver->future(0x47643032 /* Gd02 */, &on), ASE_SUCCESS);
    for (const auto& id : ids)
        EXPECT_TRUE(WaitUntil([&] { return State(id).monitorFlagB == 1u; }));
    // Raw levels: 8192 is 0 dB, 4096 about -6 dB; input 1 of the created
    // list (the identity before any buffers exist).
    struct {
        std::int32_t input;
        std::uint16_t rawB;
        std::uint16_t rawA;
    } levels{1, 4096, 8192};
    EXPECT_EQ(driver->future(0x47643031 /* Gd01 */, &levels), ASE_SUCCESS);
    const devsim::DeviceState first = State(ids[0]);
    EXPECT_EQ(first.monitorLevels.channel, 1);
    EXPECT_DOUBLE_EQ(first.monitorLevels.levelA, 0.0);
    EXPECT_NEAR(first.monitorLevels.levelB, 20.0 * std::log10(0.5), 1e-9);

    // Releasing the driver turns monitoring off again.
    driver.Reset();
    for (const auto& id : ids) {
        EXPECT_EQ(State(id).monitorFlagA, 0u);
        EXPECT_EQ(State(id).monitorFlagB, 0u);
    }
}

} // namespace
} // namespace auralis_test
