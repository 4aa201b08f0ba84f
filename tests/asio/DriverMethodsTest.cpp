// The IASIO methods of an initialised driver against simulated devices:
// queries, sample rates, clock sources, buffers, start and stop, the
// future selectors and the control panel.
#include "AuralisTestSupport.h"

#include "Platform/SingleInstance.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace auralis_test {
namespace {

using DriverMethodsTest = AuralisTest;

// Packs four characters into one selector, with the first in the top byte; "PT02" puts 'P' in bits
// 24–31 and '2' in bits 0–7. Casting through unsigned char keeps bytes above 0x7F from
// sign-extending, and the terminator text[4] is ignored.
constexpr std::int32_t Selector(const char (&text)[5]) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

// A failed query is reported as a test failure, and the isActive field is still returned.
bool IsActive(IASIO& driver, bool input, std::int32_t channel) {
    ASIOChannelInfo info{};
    info.channel = channel;
    info.isInput = input ? ASIOTrue : ASIOFalse;
    EXPECT_EQ(driver.getChannelInfo(&info), ASE_OK);
    return info.isActive != ASIOFalse;
}

// buffers starts zeroed; createBuffers fills it in.
ASIOBufferInfo Request(bool input, std::int32_t channel) {
    ASIOBufferInfo info{};
    info.isInput = input ? ASIOTrue : ASIOFalse;
    info.channelNum = channel;
    return info;
}

TEST_F(DriverMethodsTest, QueriesReportTheDevice) {
    const auto ids = Plug(Options(8, 6));
    // The version and the preferred size 512 are set before the driver is created, so init picks
    // them up.
    Change(ids[0], [](devsim::DeviceState& s) {
        s.driverVersion = 0x00010203;
        return devsim::SelectBufferSize(s, 512);
    });
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    // The snapshot is taken after init, and the latencies reported by the driver must match it.
    const devsim::DeviceState state = State(ids[0]);
    EXPECT_EQ(driver->getDriverVersion(), 0x00010203);
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 8);
    EXPECT_EQ(outputs, 6);
    std::int32_t in = 0;
    std::int32_t out = 0;
    EXPECT_EQ(driver->getLatencies(&in, &out), ASE_OK);
    EXPECT_EQ(in, state.inputLatency);
    EXPECT_EQ(out, state.outputLatency);
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t preferred = 0;
    std::int32_t granularity = 0;
    EXPECT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(minimum, 64);
    EXPECT_EQ(maximum, 2048);
    EXPECT_EQ(preferred, 512);
    // In ASIO, -1 means the sizes go in powers of two, here from 64 to 2048.
    EXPECT_EQ(granularity, -1);
    ASIOSampleRate rate = 0;
    EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000.0);

    ASIOChannelInfo info{};
    info.channel = 2;
    info.isInput = ASIOTrue;
    ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
    // Channel index 2 has the name "Input 3", so names count from one.
    EXPECT_STREQ(info.name, "Input 3");
    EXPECT_EQ(info.type, ASIOSTInt32LSB);
    // No buffers exist yet, so no channel is active.
    EXPECT_EQ(info.isActive, ASIOFalse);
    // -1 and 8 lie outside the input range 0 to 7.
    for (const std::int32_t channel : {-1, 8}) {
        info.channel = channel;
        EXPECT_EQ(driver->getChannelInfo(&info), ASE_InvalidParameter) << channel;
    }
    info.isInput = ASIOFalse;
    info.channel = 6;
    // Output 6 is one past the six outputs 0 to 5.
    EXPECT_EQ(driver->getChannelInfo(&info), ASE_InvalidParameter);
}

