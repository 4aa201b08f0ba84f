// The simulated kernel driver, reached only through the platform's device
// I/O as the driver reaches it: every property request with its record,
// malformed requests, exclusive open across processes, the device-change
// event, the clock thread, and invalid handles.
#include "KernelSimFixture.h"

#include "Platform/ProcessId.h"

namespace {

using namespace kernelsim_test;

#ifdef _WIN32
// The child that holds a device (ChildRole.h): it opens the kernel device
// path named by the device identifier and says whether it got it.
const child_role::Register holdRole("kernel-hold", [] {
    // The parent passes id.ToHex() as the device argument; on failure the child exits with 1
    // without signalling readiness.
    const DeviceHandle h = OpenDevice(PathOf(*DeviceId::FromHex(child_role::Device())).c_str());
    if (h == kInvalidDeviceHandle)
        return 1;
    child_role::SignalReady();
    // Holds the handle until the parent kills the process, so the parent can test a holder that
    // dies without closing.
    Sleep(INFINITE);
    return 0;
});
#endif

// ---- Requests --------------------------------------------------------------

TEST_F(KernelSimTest, ReadsAnswerFromTheDeviceState) {
    const DeviceId id = Plug();
    UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
    ASSERT_TRUE(device.IsValid());
    const DeviceHandle h = device.Get();
    // A snapshot of the device state, taken by the test's own registry handle, against which every
    // reply below is checked.
    const DeviceState s = Read(id);

    Ks::ClockSourceList clocks{};
    std::uint32_t returned = 0;
    // The clock source list is stream property 0; the count written back must be the whole
    // 580-byte record, since 579 and 581 are refused below.
    ASSERT_TRUE(Send(h, Ks::StreamPropertySet, 0, kGet, &clocks, sizeof clocks, nullptr, &returned));
    EXPECT_EQ(returned, 580u);
    ASSERT_EQ(clocks.count, 4);
    EXPECT_STREQ(clocks.entries[0].name, "Internal");
    EXPECT_STREQ(clocks.entries[1].name, "S/PDIF Coax");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clocks.entries[i].index, i);
        // On a fresh device only source 0 is current.
        EXPECT_EQ(clocks.entries[i].isCurrent != 0, i == 0);
        EXPECT_EQ(clocks.entries[i].associatedChannel, s.clockSources[i].channel);
    }

    std::int32_t use = -1;
    ASSERT_TRUE(Get(h, Ks::StreamProperty::UseState, use));
    EXPECT_EQ(use, 0);
    std::uint32_t bits = 1;
    ASSERT_TRUE(Get(h, Ks::StreamProperty::StatusBits, bits));
    EXPECT_EQ(bits, 0u);

    for (const bool input : {true, false}) {
        for (const std::int32_t channel : {0, 7}) {
            Ks::ChannelName name{};
            // Filling with 0xFF shows whether the reply writes the name to its end with zeros,
            // checked on unit 63.
            std::memset(&name, 0xFF, sizeof name);
            const auto property = input ? Ks::StreamProperty::InputChannelName : Ks::StreamProperty::OutputChannelName;
            // Channels 0 and 7 are the first and last of the eight on a default device.
            ASSERT_TRUE(Get(h, property, name, &channel));
            const devsim::ChannelInfo& info = (input ? s.inputs : s.outputs)[channel];
            EXPECT_EQ(Narrow(name), info.name);
            EXPECT_EQ(name.group, info.group);
            EXPECT_EQ(name.name[63], 0u) << "the name is zero-filled to its end";
        }
    }

    Ks::Latencies latencies{};
    ASSERT_TRUE(Get(h, Ks::StreamProperty::Latencies, latencies));
    EXPECT_EQ(latencies.input, s.inputLatency);
    EXPECT_EQ(latencies.output, s.outputLatency);

    Ks::BufferSizes sizes{};
    ASSERT_TRUE(Get(h, Ks::StreamProperty::BufferSizes, sizes));
    EXPECT_EQ(sizes.minimum, 64);
    EXPECT_EQ(sizes.maximum, 2048);
    EXPECT_EQ(sizes.preferred, 256);
    // A range that doubles reports its step as -1, like the range it came from.
    EXPECT_EQ(sizes.granularity, -1) << "doubling sizes are powers of two";

    Ks::DeviceDescription description{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::Description, description));
    EXPECT_EQ(description.inputCount, 8);
    EXPECT_EQ(description.outputCount, 8);
    EXPECT_EQ(description.valueA, s.description.valueA);
    EXPECT_EQ(description.valueB, s.description.valueB);
    EXPECT_EQ(description.valueC, s.description.valueC);
    EXPECT_STREQ(description.text1, s.description.text1);
    EXPECT_STREQ(description.text2, s.description.text2);
    EXPECT_STREQ(description.text3, s.description.text3);

    Ks::VersionRecord version{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::Version, version));
    EXPECT_EQ(version.driverVersion, s.driverVersion);

    std::int32_t value = 0;
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::SampleRate, value));
    EXPECT_EQ(value, 48000);
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::BufferSize, value));
    EXPECT_EQ(value, 256);
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::ClockState, value));
    EXPECT_EQ(value, s.clockStatus);

    Ks::CurrentRateRecord current{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::CurrentRate, current));
    // A fresh device runs at 48000 Hz, which sits at index 1 of its rate table.
    EXPECT_EQ(current.tableIndex, 1);
    Ks::RateTableEntry entry{};
    // The index goes as the request's argument; each entry carries the same key as the
    // current-rate record.
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::RateTable, entry, &current.tableIndex));
    EXPECT_EQ(entry.key, current.key);
    EXPECT_EQ(entry.sampleRate, 48000);
    // Index 5 is the last of the six default rates.
    const std::int32_t last = 5;
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::RateTable, entry, &last));
    EXPECT_EQ(entry.sampleRate, 192000);
}

