// The shared state of the simulated devices: plugging and enumerating, the
// rules every update keeps, change notification, and what several processes
// and a killed writer do to it (damaged and foreign files: StateFileTest.cpp).
#include "devsim/DeviceRegistry.h"
#include "devsim/Testing.h"
#include "Platform/ProcessId.h"

#include "ChildProcess.h"
#include "TempRuntimeDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace devsim;
using namespace std::chrono_literals;

namespace {

bool SameBytes(const DeviceState& a, const DeviceState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The final count check derives from both numbers: each writer makes 1000 updates, and every fifth
// is refused, so 4 × 800 = 3200 increments of audioStatusB are expected.
constexpr int kWriters = 4;
constexpr int kUpdates = 1000;

// One of several writers of ConcurrentWritersInSeveralProcessesKeepTheRules,
// in a process of its own; 0 when every update had the expected result.
int RunWriter(const DeviceId& id, int w) {
    // Each writer opens its own registry and device handle, so its updates reach the parent only
    // through the shared state. Failing to open returns 1, which the parent can tell apart from 3
    // for an unexpected update status.
    auto registry2 = DeviceRegistry::Open();
    auto device2 = registry2 ? registry2->OpenDevice(id) : nullptr;
    if (!device2)
        return 1;
    const double rates[] = {44100, 48000, 88200, 96000};
    for (int i = 0; i < kUpdates; ++i) {
        // The lambda's return value decides whether the change is kept. When i % 5 == 4 it returns
        // SelectClockSource(s, 9), and the default device has four clock sources. That update must
        // therefore be refused whole, with its increment and version pair discarded.
        const Status status = device2->Update([&](DeviceState& s) {
            ++s.audioStatusB;
            // versionA is unique per writer and step, so writer 2 at step 7 writes 200007.
            // versionB is its bitwise complement, and a reader that finds the two not
            // complementary has seen parts of two different writes.
            s.versionA = w * 100000 + i;
            s.versionB = ~s.versionA; // a pair that a torn read would break
            // (w + i) % 5 gives shifts 0 to 4, so buffer sizes 64, 128, 256, 512 and 1024. All of
            // them are doublings of 64, which the default step -1 range offers, so these
            // selections never cause a refusal themselves.
            SelectSampleRate(s, rates[(w + i) % 4]);
            SelectBufferSize(s, 64 << ((w + i) % 5));
            // Every fifth change is one that breaks a rule.
            return i % 5 != 4 || SelectClockSource(s, 9);
        });
        // The expected status mirrors the lambda: Ok for four updates of every five, Refused for
        // the fifth. The first mismatch ends the writer with 3, so the parent's Wait sees a
        // nonzero code.
        if (status != (i % 5 != 4 ? Status::Ok : Status::Refused))
            return 3;
    }
    return 0;
}

// Changes words in both halves of the record.
Status UpdateBothHalves(Device& device) {
    // The test that kills a writer mid-update later expects rate 48000 and valueC 1 again. Those
    // checks show that neither of these two values was published.
    return device.Update([](DeviceState& s) {
        SelectSampleRate(s, 192000.0);
        s.description.valueC = 77;
    });
}

#ifdef _WIN32
// The roles of the test program started again as a child (ChildRole.h).
std::unique_ptr<Device> ChildDevice(std::unique_ptr<DeviceRegistry>& registry2) {
    // The device comes as hex text from the environment, and text that does not parse gives no id
    // and so a null device. registry2 is an out parameter so that the registry stays alive
    // alongside the returned device for the whole role.
    const std::optional<DeviceId> id = DeviceId::FromHex(child_role::Device());
    registry2 = DeviceRegistry::Open();
    return registry2 && id ? registry2->OpenDevice(*id) : nullptr;
}

// This is the Windows counterpart of the forked child in
// WaitForChangeWakesOnAChangeInAnotherProcess. It reports ready, waits for go, then makes one
// update the waiting test must notice. Codes 1, 4 and 2 tell apart an open failure, no go within
// WaitForGo's timeout, and a failed update.
const child_role::Register changeRole("change", [] {
    std::unique_ptr<DeviceRegistry> registry2;
    auto device2 = ChildDevice(registry2);
    if (!device2)
        return 1;
    child_role::SignalReady();
    if (!child_role::WaitForGo())
        return 4;
    // The test is waiting by now.
    std::this_thread::sleep_for(50ms);
    return device2->Update([](DeviceState& s) { s.audioStatusB = 42; }) == Status::Ok ? 0 : 2;
});

// The child's number is its writer index. Each writer reports ready before waiting, so the test
// can start every writer and the reader thread before any update begins.
const child_role::Register writerRole("writer", [] {
    const std::optional<DeviceId> id = DeviceId::FromHex(child_role::Device());
    if (!id)
        return 1;
    child_role::SignalReady();
    if (!child_role::WaitForGo())
        return 4;
    return RunWriter(*id, child_role::Number());
});

// target is a static local so the captureless hook lambda can use it without a capture. At the
// chosen write stage the hook reports ready and sleeps forever, so the test kills the child
// mid-write. Returning 2 means the update finished, which the test never lets happen.
const child_role::Register stallRole("stall", [] {
    static const auto target = static_cast<devsim::testing::WriteStage>(child_role::Number());
    devsim::testing::SetWriteHook([](devsim::testing::WriteStage stage) {
        if (stage == target) {
            child_role::SignalReady();
            Sleep(INFINITE);
        }
    });
    std::unique_ptr<DeviceRegistry> registry2;
    auto device2 = ChildDevice(registry2);
    if (!device2)
        return 1;
    UpdateBothHalves(*device2);
    return 2;
});

// The child takes exclusive use and sleeps while holding it. The test can then see the child's pid
// as the user and kill the child while it still holds the device.
const child_role::Register holdRole("hold", [] {
    std::unique_ptr<DeviceRegistry> registry2;
    auto device2 = ChildDevice(registry2);
    std::unique_ptr<ExclusiveUse> use;
    if (!device2 || device2->AcquireExclusive(use) != Status::Ok)
        return 1;
    child_role::SignalReady();
    Sleep(INFINITE);
    return 0;
});
#endif

// Every test gets a fresh runtime directory, and the registry opened in SetUp must live at that
// directory's state file. runtime is declared before registry, so it is constructed first and
// destroyed after the registry.
class DeviceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Status status = Status::Ok;
        std::string message;
        registry = DeviceRegistry::Open(&status, &message);
        ASSERT_TRUE(registry) << message;
        EXPECT_EQ(registry->Path(), runtime.StateFile());
    }

