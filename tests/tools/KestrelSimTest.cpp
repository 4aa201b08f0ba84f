// kestrel-sim's devices: plug, unplug, set, show, remove and wait-change,
// seen through the device state and the device interface library, and the
// tool's usage errors and help.
#include "tools/KestrelSimTestSupport.h"

namespace kestrel_sim_test {
namespace {

// Plugs two devices with explicit inputs, outputs, rates and buffer range. Each must get its own
// identifier, registry entry and state.
TEST_F(KestrelSimTest, PlugWritesEachDevicePathBelowItsIdentifierHalves) {
    RunOk({"install"});
    const std::vector<devsim::DeviceId> ids = Plug({"--count", "2", "--inputs", "2", "--outputs", "4",
                                                    "--rates", "44100,48000", "--buffer", "32,1024,32"});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    // The device state lives under the runtime folder that the fixture points the tool at.
    auto devices = devsim::DeviceRegistry::Open(m_root + "/runtime/kestrel");
    ASSERT_TRUE(devices);
    const auto entries = devices->Enumerate();
    // Enumeration must list the devices in the order plug printed them, because the loop compares
    // them index by index.
    ASSERT_EQ(entries.size(), 2u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(entries[i].id, ids[i]);
        EXPECT_TRUE(entries[i].attached);
        // The path carries all 32 identifier bytes as 64 upper-case hex digits, while InstanceKey
        // splits the same bytes into two 16-byte halves.
        const std::string expected = "/dev/kestrel/" + Hex(ids[i].bytes.data(), 32);
        // Written in the 32-bit view, where the driver reads it.
        EXPECT_EQ(
            ReadString(RegistryRoot::LocalMachine, InstanceKey(ids[i]), "LastPath", RegistryView::Bits32),
            expected);
        const devsim::DeviceState state = ReadState(ids[i]);
        EXPECT_EQ(state.inputCount, 2u);
        EXPECT_EQ(state.outputCount, 4u);
        EXPECT_EQ(state.rateCount, 2u);
        // With 44100 and 48000 offered, the device starts at 48000.
        EXPECT_EQ(state.currentRate, 48000.0);
        // The buffer option "32,1024,32" reads as minimum, maximum and step.
        EXPECT_EQ(state.bufferRange.minimum, 32);
        EXPECT_EQ(state.bufferRange.maximum, 1024);
        EXPECT_EQ(state.bufferRange.step, 32);
    }
}

TEST_F(KestrelSimTest, UnplugIsSeenByTheDeviceInterfaceLibraryAndPlugByIdAttachesAgain) {
    // The device is plugged without an install and is read only through the state files and the
    // interface library.
    const std::vector<devsim::DeviceId> ids = Plug();
    ASSERT_EQ(ids.size(), 1u);
    const std::string hex = ids[0].ToHex();
    // A rate is set before the unplug so that the replug can show the state was kept.
    RunOk({"set", hex, "rate", "96000"});

    // Loads the device interface library from its build path; on failure the error text explains
    // why.
    XDI_Hwlink hwlink(HWLINK_LIBRARY_PATH);
    ASSERT_TRUE(hwlink.IsLoaded()) << hwlink.ErrorText();
    XDI_DeviceID xdi;
    // Copies the identifier bytes into the library's identifier type, with the size of its byte
    // array bounding the copy.
    std::memcpy(xdi.bytes, ids[0].bytes.data(), sizeof xdi.bytes);
    // The change callback does nothing and takes no context, because the test only polls values.
    ASSERT_EQ(hwlink.ConnectDevice(
                  xdi, [](void*, const XDI_DeviceID*, std::int32_t, const Oryx::Variant*) {}, nullptr),
              XDI_OK);
    Oryx::Variant value;
    // This parameter must read true here, false after the unplug and true again after the replug,
    // following attachment.
    ASSERT_EQ(hwlink.GetParamValue(-2, value), XDI_OK);
    EXPECT_TRUE(value.ToBool());

    RunOk({"unplug", hex});
    ASSERT_EQ(hwlink.GetParamValue(-2, value), XDI_OK);
    EXPECT_FALSE(value.ToBool());
    Oryx::Variant found;
    // FindDevices must succeed yet return an empty list while the only device is detached.
    EXPECT_EQ(hwlink.FindDevices(found), XDI_OK);
    EXPECT_EQ(found.GetSize(), 0u) << "a detached device is not found";
    // The registry entry stays for the next plug.
    EXPECT_TRUE(
        ReadString(RegistryRoot::LocalMachine, InstanceKey(ids[0]), "LastPath", RegistryView::Bits32));

    // Plugging by identifier reattaches the existing device and prints that same single
    // identifier.
    EXPECT_EQ(Plug({"--id", hex}), ids);
    ASSERT_EQ(hwlink.GetParamValue(-2, value), XDI_OK);
    EXPECT_TRUE(value.ToBool());
    // The value read must be the 96000 set before the unplug.
    ASSERT_EQ(hwlink.GetParamValue(5, value), XDI_OK);
    EXPECT_EQ(value.ToDouble(), 96000.0) << "the device keeps its state";
}

TEST_F(KestrelSimTest, SetChangesWhatTheDeviceOffersAndRefusesTheRest) {
    // A step of -1 gives a doubling buffer range from 64 to 2048, as the refusal message below
    // spells out.
    const std::vector<devsim::DeviceId> ids = Plug({"--buffer", "64,2048,-1"});
    ASSERT_EQ(ids.size(), 1u);
    const std::string hex = ids[0].ToHex();

    RunOk({"set", hex, "rate", "44100"});
    // --first picks the first device instead of naming it.
    RunOk({"set", "--first", "buffer-size", "512"});
    RunOk({"set", "--first", "clock-source", "adat"});
    RunOk({"set", "--first", "clock-status", "rate-mismatch"});
    RunOk({"set", "--first", "latency", "600,700"});
    RunOk({"set", "--first", "streaming", "on"});
    RunOk({"set", "--first", "input-source", "loopback"});
    // Loopback is checked here, before the input source is set back to tone.
    devsim::DeviceState state = ReadState(ids[0]);
    EXPECT_EQ(state.inputSource, devsim::kInputLoopBack);
    EXPECT_NE(Run({"show"}).out.find("input source:  loopback"), std::string::npos);
    RunOk({"set", "--first", "input-source", "tone"});
    RunOk({"set", "--first", "clock-mode", "stepped"});
    // The base is given in hex. 0x100000000 is 2^32, which the JSON shows as 4294967296.
    RunOk({"set", "--first", "position-base", "0x100000000"});
    state = ReadState(ids[0]);
    EXPECT_EQ(state.clockMode, devsim::kClockStepped);
    EXPECT_EQ(devsim::PositionBase(state), std::uint64_t{1} << 32);
    EXPECT_NE(Run({"show", "--json"}).out.find("\"positionBase\": 4294967296"), std::string::npos);
    // Steps go to a stepped clock only.
    RunOk({"step", "--first", "3"});
    auto stepped = devsim::DeviceRegistry::Open(m_root + "/runtime/kestrel");
    ASSERT_TRUE(stepped);
    // A fresh registry handle sees the three recorded steps.
    EXPECT_EQ(stepped->OpenDevice(ids[0])->ClockSteps(), 3u);
    RunOk({"set", "--first", "clock-mode", "free"});
    EXPECT_EQ(Run({"step", "--first"}).code, 1);
    // These checks use the state read after the position base was set, confirming that the earlier
    // sets were kept.
    EXPECT_EQ(state.inputSource, devsim::kInputTone);
    EXPECT_EQ(state.currentRate, 44100.0);
    EXPECT_EQ(state.bufferSize, 512);
    // "adat" is accepted as clock source 2, while "4" and "toslink" are refused below.
    EXPECT_EQ(state.selectedClockSource, 2u);
    EXPECT_EQ(state.clockStatus, devsim::kClockRateMismatch);
    EXPECT_EQ(state.inputLatency, 600);
    EXPECT_EQ(state.outputLatency, 700);
    EXPECT_EQ(state.streaming, 1u);
    // The latencies keep their distance to the buffer size.
    RunOk({"set", "--first", "buffer-size", "256"});
    state = ReadState(ids[0]);
    // Buffer 512 with latencies 600 and 700 leaves distances of 88 and 188. At buffer 256 those
    // distances give 344 and 444.
    EXPECT_EQ(state.inputLatency, 344);
    EXPECT_EQ(state.outputLatency, 444);

    // Status bits are set to exactly the value given.
    RunOk({"set", "--first", "status-bits", "0x30"});
    RunOk({"set", "--first", "status-bits", "16"});
    auto devices = devsim::DeviceRegistry::Open(m_root + "/runtime/kestrel");
    ASSERT_TRUE(devices);
    // Setting 0x30 and then 16 leaves 0x10, so the second set replaced the bits rather than adding
    // to 0x30.
    EXPECT_EQ(devices->OpenDevice(ids[0])->StatusBits(), 0x10u);

    // Locking the rate at 44100 turns the later "rate 48000" into a refusal.
    RunOk({"set", "--first", "locked-rate", "44100"});
    // Snapshot taken before the refused cases, none of which may change the state.
    const devsim::DeviceState before = ReadState(ids[0]);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Code 1 marks a value the device does not offer; code 2 marks input the tool cannot parse,
    // including a key with no value.
    const Case cases[] = {
        {{"rate", "12345"}, 1, "12345 Hz is not offered"},
        {{"rate", "48000"}, 1, "external clock holds the rate at 44100 Hz"},
        {{"locked-rate", "12345"}, 1, "not offered"},
        {{"buffer-size", "100"}, 1, "buffer size 100 is not offered (offered: 64..2048, doubling)"},
        {{"buffer-size", "4096"}, 1, "not offered"},
        {{"clock-source", "4"}, 1, "no clock source \"4\""},
        {{"clock-source", "toslink"}, 1, "no clock source"},
        {{"latency", "10,700"}, 1, "below the buffer size"},
        {{"rate", "fast"}, 2, "not a number"},
        {{"buffer-size", "256.5"}, 2, "not a whole number"},
        {{"latency", "300"}, 2, "IN,OUT"},
        {{"clock-status", "wobbly"}, 2, "absent, good or rate-mismatch"},
        {{"streaming", "maybe"}, 2, "on or off"},
        {{"status-bits", "0x1FFFFFFFF"}, 2, "32 bits"},
        {{"input-source", "noise"}, 2, "tone or loopback"},
        {{"clock-mode", "fast"}, 2, "free or stepped"},
        {{"position-base", "0x8000000000000000"}, 2, "63 bits"},
        {{"volume", "11"}, 2, "unknown setting"},
        {{"rate"}, 2, "KEY VALUE"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"set", hex};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = Run(args);
        // The trace names the setting, so a failure shows which case it was.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(result.code, c.code);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const devsim::DeviceState after = ReadState(ids[0]);
    // Compares every byte of the two states, so even a partly applied refused change fails.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "a refused change changed the device";

    // A detached device cannot stream.
    RunOk({"set", hex, "attached", "off"});
    // Detaching the device ends its streaming.
    EXPECT_EQ(ReadState(ids[0]).streaming, 0u);
    // Streaming cannot be switched on while the device is detached, which is a failure with code
    // 1.
    const RunResult detached = Run({"set", hex, "streaming", "on"});
    EXPECT_EQ(detached.code, 1);
    EXPECT_NE(detached.err.find("not attached"), std::string::npos) << detached.err;
}

TEST_F(KestrelSimTest, BadInputIsAUsageErrorAndAnUnknownDeviceAFailure) {
    // 64 'A' characters are valid hex digits, so this identifier parses but names no device. That
    // makes it a failure (1) rather than a usage error (2).
    const std::string unknown(64, 'A');
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // No device is plugged in this test, so "--first" and wait-change find nothing.
    const Case cases[] = {
        {{}, 2, "missing command"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"help", "frobnicate"}, 2, "unknown command"},
        {{"plug", "--count", "two"}, 2, "--count: not a whole number"},
        {{"plug", "--count", "0"}, 2, "out of range"},
        {{"plug", "--inputs", "21"}, 2, "out of range"},
        {{"plug", "--rates", "48000,,96000"}, 2, "--rates"},
        {{"plug", "--rates", "48000,48000"}, 2, "listed twice"},
        {{"plug", "--buffer", "64,32,-1"}, 2, "minimum is above the maximum"},
        {{"plug", "--buffer", "64,2048,0"}, 2, "step"},
        {{"plug", "--count", "2", "--id", unknown}, 2, "--count must be 1"},
        {{"plug", "--colour", "red"}, 2, "unknown option --colour"},
        {{"plug", "--count"}, 2, "needs a value"},
        {{"show", "everything"}, 2, "unexpected argument"},
        {{"unplug"}, 2, "identifiers, --first or --all"},
        {{"unplug", "12AB"}, 2, "64 hexadecimal digits"},
        {{"unplug", unknown}, 1, "no such device"},
        {{"remove", unknown}, 1, "no such device"},
        {{"set", unknown, "rate", "48000"}, 1, "no such device"},
        {{"set", "--first", "rate", "48000"}, 1, "no simulated device"},
        {{"install", "--prefix"}, 2, "needs a value"},
        {{"wait-change", "--timeout", "0"}, 1, "no change"},
    };
    for (const Case& c : cases) {
        const RunResult result = Run(c.args);
        // An empty argument list is traced as "(none)" because it has no first element.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        EXPECT_EQ(result.code, c.code);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // rfind from position 0 is a prefix test: every error message starts with the tool's name.
        EXPECT_EQ(result.err.rfind("kestrel-sim: ", 0), 0u) << result.err;
    }
}

TEST_F(KestrelSimTest, HelpWorksForEverySubcommand) {
    const RunResult overview = Run({"--help"});
    EXPECT_EQ(overview.code, 0);
    for (const char* command :
         {"install", "uninstall", "plug", "unplug", "remove", "set", "show", "wait-change"}) {
        SCOPED_TRACE(command);
        // The overview must list each command indented by two spaces and followed by a space.
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos);
        // Each command's help is reached three ways; each must exit 0 and print its usage line
        // first.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{command, "--help"}, {command, "-h"}, {"help", command}}) {
            const RunResult result = Run(args);
            EXPECT_EQ(result.code, 0) << result.err;
            EXPECT_EQ(result.out.rfind(std::string("Usage: kestrel-sim ") + command, 0), 0u) << result.out;
        }
    }
    const RunResult setHelp = Run({"set", "--help"});
    for (const char* key : {"rate", "locked-rate", "clock-source", "clock-status", "buffer-size", "latency",
                            "streaming", "attached", "status-bits", "input-source"}) {
        // The set help lists each key indented by two spaces.
        EXPECT_NE(setHelp.out.find(std::string("  ") + key + " "), std::string::npos) << key;
    }
}