TEST_F(KernelSimTest, ChannelNamesAreUtf16) {
    const DeviceId id = Plug();
    const std::unique_ptr<devsim::Device> state = registry->OpenDevice(id);
    ASSERT_TRUE(state);
    // "Eingang Ä" and a character beyond the BMP, then bytes that are no UTF-8.
    ASSERT_EQ(state->Update([](DeviceState& s) {
        // CopyName stores the bytes as given; the device converts them to UTF-16 when a name is
        // read.
        devsim::CopyName(s.inputs[1].name, "Eingang \xC3\x84 \xF0\x9D\x84\x9E");
        // Here 0xFF is never valid in UTF-8 and 0xC3 starts a sequence that z does not continue.
        devsim::CopyName(s.outputs[0].name, "a\xFF\xC3z");
    }), Status::Ok);
    UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
    ASSERT_TRUE(device.IsValid());
    // Unlike Narrow, keeps each full 16-bit unit, so surrogates and replacement characters can be
    // compared.
    const auto units = [](const Ks::ChannelName& name) {
        std::u16string text;
        for (const std::uint16_t unit : name.name) {
            if (unit == 0)
                break;
            text += static_cast<char16_t>(unit);
        }
        return text;
    };
    Ks::ChannelName name{};
    const std::int32_t one = 1, zero = 0;
    ASSERT_TRUE(Get(device.Get(), Ks::StreamProperty::InputChannelName, name, &one));
    // The character beyond the BMP arrives as a surrogate pair, two units in the literal.
    EXPECT_EQ(units(name), u"Eingang \u00C4 \U0001D11E");
    ASSERT_TRUE(Get(device.Get(), Ks::StreamProperty::OutputChannelName, name, &zero));
    // Each bad byte, the lone 0xFF and the cut-off 0xC3, becomes one U+FFFD.
    EXPECT_EQ(units(name), u"a\uFFFD\uFFFDz");
}