    // Plugs one device with options and opens it.
    std::unique_ptr<Device> PlugOne(const PlugOptions& options = {}) {
        // Plug with a count of 1 fills ids. Anything but exactly one id returns null, which the
        // callers' ASSERT_TRUE catches.
        std::vector<DeviceId> ids;
        EXPECT_EQ(registry->Plug(options, 1, &ids), Status::Ok);
        if (ids.size() != 1)
            return nullptr;
        return registry->OpenDevice(ids[0]);
    }

    TempRuntimeDir runtime;
    std::unique_ptr<DeviceRegistry> registry;
};

TEST_F(DeviceRegistryTest, PlugsADeviceWithTheDefaults) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    DeviceState s;
    ASSERT_EQ(device->Read(s), Status::Ok);

    EXPECT_EQ(std::memcmp(s.identifier, "Tarnwell Kestrel", 16), 0);
    EXPECT_EQ(s.attached, 1u);
    EXPECT_EQ(s.inputCount, 8u);
    EXPECT_EQ(s.outputCount, 8u);
    EXPECT_STREQ(s.inputs[0].name, "Input 1");
    EXPECT_STREQ(s.outputs[7].name, "Output 8");
    ASSERT_EQ(s.rateCount, 6u);
    const double rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.rates[i], rates[i]);
    EXPECT_EQ(s.currentRate, 48000.0);
    EXPECT_EQ(s.selectedRate, 1u);
    // A lockedRate at or past rateCount means no rate is locked.
    // UpdatesThatBreakARuleChangeNothing sets it to 0 to pin the first rate.
    EXPECT_GE(s.lockedRate, s.rateCount);
    ASSERT_EQ(s.clockSourceCount, 4u);
    EXPECT_EQ(s.clockSources[0].kind, 0u);
    EXPECT_EQ(s.clockSources[1].kind, 0x73706466u); // 'spdf'
    EXPECT_EQ(s.clockSources[2].kind, 0x6164746Fu); // 'adto'
    EXPECT_EQ(s.clockSources[3].kind, 0x77726463u); // 'wrdc'
    EXPECT_EQ(s.bufferRange.minimum, 64);
    EXPECT_EQ(s.bufferRange.maximum, 2048);
    // BufferSizeRangeTest shows what step -1 means: doublings of the minimum (64, 128, … 2048),
    // not every multiple.
    EXPECT_EQ(s.bufferRange.step, -1);
    EXPECT_EQ(s.bufferSize, 256);
    // Input latency follows the buffer size plus a fixed extra. The "latency not following" case
    // shows that breaking this link is refused.
    EXPECT_EQ(s.inputLatency, 256 + s.inputLatencyExtra);
    EXPECT_EQ(s.clockStatus, kClockGood);

    const auto entries = registry->Enumerate();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, device->Id());
    EXPECT_TRUE(entries[0].attached);
}

