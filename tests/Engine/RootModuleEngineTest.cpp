// LRootModuleEngine against the device interface library and simulated
// devices, found through the registry as at start-up. Each test has its own
// registry folder and device state; kestrel-sim installs, plugs and changes
// devices from another process.
#include "EngineTestSupport.h"

#include "Engine/RootModule.h"
#include "ObjectBase/Notification.h"
#include "Platform/Registry.h"
#include "devsim/DeviceRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace EngineTest {
namespace {

using namespace std::chrono_literals;
using Oryx::S_OK;

class RootModuleEngineTest : public ::testing::Test {
protected:
    // Tears down in a fixed order: recorder registrations first, then the test's own root and
    // engine references. The static GetRootModule check then tests whether the engine itself let
    // go of its root. The notification center manager is released only after that check.
    ~RootModuleEngineTest() override {
        m_recorder->UnregisterAll();
        m_root = nullptr;
        m_engine = nullptr;
        EXPECT_FALSE(LRootModuleEngine::GetRootModule()) << "the engine lets its root go";
        Oryx::ReleaseNotificationCenterManager();
    }

    // Creates and initializes the engine with first ID 0.
    void StartEngine() {
        m_engine = new LRootModuleEngine;
        ASSERT_EQ(m_engine->Initialize(0), S_OK);
        ASSERT_TRUE(m_engine->IsInitialized());
        // GetRootModule is static, so the root is reached through the class rather than through
        // m_engine. m_root is the test's own reference to it.
        m_root = LRootModuleEngine::GetRootModule();
        ASSERT_TRUE(m_root);
    }

    // Reads one parameter through the engine. A failed call is recorded as a test failure, but the
    // value, empty or not, is still returned so the comparison after it runs.
    Variant Get(std::int32_t id) {
        Variant value;
        EXPECT_EQ(m_engine->GetParamValue(id, value), S_OK);
        return value;
    }

    // Reads the simulated state straight from the device registry, bypassing the engine, and looks
    // at the first enumerated device only. If any step fails, a failure is recorded and the
    // zero-initialised state is returned.
    devsim::DeviceState ReadDevice() {
        devsim::DeviceState state{};
        const auto devices = devsim::DeviceRegistry::Open(m_env.DeviceDirectory());
        EXPECT_TRUE(devices);
        if (devices) {
            const auto found = devices->Enumerate();
            EXPECT_FALSE(found.empty());
            const auto device = found.empty() ? nullptr : devices->OpenDevice(found.front().id);
            if (device) {
                EXPECT_EQ(device->Read(state), devsim::Status::Ok);
            }
        }
        return state;
    }