TEST_F(KernelSimTest, BufferSizeGranularityFollowsTheRangeStep) {
    struct Case {
        devsim::BufferSizeRange range;
        std::int32_t granularity;
    };
    // Doubling from 64 gives -1, a step of 48 gives 48, and a range of one size reports 0 whatever
    // its step.
    for (const Case& c : {Case{{64, 2048, -1}, -1}, Case{{48, 1056, 48}, 48}, Case{{256, 256, 1}, 0}}) {
        devsim::PlugOptions options;
        options.bufferRange = c.range;
        const DeviceId id = Plug(options);
        UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
        ASSERT_TRUE(device.IsValid());
        Ks::BufferSizes sizes{};
        ASSERT_TRUE(Get(device.Get(), Ks::StreamProperty::BufferSizes, sizes));
        EXPECT_EQ(sizes.minimum, c.range.minimum);
        EXPECT_EQ(sizes.maximum, c.range.maximum);
        EXPECT_EQ(sizes.granularity, c.granularity) << c.range.minimum << ".." << c.range.maximum;
    }
}

TEST_F(KernelSimTest, WritesChangeTheDeviceState) {
    const DeviceId id = Plug();
    UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
    ASSERT_TRUE(device.IsValid());
    const DeviceHandle h = device.Get();

    // Clock source: only the index at offset 4 counts.
    Ks::ClockSourceList select{};
    // 0x5A in every other byte shows that nothing but the index is read.
    std::memset(&select, 0x5A, sizeof select);
    select.entries[0].index = 2;
    EXPECT_TRUE(Put(h, Ks::StreamProperty::ClockSources, select));
    EXPECT_EQ(Read(id).selectedClockSource, 2u);
    Ks::ClockSourceList clocks{};
    ASSERT_TRUE(Get(h, Ks::StreamProperty::ClockSources, clocks));
    EXPECT_NE(clocks.entries[2].isCurrent, 0);
    EXPECT_EQ(clocks.entries[0].isCurrent, 0);
    // Index 4 is past the four sources, so the write fails and selection 2 stays.
    select.entries[0].index = 4;
    EXPECT_FALSE(Put(h, Ks::StreamProperty::ClockSources, select));
    EXPECT_EQ(Read(id).selectedClockSource, 2u);

    // Rates: the check and the selection accept exactly the offered rates.
    EXPECT_TRUE(Put(h, Ks::StreamProperty::CanSampleRate, std::int32_t{96000}));
    // 96001 is not in the rate table, so the check refuses it.
    EXPECT_FALSE(Put(h, Ks::StreamProperty::CanSampleRate, std::int32_t{96001}));
    Ks::CurrentRateRecord before{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::CurrentRate, before));
    EXPECT_TRUE(Put(h, Ks::DeviceProperty::SampleRate, std::int32_t{44100}));
    EXPECT_FALSE(Put(h, Ks::DeviceProperty::SampleRate, std::int32_t{12345}));
    EXPECT_EQ(Read(id).currentRate, 44100.0);
    Ks::CurrentRateRecord after{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::CurrentRate, after));
    // 44100 is the first table entry.
    EXPECT_EQ(after.tableIndex, 0);
    EXPECT_EQ(after.key, before.key) << "a new selection keeps the table";
    // A new rate list gets a new key, in the record and in every entry.
    const std::unique_ptr<devsim::Device> state = registry->OpenDevice(id);
    ASSERT_TRUE(state);
    // Cutting the count to five drops the entry at index 5, which makes a new list and so a new
    // key.
    ASSERT_EQ(state->Update([](DeviceState& st) { st.rateCount = 5; st.rates[5] = 0; }), Status::Ok);
    Ks::CurrentRateRecord changed{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::CurrentRate, changed));
    EXPECT_NE(changed.key, before.key);
    Ks::RateTableEntry entry{};
    ASSERT_TRUE(Get(h, Ks::DeviceProperty::RateTable, entry, &changed.tableIndex));
    EXPECT_EQ(entry.key, changed.key);
    // The current index still points at 44100, which kept its place in the shorter table.
    EXPECT_EQ(entry.sampleRate, 44100);
    const std::int32_t removed = 5;
    // Index 5 is now one past the count.
    EXPECT_FALSE(Get(h, Ks::DeviceProperty::RateTable, entry, &removed));

    // Buffer size: on the range only; the latencies follow.
    EXPECT_TRUE(Put(h, Ks::DeviceProperty::BufferSize, std::int32_t{512}));
    // 500 lies between the sizes 256 and 512 that the doubling range offers.
    EXPECT_FALSE(Put(h, Ks::DeviceProperty::BufferSize, std::int32_t{500}));
    const DeviceState s = Read(id);
    EXPECT_EQ(s.bufferSize, 512);
    Ks::Latencies latencies{};
    ASSERT_TRUE(Get(h, Ks::StreamProperty::Latencies, latencies));
    EXPECT_EQ(latencies.input, s.inputLatency);
    // Input latency is the buffer size plus a fixed extra, here 512 plus inputLatencyExtra.
    EXPECT_EQ(latencies.input, 512 + s.inputLatencyExtra);

    // Commands carry the value 1.
    EXPECT_TRUE(Put(h, Ks::StreamProperty::Prepare, std::uint32_t{1}));
    // A command carrying 0 is refused.
    EXPECT_FALSE(Put(h, Ks::StreamProperty::Prepare, std::uint32_t{0}));
    EXPECT_TRUE(Put(h, Ks::StreamProperty::ReleaseInputBuffers, std::uint32_t{1}));
    EXPECT_TRUE(Put(h, Ks::StreamProperty::ReleaseOutputBuffers, std::uint32_t{1}));
    EXPECT_TRUE(Put(h, Ks::StreamProperty::Stop, std::uint32_t{1}));
    EXPECT_TRUE(Put(h, Ks::DeviceProperty::ForgetChangeEvent, std::uint32_t{1}));
    // Start needs the buffer-switch events first; none were given on this handle.
    EXPECT_FALSE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1})) << "no buffer-switch events yet";
}

