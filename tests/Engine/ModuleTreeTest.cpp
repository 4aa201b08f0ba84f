// The parameter module model: routing, wiring and ID rules, root defaults,
// and the engine root's cache, without a device.
#include "EngineTestSupport.h"

#include "Engine/AudioStatus.h"
#include "Engine/Device.h"
#include "Engine/DriverStandardProperties.h"
#include "Engine/RootModule.h"
#include "Engine/Versions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace EngineTest {
namespace {

using Oryx::ConstRCPtr;
using Oryx::E_FAIL;

// A path where no library is.
constexpr const char16_t* kNoLibrary = u"/nonexistent/kestrel/libHwlink.so";

// The engine root's change callback, recording each report.
struct ChangeLog {
    // Pairs of ID and value, in the order the root called back.
    std::vector<std::pair<std::int32_t, Variant>> changes;

    // context is the ChangeLog passed to SetChangeCallback; the value is stored by copy in the
    // log.
    static Oryx::ORYXRESULT Record(void* context, std::int32_t paramID, const Variant* value) {
        static_cast<ChangeLog*>(context)->changes.emplace_back(paramID, *value);
        return Oryx::S_OK;
    }
};

// The root is created against a path with no library, so no device is reached; first sets the
// lowest ID of the whole tree.
RCPtr<LRootModule> MakeRoot(std::int32_t first, ChangeLog* log = nullptr) {
    RCPtr<LRootModule> root = LRootModule::Create(kNoLibrary);
    root->SetFirstParamID(nullptr, first);
    if (log != nullptr)
        root->SetChangeCallback(&ChangeLog::Record, log);
    return root;
}

// Parameterised by the root's first ID, so the same layout is checked at several offsets.
class ModuleTreeTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ModuleTreeTest, TheRootBuildsAndWiresTheWholeTree) {
    const std::int32_t first = GetParam();
    const RCPtr<LRootModule> root = MakeRoot(first);
    const RCPtr<IDevice> device = root->GetDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetParent(), root.Get());
    EXPECT_EQ(device->GetFirstParamID(), first);
    EXPECT_EQ(device->GetParamCount(), 0);
    EXPECT_EQ(root->GetParamCount(), 0);

    const RCPtr<IVersions> versions = device->GetVersions();
    const RCPtr<IDriverStandardProperties> properties = device->GetDriverStandardProperties();
    const RCPtr<IAudioStatus> audioStatus = device->GetAudioStatus();
    ASSERT_TRUE(versions);
    ASSERT_TRUE(properties);
    ASSERT_TRUE(audioStatus);
    // Offsets 0, 2 and 9 with counts 2, 7 and 2 tile first … first+10 without a gap; with first =
    // 100: versions 100–101, properties 102–108, audio status 109–110.
    EXPECT_EQ(versions->GetFirstParamID(), first + 0);
    EXPECT_EQ(properties->GetFirstParamID(), first + 2);
    EXPECT_EQ(audioStatus->GetFirstParamID(), first + 9);
    EXPECT_EQ(versions->GetParamCount(), 2);
    EXPECT_EQ(properties->GetParamCount(), 7);
    EXPECT_EQ(audioStatus->GetParamCount(), 2);
    for (const LParameterizedModule* child :
         {static_cast<LParameterizedModule*>(versions.Get()), static_cast<LParameterizedModule*>(properties.Get()),
          static_cast<LParameterizedModule*>(audioStatus.Get())})
        EXPECT_EQ(child->GetParent(), device.Get());

    // Each ID reaches the module whose range holds it, through both lookups.
    const LParameterizedModule* expected[11] = {versions.Get(),    versions.Get(),    properties.Get(),
                                                properties.Get(),  properties.Get(),  properties.Get(),
                                                properties.Get(),  properties.Get(),  properties.Get(),
                                                audioStatus.Get(), audioStatus.Get()};
    const IRootModule& constRoot = *root;
    // Both the non-const and the const GetModuleForParam are checked for each of the 11 IDs.
    for (std::int32_t d = 0; d < 11; ++d) {
        EXPECT_EQ(root->GetModuleForParam(first + d).Get(), expected[d]) << d;
        EXPECT_EQ(constRoot.GetModuleForParam(first + d).Get(), expected[d]) << d;
    }
    // -1 and 11 lie just outside the tiled range; -2 and -248 lie further below it.
    for (const std::int32_t d : {-1, 11, -2, -248}) {
        EXPECT_FALSE(root->GetModuleForParam(first + d)) << d;
        EXPECT_FALSE(constRoot.GetModuleForParam(first + d)) << d;
        EXPECT_EQ(root->SetParamValue(first + d, Int32(1)), E_FAIL) << "no module owns " << d;
        // The read is checked only for the two IDs next to the range.
        if (d == -1 || d == 11) {
            EXPECT_TRUE(root->GetParamValue(first + d).IsEmpty()) << d;
        }
    }
}