    TestEnvironment m_env;
    // Created with the fixture, before any engine exists. Tests drain what it has queued with
    // Pump, PumpFor or PumpUntil and read the results from reports or For(id).
    RCPtr<ReportRecorder> m_recorder{new ReportRecorder};
    RCPtr<LRootModuleEngine> m_engine;
    RCPtr<LRootModule> m_root;
};

TEST_F(RootModuleEngineTest, ReadsTheElevenValuesOfTheFirstDevice) {
    ASSERT_EQ(m_env.RunSim({"install"}), 0);
    // This device's buffer triple comes back as parameter 2, and its offered rates appear in
    // parameter 4 after two leading integers.
    m_env.Plug({"--buffer", "64,2048,-1", "--rates", "44100,48000"});
    m_env.Plug({"--buffer", "32,1024,32"}); // a second device is not looked at
    StartEngine();
    ASSERT_FALSE(m_root->IsOffline());
    EXPECT_TRUE(m_root->IsLibraryLoaded());

    const devsim::DeviceState device = ReadDevice();
    EXPECT_SAME_VALUE(Get(0), Int32(device.versionA));
    EXPECT_SAME_VALUE(Get(1), Int32(device.versionB));
    EXPECT_SAME_VALUE(Get(2), List({Int32(64), Int32(2048), Int32(-1)}));
    // 256 is the buffer size a freshly plugged device reports; the fourth test expects the same
    // 256 on the device after an offline write.
    EXPECT_SAME_VALUE(Get(3), Int32(256));
    // The first element is the index of the current rate among the offered rates. Here the current
    // rate is 48000, which is second in 44100, 48000, so the index is 1; after the write test's
    // switch to 44100 it becomes 0.
    EXPECT_SAME_VALUE(Get(4), List({Int32(1), Int32(static_cast<std::int32_t>(devsim::kNoLockedRate)),
                                    Double(44100.0), Double(48000.0)}));
    EXPECT_SAME_VALUE(Get(5), Double(48000.0));
    EXPECT_SAME_VALUE(Get(6), Int32(0));
    EXPECT_SAME_VALUE(Get(7), Int32(1));
    const Variant clocks = Get(8);
    EXPECT_EQ(clocks.GetType(), Oryx::VariantType::List);
    EXPECT_EQ(clocks.GetCount(), device.clockSourceCount);
    EXPECT_SAME_VALUE(Get(9), Bool(false));
    EXPECT_SAME_VALUE(Get(10), Int32(device.audioStatusB));
    // The special IDs come from the library, uncached.
    EXPECT_SAME_VALUE(Get(-2), Bool(true));
    EXPECT_SAME_VALUE(Get(-248), List({Double(device.inputLatency), Double(device.outputLatency)}));

    // Nothing is reported until asked; a refresh reports each ID in order.
    m_recorder->Pump();
    EXPECT_TRUE(m_recorder->reports.empty());
    // The arguments are a first ID and a count: (-2, 1) reports only -2, and (0, 11) reports 0
    // through 10. That gives 12 reports, with -2 first and each value equal to what Get returns.
    EXPECT_EQ(m_engine->RefreshParamValues(-2, 1), S_OK);
    EXPECT_EQ(m_engine->RefreshParamValues(0, 11), S_OK);
    m_recorder->Pump();
    ASSERT_EQ(m_recorder->reports.size(), 12u);
    EXPECT_EQ(m_recorder->reports[0].paramID, -2);
    EXPECT_SAME_VALUE(m_recorder->reports[0].value, Bool(true));
    for (std::int32_t id = 0; id < 11; ++id) {
        EXPECT_EQ(m_recorder->reports[static_cast<std::size_t>(id) + 1].paramID, id);
        EXPECT_SAME_VALUE(m_recorder->reports[static_cast<std::size_t>(id) + 1].value, Get(id));
    }
}

TEST_F(RootModuleEngineTest, AChangeFromAnotherProcessIsReportedTwiceAndAnEqualValueNotAtAll) {
    ASSERT_EQ(m_env.RunSim({"install"}), 0);
    m_env.Plug();
    StartEngine();
    ASSERT_FALSE(m_root->IsOffline());

    // The change is made by another process, so it reaches the engine only through the library's
    // callback. PumpUntil waits for the two reports that a change produces for ID 3.
    ASSERT_EQ(m_env.RunSim({"set", "--first", "buffer-size", "512"}), 0);
    ASSERT_TRUE(m_recorder->PumpUntil([&] { return m_recorder->For(3).size() >= 2; }));
    m_recorder->PumpFor(300ms); // anything late would arrive now
    const std::vector<Report> reports = m_recorder->For(3);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_SAME_VALUE(reports[0].value, Int32(512));
    EXPECT_SAME_VALUE(reports[1].value, Int32(512));
    // Exactly two reports in all means both belong to ID 3, so the other ten IDs were not reported
    // again.
    EXPECT_EQ(m_recorder->reports.size(), 2u) << "only the buffer size changed among 0 ... 10";
    EXPECT_SAME_VALUE(Get(3), Int32(512));

    // The same value again: the device does not change, nothing is reported.
    m_recorder->reports.clear();
    ASSERT_EQ(m_env.RunSim({"set", "--first", "buffer-size", "512"}), 0);
    m_recorder->PumpFor(300ms);
    EXPECT_TRUE(m_recorder->reports.empty());

    // Streaming and the attached state travel the same way; the attached
    // state is reported once and not cached.
    ASSERT_EQ(m_env.RunSim({"set", "--first", "streaming", "on"}), 0);
    // Streaming is ID 9; like the buffer size, it is reported twice and cached, so Get sees true.
    ASSERT_TRUE(m_recorder->PumpUntil([&] { return m_recorder->For(9).size() >= 2; }));
    EXPECT_SAME_VALUE(Get(9), Bool(true));
    m_recorder->reports.clear();
    ASSERT_EQ(m_env.RunSim({"unplug", "--first"}), 0);
    // Unplugging changes only -2: it arrives once, with false. The PumpFor after it makes sure no
    // second report follows.
    ASSERT_TRUE(m_recorder->PumpUntil([&] { return !m_recorder->For(-2).empty(); }));
    m_recorder->PumpFor(300ms);
    ASSERT_EQ(m_recorder->For(-2).size(), 1u);
    EXPECT_SAME_VALUE(m_recorder->For(-2).front().value, Bool(false));
    EXPECT_SAME_VALUE(Get(-2), Bool(false));
}

TEST_F(RootModuleEngineTest, AWriteReachesTheDeviceAndTheCacheAndARefusedOneChangesNothing) {
    ASSERT_EQ(m_env.RunSim({"install"}), 0);
    m_env.Plug();
    StartEngine();
    ASSERT_FALSE(m_root->IsOffline());

    // Any non-negative result counts as accepted. The device state and the cached value are both
    // checked right after.
    EXPECT_GE(m_engine->SetParamValue(PARAM_SAMPLE_RATE, Double(44100.0)), 0);
    EXPECT_EQ(ReadDevice().currentRate, 44100.0);
    EXPECT_SAME_VALUE(Get(5), Double(44100.0));
    // Reported once by the write; the library's echo of it finds the value
    // cached already, unless it came first (then twice by the callback).
    ASSERT_TRUE(m_recorder->PumpUntil([&] {
        const std::vector<Report> selected = m_recorder->For(4);
        Variant index;
        return !selected.empty() && selected.back().value.GetElement(0, index) == 0 && index.ToUInt() == 0;
    }));
    m_recorder->PumpFor(200ms);
    const std::vector<Report> rates = m_recorder->For(5);
    ASSERT_GE(rates.size(), 1u);
    // One report comes from the write itself. A second comes only if the library's echo arrives
    // before the cache is updated.
    ASSERT_LE(rates.size(), 2u);
    for (const Report& report : rates)
        EXPECT_SAME_VALUE(report.value, Double(44100.0));

    struct Refused {
        std::int32_t id;
        Variant value;
        const char* why;
    };
    // Each write must return a negative result, leave the cached value as it was and report
    // nothing. The device is compared field by field afterwards.
    const Refused refused[] = {
        {PARAM_SAMPLE_RATE, Double(12345.0), "a rate the device does not offer"},
        {PARAM_BUFFER_SIZE, Int32(100), "a size off the range"},
        {PARAM_BUFFER_SIZE, Text("512"), "a text"},
        {PARAM_CLOCK_SOURCE, Int32(42), "no such clock source"},
        {PARAM_VERSION_A, Int32(7), "read-only"},
    };
    const devsim::DeviceState before = ReadDevice();
    for (const Refused& write : refused) {
        SCOPED_TRACE(write.why);
        // Taken before the write so the comparison after it shows the cache was untouched.
        const Variant cached = Get(write.id);
        m_recorder->reports.clear();
        EXPECT_LT(m_engine->SetParamValue(write.id, write.value), 0);
        EXPECT_SAME_VALUE(Get(write.id), cached);
        m_recorder->PumpFor(50ms);
        EXPECT_TRUE(m_recorder->reports.empty());
    }
    const devsim::DeviceState after = ReadDevice();
    EXPECT_EQ(after.currentRate, before.currentRate);
    EXPECT_EQ(after.bufferSize, before.bufferSize);
    EXPECT_EQ(after.selectedClockSource, before.selectedClockSource);
    EXPECT_EQ(after.versionA, before.versionA);
}

TEST_F(RootModuleEngineTest, WithoutItsLibraryTheEngineIsOfflineAndStillKeepsValues) {
    // The installation names a folder where the library is not.
    ASSERT_EQ(m_env.RunSim({"install", "--prefix", m_env.Root()}), 0);
    m_env.Plug();
    StartEngine();
    EXPECT_FALSE(m_root->IsLibraryLoaded());
    // The path is still formed from the prefix and the library name, even though nothing was
    // loaded from it.
    EXPECT_EQ(m_root->GetLibraryPath(), m_env.Root() + "/libHwlink.so");
    EXPECT_TRUE(m_root->IsOffline());

    EXPECT_SAME_VALUE(Get(-2), Bool(false));
    EXPECT_TRUE(Get(-248).IsEmpty());
    for (std::int32_t id = 0; id < 11; ++id)
        EXPECT_TRUE(Get(id).IsEmpty()) << id;
    // A refresh still reports the attached state, but offline the value is empty.
    EXPECT_EQ(m_engine->RefreshParamValues(-2, 1), S_OK);
    m_recorder->Pump();
    ASSERT_EQ(m_recorder->reports.size(), 1u);
    EXPECT_EQ(m_recorder->reports[0].paramID, -2);
    EXPECT_TRUE(m_recorder->reports[0].value.IsEmpty()) << "no library, no answer";

    // Writes are kept and reported without reaching a device.
    m_recorder->reports.clear();
    // An offline write is accepted and cached, then reported once, not twice as a library callback
    // would report it.
    EXPECT_EQ(m_engine->SetParamValue(3, Int32(512)), S_OK);
    EXPECT_SAME_VALUE(Get(3), Int32(512));
    EXPECT_EQ(m_engine->SetParamValue(-2, Bool(true)), -1) << "the attached state is not kept";
    m_recorder->Pump();
    ASSERT_EQ(m_recorder->reports.size(), 1u);
    EXPECT_EQ(m_recorder->reports[0].paramID, 3);
    EXPECT_SAME_VALUE(m_recorder->reports[0].value, Int32(512));
    // 256 is still on the device, so the write never got past the cache.
    EXPECT_EQ(ReadDevice().bufferSize, 256);
}

TEST_F(RootModuleEngineTest, AChangeRequestNotificationSetsTheValue) {
    ASSERT_EQ(m_env.RunSim({"install", "--prefix", m_env.Root()}), 0); // offline
    StartEngine();
    const RCPtr<Oryx::LNotificationCenter> center = Oryx::GetNotificationCenterManager()->GetCenter(u"application");
    const RCPtr<LParamValuePair> request(new LParamValuePair(6u, Int32(2)));
    // Posted on the application center. The first Pump delivers the request, and the engine's
    // handling of it posts the change; the second Pump delivers that change as the one report.
    ASSERT_EQ(center->Post(Oryx::CreateNotification(NID_PARAM_MODULE_CHANGE_REQ, request)), S_OK);
    m_recorder->Pump(); // delivers the request, which posts the change
    EXPECT_SAME_VALUE(Get(6), Int32(2));
    m_recorder->Pump();
    ASSERT_EQ(m_recorder->reports.size(), 1u);
    EXPECT_EQ(m_recorder->reports[0].paramID, 6);
}

// Sees what reaches the engine's ReceiveNotification.
class WatchedEngine : public LRootModuleEngine {
public:
    // Counts deliveries and keeps the base class's result. The test can then tell that the request
    // passed through this override rather than around it.
    Oryx::ORYXRESULT ReceiveNotification(Oryx::LNotificationDistributor* sender,
                                         Oryx::LNotification* notification) override {
        ++calls;
        lastResult = LRootModuleEngine::ReceiveNotification(sender, notification);
        return lastResult;
    }
    int calls = 0;
    // Starts at E_FAIL so that a handler which was never called cannot pass for one that handled
    // the request.
    Oryx::ORYXRESULT lastResult = Oryx::E_FAIL;
};

TEST_F(RootModuleEngineTest, AChangeRequestGoesThroughTheEnginesReceiveNotification) {
    ASSERT_EQ(m_env.RunSim({"install", "--prefix", m_env.Root()}), 0); // offline
    // Built and initialised by hand instead of through StartEngine, so that the engine is a
    // WatchedEngine. m_engine keeps it for Get and for the fixture's teardown.
    const RCPtr<WatchedEngine> engine(new WatchedEngine);
    m_engine = engine;
    ASSERT_EQ(m_engine->Initialize(0), S_OK);
    const RCPtr<Oryx::LNotificationCenter> center = Oryx::GetNotificationCenterManager()->GetCenter(u"application");
    const RCPtr<LParamValuePair> request(new LParamValuePair(6u, Int32(3)));
    ASSERT_EQ(center->Post(Oryx::CreateNotification(NID_PARAM_MODULE_CHANGE_REQ, request)), S_OK);
    m_recorder->Pump();
    EXPECT_EQ(engine->calls, 1) << "the handler bypassed the engine";
    EXPECT_EQ(engine->lastResult, Oryx::kNotificationHandled);
    EXPECT_SAME_VALUE(Get(6), Int32(3));
}

TEST_F(RootModuleEngineTest, WithoutRegistryEntriesTheLibraryNextToTheProgramIsUsed) {
    // No installation: the devices' state exists, the driver key does not.
    {
        // Plugs a device directly through the registry: the device state exists, but no driver key
        // is written.
        const auto devices = devsim::DeviceRegistry::Open(m_env.DeviceDirectory());
        ASSERT_TRUE(devices);
        ASSERT_EQ(devices->Plug(devsim::PlugOptions{}), devsim::Status::Ok);
    }
    EXPECT_FALSE(LRootModuleEngine::FindLibraryPath());
    StartEngine();
    // With no path in the registry, the library is taken from the folder the tests run from.
    EXPECT_EQ(m_root->GetLibraryPath(), std::string(ENGINE_TESTS_DIR) + "/libHwlink.so");
    EXPECT_TRUE(m_root->IsLibraryLoaded());
    ASSERT_FALSE(m_root->IsOffline());
    EXPECT_SAME_VALUE(Get(5), Double(48000.0));
}

TEST_F(RootModuleEngineTest, TheLibraryPathNeedsTheKeyAndBothStringValues) {
    namespace Registry = Oryx::Platform::Registry;
    using Oryx::Platform::RegistryRoot;
    // The key FindLibraryPath reads under LocalMachine. Each step below adds or removes one piece
    // and checks the result.
    const std::string key = "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
    const auto path = [] {
        const std::optional<Oryx::String> found = LRootModuleEngine::FindLibraryPath();
        return found ? found->ToUTF8().ToStd() : std::string("<none>");
    };
    EXPECT_EQ(path(), "<none>") << "no key";
    ASSERT_TRUE(Registry::CreateKey(RegistryRoot::LocalMachine, key));
    EXPECT_EQ(path(), "<none>") << "no values";
    ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, key, "SoftwarePath", "/opt/kestrel"));
    EXPECT_EQ(path(), "<none>") << "no library name";
    // A DWORD under the library's name is not accepted; the value must be a string.
    ASSERT_TRUE(Registry::SetDword(RegistryRoot::LocalMachine, key, "HwlinkLib", 1));
    EXPECT_EQ(path(), "<none>") << "a library name that is no text";
    ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, key, "HwlinkLib", "libHwlink.so"));
    // The folder and the name are joined with a slash: "/opt/kestrel" and "libHwlink.so" give
    // "/opt/kestrel/libHwlink.so".
    EXPECT_EQ(path(), "/opt/kestrel/libHwlink.so");
    ASSERT_TRUE(Registry::DeleteValue(RegistryRoot::LocalMachine, key, "SoftwarePath"));
    EXPECT_EQ(path(), "<none>") << "no folder";
}