TEST_F(DriverMethodsTest, NullArgumentsAreRefused) {
    Plug();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    std::int32_t value = 0;
    EXPECT_EQ(driver->getChannels(nullptr, &value), ASE_InvalidParameter);
    EXPECT_EQ(driver->getLatencies(&value, nullptr), ASE_InvalidParameter);
    EXPECT_EQ(driver->getBufferSize(&value, &value, nullptr, &value), ASE_InvalidParameter);
    EXPECT_EQ(driver->getSampleRate(nullptr), ASE_InvalidParameter);
    EXPECT_EQ(driver->getClockSources(nullptr, &value), ASE_InvalidParameter);
    EXPECT_EQ(driver->getSamplePosition(nullptr, nullptr), ASE_InvalidParameter);
    EXPECT_EQ(driver->getChannelInfo(nullptr), ASE_InvalidParameter);
    EXPECT_EQ(driver->createBuffers(nullptr, 1, 256, HostRecorder::Callbacks()), ASE_InvalidParameter);
    // These return nothing; the calls need only survive a null pointer.
    driver->getDriverName(nullptr);
    driver->getErrorMessage(nullptr);
    ASIOClockSource clock{};
    std::int32_t room = 0;
    // A room of 0 is refused for no reason: the driver writes back the total of four sources.
    EXPECT_EQ(driver->getClockSources(&clock, &room), ASE_OK);
    EXPECT_EQ(room, 4);
    // Rates no device can hold.
    for (const double rate : {std::numeric_limits<double>::quiet_NaN(), 1e12, -1e12})
        EXPECT_EQ(driver->canSampleRate(rate), ASE_NoClock);
}

