// The device interface library, loaded by its path through the binding as the
// control panel and the driver load it, over simulated devices.
#include "HwlinkFixture.h"

#include "Support/ScopedEnv.h"

namespace {

using namespace hwlink_test;

// ---- The binding ------------------------------------------------------------------

TEST(HwlinkBindingTest, WithoutALibraryEveryOperationFails) {
    // A binding constructed without a path has no library, so every operation below must report -1
    // instead of calling an entry point that was never resolved, and IsDeviceConnected must report
    // false.
    XDI_Hwlink binding;
    EXPECT_FALSE(binding.IsLoaded());
    // Loading a missing file fails, sets a non-empty error text and leaves the binding unloaded,
    // so the calls that follow still take the no-library path.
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
    // The partial library appends "R" to the file named by HWLINK_STUB_LOG each time its
    // XDI_ReleaseAll runs, so the first line of that log counts releases; ScopedEnv sets the
    // variable for this test only.
    TempRuntimeDir runtime;
    const std::string log = runtime.Path() + "/release.log";
    test_support::ScopedEnv logFile("HWLINK_STUB_LOG", log);
    // Reads the log's first line; a log that does not exist yet gives an empty string, which is
    // how "no release so far" shows.
    auto released = [&] {
        std::ifstream in(log);
        std::string text;
        std::getline(in, text);
        return text;
    };
    {
        // The partial library exports only XDI_FindDevices and XDI_ReleaseAll, so loading
        // succeeds, while each operation whose export is absent fails with -1 instead of failing
        // the whole load.
        XDI_Hwlink binding(HWLINK_PARTIAL_LIBRARY_PATH);
        ASSERT_TRUE(binding.IsLoaded()) << binding.ErrorText();
        Variant value;
        EXPECT_EQ(binding.FindDevices(value), 7); // passed through as the library returns it
        EXPECT_EQ(binding.ConnectDevice(XDI_DeviceID{}, &Recorder::Callback, nullptr), -1);
        EXPECT_EQ(binding.GetParamValue(5, value), -1);
        EXPECT_EQ(binding.SetParamValue(5, value), -1);
        EXPECT_FALSE(binding.IsDeviceConnected());
        EXPECT_EQ(binding.DisconnectDevice(), -1);
        // No operation so far has released the library; only Unload or a new Load does.
        EXPECT_EQ(released(), "");
        // Unload calls the library's XDI_ReleaseAll before unloading it, which writes the first
        // "R"; afterwards FindDevices is back on the no-library path and returns -1.
        binding.Unload();
        EXPECT_EQ(released(), "R");
        EXPECT_FALSE(binding.IsLoaded());
        EXPECT_EQ(binding.FindDevices(value), -1);

        ASSERT_TRUE(binding.Load(HWLINK_PARTIAL_LIBRARY_PATH));
        // Loading another library releases the first.
        ASSERT_TRUE(binding.Load(HWLINK_LIBRARY_PATH));
        // The log is checked while the second library is still loaded; the binding's destruction
        // at the end of the scope is not checked here.
        EXPECT_EQ(released(), "RR");
    }
}

// ---- Finding and reading ------------------------------------------------------------

TEST_F(HwlinkTest, FindDevicesUsesTheCallersAllocation) {
    // Plugs two more devices beside the fixture's `id` and unplugs the first, so the expected list
    // is `id` followed by more[1].
    std::vector<devsim::DeviceId> more;
    ASSERT_EQ(registry->Plug({}, 2, &more), devsim::Status::Ok);
    ASSERT_EQ(registry->Unplug(more[0]), devsim::Status::Ok);

    // CountingVariant counts the allocations and frees of its owned data, so the test can see that
    // the library replaces the value through the variant's own allocation.
    CountingVariant value;
    value.SetBytes("old", 3); // owned data that the library must release
    ASSERT_EQ(value.allocations, 1);
    // The old three bytes are freed (frees 1) and the device list is allocated (allocations 2).
    ASSERT_EQ(hwlink.FindDevices(value), XDI_OK);
    EXPECT_EQ(value.frees, 1);
    EXPECT_EQ(value.allocations, 2);
    ASSERT_EQ(value.GetType(), VariantType::Bytes);
    // Each device id takes 32 bytes, so two devices give 2 × 32 = 64 bytes, `id` at offset 0 and
    // more[1] at offset 32.
    ASSERT_EQ(value.GetSize(), 64u); // the two attached devices
    std::size_t size = 0;
    const auto* bytes = static_cast<const unsigned char*>(value.GetRawData(size));
    EXPECT_EQ(std::memcmp(bytes, id.bytes.data(), 32), 0);
    EXPECT_EQ(std::memcmp(bytes + 32, more[1].bytes.data(), 32), 0);

    // No attached device: an empty value, the old buffer released.
    ASSERT_EQ(registry->Unplug(id), devsim::Status::Ok);
    ASSERT_EQ(registry->Unplug(more[1]), devsim::Status::Ok);
    // With no device attached the value ends empty and the 64-byte buffer from the first call is
    // freed, making frees 2.
    ASSERT_EQ(hwlink.FindDevices(value), XDI_OK);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.frees, 2);
}