// A negative first ID, e.g. -20, gives the range -20 … -10, which crosses zero.
INSTANTIATE_TEST_SUITE_P(FirstIDs, ModuleTreeTest, ::testing::Values(0, 100, -20));

TEST(ModuleWiringTest, EachModuleChecksWhereItIsAttached) {
    const RCPtr<LRootModule> root = MakeRoot(0);
    const RCPtr<IDevice> device = root->GetDevice();

    const RCPtr<LAudioStatus> audioStatus = LAudioStatus::Create();
    // Under the device at 0, audio status must start at 9; 8 would overlap the driver properties.
    ExpectLogicError([&] { audioStatus->SetFirstParamID(device.Get(), 8); },
                     "Logic Error : Invalid FirstParamID : LAudioStatus::SetFirstParamID : Engine/AudioStatus");
    EXPECT_NO_THROW(audioStatus->SetFirstParamID(device.Get(), 9));

    const RCPtr<LVersions> versions = LVersions::Create();
    // Versions must start at the device's own first ID, so 1 is refused.
    ExpectLogicError([&] { versions->SetFirstParamID(device.Get(), 1); },
                     "Logic Error : Invalid FirstParamID : LVersions::SetFirstParamID : Engine/Versions");
    EXPECT_NO_THROW(versions->SetFirstParamID(device.Get(), 0));

    const RCPtr<LDriverStandardProperties> properties = LDriverStandardProperties::Create();
    // Driver properties must start 2 after the device's first ID, so 0 is refused.
    ExpectLogicError([&] { properties->SetFirstParamID(device.Get(), 0); },
                     "Logic Error : Invalid FirstParamID : LDriverStandardProperties::SetFirstParamID : "
                     "Engine/DriverStandardProperties");
    EXPECT_NO_THROW(properties->SetFirstParamID(device.Get(), 2));

    // A detached leaf is its own top: only the versions module fits there.
    EXPECT_NO_THROW(LVersions::Create()->SetFirstParamID(nullptr, 7));
    // The ID 9 accepted under the device is refused without a parent, so the check depends on
    // where the module is attached.
    ExpectLogicError([&] { LAudioStatus::Create()->SetFirstParamID(nullptr, 9); },
                     "Logic Error : Invalid FirstParamID : LAudioStatus::SetFirstParamID : Engine/AudioStatus");

    // A device off its root's first ID: its children are wired first, so the
    // versions module is the one that objects.
    const RCPtr<LDevice> misplaced = LDevice::Create();
    // The error names LVersions, not LDevice, because the device passes the new ID down to its
    // children first.
    ExpectLogicError([&] { misplaced->SetFirstParamID(root.Get(), 1); },
                     "Logic Error : Invalid FirstParamID : LVersions::SetFirstParamID : Engine/Versions");
    // The same device can still be wired at 0 after the failed attempt.
    EXPECT_NO_THROW(misplaced->SetFirstParamID(root.Get(), 0));
}