TEST_F(KernelSimTest, RejectsMalformedRequests) {
    const DeviceId id = Plug();
    UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
    ASSERT_TRUE(device.IsValid());
    const DeviceHandle h = device.Get();
    const Ks::KsGuid unknownSet{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const std::int32_t channel0 = 0, channel8 = 8, minus1 = -1, index6 = 6;

    struct Case {
        const char* what;
        Ks::KsGuid set;
        std::uint32_t id;
        std::uint32_t flags;
        std::uint32_t size;
        const std::int32_t* argument;
    };
    const Ks::KsGuid S = Ks::StreamPropertySet, D = Ks::DevicePropertySet;
    const std::uint32_t tableSize = sizeof(Ks::BufferTable);
    // Each case is one field off a valid request; each must fail and report zero bytes returned.
    const Case cases[] = {
        {"unknown set", unknownSet, 0, kGet, 580, nullptr},
        {"unknown stream id", S, 2, kGet, 4, nullptr},
        {"unknown stream id 13", S, 13, kGet, 4, nullptr},
        {"unknown device id", D, 3, kGet, 4, nullptr},
        {"flags 0", S, 12, 0, 4, nullptr},
        {"flags get|set", S, 12, 3, 4, nullptr},
        {"write of a read-only id", S, 12, kSet, 4, nullptr},
        {"read of a write-only id", S, 10, kGet, 4, nullptr},
        {"clock list too small", S, 0, kGet, 579, nullptr},
        {"clock list too big", S, 0, kGet, 581, nullptr},
        {"use state too big", S, 1, kGet, 8, nullptr},
        {"buffer table of the other build", S, 3, kSet, tableSize == 328 ? 164u : 328u, nullptr},
        {"events too small", S, 5, kSet, 8, nullptr},
        {"position too small", S, 15, kGet, 8, nullptr},
        {"name without its channel", S, 16, kGet, 132, nullptr},
        {"name too small", S, 16, kGet, 128, &channel0},
        {"input channel beyond the count", S, 16, kGet, 132, &channel8},
        {"negative output channel", S, 17, kGet, 132, &minus1},
        {"latencies with an argument", S, 19, kGet, 8, &channel0},
        {"buffer sizes too small", S, 20, kGet, 12, nullptr},
        {"description too small", D, 0, kGet, 340, nullptr},
        {"version too big", D, 1, kGet, 40, nullptr},
        {"change event too small", D, 7, kSet, 4, nullptr},
        {"rate table index beyond the table", D, 15, kGet, 12, &index6},
        {"rate table without an index", D, 15, kGet, 12, nullptr},
        {"current-rate record too small", D, 14, kGet, 12, nullptr},
    };
    for (const Case& c : cases) {
        // The buffer is zeroed and 8 bytes longer than the size the request declares; only c.size
        // is passed on.
        std::vector<std::uint8_t> value(c.size + 8, 0);
        // Starts at 1 so the check sees the count reset to 0 on failure.
        std::uint32_t returned = 1;
        EXPECT_FALSE(Send(h, c.set, c.id, c.flags, value.data(), c.size, c.argument, &returned)) << c.what;
        EXPECT_EQ(returned, 0u) << c.what;
    }

    // Wrong control code and wrong input sizes.
    Ks::KsProperty header = Ks::MakeProperty(Ks::StreamProperty::StatusBits, kGet);
    std::uint32_t bits = 0;
    // Any control code other than IOCTL_KS_PROPERTY is refused.
    EXPECT_FALSE(DeviceIoControl(h, 0x002F0007, &header, sizeof header, &bits, sizeof bits, nullptr));
    // An input size of 20, matching neither request record, is refused.
    EXPECT_FALSE(DeviceIoControl(h, Ks::IOCTL_KS_PROPERTY, &header, 20, &bits, sizeof bits, nullptr));
    // A null input with a non-zero size is refused.
    EXPECT_FALSE(DeviceIoControl(h, Ks::IOCTL_KS_PROPERTY, nullptr, 24, &bits, sizeof bits, nullptr));
    EXPECT_TRUE(DeviceIoControl(h, Ks::IOCTL_KS_PROPERTY, &header, sizeof header, &bits, sizeof bits, nullptr));

    // Command values other than 1, buffer index beyond 1, events that are no
    // events (the kernel would write into them).
    EXPECT_FALSE(Put(h, Ks::StreamProperty::Start, std::uint32_t{2}));
    // Index 2 is past the two halves 0 and 1.
    EXPECT_FALSE(Put(h, Ks::StreamProperty::CurrentBufferIndex, std::uint32_t{2}));
#ifdef _WIN32
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    ASSERT_NE(semaphore, nullptr);
    // A semaphore is a real handle of the wrong kind.
    const auto notAnEvent = reinterpret_cast<std::uintptr_t>(semaphore);
#else
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    // The write end of a pipe is a real descriptor, yet not an event.
    const auto notAnEvent = static_cast<std::uintptr_t>(fds[1]);
#endif
    Event real;
    Ks::BufferSwitchEvents events{};
    // One real event beside a bad one still gets the whole record refused.
    events.events[0] = DeviceEventHandle(real);
    events.events[1] = notAnEvent;
    EXPECT_FALSE(Put(h, Ks::StreamProperty::BufferSwitchEvents, events));
    Ks::ChangeEventRecord change{};
    change.event = notAnEvent;
    // The change-event record checks its handle the same way.
    EXPECT_FALSE(Put(h, Ks::DeviceProperty::SetChangeEvent, change));
#ifdef _WIN32
    CloseHandle(semaphore);
#else
    close(fds[0]);
    close(fds[1]);
#endif
}

TEST_F(KernelSimTest, PendingStatusBitsFailTheBufferIndexWrite) {
    const DeviceId id = Plug();
    UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
    ASSERT_TRUE(device.IsValid());
    const DeviceHandle h = device.Get();
    const std::unique_ptr<devsim::Device> state = registry->OpenDevice(id);
    ASSERT_TRUE(state);

    // With no status bits pending, the buffer index write succeeds.
    EXPECT_TRUE(Put(h, Ks::StreamProperty::CurrentBufferIndex, std::uint32_t{1}));
    state->SetStatusBits(0x10);
    // A pending bit makes the write fail and leaves the bit in place, as the read below shows.
    EXPECT_FALSE(Put(h, Ks::StreamProperty::CurrentBufferIndex, std::uint32_t{0}));
    std::uint32_t bits = 0;
    ASSERT_TRUE(Get(h, Ks::StreamProperty::StatusBits, bits));
    EXPECT_EQ(bits, 0x10u);
    state->ClearStatusBits(0x10);
    // Once the bit is cleared, the same write succeeds again.
    EXPECT_TRUE(Put(h, Ks::StreamProperty::CurrentBufferIndex, std::uint32_t{0}));
}

// ---- Opening -----------------------------------------------------------------

TEST_F(KernelSimTest, OpensOnlyAttachedKnownDevicesByTheirFullPath) {
    const DeviceId id = Plug();
    const std::string path = PathOf(id);
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The bare folder, one digit short, one digit extra, an identifier never plugged, another
    // device node, and a path through .. are all refused.
    for (const std::string& bad : {std::string("/dev/kestrel/"), path.substr(0, path.size() - 1), path + "0",
                                   PathOf(DeviceId::FromSerial(999)), std::string("/dev/null"),
                                   "/dev/kestrel/../" + id.ToHex()}) {
        EXPECT_EQ(OpenDevice(bad.c_str()), kInvalidDeviceHandle) << bad;
    }
    EXPECT_EQ(OpenDevice(nullptr), kInvalidDeviceHandle);
    {
        UniqueDeviceHandle device(OpenDevice(lower.c_str()));
        EXPECT_TRUE(device.IsValid()) << "hexadecimal digits in either case";
    }

    // Unplug, then plug with the same identifier, which gives the same path back.
    ASSERT_EQ(registry->Unplug(id), Status::Ok);
    EXPECT_EQ(OpenDevice(path.c_str()), kInvalidDeviceHandle) << "an unplugged device";
    devsim::PlugOptions again;
    again.identifier = id;
    ASSERT_EQ(registry->Plug(again), Status::Ok);
    UniqueDeviceHandle device(OpenDevice(path.c_str()));
    EXPECT_TRUE(device.IsValid()) << "plugged in again";
}

TEST_F(KernelSimTest, OpenIsExclusiveAcrossHandlesAndProcesses) {
    const DeviceId id = Plug();
    const std::string path = PathOf(id);
    {
        // Scoped so that the handle closes at the brace before the reopen.
        UniqueDeviceHandle first(OpenDevice(path.c_str()));
        ASSERT_TRUE(first.IsValid());
        EXPECT_EQ(OpenDevice(path.c_str()), kInvalidDeviceHandle) << "a second handle";
        // The device state records the process that holds the open handle.
        EXPECT_EQ(Read(id).ownerPid, Oryx::Platform::CurrentProcessId());
    }
    UniqueDeviceHandle reopened(OpenDevice(path.c_str()));
    ASSERT_TRUE(reopened.IsValid()) << "free again once closed";
    // Closed again so that the child can take the device.
    reopened.Reset();

    // A holder in another process, killed while it holds the device.
#ifdef _WIN32
    child_role::ChildProcess holder("kernel-hold", id.ToHex());
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(holder.WaitReady());
#else
    Pipe ready;
    // The child sends y or n once its open returns, then pauses to keep the handle open until it
    // is killed.
    ChildProcess holder([&] {
        ready.KeepWriteEnd();
        const DeviceHandle h = OpenDevice(path.c_str());
        ready.Send(h != kInvalidDeviceHandle ? 'y' : 'n');
        pause();
        return 0;
    });
    ASSERT_TRUE(holder.Started());
    ready.KeepReadEnd();
    char answer = 0;
    // A missing or negative answer ends the test before the exclusive check would mean anything.
    ASSERT_TRUE(ready.Receive(&answer));
    ASSERT_EQ(answer, 'y');
#endif
    EXPECT_EQ(OpenDevice(path.c_str()), kInvalidDeviceHandle) << "held by another process";
    // The holder dies without closing its handle, yet the device must become free.
    holder.Kill();
    holder.Wait();
    UniqueDeviceHandle after(OpenDevice(path.c_str()));
    EXPECT_TRUE(after.IsValid()) << "released when the holder died";
    std::int32_t use = -1;
    // The use state is back to 0 after the dead holder released it.
    ASSERT_TRUE(Get(after.Get(), Ks::StreamProperty::UseState, use));
    EXPECT_EQ(use, 0);
}

// The module is found through the service's "ImagePath" without the override.
// Loading happens once per process, so the check runs in a fresh process.
TEST_F(KernelSimTest, FindsTheModuleThroughTheServiceKey) {
#ifdef _WIN32
    // The skip ends the test here, so the rest applies only to other platforms.
    GTEST_SKIP() << "the Windows device layer loads no module that the registry names (a test build takes "
                    "KestrelKernelSim.dll from KESTREL_KERNEL_DRIVER or from beside the program)";
#endif
    // Set only in the child started below; its presence selects the child's part of this test.
    if (std::getenv("KERNELSIM_IMAGEPATH_CHILD") != nullptr) {
        // Here in the fresh process, with folders of its own: nothing loaded yet.
        const DeviceId id = Plug();
        // The override is taken away for this scope, so the service key is the only way left to
        // find the module.
        ScopedEnv noOverride("KESTREL_KERNEL_DRIVER", std::nullopt);
        // Without the ImagePath value the module cannot be found and the open fails.
        EXPECT_EQ(OpenDevice(PathOf(id).c_str()), kInvalidDeviceHandle) << "no service entry";
        // Written under LocalMachine at the service key path; the open after it must then find the
        // module.
        ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\KestrelKs",
                                        "ImagePath", KESTREL_KERNEL_SIM_PATH));
        UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
        EXPECT_TRUE(device.IsValid());
        return;
    }