// Two devices; the second offers only 44100 and 48000, so the driver accepts only rates that both
// can hold.
TEST_F(DriverMethodsTest, SampleRateWithARefusingDevice) {
    const auto ids = Plug(Options(8, 8));
    devsim::PlugOptions limited = Options(8, 8);
    limited.rates = {44100.0, 48000.0};
    const auto second = Plug(limited);
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    // The first device could take 96000, but the second cannot, so the driver refuses it.
    EXPECT_EQ(driver->canSampleRate(96000.0), ASE_NoClock);
    // A rate less than one hertz above 44100 is accepted.
    EXPECT_EQ(driver->canSampleRate(44100.9), ASE_OK);
    EXPECT_EQ(driver->setSampleRate(96000.0), ASE_NoClock);
    // A refused setSampleRate leaves the first device at its old rate.
    EXPECT_EQ(State(ids[0]).currentRate, 48000.0);

    std::vector<ASIOBufferInfo> buffers{Request(true, 0)};
    // Buffers are created first so that the host callbacks exist, and the change reaches the host
    // exactly once.
    ASSERT_EQ(driver->createBuffers(buffers.data(), 1, 256, HostRecorder::Callbacks()), ASE_OK);
    EXPECT_EQ(driver->setSampleRate(44100.0), ASE_OK);
    EXPECT_EQ(State(ids[0]).currentRate, 44100.0);
    // Both devices follow the new rate.
    EXPECT_EQ(State(second[0]).currentRate, 44100.0);
    EXPECT_EQ(HostRecorder::Get().rateChanges.load(), 1);
    EXPECT_EQ(HostRecorder::Get().lastRate.load(), 44100.0);
    ASIOSampleRate rate = 0;
    EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

TEST_F(DriverMethodsTest, ClockSourcesAndSelection) {
    const auto ids = Plug();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    // There are eight slots, but count announces room for only two.
    ASIOClockSource clocks[8] = {};
    std::int32_t count = 2;
    ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(count, 4); // all sources, even beyond the room
    EXPECT_STREQ(clocks[0].name, "Internal");
    EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
    EXPECT_EQ(clocks[1].isCurrentSource, ASIOFalse);
    EXPECT_EQ(clocks[2].name[0], '\0'); // beyond the room: untouched

    EXPECT_EQ(driver->setClockSource(2), ASE_OK);
    // The selection reaches the device as its selected clock source.
    EXPECT_EQ(State(ids[0]).selectedClockSource, 2u);
    count = 8;
    ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(clocks[2].isCurrentSource, ASIOTrue);
    // Index 4 is one past the last of the four sources.
    EXPECT_EQ(driver->setClockSource(4), ASE_NotPresent);
    EXPECT_EQ(driver->setClockSource(-1), ASE_NotPresent);

    // Once the device is gone the list cannot be read.
    Unplug(ids[0]);
    count = 8;
    ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    // A single placeholder entry takes the place of the unreadable list.
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(clocks[0].name, "See Control Panel");
    EXPECT_EQ(clocks[0].index, 0);
    EXPECT_EQ(clocks[0].associatedChannel, -1);
    EXPECT_EQ(clocks[0].associatedGroup, -1);
    EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
    // The refused selection of source 0 still counts; any other fails.
    EXPECT_EQ(driver->setClockSource(0), ASE_OK);
    EXPECT_EQ(driver->setClockSource(1), ASE_NotPresent);
}

// Together the two devices give 12 inputs and 12 outputs; the second limits sizes to powers of two
// from 128 to 1024.
TEST_F(DriverMethodsTest, CreateBuffersRefusals) {
    Plug(Options(8, 8));
    devsim::PlugOptions coarse = Options(4, 4);
    coarse.bufferRange = {128, 1024, -1};
    Plug(coarse);
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    ASIOCallbacks* callbacks = HostRecorder::Callbacks();

    struct Case {
        const char* what;
        std::vector<ASIOBufferInfo> buffers;
        std::int32_t size;
        ASIOCallbacks* callbacks;
        ASIOError result;
    };
    // 64 suits the first device but lies below the second's minimum of 128. 100 is no power of
    // two. Input 12 is one past inputs 0 to 11. Thirteen requests exceed the 12 outputs.
    const std::vector<Case> cases{
        {"input equal to the number of inputs", {Request(true, 0), Request(true, 12)}, 256, callbacks,
         ASE_InvalidParameter},
        {"negative output", {Request(false, -1)}, 256, callbacks, ASE_InvalidParameter},
        {"more outputs than there are", std::vector<ASIOBufferInfo>(13, Request(false, 1)), 256, callbacks,
         ASE_InvalidParameter},
        {"size one device refuses", {Request(true, 0)}, 64, callbacks, ASE_InvalidParameter},
        {"size no device offers", {Request(true, 0)}, 100, callbacks, ASE_InvalidParameter},
        {"no size", {Request(true, 0)}, 0, callbacks, ASE_InvalidParameter},
        {"no callbacks", {Request(true, 0)}, 256, nullptr, ASE_InvalidParameter},
    };
    for (const Case& c : cases) {
        // A copy, because createBuffers writes into the array and the case is const.
        std::vector<ASIOBufferInfo> buffers = c.buffers;
        EXPECT_EQ(driver->createBuffers(buffers.data(), static_cast<std::int32_t>(buffers.size()), c.size,
                                        c.callbacks),
                  c.result)
            << c.what;
        // Nothing is left behind.
        EXPECT_FALSE(IsActive(*driver, true, 0)) << c.what;
        // A refused call must leave no channel active and no buffers to start.
        EXPECT_FALSE(IsActive(*driver, false, 1)) << c.what;
        EXPECT_EQ(driver->start(), ASE_NotPresent) << c.what;
    }
}

TEST_F(DriverMethodsTest, BuffersStartAndStop) {
    const auto ids = Plug(Options(8, 8));
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    // start needs buffers, so it fails before createBuffers.
    EXPECT_EQ(driver->start(), ASE_NotPresent);

    // The requests are out of channel order, so activation must go by channel number, not by
    // position.
    std::vector<ASIOBufferInfo> buffers{Request(true, 3), Request(false, 1), Request(true, 0)};
    ASSERT_EQ(driver->createBuffers(buffers.data(), 3, 128, HostRecorder::Callbacks()), ASE_OK);
    // createBuffers asks the host once, through asioMessage, whether it supports time info.
    EXPECT_EQ(HostRecorder::Get().timeInfoQueries.load(), 1);
    for (const ASIOBufferInfo& info : buffers) {
        ASSERT_NE(info.buffers[0], nullptr);
        // Each channel gets two halves of 128 Int32LSB samples: 128 × 4 = 512 bytes apart, stored
        // back to back.
        EXPECT_EQ(static_cast<std::uint8_t*>(info.buffers[1]) - static_cast<std::uint8_t*>(info.buffers[0]), 128 * 4);
        const auto* first = static_cast<const std::int32_t*>(info.buffers[0]);
        EXPECT_EQ(first[0], 0);
        // Because the halves are contiguous, index 255 is the last sample of the second half; both
        // halves start out zeroed.
        EXPECT_EQ(first[255], 0);
    }
    EXPECT_TRUE(IsActive(*driver, true, 0));
    EXPECT_TRUE(IsActive(*driver, true, 3));
    EXPECT_FALSE(IsActive(*driver, true, 1));
    EXPECT_TRUE(IsActive(*driver, false, 1));
    EXPECT_FALSE(IsActive(*driver, false, 0));
    // The device buffer size follows the size requested.
    EXPECT_EQ(State(ids[0]).bufferSize, 128);

    ASSERT_EQ(driver->start(), ASE_OK);
    EXPECT_EQ(State(ids[0]).streaming, 1u);
    EXPECT_EQ(driver->outputReady(), ASE_OK);
    // Pre-filled with 1, so the zeros can only come from the driver.
    ASIOSamples position{1, 1};
    ASIOTimeStamp stamp{1, 1};
    EXPECT_EQ(driver->getSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_EQ(position.hi, 0u);
    EXPECT_EQ(position.lo, 0u);
    EXPECT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(State(ids[0]).streaming, 0u);

    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    // A second dispose with nothing to dispose still succeeds.
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    EXPECT_FALSE(IsActive(*driver, true, 0));
    EXPECT_EQ(driver->start(), ASE_NotPresent);
}

TEST_F(DriverMethodsTest, ReleaseInAnyStateAndRepeatedCycles) {
    Plug(Options(4, 4));
    // Created, initialised, prepared, running: releasing works from each.
    for (int state = 0; state < 4; ++state) {
        ComRef<IASIO> driver = CreateDriver();
        ASSERT_TRUE(driver);
        if (state >= 1) {
            ASSERT_EQ(driver->init(nullptr), ASIOTrue);
        }
        std::vector<ASIOBufferInfo> buffers{Request(true, 0), Request(false, 0)};
        if (state >= 2) {
            ASSERT_EQ(driver->createBuffers(buffers.data(), 2, 256, HostRecorder::Callbacks()), ASE_OK);
        }
        if (state >= 3) {
            ASSERT_EQ(driver->start(), ASE_OK);
        }
    }
    // Buffers set up again without disposing the old ones first.
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Cycle 0 uses input 0 and output 3; cycle 2 uses input 2 and output 1, so each cycle
        // replaces the previous set.
        std::vector<ASIOBufferInfo> buffers{Request(true, cycle), Request(false, 3 - cycle)};
        ASSERT_EQ(driver->createBuffers(buffers.data(), 2, 64, HostRecorder::Callbacks()), ASE_OK);
    }
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    driver.Reset();
    // After the last release the library reports that no driver objects remain.
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_OK);
}