TEST(ModuleIdRulesTest, LeavesAcceptOnlyTheirOwnIdsAndContainersNone) {
    const RCPtr<LRootModule> root = MakeRoot(0);
    const RCPtr<IDevice> device = root->GetDevice();
    struct Leaf {
        LParameterizedModule* module;
        std::int32_t below; // the ID before the range
        std::int32_t above; // the ID after it
        const char* name;
        const char* source;
    };
    // below and above are the IDs just outside each range: versions 0–1, properties 2–8, audio
    // status 9–10.
    const Leaf leaves[] = {
        {device->GetVersions().Get(), -1, 2, "LVersions", "Engine/Versions"},
        {device->GetDriverStandardProperties().Get(), 1, 9, "LDriverStandardProperties",
         "Engine/DriverStandardProperties"},
        {device->GetAudioStatus().Get(), 8, 11, "LAudioStatus", "Engine/AudioStatus"},
    };
    for (const Leaf& leaf : leaves) {
        SCOPED_TRACE(leaf.name);
        for (const std::int32_t id : {leaf.below, leaf.above}) {
            // These messages have no "Invalid FirstParamID" part: only the method name and the
            // source.
            ExpectLogicError([&] { leaf.module->SetParamValueLocal(id, Int32(1)); },
                             std::string("Logic Error : ") + leaf.name + "::SetParamValueLocal : " + leaf.source);
            ExpectLogicError([&] { leaf.module->GetParamValueLocal(id); },
                             std::string("Logic Error : ") + leaf.name + "::GetParamValueLocal : " + leaf.source);
        }
        // Inside the range a read goes up to the root's cache (empty here).
        EXPECT_TRUE(leaf.module->GetParamValueLocal(leaf.below + 1).IsEmpty());
    }
    // The device and the root own no parameter at all, not even 0 ... 10.
    for (const std::int32_t id : {0, 3, 10, 11, -2}) {
        // Neither the device nor the root accepts any ID locally, even one inside 0 … 10.
        ExpectLogicError([&] { device->SetParamValueLocal(id, Int32(1)); },
                         "Logic Error : LDevice::SetParamValueLocal : Engine/Device");
        ExpectLogicError([&] { device->GetParamValueLocal(id); },
                         "Logic Error : LDevice::GetParamValueLocal : Engine/Device");
        ExpectLogicError([&] { root->SetParamValueLocal(id, Int32(1)); },
                         "Logic Error : LRootModule::SetParamValueLocal : Engine/RootModule");
        ExpectLogicError([&] { root->GetParamValueLocal(id); },
                         "Logic Error : LRootModule::GetParamValueLocal : Engine/RootModule");
    }
}

TEST(ModuleIdRulesTest, ALeafWithoutAParentAnswersOnItsOwn) {
    const RCPtr<LVersions> versions = LVersions::Create();
    // Without a parent, local and child writes return -1, the store returns E_FAIL, and every read
    // comes back empty.
    EXPECT_EQ(versions->SetParamValueLocal(0, Int32(5)), -1);
    EXPECT_TRUE(versions->GetParamValueLocal(1).IsEmpty());
    EXPECT_EQ(versions->StoreParamValue(0, Int32(5)), E_FAIL);
    EXPECT_TRUE(versions->GetStoredParamValue(0).IsEmpty());
    EXPECT_EQ(versions->SetParamValueChild(0, Int32(5)), -1);
    EXPECT_TRUE(versions->GetParamValueChild(0).IsEmpty());
}

// A root of the view kind: it keeps the default routing and answers reads
// that climb to it with the ID itself.
class EchoRoot : public IRootModule {
public:
    // The device is created detached; GetDevice returns this same one.
    EchoRoot() : m_device(LDevice::Create()) {}

    Oryx::ORYXRESULT ParamValueChanged(std::int32_t paramID, const Variant& value) override {
        changes.emplace_back(paramID, value);
        return Oryx::S_OK;
    }
    Oryx::RCPtr<IDevice> GetDevice() const override { return m_device; }
    // Each read that climbs to this root returns the ID times 10, e.g. ID 4 reads 40.
    Variant GetParamValueChild(std::int32_t paramID) const override { return Int32(paramID * 10); }

    std::vector<std::pair<std::int32_t, Variant>> changes;

private:
    RCPtr<LDevice> m_device;
};

TEST(RootModuleDefaultsTest, RefreshReportsEachReadInAscendingOrder) {
    const RCPtr<EchoRoot> root(new EchoRoot);
    root->SetFirstParamID(nullptr, 0);
    // Thirteen IDs starting at -1, i.e. -1 … 11, are each read and reported through
    // ParamValueChanged.
    EXPECT_EQ(root->RefreshParamValues(-1, 13), Oryx::S_OK);
    ASSERT_EQ(root->changes.size(), 13u);
    for (std::int32_t i = 0; i < 13; ++i) {
        const std::int32_t id = i - 1;
        EXPECT_EQ(root->changes[i].first, id);
        // IDs of the device's modules are read through them; others have no module.
        EXPECT_SAME_VALUE(root->changes[i].second, id >= 0 && id <= 10 ? Int32(id * 10) : Variant());
    }
    // A write climbs to this root, which has no parent: the module's -1 ends it.
    EXPECT_EQ(root->SetParamValue(3, Int32(1)), -1);
}

