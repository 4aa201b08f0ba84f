// The device interface library's connections: device checks, values changed
// in this and in another process reaching the callback, unplug and removal,
// disconnecting (also from inside the callback) and releasing everything.
#include "HwlinkFixture.h"

namespace {

using namespace hwlink_test;

// What the other process does in AValueSetInAnotherProcessReachesTheCallback:
// connects the first device through its own copy of the library and sets
// two values. 0 when all went well.
int SetValuesThroughTheLibrary() {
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
}

int UnplugInAnotherProcess(const devsim::DeviceId& id) {
    auto registry2 = devsim::DeviceRegistry::Open();
    return registry2 && registry2->Unplug(id) == devsim::Status::Ok ? 0 : 2;
}

#ifdef _WIN32
// The roles of the test program started again as a child (ChildRole.h).
const child_role::Register setRole("hwlink-set", [] {
    child_role::SignalReady();
    return child_role::WaitForGo() ? SetValuesThroughTheLibrary() : 1;
});
const child_role::Register unplugRole("unplug", [] {
    child_role::SignalReady();
    const std::optional<devsim::DeviceId> id = devsim::DeviceId::FromHex(child_role::Device());
    return child_role::WaitForGo() && id ? UnplugInAnotherProcess(*id) : 1;
});
#endif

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
#ifdef _WIN32
    child_role::ChildProcess child("hwlink-set", id.ToHex());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitReady());
    Connect();
    child.Go();
#else
    // The child is forked before this process starts any thread.
    Pipe go;
    ChildProcess child([&] { return go.Receive() ? SetValuesThroughTheLibrary() : 1; });
    ASSERT_TRUE(child.Started());
    Connect();
    go.Send();
#endif
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(recorder.WaitForParam(3, 1024.0));
    EXPECT_TRUE(recorder.WaitForParam(6, 3.0));
}

TEST_F(HwlinkTest, UnplugAndRemovalAreReportedAsDetached) {
#ifdef _WIN32
    child_role::ChildProcess child("unplug", id.ToHex());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitReady());
    Connect();
    child.Go();
#else
    Pipe go;
    ChildProcess child([&] { return go.Receive() ? UnplugInAnotherProcess(id) : 1; });
    ASSERT_TRUE(child.Started());
    Connect();
    go.Send();
#endif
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

#ifdef _WIN32
// A child started in a role plays it here, before the tests run.
[[maybe_unused]] static const bool runChildRole = child_role::RunChildRoleIfAsked();
#endif