// Plugging is all or none. After 3 devices, asking for 14 more is Full and plugs none, while 13
// fits, so there are 16 slots in all.
TEST_F(DeviceRegistryTest, PlugsSeveralDevicesAllOrNone) {
    PlugOptions options;
    options.inputs = 20;
    options.outputs = 2;
    options.bufferRange = {32, 1024, 32};
    std::vector<DeviceId> ids;
    ASSERT_EQ(registry->Plug(options, 3, &ids), Status::Ok);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    DeviceState s;
    ASSERT_EQ(registry->OpenDevice(ids[2])->Read(s), Status::Ok);
    EXPECT_EQ(s.inputCount, 20u);
    EXPECT_EQ(s.bufferSize, 256); // on the step range too

    // Options that break a rule, and more devices than slots, plug nothing.
    PlugOptions tooMany;
    // 20 inputs were accepted above and 21 are refused, so 20 is the channel limit here. The "too
    // many channels" case with 21 outputs agrees.
    tooMany.inputs = 21;
    EXPECT_EQ(registry->Plug(tooMany), Status::Refused);
    PlugOptions offRange;
    // 100 is not a doubling of 64, so the default range does not offer it.
    offRange.bufferSize = 100;
    EXPECT_EQ(registry->Plug(offRange), Status::Refused);
    EXPECT_EQ(registry->Plug({}, 14), Status::Full);
    EXPECT_EQ(registry->Enumerate().size(), 3u);
    EXPECT_EQ(registry->Plug({}, 13), Status::Ok);
    EXPECT_EQ(registry->Enumerate().size(), 16u);
}

// Unplug clears attached but keeps the slot and the rest of the record. Plugging again with the
// same identifier reattaches that record instead of adding an entry, so the count stays at 1 and
// the 512 buffer survives.
TEST_F(DeviceRegistryTest, UnplugKeepsTheStateAndPlugAttachesAgain) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Update([](DeviceState& s) { return SelectBufferSize(s, 512); }), Status::Ok);

    ASSERT_EQ(registry->Unplug(device->Id()), Status::Ok);
    DeviceState s;
    ASSERT_EQ(device->Read(s), Status::Ok);
    EXPECT_EQ(s.attached, 0u);
    EXPECT_EQ(s.bufferSize, 512);
    ASSERT_EQ(registry->Enumerate().size(), 1u);
    EXPECT_FALSE(registry->Enumerate()[0].attached);

    PlugOptions again;
    again.identifier = device->Id();
    ASSERT_EQ(registry->Plug(again), Status::Ok);
    ASSERT_EQ(device->Read(s), Status::Ok);
    EXPECT_EQ(s.attached, 1u);
    EXPECT_EQ(s.bufferSize, 512);
    EXPECT_EQ(registry->Enumerate().size(), 1u);
}