TEST_F(RootModuleEngineTest, ASecondEngineIsRefusedARootAndLeavesTheFirstOneInPlace) {
    ASSERT_EQ(m_env.RunSim({"install"}), 0);
    m_env.Plug();
    StartEngine();
    {
        const RCPtr<LRootModuleEngine> second(new LRootModuleEngine);
        // Initialize still succeeds, but the static root stays the first engine's.
        EXPECT_EQ(second->Initialize(0), S_OK);
        EXPECT_EQ(LRootModuleEngine::GetRootModule(), m_root);
        EXPECT_SAME_VALUE([&] {
            Variant value;
            // The second engine reads through the same root and gets the first device's 48000.
            second->GetParamValue(5, value);
            return value;
        }(), Double(48000.0));
    }
    // Its end does not end the first engine's root, which keeps reporting.
    EXPECT_EQ(LRootModuleEngine::GetRootModule(), m_root);
    EXPECT_FALSE(m_root->IsOffline());
    // A change made after the second engine has gone is still reported, twice, for ID 5.
    ASSERT_EQ(m_env.RunSim({"set", "--first", "rate", "96000"}), 0);
    ASSERT_TRUE(m_recorder->PumpUntil([&] { return m_recorder->For(5).size() >= 2; }));
}

// The library's value callback, run on threads of the test's own against an
// offline root, while the GUI thread reads and delivers.
TEST_F(RootModuleEngineTest, TheValueCallbackCachesAndReportsFromAnyThread) {
    ASSERT_EQ(m_env.RunSim({"install", "--prefix", m_env.Root()}), 0);
    StartEngine();
    const auto call = [&](std::int32_t id, const Variant& value) {
        // The callback runs on a fresh thread that is joined at once, so each case has finished
        // before Pump delivers its reports. The captures are by reference, which is why the join
        // is needed.
        std::thread([&] { LRootModule::ValueCallback(m_root.Get(), nullptr, id, &value); }).join();
    };
    struct Case {
        std::int32_t id;
        Variant value;
        std::size_t reports;
        const char* what;
    };
    // The same value in another kind counts as new (Int32 512, then Double 512.0). ID 11 lies past
    // the IDs 0 to 10, and -2 is reported once every time without being cached.
    const Case cases[] = {
        {3, Int32(512), 2, "a new value: cached, reported twice"},
        {3, Int32(512), 0, "the same value: nothing"},
        {3, Double(512.0), 2, "another kind: a new value"},
        {11, Int32(1), 0, "beyond the device's parameters: ignored"},
        {-3, Int32(1), 0, "an unknown special ID: ignored"},
        {-2, Bool(true), 1, "the attached state: reported once"},
        {-2, Bool(true), 1, "... every time, never cached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder->reports.clear();
        call(c.id, c.value);
        m_recorder->Pump();
        ASSERT_EQ(m_recorder->reports.size(), c.reports);
        for (const Report& report : m_recorder->reports) {
            EXPECT_EQ(report.paramID, c.id);
            EXPECT_SAME_VALUE(report.value, c.value);
        }
    }
    EXPECT_SAME_VALUE(Get(3), Double(512.0));
    EXPECT_TRUE(m_root->GetStoredParamValue(-2).IsEmpty());
    // Neither the attached state nor the ignored ID 11 left anything in the stored values.
    EXPECT_TRUE(m_root->GetStoredParamValue(11).IsEmpty());

    // Many changes while this thread reads and delivers: every one arrives
    // twice, in order.
    m_recorder->reports.clear();
    constexpr std::int32_t kChanges = 400;
    std::atomic<bool> done{false};
    // Calls the callback 400 times from one thread while this thread reads the same ID and
    // delivers reports, so the cache and the queue are used from both threads at once.
    std::thread device([&] {
        for (std::int32_t i = 1; i <= kChanges; ++i) {
            const Variant value = Int32(i);
            LRootModule::ValueCallback(m_root.Get(), nullptr, PARAM_CLOCK_STATUS, &value);
        }
        done = true;
    });
    while (!done) {
        Get(PARAM_CLOCK_STATUS);
        m_recorder->Pump();
    }
    device.join();
    // Delivers whatever was queued after the loop saw done.
    m_recorder->Pump();
    ASSERT_EQ(m_recorder->reports.size(), 2u * kChanges);
    for (std::size_t i = 0; i < m_recorder->reports.size(); ++i)
        EXPECT_SAME_VALUE(m_recorder->reports[i].value, Int32(static_cast<std::int32_t>(i / 2) + 1));
    EXPECT_SAME_VALUE(Get(PARAM_CLOCK_STATUS), Int32(kChanges));
}

TEST_F(RootModuleEngineTest, AReportAfterTheApplicationLetTheCentersGoCreatesNoManager) {
    // Nothing is installed, so no library path is found and the root is offline, yet a refresh
    // still produces a report.
    StartEngine(); // nothing installed: the root is offline
    ASSERT_EQ(m_engine->RefreshParamValues(0, 1), S_OK);
    m_recorder->Pump();
    ASSERT_EQ(m_recorder->reports.size(), 1u);

    // The application lets the manager go while the engine still reports.
    m_recorder->UnregisterAll();
    Oryx::ReleaseNotificationCenterManager();
    EXPECT_EQ(m_engine->RefreshParamValues(0, 11), S_OK);
    // The refresh still returns S_OK, and the manager obtained here has no centers. The late
    // reports therefore did not create a center.
    EXPECT_EQ(Oryx::GetNotificationCenterManager()->GetCenterCount(), 0)
        << "a late report made a new manager and center";
    // Releases the manager the check above used, before the destructor's own release runs.
    Oryx::ReleaseNotificationCenterManager();
}

} // namespace
} // namespace EngineTest
