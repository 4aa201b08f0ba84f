// asiohost against the installation and simulated devices of the test: it
// finds the driver through the registry and prints what the driver reports.
#include "AuralisTestSupport.h"

#include "ProgramProcess.h"

namespace auralis_test {
namespace {

using RunResult = ProgramResult;

// Runs asiohost with its output in files of the test folder.
RunResult RunAsiohost(const std::string& folder, const std::vector<std::string>& args) {
    // RunProgram returns once the program ends; its result carries the exit code and both output
    // streams as text.
    return RunProgram(ASIOHOST_PATH, args, JoinPath(folder, "asiohost"));
}

using AsiohostTest = AuralisTest;

// asiohost can only find the driver through the entries that SetUp's Install wrote: the
// description and CLSID under Software\ASIO\Kestrel ASIO, and the InprocServer32 path below
// SoftwareDir.
TEST_F(AsiohostTest, ListFindsTheDriverThroughTheRegistry) {
    const RunResult result = RunAsiohost(TempDir(), {"list"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("Kestrel ASIO\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("CLSID: {6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"), std::string::npos);
    EXPECT_NE(result.out.find("Library: " + JoinPath(SoftwareDir(), kDriverFileName)),
              std::string::npos);
}

TEST_F(AsiohostTest, InfoPrintsWhatTheDeviceReports) {
    const auto ids = Plug(Options(8, 6));
    // Renames input 0, moves it to group 2 and selects 96000 Hz before asiohost opens the device,
    // so each of these values in the report must come from the device state.
    Change(ids[0], [](devsim::DeviceState& s) {
        devsim::CopyName(s.inputs[0].name, "Mic 1");
        s.inputs[0].group = 2;
        return devsim::SelectSampleRate(s, 96000.0);
    });
    // Read after the change, because the latencies are whatever the simulated device holds, and
    // the expected line is built from them.
    const devsim::DeviceState state = State(ids[0]);
    const RunResult result = RunAsiohost(TempDir(), {"info", "Kestrel ASIO"});
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    for (const std::string& line :
         {std::string("  Name: Kestrel ASIO\n"), std::string("Channels: 8 inputs, 6 outputs\n"),
          std::string("  Input 0: \"Mic 1\" (group 2, Int32LSB)\n"), std::string("  Output 5: \"Output 6\""),
          "Latencies: input " + std::to_string(state.inputLatency) + ", output " +
              std::to_string(state.outputLatency) + " samples\n",
          std::string("Buffer sizes: minimum 64, maximum 2048, preferred 256, granularity -1\n"),
          std::string("Sample rate: 96000 Hz\n"),
          std::string("Supported rates: 44100 48000 88200 96000 176400 192000\n"),
          std::string("  0: Internal (current)\n")}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << result.out;
    }

    // No driver name is given here, and info still opens the installed driver and reports it as
    // initialised.
    const RunResult json = RunAsiohost(TempDir(), {"info", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_NE(json.out.find("\"initialised\": true"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"inputs\": 8"), std::string::npos);
    EXPECT_NE(json.out.find("\"name\": \"Mic 1\", \"group\": 2"), std::string::npos);
}

TEST_F(AsiohostTest, InfoWithoutHardwarePrintsTheInitFailure) {
    // The unplug leaves behind the LastPath value that Plug wrote, so the driver is found but its
    // init fails; the failure text appears in both the report and the error stream.
    const auto ids = Plug();
    Unplug(ids[0]);
    const RunResult result = RunAsiohost(TempDir(), {"info"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("init failed: No hardware found or already in use!"), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("No hardware found or already in use!"), std::string::npos) << result.err;
}

TEST_F(AsiohostTest, UsageAndHelp) {
    // Exit codes: 0 for help, 2 for an unknown command or option, and 1 when a command runs and
    // fails, as with a driver name that is not installed.
    EXPECT_EQ(RunAsiohost(TempDir(), {"--help"}).code, 0);
    EXPECT_EQ(RunAsiohost(TempDir(), {"info", "--help"}).code, 0);
    EXPECT_EQ(RunAsiohost(TempDir(), {"frobnicate"}).code, 2);
    EXPECT_EQ(RunAsiohost(TempDir(), {"info", "--bogus"}).code, 2);
    const RunResult missing = RunAsiohost(TempDir(), {"info", "No Such Driver"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no ASIO driver \"No Such Driver\""), std::string::npos);
}

} // namespace
} // namespace auralis_test