// Reads each parameter the library answers, 0 to 10 and -2, -248 to -251, checking its kind and
// value against the simulated device's state.
TEST_F(HwlinkTest, ReadsEveryParameter) {
    Connect();
    CountingVariant value;
    // One variant serves every read, so each read must free the previous owned value; the returned
    // reference sees the next read's result, so each value is checked before get is called again.
    auto get = [&](std::int32_t param) -> const Variant& {
        EXPECT_EQ(hwlink.GetParamValue(param, value), XDI_OK) << param;
        return value;
    };

    EXPECT_EQ(get(0).GetType(), VariantType::Int32);
    EXPECT_EQ(get(0).ToInt64(), State().versionA);
    EXPECT_EQ(get(1).ToInt64(), State().versionB);
    // Parameter 2 is the buffer size range as three integers; with -1 as the third entry the sizes
    // double from the minimum, as the refused write of 384 shows, while a positive third entry is
    // a fixed step.
    EXPECT_EQ(Integers(get(2)), (std::vector<std::int64_t>{64, 2048, -1}));
    EXPECT_EQ(get(3).GetType(), VariantType::Int32);
    EXPECT_EQ(get(3).ToInt64(), 256);

    // Parameter 4 is a list of eight: element 0 is the selected rate index, element 1 the locked
    // index, elements 2 to 7 the six rates as doubles, so index i names element i + 2: index 1 is
    // element 3, 48000.
    const Variant& rates = get(4);
    ASSERT_EQ(rates.GetType(), VariantType::List);
    ASSERT_EQ(rates.GetCount(), 8u);
    EXPECT_EQ(Element(rates, 0).GetType(), VariantType::Int32);
    EXPECT_EQ(Element(rates, 0).ToInt64(), 1); // 48000 selected
    // An index of 6 or more is past the six rates, which is how no lock shows.
    EXPECT_GE(Element(rates, 1).ToInt64(), 6); // no rate locked
    EXPECT_EQ(Element(rates, 2).GetType(), VariantType::Double);
    EXPECT_EQ(Element(rates, 2).ToDouble(), 44100.0);
    EXPECT_EQ(Element(rates, 7).ToDouble(), 192000.0);

    EXPECT_EQ(get(5).GetType(), VariantType::Double);
    EXPECT_EQ(get(5).ToDouble(), 48000.0);
    EXPECT_EQ(get(6).ToInt64(), 0);
    EXPECT_EQ(get(7).ToInt64(), 1);

    // Parameter 8 gives one two-integer list per clock source, a kind code followed by the
    // source's own position i; source 0 has kind 0.
    const Variant& sources = get(8);
    ASSERT_EQ(sources.GetCount(), 4u);
    const std::int64_t kinds[] = {0, 0x73706466, 0x6164746F, 0x77726463};
    for (std::size_t i = 0; i < 4; ++i) {
        const Variant source = Element(sources, i);
        ASSERT_EQ(source.GetType(), VariantType::List);
        EXPECT_EQ(Integers(source), (std::vector<std::int64_t>{kinds[i], static_cast<std::int64_t>(i)}));
    }

    // Parameters 9 and -2 are Bool: the connected device is not streaming and is attached.
    EXPECT_EQ(get(9).GetType(), VariantType::Bool);
    EXPECT_FALSE(get(9).ToBool());
    EXPECT_EQ(get(10).ToInt64(), 0);
    EXPECT_EQ(get(-2).GetType(), VariantType::Bool);
    EXPECT_TRUE(get(-2).ToBool());

    // Parameter -248 gives input and output latency as doubles: the buffer size 256 plus each
    // direction's extra latency from the device state.
    const Variant& latencies = get(-248);
    ASSERT_EQ(latencies.GetCount(), 2u);
    EXPECT_EQ(Element(latencies, 0).ToDouble(), 256.0 + State().inputLatencyExtra);
    EXPECT_EQ(Element(latencies, 1).ToDouble(), 256.0 + State().outputLatencyExtra);

    // Parameter -249 reads as 24 bytes, which the write test below shows to be
    // sizeof(devsim::MonitorLevels).
    EXPECT_EQ(get(-249).GetType(), VariantType::Bytes);
    EXPECT_EQ(get(-249).GetSize(), 24u);
    EXPECT_FALSE(get(-250).ToBool());
    EXPECT_FALSE(get(-251).ToBool());

    // Every owned value came from the caller's allocation and went back to it.
    EXPECT_GT(value.allocations, 0);
    // Equal counts show that each owned value placed in the variant was freed again through the
    // same variant by the next read.
    EXPECT_EQ(value.frees, value.allocations);

    // An unknown parameter empties the value and fails.
    value.SetBytes("x", 1);
    // Id 11 is past the known ids: the call returns a negative code and empties the variant,
    // dropping the one byte set just before.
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
    // Writing the buffer size also recomputes the latencies as size plus extra, here 1024 +
    // inputLatencyExtra.
    EXPECT_EQ(State().inputLatency, 1024 + State().inputLatencyExtra); // the latencies follow

    v.SetDouble(96000.0);
    ASSERT_EQ(hwlink.SetParamValue(5, v), XDI_OK);
    Variant read;
    ASSERT_EQ(hwlink.GetParamValue(5, read), XDI_OK);
    EXPECT_EQ(read.ToDouble(), 96000.0);
    ASSERT_EQ(hwlink.GetParamValue(4, read), XDI_OK);
    // 96000 sits at index 3 of the rate list, element 5, so the selected index in parameter 4
    // moves with the written rate.
    EXPECT_EQ(Element(read, 0).ToInt64(), 3); // the selected index follows

    v.SetInt32(2);
    ASSERT_EQ(hwlink.SetParamValue(6, v), XDI_OK);
    EXPECT_EQ(State().selectedClockSource, 2u);
    // 512.0 is accepted because it has no fractional part; 256.5 is refused with XDI_E_WRONG_KIND
    // in the refused-writes cases.
    v.SetDouble(512.0); // a whole number in another numeric kind
    ASSERT_EQ(hwlink.SetParamValue(3, v), XDI_OK);
    EXPECT_EQ(State().bufferSize, 512);

    v.SetBool(true);
    // Ids -251 and -250 drive separate flags: writing -251 leaves monitorFlagB at 0 until -250 is
    // written, and reading -251 returns its flag as Bool.
    ASSERT_EQ(hwlink.SetParamValue(-251, v), XDI_OK);
    EXPECT_EQ(State().monitorFlagA, 1u);
    EXPECT_EQ(State().monitorFlagB, 0u);
    ASSERT_EQ(hwlink.SetParamValue(-250, v), XDI_OK);
    EXPECT_EQ(State().monitorFlagB, 1u);
    ASSERT_EQ(hwlink.GetParamValue(-251, read), XDI_OK);
    EXPECT_TRUE(read.ToBool());

    // The monitor level record, borrowed from the caller as the driver sends it.
    devsim::MonitorLevels levels{-6.0, -12.5, 3, 0};
    // The variant borrows `levels` from this stack frame, so the record must outlive the call; its
    // channel field 3 selects inputMonitorLevels[3].
    v.SetBorrowedBytes(&levels, sizeof levels);
    ASSERT_EQ(hwlink.SetParamValue(-249, v), XDI_OK);
    EXPECT_EQ(State().inputMonitorLevels[3].levelA, -6.0);
    EXPECT_EQ(State().inputMonitorLevels[3].levelB, -12.5);
    // Reading -249 returns the last record written, compared byte for byte.
    ASSERT_EQ(hwlink.GetParamValue(-249, read), XDI_OK);
    ASSERT_EQ(read.GetSize(), sizeof levels);
    std::size_t size = 0;
    EXPECT_EQ(std::memcmp(read.GetRawData(size), &levels, sizeof levels), 0);
}