TEST_F(DriverMethodsTest, FutureSelectors) {
    const auto ids = Plug(Options(4, 4));
    // These description values come back later through "PT01".
    Change(ids[0], [](devsim::DeviceState& s) {
        s.description.valueA = 11;
        s.description.valueB = 22;
        s.description.valueC = 33;
        devsim::CopyName(s.description.text1, "Kestrel");
        devsim::CopyName(s.description.text2, "Tarnwell Audio");
        devsim::CopyName(s.description.text3, "SN0001");
        return true;
    });
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);

    struct Plain {
        std::int32_t selector;
        ASIOError result;
    };
    // These get nullptr; the ones expected to succeed need no record.
    for (const Plain& c : std::vector<Plain>{{kAsioEnableTimeCodeRead, ASE_SUCCESS},
                                             {kAsioDisableTimeCodeRead, ASE_SUCCESS},
                                             {kAsioCanInputMonitor, ASE_SUCCESS},
                                             {kAsioCanTimeInfo, ASE_SUCCESS},
                                             {kAsioCanTimeCode, ASE_SUCCESS},
                                             {kAsioCanTransport, ASE_NotPresent},
                                             {0x12345678, ASE_NotPresent},
                                             {Selector("Dg03"), ASE_SUCCESS},
                                             {Selector("PT02"), ASE_SUCCESS},
                                             {Selector("PT03"), ASE_InvalidParameter},
                                             {Selector("PT04"), ASE_InvalidParameter},
                                             {Selector("PT07"), ASE_InvalidParameter}}) {
        EXPECT_EQ(driver->future(c.selector, nullptr), c.result) << std::hex << c.selector;
    }
    // Selectors with a record refuse a missing one.
    for (const char* name : {"Dg01", "Dg02", "Gd01", "Gd02", "PT01", "PT05", "PT06", "PT08", "PT09"}) {
        char text[5] = {};
        std::memcpy(text, name, 4);
        EXPECT_EQ(driver->future(Selector(text), nullptr), ASE_InvalidParameter) << name;
    }
    EXPECT_EQ(driver->future(kAsioSetInputMonitor, nullptr), ASE_InvalidParameter);

    std::int32_t value = 77;
    // "PT05" stores the value, and "PT06" reads it back into value.
    EXPECT_EQ(driver->future(Selector("PT05"), &value), ASE_SUCCESS);
    value = 0;
    EXPECT_EQ(driver->future(Selector("PT06"), &value), ASE_SUCCESS);
    EXPECT_EQ(value, 77);
    value = -1;
    // "Dg01" overwrites the -1 with 0.
    EXPECT_EQ(driver->future(Selector("Dg01"), &value), ASE_SUCCESS);
    EXPECT_EQ(value, 0);

    std::int32_t report[4] = {};
    // "Dg02" fills four integers; report[3] follows the device clock status: 1 at first, 0 once
    // the status is kClockRateMismatch.
    EXPECT_EQ(driver->future(Selector("Dg02"), report), ASE_SUCCESS);
    EXPECT_EQ(report[0], 48000);
    EXPECT_EQ(report[1], 48000);
    EXPECT_EQ(report[2], 0);
    EXPECT_EQ(report[3], 1);
    Change(ids[0], [](devsim::DeviceState& s) {
        s.clockStatus = devsim::kClockRateMismatch;
        return true;
    });
    EXPECT_EQ(driver->future(Selector("Dg02"), report), ASE_SUCCESS);
    EXPECT_EQ(report[3], 0);

    // Identification ("PT01").
    struct Identification {
        std::int32_t unused;
        void* result;
        std::uint32_t size;
        std::int32_t value;
    };
    // The driver fills this record through identification.result, and identification.value
    // receives valueA, 11.
    struct Result {
        std::int32_t valueA;
        std::int32_t valueB;
        const char* text1;
        const char* text2;
        const char* text3;
        std::int32_t valueC;
    };
    Result result{};
    Identification identification{0, &result, sizeof result, 0};
    EXPECT_EQ(driver->future(Selector("PT01"), &identification), ASE_SUCCESS);
    EXPECT_EQ(identification.value, 11);
    EXPECT_EQ(result.valueA, 11);
    EXPECT_EQ(result.valueB, 22);
    EXPECT_EQ(result.valueC, 33);
    EXPECT_STREQ(result.text1, "Kestrel");
    EXPECT_STREQ(result.text2, "Tarnwell Audio");
    EXPECT_STREQ(result.text3, "SN0001");
    // One byte short of the record gives ASE_NoMemory; a null record pointer gives
    // ASE_InvalidParameter.
    identification.size = sizeof result - 1;
    EXPECT_EQ(driver->future(Selector("PT01"), &identification), ASE_NoMemory);
    identification.result = nullptr;
    EXPECT_EQ(driver->future(Selector("PT01"), &identification), ASE_InvalidParameter);

    // Channel names ("PT08").
    struct NameRequest {
        std::int32_t channel;
        std::int32_t isInput;
        char* text;
        std::uint32_t size;
    };
    char name[16] = {};
    // Input channel 1 is named "Input 2".
    NameRequest request{1, 1, name, sizeof name};
    EXPECT_EQ(driver->future(Selector("PT08"), &request), ASE_SUCCESS);
    EXPECT_STREQ(name, "Input 2");
    // "Input 2" plus its terminator needs 8 bytes, so size 7 fails and the driver writes back 8.
    request.size = 7;
    EXPECT_EQ(driver->future(Selector("PT08"), &request), ASE_NoMemory);
    EXPECT_EQ(request.size, 8u);
    // Size 0 with a buffer is refused; size 0 with a null text works as a size query and returns
    // 8. A null text with size 8 is refused.
    request.size = 0;
    EXPECT_EQ(driver->future(Selector("PT08"), &request), ASE_InvalidParameter);
    request.text = nullptr;
    EXPECT_EQ(driver->future(Selector("PT08"), &request), ASE_NoMemory);
    EXPECT_EQ(request.size, 8u);
    EXPECT_EQ(driver->future(Selector("PT08"), &request), ASE_InvalidParameter);
    // Channel 4 lies outside channels 0 to 3.
    request.channel = 4;
    request.text = name;
    EXPECT_EQ(driver->future(Selector("PT08"), &request), ASE_InvalidParameter);

    // Input monitoring at half pan: both sides -3 dB.
    ASIOInputMonitor monitor{2, 0, 0x20000000, ASIOTrue, 0x3FFFFFFF};
    // The expected levels are 20·log10(cos(π/4)) and 20·log10(sin(π/4)), both about -3.01 dB,
    // because cos(π/4) = sin(π/4) ≈ 0.7071.
    EXPECT_EQ(driver->future(kAsioSetInputMonitor, &monitor), ASE_SUCCESS);
    const devsim::DeviceState state = State(ids[0]);
    EXPECT_EQ(state.monitorLevels.channel, 2);
    EXPECT_NEAR(state.monitorLevels.levelA, 20.0 * std::log10(std::cos(std::numbers::pi / 4)), 1e-6);
    EXPECT_NEAR(state.monitorLevels.levelB, 20.0 * std::log10(std::sin(std::numbers::pi / 4)), 1e-6);
    // Inputs outside the list send nothing.
    monitor.input = 80;
    monitor.state = ASIOFalse;
    EXPECT_EQ(driver->future(kAsioSetInputMonitor, &monitor), ASE_SUCCESS);
    // levelA still holds the value from the previous call.
    EXPECT_EQ(State(ids[0]).monitorLevels.levelA, state.monitorLevels.levelA);
}