TEST_F(DeviceRegistryTest, RemovedDeviceIsGoneUntilPluggedAgain) {
    std::unique_ptr<Device> first = PlugOne();
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(first && device);
    const DeviceId id = device->Id();
    ASSERT_EQ(registry->Remove(id), Status::Ok);
    DeviceState s;
    EXPECT_EQ(device->Read(s), Status::Gone);
    EXPECT_EQ(device->Update([](DeviceState&) {}), Status::Gone);
    Status status = Status::Ok;
    EXPECT_FALSE(registry->OpenDevice(id, &status));
    EXPECT_EQ(status, Status::NotFound);
    EXPECT_EQ(registry->Remove(id), Status::NotFound);

    // Another device takes the freed slot; ours comes back in another one and
    // the open device follows it.
    ASSERT_TRUE(PlugOne());
    // Unlike a reattach after Unplug, a device plugged again after Remove takes the options given
    // here, so inputCount becomes 4 rather than the earlier 8.
    PlugOptions again;
    again.identifier = id;
    again.inputs = 4;
    ASSERT_EQ(registry->Plug(again), Status::Ok);
    ASSERT_EQ(device->Read(s), Status::Ok);
    EXPECT_EQ(s.inputCount, 4u);
    EXPECT_EQ(DeviceId::FromBytes(s.identifier), id);
}

// A positive step offers the minimum plus multiples of the step, and also the maximum even off the
// step (1000 in 32..1000). Step -1 offers repeated doublings of the minimum plus the maximum (768
// = 48×16, and 1000). A zero minimum, a maximum below the minimum, step 0 or a step below -1 offer
// nothing.
TEST(BufferSizeRangeTest, OffersTheSizesOfTheRange) {
    struct Case {
        BufferSizeRange range;
        std::int32_t size;
        bool offered;
    } cases[] = {
        {{64, 2048, -1}, 64, true},   {{64, 2048, -1}, 1024, true}, {{64, 2048, -1}, 2048, true},
        {{64, 2048, -1}, 96, false},  {{64, 2048, -1}, 32, false},  {{64, 2048, -1}, 4096, false},
        {{32, 1024, 32}, 96, true},   {{32, 1024, 32}, 100, false}, {{32, 1024, 32}, 1024, true},
        {{32, 1000, 32}, 1000, true}, {{32, 1000, 32}, 992, true},  {{32, 1000, 32}, 1024, false},
        {{48, 1000, -1}, 1000, true}, {{48, 1000, -1}, 768, true},  {{48, 1000, -1}, 512, false},
        {{0, 1024, 32}, 32, false},   {{64, 32, 32}, 64, false},    {{64, 2048, 0}, 64, false},
        {{64, 2048, -2}, 64, false},  {{256, 256, -1}, 256, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBufferSizeOnRange(c.range, c.size), c.offered)
            << "[" << c.range.minimum << ", " << c.range.maximum << ", " << c.range.step << "] size "
            << c.size;
    }
}

