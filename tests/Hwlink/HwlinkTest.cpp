// The device interface library, loaded by its path through the binding as the
// control panel and the driver load it, over simulated devices.
#include "HwlinkBinding/Hwlink.h"
#include "Utilities/Storage/Variant.h"
#include "devsim/DeviceRegistry.h"

#include "../devsim/ChildProcess.h"
#include "../devsim/TempRuntimeDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using Oryx::Variant;
using Oryx::VariantType;

namespace {

constexpr auto kCallbackBound = 5s; // generous: this checks delivery, not speed

XDI_DeviceID ToXdi(const devsim::DeviceId& id) {
    XDI_DeviceID out;
    std::memcpy(out.bytes, id.bytes.data(), sizeof out.bytes);
    return out;
}

// A value with allocation operations of its own, as VariantEx has: counts
// them, and tags its buffers so that a buffer freed by anyone else, or a
// foreign buffer given to it, is caught.
class CountingVariant : public Variant {
public:
    ~CountingVariant() override { Reset(); }
    void* AllocateData(std::size_t bytes) override {
        ++allocations;
        auto* block = static_cast<unsigned char*>(std::malloc(bytes + kTagSize));
        std::memcpy(block, kTag, kTagSize);
        return block + kTagSize;
    }
    void FreeData(void* data) override {
        ++frees;
        auto* block = static_cast<unsigned char*>(data) - kTagSize;
        EXPECT_EQ(std::memcmp(block, kTag, kTagSize), 0) << "not a buffer of this value";
        std::free(block);
    }
    int allocations = 0;
    int frees = 0;

private:
    static constexpr std::size_t kTagSize = 16;
    static constexpr char kTag[kTagSize + 1] = "CountingVariant";
};

std::vector<std::int64_t> Integers(const Variant& list) {
    std::vector<std::int64_t> out;
    Variant element;
    for (std::size_t i = 0; list.GetElement(i, element) == 0; ++i)
        out.push_back(element.ToInt64());
    return out;
}

Variant Element(const Variant& list, std::size_t index) {
    Variant element;
    EXPECT_EQ(list.GetElement(index, element), 0);
    return element;
}

// Copies a value that the library made. Its object is of the library's own
// class, which shares only the layout and the virtual operations with ours,
// so it is read through those alone.
Variant CopyOf(const Variant& foreign) {
    Variant copy;
    std::size_t size = 0;
    const void* data = foreign.GetRawData(size);
    copy.SetFromTypeAndBytes(foreign.GetTypeCode(), data, size);
    return copy;
}

// Collects what the library reports, from whatever thread.
class Recorder {
public:
    struct Event {
        std::int32_t param;
        Variant value;
        XDI_DeviceID id;
        bool conversionsAgree; // the library's value converts as our copy of it does
    };

    static void Callback(void* context, const XDI_DeviceID* id, std::int32_t param, const Variant* value) {
        auto* self = static_cast<Recorder*>(context);
        const Variant copy = CopyOf(*value);
        std::size_t size = 0, copySize = 0, count = 0, copyCount = 0;
        const bool agree = value->GetType() == copy.GetType() && value->ToBool() == copy.ToBool() &&
                           value->ToUInt() == copy.ToUInt() && value->ToInt64() == copy.ToInt64() &&
                           value->ToFloat() == copy.ToFloat() && value->ToDouble() == copy.ToDouble() &&
                           (value->GetRawData(size), copy.GetRawData(copySize), size == copySize) &&
                           (value->GetArray(count), copy.GetArray(copyCount), count == copyCount) &&
                           (value->AsString() == nullptr) == (copy.AsString() == nullptr);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_events.push_back({param, copy, *id, agree});
        self->m_changed.notify_all();
    }