#ifndef _WIN32
    // /proc/self/exe names this test program, run again as the child.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter makes the child run this one test only.
    const std::string filter = "--gtest_filter=KernelSimTest.FindsTheModuleThroughTheServiceKey";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    // The child inherits the parent's environment plus the marker that picks its branch.
    env.emplace_back("KERNELSIM_IMAGEPATH_CHILD=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Any words from TestEmulatorPrefix come before the program, so the first of them becomes the
    // spawned path.
    std::vector<std::string> words = TestEmulatorPrefix();
    words.push_back(self);
    words.push_back(filter);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a usable path.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's exit status is 0 only when its own test passed.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check in the fresh process failed";
#endif
}

// ---- Device change -------------------------------------------------------------

TEST_F(KernelSimTest, UnplugSignalsTheDeviceChangeEventAndKillsTheHandle) {
    const DeviceId id = Plug();
    const DeviceId other = Plug();
    UniqueDeviceHandle device(OpenDevice(PathOf(id).c_str()));
    UniqueDeviceHandle second(OpenDevice(PathOf(other).c_str()));
    ASSERT_TRUE(device.IsValid() && second.IsValid());

    // changed stays set on the first device; forgotten is set, then forgotten, on the second.
    Event changed, forgotten;
    Ks::ChangeEventRecord record{};
    record.event = DeviceEventHandle(changed);
    ASSERT_TRUE(Put(device.Get(), Ks::DeviceProperty::SetChangeEvent, record));
    record.event = DeviceEventHandle(forgotten);
    ASSERT_TRUE(Put(second.Get(), Ks::DeviceProperty::SetChangeEvent, record));
    ASSERT_TRUE(Put(second.Get(), Ks::DeviceProperty::ForgetChangeEvent, std::uint32_t{1}));

    // Changes other than an unplug do not signal it.
    ASSERT_TRUE(Put(device.Get(), Ks::DeviceProperty::SampleRate, std::int32_t{96000}));
    // A rate change alone must not signal the event within 200 ms.
    EXPECT_EQ(changed.Wait(200), WaitStatus::Timeout);

    ASSERT_EQ(registry->Unplug(id), Status::Ok);
    ASSERT_EQ(registry->Unplug(other), Status::Ok);
    // Unplugging must signal the event; 10 s leaves room for a slow host.
    EXPECT_EQ(changed.Wait(10000), WaitStatus::Signalled);
    EXPECT_EQ(forgotten.Wait(200), WaitStatus::Timeout) << "a forgotten event is not signalled";

    std::int32_t rate = 0;
    // After unplug, every request on the old handle fails.
    EXPECT_FALSE(Get(device.Get(), Ks::DeviceProperty::SampleRate, rate)) << "the handle is dead";
    std::uint32_t bits = 0;
    EXPECT_FALSE(Get(device.Get(), Ks::StreamProperty::StatusBits, bits));

    // Plugging the device in again does not revive the old handle.
    devsim::PlugOptions again;
    again.identifier = id;
    ASSERT_EQ(registry->Plug(again), Status::Ok);
    EXPECT_FALSE(Get(device.Get(), Ks::DeviceProperty::SampleRate, rate));
    // The dead handle still holds the device open, so a new open fails until it is closed.
    EXPECT_EQ(OpenDevice(PathOf(id).c_str()), kInvalidDeviceHandle) << "the old handle still holds it";
    device.Reset();
    // Closing the dead handle frees the device for a fresh open.
    UniqueDeviceHandle fresh(OpenDevice(PathOf(id).c_str()));
    EXPECT_TRUE(fresh.IsValid());
}