TEST(EngineRootCacheTest, OnlyParametersZeroToTenAreStoredAndEachChangeIsReportedOnce) {
    ChangeLog log;
    const RCPtr<LRootModule> root = MakeRoot(0, &log);
    // The first store is reported, the equal second one is not, and the Double is reported because
    // its kind differs.
    EXPECT_EQ(root->StoreParamValue(3, Int32(512)), Oryx::S_OK);
    EXPECT_EQ(root->StoreParamValue(3, Int32(512)), Oryx::S_OK) << "equal: kept, not reported";
    EXPECT_EQ(root->StoreParamValue(3, Double(512.0)), Oryx::S_OK) << "another kind is another value";
    // IDs outside 0 … 10 give -1 and are neither stored nor reported.
    EXPECT_EQ(root->StoreParamValue(-2, Bool(true)), -1);
    EXPECT_EQ(root->StoreParamValue(11, Int32(1)), -1);
    ASSERT_EQ(log.changes.size(), 2u);
    EXPECT_EQ(log.changes[0].first, 3);
    EXPECT_SAME_VALUE(log.changes[0].second, Int32(512));
    EXPECT_SAME_VALUE(log.changes[1].second, Double(512.0));
    EXPECT_SAME_VALUE(root->GetStoredParamValue(3), Double(512.0));
    EXPECT_TRUE(root->GetStoredParamValue(-2).IsEmpty());
    EXPECT_TRUE(root->GetStoredParamValue(11).IsEmpty());

    // Online without a library: the write reaches the root, the library
    // call fails, and the cache keeps its value.
    EXPECT_FALSE(root->IsOffline());
    // Online, the write goes on to the library call, which fails with no library; the cache stays
    // at Double 512 and nothing new is reported.
    EXPECT_EQ(root->SetParamValue(3, Int32(256)), -1);
    EXPECT_SAME_VALUE(root->GetParamValue(3), Double(512.0));
    EXPECT_EQ(log.changes.size(), 2u);
}

TEST(EngineRootCacheTest, ListsAreStoredUnchanged) {
    ChangeLog log;
    const RCPtr<LRootModule> root = MakeRoot(0, &log);
    // With no library the connect attempt leaves the root offline, where writes go to the cache.
    root->ConnectFirstDevice(); // no library: offline
    ASSERT_TRUE(root->IsOffline());
    const Variant bufferSizes = List({Int32(64), Int32(2048), Int32(-1)});
    const Variant rates = List({Int32(0), Int32(9), Double(44100.0), Double(48000.0)});
    // Offline, a write returns S_OK, and its value is stored and reported.
    EXPECT_EQ(root->SetParamValue(2, bufferSizes), Oryx::S_OK);
    EXPECT_EQ(root->SetParamValue(4, rates), Oryx::S_OK);
    const Variant storedSizes = root->GetParamValue(2);
    const Variant storedRates = root->GetParamValue(4);
    EXPECT_SAME_VALUE(storedSizes, bufferSizes);
    EXPECT_SAME_VALUE(storedRates, rates);
    // GetCount gives the number of list elements; GetElement returns 0 when the element is read.
    ASSERT_EQ(storedSizes.GetCount(), 3u);
    ASSERT_EQ(storedRates.GetCount(), 4u);
    const Variant expectedSizes[] = {Int32(64), Int32(2048), Int32(-1)};
    for (std::size_t i = 0; i < 3; ++i) {
        Variant element;
        ASSERT_EQ(storedSizes.GetElement(i, element), 0);
        EXPECT_SAME_VALUE(element, expectedSizes[i]);
    }
    const Variant expectedRates[] = {Int32(0), Int32(9), Double(44100.0), Double(48000.0)};
    for (std::size_t i = 0; i < 4; ++i) {
        Variant element;
        ASSERT_EQ(storedRates.GetElement(i, element), 0);
        EXPECT_SAME_VALUE(element, expectedRates[i]);
    }
    // Each list write is reported exactly once, with the same bytes as the value given.
    ASSERT_EQ(log.changes.size(), 2u);
    EXPECT_SAME_VALUE(log.changes[0].second, bufferSizes);
    EXPECT_SAME_VALUE(log.changes[1].second, rates);
}

} // namespace
} // namespace EngineTest