TEST_F(KestrelSimTest, ShowJsonIsAJsonDocumentOfEveryDevice) {
    // Before any plug the document still exists, holding an empty device array.
    const RunResult empty = Run({"show", "--json"});
    ASSERT_EQ(empty.code, 0) << empty.err;
    std::string error;
    const std::optional<JsonValue> none = test_support::ParseJson(empty.out, error);
    ASSERT_TRUE(none) << error << "\n" << empty.out;
    EXPECT_EQ(*none, Json(R"({"devices": []})"));

    const std::vector<devsim::DeviceId> ids = Plug({"--count", "2"});
    ASSERT_EQ(ids.size(), 2u);
    RunOk({"install"});
    RunOk({"set", ids[1].ToHex(), "buffer-size", "512"});
    RunOk({"set", ids[1].ToHex(), "locked-rate", "48000"});
    // Device 0 is unplugged but still shown, marked as detached.
    RunOk({"unplug", ids[0].ToHex()});
    const RunResult shown = Run({"show", "--json"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const std::optional<JsonValue> document = test_support::ParseJson(shown.out, error);
    ASSERT_TRUE(document) << error << "\n" << shown.out;
    const JsonValue& d = (*document)["devices"];
    ASSERT_EQ(d.GetKind(), JsonValue::Kind::Array) << shown.out;
    ASSERT_EQ(d.Size(), 2u) << shown.out;
    // Each device's value of one member, in order.
    const auto column = [&](const char* name) {
        std::vector<JsonValue> values;
        for (const JsonValue& device : d.Items())
            values.push_back(device[name]);
        return JsonValue::Array(std::move(values));
    };
    EXPECT_EQ(column("id"),
              JsonValue::Array({JsonValue::String(ids[0].ToHex()), JsonValue::String(ids[1].ToHex())}));
    EXPECT_EQ(column("attached"), Json("[false, true]"));
    // The untouched device shows buffer size 256; the other shows the 512 set above.
    EXPECT_EQ(column("bufferSize"), Json("[256, 512]"));
    // A rate that was never locked shows as null.
    EXPECT_EQ(column("lockedRate"), Json("[null, 48000]"));
    EXPECT_EQ(column("inputSource"), Json(R"(["tone", "tone"])"));
    // The detached device keeps its path, which is built from its full identifier.
    EXPECT_EQ(d[0]["path"], JsonValue::String("/dev/kestrel/" + ids[0].ToHex()));
    EXPECT_EQ(d[1]["clockSources"][0]["name"], Json(R"("Internal")"));
    // With no --rates option, a device offers these six rates.
    EXPECT_EQ(d[1]["rates"], Json("[44100, 48000, 88200, 96000, 176400, 192000]"));

    const RunResult text = Run({"show"});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find(ids[1].ToHex()), std::string::npos);
    EXPECT_NE(text.out.find("buffer size:   512"), std::string::npos) << text.out;
}

TEST_F(KestrelSimTest, RemoveForgetsTheDeviceAndItsEntryUnlessItIsInUse) {
    RunOk({"install"});
    const std::vector<devsim::DeviceId> ids = Plug({"--count", "2"});
    ASSERT_EQ(ids.size(), 2u);

    auto devices = devsim::DeviceRegistry::Open(m_root + "/runtime/kestrel");
    ASSERT_TRUE(devices);
    {
        // While this scope holds exclusive use, remove must fail with code 1 and name this test's
        // own process.
        std::unique_ptr<devsim::ExclusiveUse> use;
        ASSERT_EQ(devices->OpenDevice(ids[0])->AcquireExclusive(use), devsim::Status::Ok);
        const RunResult busy = Run({"remove", ids[0].ToHex()});
        EXPECT_EQ(busy.code, 1);
        EXPECT_NE(busy.err.find("in use by process " + std::to_string(Oryx::Platform::CurrentProcessId())),
                  std::string::npos)
            << busy.err;
        // The refused remove left the device's registry entry in place.
        EXPECT_TRUE(
            ReadString(RegistryRoot::LocalMachine, InstanceKey(ids[0]), "LastPath", RegistryView::Bits32));
    }
    // The scope has ended and released exclusive use, so the remove now succeeds.
    RunOk({"remove", ids[0].ToHex()});
    ASSERT_EQ(devices->Enumerate().size(), 1u);
    EXPECT_EQ(devices->Enumerate().front().id, ids[1]);
    // Only the removed device's instance key goes; the other device's entry stays.
    EXPECT_FALSE(KeyExists(RegistryRoot::LocalMachine, InstanceKey(ids[0]), RegistryView::Bits32));
    EXPECT_TRUE(
        ReadString(RegistryRoot::LocalMachine, InstanceKey(ids[1]), "LastPath", RegistryView::Bits32));

    RunOk({"remove", "--all"});
    EXPECT_TRUE(devices->Enumerate().empty());
    // The key named by the first 16 identifier bytes holds the instances. Once it is empty it is
    // removed, while the driver key itself stays.
    EXPECT_FALSE(KeyExists(RegistryRoot::LocalMachine,
                           std::string(kDriverKey) + "\\" + Hex(ids[1].bytes.data(), 16),
                           RegistryView::Bits32))
        << "an emptied model key is removed";
    EXPECT_TRUE(ReadString(RegistryRoot::LocalMachine, kDriverKey, "DriverName", RegistryView::Bits32));
}

TEST_F(KestrelSimTest, WaitChangeReturnsAtAChangeOfAnyDevice) {
    const std::vector<devsim::DeviceId> ids = Plug();
    ASSERT_EQ(ids.size(), 1u);
    // The waiter is a separate process with a 30-second timeout, started before any change is
    // made.
    Process waiter(KESTREL_SIM_PATH, {"wait-change", "--timeout", "30"}, NextOutputBase());
    ASSERT_TRUE(waiter.Started());
    // The waiter may not have started watching yet: change until it sees one.
    std::optional<RunResult> result;
    // Alternates the status bits between 0 and 1 so that every set is a change. Each round waits
    // 50 ms, for at most 200 rounds, about 10 seconds.
    for (int i = 0; i < 200 && !result; ++i) {
        RunOk({"set", "--first", "status-bits", std::to_string(i % 2)});
        result = waiter.Wait(50ms);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, 0) << result->err;
    // The waiter prints exactly "changed" and exits 0.
    EXPECT_EQ(result->out, "changed\n");
}

} // namespace
} // namespace kestrel_sim_test