TEST_F(DeviceRegistryTest, UpdatesThatBreakARuleChangeNothing) {
    PlugOptions options;
    options.bufferRange = {32, 1024, 32};
    std::unique_ptr<Device> device = PlugOne(options);
    ASSERT_TRUE(device);
    DeviceState before;
    ASSERT_EQ(device->Read(before), Status::Ok);

    // The table covers both ways of breaking a rule: helpers that refuse by returning false, and
    // direct writes that return true but leave a record Update must reject. A change that itself
    // returns false is refused even though it broke no rule.
    struct Case {
        const char* what;
        std::function<bool(DeviceState&)> change;
    } refused[] = {
        {"rate not in the list", [](DeviceState& s) { return SelectSampleRate(s, 12345.0); }},
        {"current rate beside the list", [](DeviceState& s) { return s.currentRate = 12345.0, true; }},
        {"selected rate out of range", [](DeviceState& s) { return s.selectedRate = 6, true; }},
        {"clock source out of range", [](DeviceState& s) { return SelectClockSource(s, 4); }},
        {"clock source index written", [](DeviceState& s) { return s.selectedClockSource = 4, true; }},
        {"clock status 3", [](DeviceState& s) { return s.clockStatus = 3, true; }},
        {"buffer size off the step", [](DeviceState& s) { return SelectBufferSize(s, 100); }},
        {"buffer size written off the range",
         [](DeviceState& s) {
             s.bufferSize = 2048;
             return true;
         }},
        {"latency not following", [](DeviceState& s) { return s.inputLatency += 1, true; }},
        {"too many channels", [](DeviceState& s) { return s.outputCount = 21, true; }},
        {"identifier changed", [](DeviceState& s) { return s.identifier[31] ^= 1, true; }},
        {"flag not 0 or 1", [](DeviceState& s) { return s.streaming = 2, true; }},
        {"unknown input source", [](DeviceState& s) { return s.inputSource = 2, true; }},
        {"unterminated name",
         [](DeviceState& s) { return std::memset(s.inputs[3].name, 'x', kNameSize), true; }},
        {"refused by the change itself", [](DeviceState& s) { return s.audioStatusB = 5, false; }},
    };
    for (const Case& c : refused) {
        // The mark is taken per case, so a refused update that still moved the change mark fails
        // even when the bytes match.
        const ChangeMark mark = device->Mark();
        EXPECT_EQ(device->Update(c.change), Status::Refused) << c.what;
        DeviceState after;
        ASSERT_EQ(device->Read(after), Status::Ok);
        EXPECT_TRUE(SameBytes(before, after)) << c.what;
        EXPECT_EQ(device->Mark(), mark) << c.what;
    }

    // A valid change goes through and counts as a change; the same again does not.
    const ChangeMark mark = device->Mark();
    // 96000 is index 3 of the default rate list, hence selectedRate 3. 96 is 32 × 3, which lies on
    // this device's 32-step range.
    ASSERT_EQ(device->Update(
                  [](DeviceState& s) { return SelectSampleRate(s, 96000.0) && SelectBufferSize(s, 96); }),
              Status::Ok);
    DeviceState after;
    ASSERT_EQ(device->Read(after), Status::Ok);
    EXPECT_EQ(after.currentRate, 96000.0);
    EXPECT_EQ(after.selectedRate, 3u);
    EXPECT_EQ(after.bufferSize, 96);
    const ChangeMark changed = device->Mark();
    EXPECT_NE(changed, mark);
    // Selecting the rate already in force returns Ok but leaves the mark unchanged, so an update
    // that changes nothing counts as no change.
    ASSERT_EQ(device->Update([](DeviceState& s) { return SelectSampleRate(s, 96000.0); }), Status::Ok);
    EXPECT_EQ(device->Mark(), changed);

    // A rate forced by the external clock cannot be left.
    ASSERT_EQ(device->Update([](DeviceState& s) { s.lockedRate = 0; }), Status::Ok);
    // lockedRate 0 pins rates[0], which is 44100. Moving to 48000 is refused, while selecting the
    // locked rate itself is accepted.
    EXPECT_EQ(device->Update([](DeviceState& s) { return SelectSampleRate(s, 48000.0); }), Status::Refused);
    EXPECT_EQ(device->Update([](DeviceState& s) { return SelectSampleRate(s, 44100.0); }), Status::Ok);
}

// The key stays the same when only the selection moves within the list, and changes when an entry
// of the list itself is rewritten.
TEST_F(DeviceRegistryTest, ANewRateTableGetsANewKey) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    DeviceState before;
    ASSERT_EQ(device->Read(before), Status::Ok);
    ASSERT_EQ(device->Update([](DeviceState& s) { return SelectSampleRate(s, 96000.0); }), Status::Ok);
    DeviceState after;
    ASSERT_EQ(device->Read(after), Status::Ok);
    EXPECT_EQ(after.rateTableKey, before.rateTableKey); // another rate of the same table

    ASSERT_EQ(device->Update([](DeviceState& s) { s.rates[0] = 32000.0; }), Status::Ok);
    ASSERT_EQ(device->Read(after), Status::Ok);
    EXPECT_NE(after.rateTableKey, before.rateTableKey);
}