    // Waits until an event satisfies match; the event, or nullopt at timeout.
    std::optional<Event> WaitFor(const std::function<bool(const Event&)>& match,
                                 std::chrono::milliseconds timeout = kCallbackBound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Event> found;
        m_changed.wait_for(lock, timeout, [&] {
            for (const Event& e : m_events) {
                if (match(e)) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::optional<Event> WaitForParam(std::int32_t param, double value) {
        return WaitFor([=](const Event& e) { return e.param == param && e.value.ToDouble() == value; });
    }

    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class HwlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry = devsim::DeviceRegistry::Open();
        ASSERT_TRUE(registry);
        std::vector<devsim::DeviceId> ids;
        ASSERT_EQ(registry->Plug({}, 1, &ids), devsim::Status::Ok);
        id = ids[0];
        device = registry->OpenDevice(id);
        ASSERT_TRUE(device);
        ASSERT_TRUE(hwlink.Load(HWLINK_LIBRARY_PATH)) << hwlink.ErrorText();
    }
    void TearDown() override { hwlink.Unload(); }

    void Connect() {
        ASSERT_EQ(hwlink.ConnectDevice(ToXdi(id), &Recorder::Callback, &recorder), XDI_OK);
        ASSERT_TRUE(hwlink.IsDeviceConnected());
    }
    devsim::DeviceState State() {
        devsim::DeviceState s;
        EXPECT_EQ(device->Read(s), devsim::Status::Ok);
        return s;
    }

    TempRuntimeDir runtime;
    std::unique_ptr<devsim::DeviceRegistry> registry;
    devsim::DeviceId id;
    std::unique_ptr<devsim::Device> device;
    XDI_Hwlink hwlink;
    Recorder recorder;
};

// ---- The binding ------------------------------------------------------------------

TEST(HwlinkBindingTest, WithoutALibraryEveryOperationFails) {
    XDI_Hwlink binding;
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_FALSE(binding.Load("/nonexistent/libHwlink.so"));
    EXPECT_FALSE(binding.ErrorText().empty());
    Variant value;
    EXPECT_EQ(binding.FindDevices(value), -1);
    EXPECT_EQ(binding.ConnectDevice(XDI_DeviceID{}, &Recorder::Callback, nullptr), -1);
    EXPECT_EQ(binding.RequestParamValues(0, 11), -1);
    EXPECT_EQ(binding.GetParamValue(5, value), -1);
    EXPECT_EQ(binding.SetParamValue(5, value), -1);
    EXPECT_FALSE(binding.IsDeviceConnected());
    EXPECT_EQ(binding.DisconnectDevice(), -1);
    EXPECT_EQ(binding.ReleaseAll(), -1);
}

TEST(HwlinkBindingTest, ResolvesByNameAndReleasesBeforeUnloading) {
    TempRuntimeDir runtime;
    const std::string log = runtime.Path() + "/release.log";
    setenv("HWLINK_STUB_LOG", log.c_str(), 1);
    auto released = [&] {
        std::ifstream in(log);
        std::string text;
        std::getline(in, text);
        return text;
    };
    {
        XDI_Hwlink binding(HWLINK_PARTIAL_LIBRARY_PATH);
        ASSERT_TRUE(binding.IsLoaded()) << binding.ErrorText();
        Variant value;
        EXPECT_EQ(binding.FindDevices(value), 7); // passed through as the library returns it
        EXPECT_EQ(binding.ConnectDevice(XDI_DeviceID{}, &Recorder::Callback, nullptr), -1);
        EXPECT_EQ(binding.GetParamValue(5, value), -1);
        EXPECT_EQ(binding.SetParamValue(5, value), -1);
        EXPECT_FALSE(binding.IsDeviceConnected());
        EXPECT_EQ(binding.DisconnectDevice(), -1);
        EXPECT_EQ(released(), "");
        binding.Unload();
        EXPECT_EQ(released(), "R");
        EXPECT_FALSE(binding.IsLoaded());
        EXPECT_EQ(binding.FindDevices(value), -1);

        ASSERT_TRUE(binding.Load(HWLINK_PARTIAL_LIBRARY_PATH));
        // Loading another library releases the first.
        ASSERT_TRUE(binding.Load(HWLINK_LIBRARY_PATH));
        EXPECT_EQ(released(), "RR");
    }
    unsetenv("HWLINK_STUB_LOG");
}

// ---- Finding and reading ------------------------------------------------------------

TEST_F(HwlinkTest, FindDevicesUsesTheCallersAllocation) {
    std::vector<devsim::DeviceId> more;
    ASSERT_EQ(registry->Plug({}, 2, &more), devsim::Status::Ok);
    ASSERT_EQ(registry->Unplug(more[0]), devsim::Status::Ok);

    CountingVariant value;
    value.SetBytes("old", 3); // owned data that the library must release
    ASSERT_EQ(value.allocations, 1);
    ASSERT_EQ(hwlink.FindDevices(value), XDI_OK);
    EXPECT_EQ(value.frees, 1);
    EXPECT_EQ(value.allocations, 2);
    ASSERT_EQ(value.GetType(), VariantType::Bytes);
    ASSERT_EQ(value.GetSize(), 64u); // the two attached devices
    std::size_t size = 0;
    const auto* bytes = static_cast<const unsigned char*>(value.GetRawData(size));
    EXPECT_EQ(std::memcmp(bytes, id.bytes.data(), 32), 0);
    EXPECT_EQ(std::memcmp(bytes + 32, more[1].bytes.data(), 32), 0);

    // No attached device: an empty value, the old buffer released.
    ASSERT_EQ(registry->Unplug(id), devsim::Status::Ok);
    ASSERT_EQ(registry->Unplug(more[1]), devsim::Status::Ok);
    ASSERT_EQ(hwlink.FindDevices(value), XDI_OK);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.frees, 2);
}

TEST_F(HwlinkTest, ReadsEveryParameter) {
    Connect();
    CountingVariant value;
    auto get = [&](std::int32_t param) -> const Variant& {
        EXPECT_EQ(hwlink.GetParamValue(param, value), XDI_OK) << param;
        return value;
    };

    EXPECT_EQ(get(0).GetType(), VariantType::Int32);
    EXPECT_EQ(get(0).ToInt64(), State().versionA);
    EXPECT_EQ(get(1).ToInt64(), State().versionB);
    EXPECT_EQ(Integers(get(2)), (std::vector<std::int64_t>{64, 2048, -1}));
    EXPECT_EQ(get(3).GetType(), VariantType::Int32);
    EXPECT_EQ(get(3).ToInt64(), 256);

    const Variant& rates = get(4);
    ASSERT_EQ(rates.GetType(), VariantType::List);
    ASSERT_EQ(rates.GetCount(), 8u);
    EXPECT_EQ(Element(rates, 0).GetType(), VariantType::Int32);
    EXPECT_EQ(Element(rates, 0).ToInt64(), 1); // 48000 selected
    EXPECT_GE(Element(rates, 1).ToInt64(), 6); // no rate locked
    EXPECT_EQ(Element(rates, 2).GetType(), VariantType::Double);
    EXPECT_EQ(Element(rates, 2).ToDouble(), 44100.0);
    EXPECT_EQ(Element(rates, 7).ToDouble(), 192000.0);

    EXPECT_EQ(get(5).GetType(), VariantType::Double);
    EXPECT_EQ(get(5).ToDouble(), 48000.0);
    EXPECT_EQ(get(6).ToInt64(), 0);
    EXPECT_EQ(get(7).ToInt64(), 1);

    const Variant& sources = get(8);
    ASSERT_EQ(sources.GetCount(), 4u);
    const std::int64_t kinds[] = {0, 0x73706466, 0x6164746F, 0x77726463};
    for (std::size_t i = 0; i < 4; ++i) {
        const Variant source = Element(sources, i);
        ASSERT_EQ(source.GetType(), VariantType::List);
        EXPECT_EQ(Integers(source), (std::vector<std::int64_t>{kinds[i], static_cast<std::int64_t>(i)}));
    }

    EXPECT_EQ(get(9).GetType(), VariantType::Bool);
    EXPECT_FALSE(get(9).ToBool());
    EXPECT_EQ(get(10).ToInt64(), 0);
    EXPECT_EQ(get(-2).GetType(), VariantType::Bool);
    EXPECT_TRUE(get(-2).ToBool());

    const Variant& latencies = get(-248);
    ASSERT_EQ(latencies.GetCount(), 2u);
    EXPECT_EQ(Element(latencies, 0).ToDouble(), 256.0 + State().inputLatencyExtra);
    EXPECT_EQ(Element(latencies, 1).ToDouble(), 256.0 + State().outputLatencyExtra);

    EXPECT_EQ(get(-249).GetType(), VariantType::Bytes);
    EXPECT_EQ(get(-249).GetSize(), 24u);
    EXPECT_FALSE(get(-250).ToBool());
    EXPECT_FALSE(get(-251).ToBool());

    // Every owned value came from the caller's allocation and went back to it.
    EXPECT_GT(value.allocations, 0);
    EXPECT_EQ(value.frees, value.allocations);

    // An unknown parameter empties the value and fails.
    value.SetBytes("x", 1);
    EXPECT_LT(hwlink.GetParamValue(11, value), 0);
    EXPECT_TRUE(value.IsEmpty());
}

// ---- Writing --------------------------------------------------------------------------

TEST_F(HwlinkTest, WritesTheWritableParameters) {
    Connect();
    Variant v;
    v.SetInt32(1024);
    ASSERT_EQ(hwlink.SetParamValue(3, v), XDI_OK);
    EXPECT_EQ(State().bufferSize, 1024);
    EXPECT_EQ(State().inputLatency, 1024 + State().inputLatencyExtra); // the latencies follow

    v.SetDouble(96000.0);
    ASSERT_EQ(hwlink.SetParamValue(5, v), XDI_OK);
    Variant read;
    ASSERT_EQ(hwlink.GetParamValue(5, read), XDI_OK);
    EXPECT_EQ(read.ToDouble(), 96000.0);
    ASSERT_EQ(hwlink.GetParamValue(4, read), XDI_OK);
    EXPECT_EQ(Element(read, 0).ToInt64(), 3); // the selected index follows

    v.SetInt32(2);
    ASSERT_EQ(hwlink.SetParamValue(6, v), XDI_OK);
    EXPECT_EQ(State().selectedClockSource, 2u);
    v.SetDouble(512.0); // a whole number in another numeric kind
    ASSERT_EQ(hwlink.SetParamValue(3, v), XDI_OK);
    EXPECT_EQ(State().bufferSize, 512);

    v.SetBool(true);
    ASSERT_EQ(hwlink.SetParamValue(-251, v), XDI_OK);
    EXPECT_EQ(State().monitorFlagA, 1u);
    EXPECT_EQ(State().monitorFlagB, 0u);
    ASSERT_EQ(hwlink.SetParamValue(-250, v), XDI_OK);
    EXPECT_EQ(State().monitorFlagB, 1u);
    ASSERT_EQ(hwlink.GetParamValue(-251, read), XDI_OK);
    EXPECT_TRUE(read.ToBool());

    // The monitor level record, borrowed from the caller as the driver sends it.
    devsim::MonitorLevels levels{-6.0, -12.5, 3, 0};
    v.SetBorrowedBytes(&levels, sizeof levels);
    ASSERT_EQ(hwlink.SetParamValue(-249, v), XDI_OK);
    EXPECT_EQ(State().inputMonitorLevels[3].levelA, -6.0);
    EXPECT_EQ(State().inputMonitorLevels[3].levelB, -12.5);
    ASSERT_EQ(hwlink.GetParamValue(-249, read), XDI_OK);
    ASSERT_EQ(read.GetSize(), sizeof levels);
    std::size_t size = 0;
    EXPECT_EQ(std::memcmp(read.GetRawData(size), &levels, sizeof levels), 0);
}

TEST_F(HwlinkTest, RefusedWritesChangeNothing) {
    Connect();
    devsim::MonitorLevels levels{-6.0, -6.0, 8, 0}; // channel 8 of 8 inputs
    devsim::MonitorLevels nanLevels{std::nan(""), 0.0, 0, 0};
    struct Case {
        const char* what;
        std::int32_t param;
        std::function<void(Variant&)> set;
        std::int32_t expected;
    } cases[] = {
        {"unknown id 11", 11, [](Variant& v) { v.SetInt32(1); }, XDI_E_UNKNOWN_PARAM},
        {"unknown id -3", -3, [](Variant& v) { v.SetInt32(1); }, XDI_E_UNKNOWN_PARAM},
        {"unknown id -252", -252, [](Variant& v) { v.SetBool(true); }, XDI_E_UNKNOWN_PARAM},
        {"versions", 0, [](Variant& v) { v.SetInt32(5); }, XDI_E_READ_ONLY},
        {"range", 2, [](Variant& v) { v.SetInt32(5); }, XDI_E_READ_ONLY},
        {"rate list", 4, [](Variant& v) { v.SetInt32(0); }, XDI_E_READ_ONLY},
        {"clock status", 7, [](Variant& v) { v.SetInt32(0); }, XDI_E_READ_ONLY},
        {"clock list", 8, [](Variant& v) { v.SetInt32(0); }, XDI_E_READ_ONLY},
        {"streaming", 9, [](Variant& v) { v.SetBool(true); }, XDI_E_READ_ONLY},
        {"audio status B", 10, [](Variant& v) { v.SetInt32(1); }, XDI_E_READ_ONLY},
        {"attached", -2, [](Variant& v) { v.SetBool(false); }, XDI_E_READ_ONLY},
        {"latencies", -248, [](Variant& v) { v.SetInt32(0); }, XDI_E_READ_ONLY},
        {"size as text", 3, [](Variant& v) { v.SetText("512"); }, XDI_E_WRONG_KIND},
        {"size as a fraction", 3, [](Variant& v) { v.SetDouble(256.5); }, XDI_E_WRONG_KIND},
        {"size as bool", 3, [](Variant& v) { v.SetBool(true); }, XDI_E_WRONG_KIND},
        {"size empty", 3, [](Variant& v) { v.Reset(); }, XDI_E_WRONG_KIND},
        {"rate as bool", 5, [](Variant& v) { v.SetBool(true); }, XDI_E_WRONG_KIND},
        {"rate as text", 5, [](Variant& v) { v.SetText("96000"); }, XDI_E_WRONG_KIND},
        {"clock as bytes", 6, [](Variant& v) { v.SetBytes("\1\0\0\0", 4); }, XDI_E_WRONG_KIND},
        {"flag as double", -251, [](Variant& v) { v.SetDouble(1.0); }, XDI_E_WRONG_KIND},
        {"levels as integer", -249, [](Variant& v) { v.SetInt32(3); }, XDI_E_WRONG_KIND},
        {"levels of 23 bytes", -249, [&](Variant& v) { v.SetBorrowedBytes(&levels, 23); }, XDI_E_WRONG_KIND},
        {"size off the doubling range", 3, [](Variant& v) { v.SetInt32(384); }, XDI_E_OUT_OF_RANGE},
        {"size above the range", 3, [](Variant& v) { v.SetInt32(4096); }, XDI_E_OUT_OF_RANGE},
        {"size negative", 3, [](Variant& v) { v.SetInt32(-256); }, XDI_E_OUT_OF_RANGE},
        {"rate not in the list", 5, [](Variant& v) { v.SetDouble(12345.0); }, XDI_E_OUT_OF_RANGE},
        {"rate NaN", 5, [](Variant& v) { v.SetDouble(std::nan("")); }, XDI_E_OUT_OF_RANGE},
        {"clock index 4 of 4", 6, [](Variant& v) { v.SetInt32(4); }, XDI_E_OUT_OF_RANGE},
        {"clock index -1", 6, [](Variant& v) { v.SetInt32(-1); }, XDI_E_OUT_OF_RANGE},
        {"levels of a channel beyond the inputs", -249,
         [&](Variant& v) { v.SetBorrowedBytes(&levels, sizeof levels); }, XDI_E_OUT_OF_RANGE},
        {"levels not a number", -249, [&](Variant& v) { v.SetBorrowedBytes(&nanLevels, sizeof nanLevels); },
         XDI_E_OUT_OF_RANGE},
    };
    const devsim::DeviceState before = State();
    for (const Case& c : cases) {
        const devsim::ChangeMark mark = device->Mark();
        Variant v;
        c.set(v);
        EXPECT_EQ(hwlink.SetParamValue(c.param, v), c.expected) << c.what;
        const devsim::DeviceState after = State();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.what;
        EXPECT_EQ(device->Mark(), mark) << c.what;
    }
}

TEST_F(HwlinkTest, BufferSizesOfAStepRange) {
    devsim::PlugOptions options;
    options.bufferRange = {32, 1024, 32};
    std::vector<devsim::DeviceId> ids;
    ASSERT_EQ(registry->Plug(options, 1, &ids), devsim::Status::Ok);
    ASSERT_EQ(hwlink.ConnectDevice(ToXdi(ids[0]), &Recorder::Callback, &recorder), XDI_OK);

    Variant v;
    ASSERT_EQ(hwlink.GetParamValue(2, v), XDI_OK);
    EXPECT_EQ(Integers(v), (std::vector<std::int64_t>{32, 1024, 32}));
    for (auto [size, expected] : {std::pair{96, XDI_OK},
                                  {100, XDI_E_OUT_OF_RANGE},
                                  {1024, XDI_OK},
                                  {16, XDI_E_OUT_OF_RANGE},
                                  {1056, XDI_E_OUT_OF_RANGE}}) {
        v.SetInt32(size);
        EXPECT_EQ(hwlink.SetParamValue(3, v), expected) << size;
    }
    ASSERT_EQ(hwlink.GetParamValue(3, v), XDI_OK);
    EXPECT_EQ(v.ToInt64(), 1024);
}

// ---- Connections and the value callback --------------------------------------------------

TEST_F(HwlinkTest, ConnectChecksTheDevice) {
    devsim::DeviceId unknown = id;
    unknown.bytes[31] ^= 0xFF;
    EXPECT_EQ(hwlink.ConnectDevice(ToXdi(unknown), &Recorder::Callback, &recorder), XDI_E_NO_DEVICE);
    EXPECT_FALSE(hwlink.IsDeviceConnected());
    EXPECT_EQ(hwlink.ConnectDevice(ToXdi(id), nullptr, &recorder), XDI_E_INVALID_ARG);
    ASSERT_EQ(registry->Unplug(id), devsim::Status::Ok);
    EXPECT_EQ(hwlink.ConnectDevice(ToXdi(id), &Recorder::Callback, &recorder), XDI_E_NOT_ATTACHED);
    EXPECT_FALSE(hwlink.IsDeviceConnected());
    EXPECT_EQ(hwlink.RequestParamValues(0, 11), XDI_E_NOT_CONNECTED);
}

TEST_F(HwlinkTest, ChangesMadeInThisProcessReachTheCallback) {
    Connect();
    Variant v;
    v.SetDouble(88200.0);
    ASSERT_EQ(hwlink.SetParamValue(5, v), XDI_OK);
    const auto rate = recorder.WaitForParam(5, 88200.0);
    ASSERT_TRUE(rate);
    EXPECT_EQ(std::memcmp(rate->id.bytes, id.bytes.data(), 32), 0);
    const auto list = recorder.WaitFor(
        [](const Recorder::Event& e) { return e.param == 4 && Element(e.value, 0).ToInt64() == 2; });
    EXPECT_TRUE(list);

    // A change made directly in the device state is reported as well.
    ASSERT_EQ(device->Update([](devsim::DeviceState& s) {
        s.streaming = 1;
        s.clockStatus = devsim::kClockRateMismatch;
    }),
              devsim::Status::Ok);
    EXPECT_TRUE(recorder.WaitForParam(9, 1.0));
    EXPECT_TRUE(recorder.WaitForParam(7, 2.0));
    // Only parameters that changed were reported.
    for (const auto& e : recorder.Events())
        EXPECT_TRUE(e.param == 4 || e.param == 5 || e.param == 7 || e.param == 9) << e.param;
}

TEST_F(HwlinkTest, AValueSetInAnotherProcessReachesTheCallback) {
    // The child is forked before this process starts any thread.
    Pipe go;
    ChildProcess child([&] {
        if (!go.Receive())
            return 1;
        XDI_Hwlink other(HWLINK_LIBRARY_PATH);
        Variant found;
        if (other.FindDevices(found) != XDI_OK || found.GetSize() != 32)
            return 2;
        XDI_DeviceID first;
        std::size_t size = 0;
        std::memcpy(first.bytes, found.GetRawData(size), 32);
        if (other.ConnectDevice(
                first, [](void*, const XDI_DeviceID*, std::int32_t, const Variant*) {}, nullptr) != XDI_OK)
            return 3;
        Variant v;
        v.SetInt32(1024);
        if (other.SetParamValue(3, v) != XDI_OK)
            return 4;
        v.SetInt32(3);
        if (other.SetParamValue(6, v) != XDI_OK)
            return 5;
        other.DisconnectDevice();
        return 0;
    });
    ASSERT_TRUE(child.Started());
    Connect();
    go.Send();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(recorder.WaitForParam(3, 1024.0));
    EXPECT_TRUE(recorder.WaitForParam(6, 3.0));
}

TEST_F(HwlinkTest, UnplugAndRemovalAreReportedAsDetached) {
    Pipe go;
    ChildProcess child([&] {
        if (!go.Receive())
            return 1;
        auto registry2 = devsim::DeviceRegistry::Open();
        return registry2 && registry2->Unplug(id) == devsim::Status::Ok ? 0 : 2;
    });
    ASSERT_TRUE(child.Started());
    Connect();
    go.Send();
    EXPECT_EQ(child.Wait(), 0);

    const auto detached = recorder.WaitFor([](const Recorder::Event& e) {
        return e.param == -2 && e.value.GetType() == VariantType::Bool && !e.value.ToBool();
    });
    ASSERT_TRUE(detached);
    Variant v;
    ASSERT_EQ(hwlink.GetParamValue(-2, v), XDI_OK);
    EXPECT_FALSE(v.ToBool());
    EXPECT_TRUE(hwlink.IsDeviceConnected()); // the connection stays
    v.SetInt32(512);
    EXPECT_EQ(hwlink.SetParamValue(3, v), XDI_E_NOT_ATTACHED);

    recorder.Clear();
    devsim::PlugOptions again;
    again.identifier = id;
    ASSERT_EQ(registry->Plug(again), devsim::Status::Ok);
    EXPECT_TRUE(recorder.WaitFor([](const Recorder::Event& e) { return e.param == -2 && e.value.ToBool(); }));

    recorder.Clear();
    ASSERT_EQ(registry->Remove(id), devsim::Status::Ok);
    EXPECT_TRUE(
        recorder.WaitFor([](const Recorder::Event& e) { return e.param == -2 && !e.value.ToBool(); }));
}

TEST_F(HwlinkTest, RequestParamValuesReportsTheCurrentValues) {
    Connect();
    EXPECT_EQ(hwlink.RequestParamValues(100, 5), XDI_E_UNKNOWN_PARAM);
    ASSERT_EQ(hwlink.RequestParamValues(0, 11), XDI_OK);
    for (std::int32_t param = 0; param <= 10; ++param)
        EXPECT_TRUE(recorder.WaitFor([=](const Recorder::Event& e) { return e.param == param; })) << param;
    EXPECT_TRUE(recorder.WaitForParam(5, 48000.0));
    // Values of every kind the library reports (integers, double, bool, lists)
    // convert through the library's own operations as through ours.
    for (const auto& e : recorder.Events())
        EXPECT_TRUE(e.conversionsAgree) << e.param;
}

TEST_F(HwlinkTest, DisconnectAndReleaseAllEndTheConnections) {
    Connect();
    ASSERT_EQ(hwlink.DisconnectDevice(), XDI_OK);
    EXPECT_FALSE(hwlink.IsDeviceConnected());
    EXPECT_EQ(hwlink.DisconnectDevice(), XDI_E_NOT_CONNECTED);

    // Connecting twice with the same callback makes one connection.
    Connect();
    Connect();
    recorder.Clear();
    Variant v;
    v.SetInt32(128);
    ASSERT_EQ(hwlink.SetParamValue(3, v), XDI_OK);
    ASSERT_TRUE(recorder.WaitForParam(3, 128.0));
    v.SetInt32(2);
    ASSERT_EQ(hwlink.SetParamValue(6, v), XDI_OK);
    ASSERT_TRUE(recorder.WaitForParam(6, 2.0));
    int sizeReports = 0;
    for (const auto& e : recorder.Events())
        sizeReports += e.param == 3;
    EXPECT_EQ(sizeReports, 1);

    ASSERT_EQ(hwlink.ReleaseAll(), XDI_OK);
    EXPECT_FALSE(hwlink.IsDeviceConnected());
    hwlink.Unload();
    EXPECT_EQ(hwlink.GetParamValue(3, v), -1);
}

TEST_F(HwlinkTest, TheCallbackMayDisconnectItsOwnDevice) {
    struct Context {
        XDI_Hwlink* binding;
        std::mutex mutex;
        std::condition_variable done;
        std::int32_t status = 1;
    } context{&hwlink, {}, {}, 1};
    auto callback = [](void* c, const XDI_DeviceID*, std::int32_t, const Variant*) {
        auto* ctx = static_cast<Context*>(c);
        std::lock_guard<std::mutex> lock(ctx->mutex);
        if (ctx->status == 1) {
            ctx->status = ctx->binding->DisconnectDevice();
            ctx->done.notify_all();
        }
    };
    ASSERT_EQ(hwlink.ConnectDevice(ToXdi(id), callback, &context), XDI_OK);
    Variant v;
    v.SetInt32(512);
    ASSERT_EQ(hwlink.SetParamValue(3, v), XDI_OK);
    {
        std::unique_lock<std::mutex> lock(context.mutex);
        ASSERT_TRUE(context.done.wait_for(lock, kCallbackBound, [&] { return context.status != 1; }));
        EXPECT_EQ(context.status, XDI_OK);
    }
    EXPECT_FALSE(hwlink.IsDeviceConnected());
    hwlink.Unload(); // joins the thread that disconnected itself
}

} // namespace