// ---- Invalid handles -------------------------------------------------------------

TEST_F(KernelSimTest, EveryCallOnAnInvalidOrClosedHandleFails) {
    const DeviceId id = Plug();
    const DeviceHandle open = OpenDevice(PathOf(id).c_str());
    ASSERT_NE(open, kInvalidDeviceHandle);
    // Closed once here; the loop closes it again along with the others.
    CloseDevice(open);
    // A handle value that was never handed out.
    const DeviceHandle never = DeviceHandle{123457};
    for (const DeviceHandle h : {kInvalidDeviceHandle, open, never}) {
        std::uint32_t bits = 0;
        EXPECT_FALSE(Get(h, Ks::StreamProperty::StatusBits, bits));
        Ks::DeviceDescription description{};
        EXPECT_FALSE(Get(h, Ks::DeviceProperty::Description, description));
        EXPECT_FALSE(Put(h, Ks::StreamProperty::Start, std::uint32_t{1}));
        std::uint32_t returned = 5;
        // A request with no buffers at all must also fail and report zero bytes.
        EXPECT_FALSE(DeviceIoControl(h, Ks::IOCTL_KS_PROPERTY, nullptr, 0, nullptr, 0, &returned));
        EXPECT_EQ(returned, 0u);
        CloseDevice(h); // harmless
    }
    UniqueDeviceHandle reopened(OpenDevice(PathOf(id).c_str()));
    EXPECT_TRUE(reopened.IsValid());
    // The reopened handle must differ from the closed one, so a stale value cannot reach the new
    // open.
    EXPECT_NE(reopened.Get(), open) << "handle values are not reused";
}

} // namespace

#ifdef _WIN32
// A child started in a role plays it here, before the tests run.
[[maybe_unused]] static const bool runChildRole = child_role::RunChildRoleIfAsked();
#endif