TEST_F(HwlinkTest, RefusedWritesChangeNothing) {
    Connect();
    // Channel 8 is one past the last of eight inputs, 0 to 7, so the record is out of range;
    // nanLevels is refused for its NaN level.
    devsim::MonitorLevels levels{-6.0, -6.0, 8, 0}; // channel 8 of 8 inputs
    devsim::MonitorLevels nanLevels{std::nan(""), 0.0, 0, 0};
    // `what` labels a failure, `set` fills the variant, `expected` is the exact code the write
    // must return.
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
    // One snapshot serves every case because no case may change the device; the loop compares the
    // whole state bytewise and the change mark after each write.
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

// A device plugged with a step range: sizes from 32 to 1024 in steps of 32, which parameter 2
// reports as {32, 1024, 32}.
TEST_F(HwlinkTest, BufferSizesOfAStepRange) {
    devsim::PlugOptions options;
    options.bufferRange = {32, 1024, 32};
    std::vector<devsim::DeviceId> ids;
    ASSERT_EQ(registry->Plug(options, 1, &ids), devsim::Status::Ok);
    // Connects to the newly plugged device instead of the fixture's default, reporting to the
    // fixture's recorder.
    ASSERT_EQ(hwlink.ConnectDevice(ToXdi(ids[0]), &Recorder::Callback, &recorder), XDI_OK);

    Variant v;
    ASSERT_EQ(hwlink.GetParamValue(2, v), XDI_OK);
    EXPECT_EQ(Integers(v), (std::vector<std::int64_t>{32, 1024, 32}));
    // 96 = 3 × 32 and 1024 lie on the steps; 100 is not a multiple of 32, 16 is below the minimum
    // and 1056 = 1024 + 32 is past the maximum.
    for (auto [size, expected] : {std::pair{96, XDI_OK},
                                  {100, XDI_E_OUT_OF_RANGE},
                                  {1024, XDI_OK},
                                  {16, XDI_E_OUT_OF_RANGE},
                                  {1056, XDI_E_OUT_OF_RANGE}}) {
        v.SetInt32(size);
        EXPECT_EQ(hwlink.SetParamValue(3, v), expected) << size;
    }
    // The refused sizes left the last accepted one, 1024, in place.
    ASSERT_EQ(hwlink.GetParamValue(3, v), XDI_OK);
    EXPECT_EQ(v.ToInt64(), 1024);
}

} // namespace