TEST_F(DeviceRegistryTest, WaitForChangeWakesOnAChangeInAnotherProcess) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    const DeviceId id = device->Id();

    // Nothing changes: the wait ends at its timeout with the same mark.
    const ChangeMark mark = device->Mark();
    // WaitForChange returns the mark in force when it ends. Getting back the mark passed in tells
    // a timeout apart from a change.
    EXPECT_EQ(device->WaitForChange(mark, 20ms), mark);

#ifdef _WIN32
    // The child is this test program started again in the "change" role. WaitReady and then Go
    // give the same ordering as the pipe on other platforms.
    child_role::ChildProcess child("change", id.ToHex());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitReady());
    child.Go();
#else
    // The forked child blocks on the pipe before opening the registry, so its update comes only
    // after the parent sends.
    Pipe go;
    ChildProcess child([&] {
        go.Receive();
        auto registry2 = DeviceRegistry::Open();
        auto device2 = registry2 ? registry2->OpenDevice(id) : nullptr;
        if (!device2)
            return 1;
        return device2->Update([](DeviceState& s) { s.audioStatusB = 42; }) == Status::Ok ? 0 : 2;
    });
    ASSERT_TRUE(child.Started());
    go.Send();
#endif
    // A single wait may reach its timeout before the child's update lands, so waits of 1s repeat
    // for up to 5s. A mark that differs ends the loop at once.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    ChangeMark now = mark;
    while (now == mark && std::chrono::steady_clock::now() < deadline)
        now = device->WaitForChange(mark, 1s);
    EXPECT_NE(now, mark);
    EXPECT_EQ(child.Wait(), 0);
    DeviceState s;
    ASSERT_EQ(device->Read(s), Status::Ok);
    EXPECT_EQ(s.audioStatusB, 42);
}

// Several processes update one device at once while a thread reads it: no
// update is lost and no reader ever sees a record that is half old, half new.
TEST_F(DeviceRegistryTest, ConcurrentWritersInSeveralProcessesKeepTheRules) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    const DeviceId id = device->Id();
    // This seeds a complementary version pair and a zero count. The reader's check then holds
    // before any writer runs, and the final count starts from 0.
    ASSERT_EQ(device->Update([](DeviceState& s) {
        s.versionA = 0;
        s.versionB = ~0;
        s.audioStatusB = 0;
    }),
              Status::Ok);

#ifdef _WIN32
    // Every writer is started and reports ready before any is told to go, so they contend at once
    // rather than one after another.
    std::vector<std::unique_ptr<child_role::ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<child_role::ChildProcess>("writer", id.ToHex(), w));
        ASSERT_TRUE(writers.back()->Started());
    }
    for (auto& writer : writers)
        ASSERT_TRUE(writer->WaitReady());
#else
    // One pipe gates all forked writers. Each reads one byte, and the parent sends kWriters bytes
    // only once the reader thread runs.
    Pipe go;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<ChildProcess>([&, w] {
            go.Receive();
            return RunWriter(id, w);
        }));
        ASSERT_TRUE(writers.back()->Started());
    }
#endif

    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::atomic<int> reads{0};
    // Busy reads are retried without counting, since a reader can meet a writer mid-update. Every
    // other read must be Ok, keep versionB the complement of versionA, and pass IsValid.
    std::thread reader([&] {
        DeviceState s;
        while (!done.load()) {
            const Status status = device->Read(s);
            if (status == Status::Busy)
                continue;
            if (status != Status::Ok || s.versionB != ~s.versionA || !IsValid(s))
                ++badReads;
            ++reads;
        }
    });
#ifdef _WIN32
    for (auto& writer : writers)
        writer->Go();