TEST_F(DriverMethodsTest, DeviceTimingReadsThePositionFromTheDevice) {
    const auto ids = Plug();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    auto device = Devices().OpenDevice(ids[0]);
    ASSERT_NE(device, nullptr);
    // Each 64-bit value splits into hi and lo halves: (5 << 32) + 7 gives hi 5 and lo 7, and (1 <<
    // 32) + 9 gives hi 1 and lo 9.
    device->PublishPosition((std::int64_t{5} << 32) + 7, (std::int64_t{1} << 32) + 9);
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    ASSERT_EQ(driver->getSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_EQ(position.hi, 0u);
    // Before "Dg03" the driver reports 0 and ignores the published position.
    EXPECT_EQ(position.lo, 0u);
    ASSERT_EQ(driver->future(Selector("Dg03"), nullptr), ASE_SUCCESS);
    ASSERT_EQ(driver->getSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_EQ(position.hi, 5u);
    EXPECT_EQ(position.lo, 7u);
    EXPECT_EQ(stamp.hi, 1u);
    EXPECT_EQ(stamp.lo, 9u);
}

TEST_F(DriverMethodsTest, ControlPanelBringsTheRunningOneToTheFront) {
    Plug();
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    Oryx::Platform::InstanceListener listener;
    // The listener plays the part of a running control panel, so controlPanel sends it Activate
    // instead of starting a program.
    ASSERT_TRUE(listener.Listen("{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}_ControlPanel"));
    EXPECT_EQ(driver->controlPanel(), ASE_OK);
    const auto message = listener.Receive(5000);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->kind, Oryx::Platform::InstanceMessageKind::Activate);
    // No marker file means that no new program was started.
    EXPECT_FALSE(std::filesystem::exists(PanelMarker()));
}

TEST_F(DriverMethodsTest, ControlPanelStartsTheProgramWhenNoneRuns) {
    // The skip applies when the program would need a prefix to run.
    if (!ProgramPrefix().empty())
        GTEST_SKIP() << "the stand-in control panel cannot run without the emulator";
    ComRef<IASIO> driver = CreateDriver();
    ASSERT_TRUE(driver);
    // Also without hardware.
    EXPECT_EQ(driver->controlPanel(), ASE_OK);
    // The marker gets one line per start, so a newline means the program has run and written its
    // line.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(PanelMarker()).find('\n') != std::string::npos; }));
    EXPECT_EQ(ReadFile(PanelMarker()), "started with 0 arguments\n");
}

} // namespace
} // namespace auralis_test