#else
    for (int w = 0; w < kWriters; ++w)
        go.Send();
#endif
    // A nonzero code from RunWriter, 1 or 3, shows which step of a writer failed. The reader stops
    // only after every writer has ended.
    for (auto& writer : writers)
        EXPECT_EQ(writer->Wait(), 0);
    done.store(true);
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    DeviceState s;
    ASSERT_EQ(device->Read(s), Status::Ok);
    EXPECT_EQ(s.audioStatusB, kWriters * (kUpdates - kUpdates / 5));
}

// A writer killed at any point of its update leaves the last published state
// in force, and the next writer goes ahead at once.
TEST_F(DeviceRegistryTest, AWriterKilledMidUpdateLeavesAConsistentState) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    const DeviceId id = device->Id();
    DeviceState before;
    ASSERT_EQ(device->Read(before), Status::Ok);

    // The writer is killed at two stages: after part of the record is written, and after all of it
    // is written but before it is published. Both times the state published before must stay in
    // force.
    for (devsim::testing::WriteStage stage :
         {devsim::testing::WriteStage::HalfWritten, devsim::testing::WriteStage::BeforePublish}) {
#ifdef _WIN32
        child_role::ChildProcess child("stall", id.ToHex(), static_cast<int>(stage));
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitReady()); // the child holds the lock, mid-write
        child.Kill();
        EXPECT_EQ(child.Wait(), child_role::ChildProcess::kKilled);
#else
        // These are static so the captureless hook lambda can reach them. The forked child
        // inherits the values set just before the fork.
        static Pipe* reached = nullptr;
        static devsim::testing::WriteStage target;
        Pipe pipe;
        reached = &pipe;
        target = stage;
        ChildProcess child([&] {
            devsim::testing::SetWriteHook([](devsim::testing::WriteStage s) {
                if (s == target) {
                    reached->Send();
                    pause();
                }
            });
            auto registry2 = DeviceRegistry::Open();
            auto device2 = registry2 ? registry2->OpenDevice(id) : nullptr;
            if (!device2)
                return 1;
            UpdateBothHalves(*device2);
            return 2;
        });
        ASSERT_TRUE(child.Started());
        // The parent keeps only the read end. If the child dies without sending, Receive then
        // reaches end of file and returns false instead of blocking.
        pipe.KeepReadEnd();
        ASSERT_TRUE(pipe.Receive()); // the child holds the lock, mid-write
        child.Kill();
        // ChildProcess::Wait reports a killed child as minus the signal number.
        EXPECT_EQ(child.Wait(), -SIGKILL);
#endif

        DeviceState after;
        ASSERT_EQ(device->Read(after), Status::Ok);
        EXPECT_TRUE(SameBytes(before, after));

        // A lock left behind would make this fail with Busy.
        EXPECT_EQ(device->Update([](DeviceState& s) { s.audioStatusB += 1; }), Status::Ok);
        // before is read again each round, so the next stage compares against a state that
        // includes this round's increment. After both rounds, the two successful increments give
        // audioStatusB 2.
        ASSERT_EQ(device->Read(before), Status::Ok);
        EXPECT_EQ(before.currentRate, 48000.0);
        EXPECT_EQ(before.description.valueC, 1);
    }
    EXPECT_EQ(before.audioStatusB, 2);
}

// Only one holder at a time: a second acquire is Busy and leaves its pointer null, and Remove is
// Busy while the device is held. Destroying the ExclusiveUse releases at once, so the next round
// acquires again.
TEST_F(DeviceRegistryTest, ExclusiveUseIsOneHolderAtATime) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    const DeviceId id = device->Id();
    EXPECT_EQ(device->UsedBy(), 0);
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<ExclusiveUse> use;
        ASSERT_EQ(device->AcquireExclusive(use), Status::Ok) << round;
        EXPECT_EQ(device->UsedBy(), Oryx::Platform::CurrentProcessId());
        std::unique_ptr<ExclusiveUse> second;
        EXPECT_EQ(device->AcquireExclusive(second), Status::Busy);
        EXPECT_FALSE(second);
        EXPECT_EQ(registry->Remove(id), Status::Busy);
        use.reset();
        // Released at once: the next round takes it again.
        EXPECT_EQ(device->UsedBy(), 0);
    }
    EXPECT_EQ(registry->Remove(id), Status::Ok);
}

TEST_F(DeviceRegistryTest, ExclusiveUseEndsWithItsHolder) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    const DeviceId id = device->Id();

    // A holder that dies releases the device, though its pid stays recorded.
#ifdef _WIN32
    child_role::ChildProcess child("hold", id.ToHex());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitReady());
#else
    Pipe held;
    ChildProcess child([&] {
        auto registry2 = DeviceRegistry::Open();
        auto device2 = registry2 ? registry2->OpenDevice(id) : nullptr;
        std::unique_ptr<ExclusiveUse> use;
        if (!device2 || device2->AcquireExclusive(use) != Status::Ok)
            return 1;
        held.Send();
        pause();
        return 0;
    });
    ASSERT_TRUE(child.Started());
    held.KeepReadEnd();
    ASSERT_TRUE(held.Receive());
#endif
    // While the child lives, UsedBy reports the child's pid and an acquire from this process is
    // Busy.
    EXPECT_EQ(device->UsedBy(), child.Pid());
    std::unique_ptr<ExclusiveUse> use;
    EXPECT_EQ(device->AcquireExclusive(use), Status::Busy);
    const std::int32_t pid = child.Pid();
    child.Kill();
    child.Wait();
    // After the holder is killed, ownerPid still holds its pid, yet UsedBy reports 0 and the
    // device can be acquired. A recorded pid alone therefore does not keep the device held.
    DeviceState s;
    ASSERT_EQ(device->Read(s), Status::Ok);
    EXPECT_EQ(s.ownerPid, pid);
    EXPECT_EQ(device->UsedBy(), 0);
    EXPECT_EQ(device->AcquireExclusive(use), Status::Ok);
    EXPECT_EQ(device->UsedBy(), Oryx::Platform::CurrentProcessId());
}

TEST_F(DeviceRegistryTest, RunningValuesOfTheDevice) {
    std::unique_ptr<Device> device = PlugOne();
    ASSERT_TRUE(device);
    std::unique_ptr<Device> other = registry->OpenDevice(device->Id());

    const ChangeMark mark = device->Mark();
    // A second handle on the same device sees these running values. SetStatusBits moves the mark
    // only when a bit actually changes, and ClearStatusBits(0x30) clears 0x10 though 0x20 was
    // never set.
    device->SetStatusBits(0x10);
    EXPECT_EQ(other->StatusBits(), 0x10u);
    const ChangeMark afterSet = device->Mark();
    EXPECT_NE(afterSet, mark);
    device->SetStatusBits(0x10); // no change, no notification
    EXPECT_EQ(device->Mark(), afterSet);
    device->ClearStatusBits(0x30);
    EXPECT_EQ(other->StatusBits(), 0u);
    EXPECT_NE(device->Mark(), afterSet);

    device->SetOutputPeak(7, 0.25f);
    EXPECT_EQ(other->OutputPeak(7), 0.25f);
    // The default device has 8 outputs, and reading the peak of channel 20 gives 0.
    EXPECT_EQ(other->OutputPeak(20), 0.0f);

    // The position carries 5 in its high 32 bits and 7 in its low ones. The full 64-bit value and
    // a negative time must come back unchanged through ReadPosition.
    device->PublishPosition(std::int64_t{5} << 32 | 7, -3);
    std::int64_t position = 0;
    std::int64_t time = 0;
    ASSERT_TRUE(other->ReadPosition(position, time));
    EXPECT_EQ(position, std::int64_t{5} << 32 | 7);
    EXPECT_EQ(time, -3);
}

} // namespace

#ifdef _WIN32
// A child started in a role plays it here, before the tests run.
[[maybe_unused]] static const bool runChildRole = child_role::RunChildRoleIfAsked();
#endif
