// asiohost stream against the driver and a simulated device of the test:
// the report, resets asked for by the device, an unplugged device, and the
// WAV capture of the simulated inputs. Nothing here depends on timing beyond
// "callbacks arrive": the machines that run the tests stall at will.
#include "AuralisTestSupport.h"
#include "ProgramProcess.h"

#include "devsim/DeviceState.h"

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

namespace auralis_test {
namespace {

using namespace std::chrono_literals;

using RunResult = ProgramResult;
using Process = ProgramProcess;

class AsiohostStreamTest : public AuralisTest {
protected:
    std::string NextBase() { return JoinPath(TempDir(), "run" + std::to_string(++m_runs)); }

    RunResult Stream(const std::vector<std::string>& args) {
        std::vector<std::string> words{"stream"};
        words.insert(words.end(), args.begin(), args.end());
        Process process(ASIOHOST_PATH, words, NextBase());
        EXPECT_TRUE(process.Started());
        return process.Wait().value_or(RunResult{});
    }

    // Runs python3 with script and arguments; nullopt when python3 cannot
    // be started.
    std::optional<RunResult> Python(const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> words{"-c", script};
        words.insert(words.end(), args.begin(), args.end());
        Process python("python3", words, NextBase(), true);
        if (!python.Started())
            return std::nullopt;
        std::optional<RunResult> result = python.Wait();
        if (!result || result->code == 127)
            return std::nullopt;
        return result;
    }

    // Checks a JSON report with Python assertions on `r`, the parsed report.
    void CheckReport(const std::string& json, const std::string& assertions) {
        const std::string path = NextBase() + ".json";
        {
            std::ofstream file(path);
            file << json;
        }
        const std::optional<RunResult> result =
            Python("import json, sys\nr = json.load(open(sys.argv[1]))\n" + assertions, {path});
        if (!result)
            GTEST_SKIP() << "python3 is not available";
        EXPECT_EQ(result->code, 0) << result->err << "\n" << json;
    }

    bool WaitForStreaming(const devsim::DeviceId& id) {
        return WaitUntil([&] { return State(id).streaming != 0; }, 30s);
    }

    // Until the device has played `samples` since its stream started.
    bool WaitForPosition(const devsim::DeviceId& id, std::int64_t samples) {
        auto device = Devices().OpenDevice(id);
        return device && WaitUntil(
                             [&] {
                                 std::int64_t position = 0;
                                 std::int64_t stamp = 0;
                                 return device->ReadPosition(position, stamp) && position >= samples;
                             },
                             30s);
    }

private:
    int m_runs = 0;
};

// The fields every report has; the values the options fix.
TEST_F(AsiohostStreamTest, ReportsCallbacksWithTheChosenSettings) {
    Plug();
    const RunResult result = Stream({"--duration", "1", "--json", "--buffer-size", "128", "--rate", "44100",
                                     "--inputs", "0-3", "--outputs", "2,6"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    CheckReport(result.out, "assert r['callbacks'] > 0, r\n"
                            "assert r['bufferSize'] == 128 and r['rate'] == 44100, r\n"
                            "assert r['inputs'] == [0, 1, 2, 3] and r['outputs'] == [2, 6], r\n"
                            "assert r['timeInfo'] is True and r['deviceTiming'] is True, r\n"
                            "assert r['mode'] == 'copy' and r['interrupted'] is False, r\n"
                            "for k in ['steps', 'gaps', 'missedHalves', 'repeats', 'indexRepeats']:\n"
                            "    assert k in r['continuity'], k\n"
                            "for k in ['nominalUs', 'meanDeviationUs', 'stddevUs', 'maxDeviationUs']:\n"
                            "    assert k in r['period'], k\n"
                            "assert abs(r['period']['nominalUs'] - 128e6 / 44100) < 0.1, r['period']\n"
                            "assert r['latency']['measured'] + r['latency']['skipped'] > 0, r['latency']\n"
                            "for k in ['p50Us', 'p99Us', 'maxUs']:\n"
                            "    assert k in r['latency'], k\n"
                            "assert r['resets'] == {'requested': 0, 'performed': 0}, r\n"
                            "assert r['messages'].get('kAsioSupportsTimeInfo') == 1, r\n"
                            "assert r['capture'] is None and r['error'] == '', r\n");

    // bufferSwitch instead of bufferSwitchTimeInfo, and the text report.
    const RunResult plain = Stream({"--duration", "0.5", "--no-time-info", "--tone", "1000"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find("Callbacks: bufferSwitch,"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("tone of 1000 Hz on every output"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("Callbacks: 0\n"), std::string::npos) << plain.out;
}

// Two units opened by the driver stream together: all 16 inputs carry the
// device's tone in every half.
TEST_F(AsiohostStreamTest, TwoUnitsStreamAllInputsContinuously) {
    Plug(Options(8, 8), 2);
    const RunResult result = Stream({"--duration", "1", "--json"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    CheckReport(result.out, "assert r['inputs'] == list(range(16)), r\n"
                            "assert r['callbacks'] > 0, r\n"
                            "assert r['inputsContinuous'] == 16, r\n"
                            "assert r['inputsWithSilentHalves'] == [], r\n");
}

// A buffer size changed from outside while streaming: the driver asks for
// a reset, asiohost starts again with the new size and goes on until SIGINT
// (on Windows until its time is up: Wine delivers no console control event
// to a program without a console).
TEST_F(AsiohostStreamTest, ResetRequestRestartsWithTheNewBufferSize) {
    const auto ids = Plug();
#ifdef _WIN32
    const char* duration = "20";
    const bool interrupt = false;
#else
    const char* duration = "0";
    const bool interrupt = true;
#endif
    Process host(ASIOHOST_PATH, {"stream", "--duration", duration, "--json"}, NextBase());
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(WaitForStreaming(ids[0])) << host.Err();
    Change(ids[0], [](devsim::DeviceState& s) { return devsim::SelectBufferSize(s, 512); });
    ASSERT_TRUE(WaitUntil([&] { return host.Err().find("restarted at") != std::string::npos; }, 30s))
        << host.Err();
    // Enough periods of the new stream for its callbacks to arrive, and
    // output 0 plays the copy of input 0 (the tone at a quarter of full scale).
    ASSERT_TRUE(WaitForPosition(ids[0], 8 * 512));
    auto device = Devices().OpenDevice(ids[0]);
    ASSERT_TRUE(device);
    EXPECT_TRUE(WaitUntil([&] { return device->OutputPeak(0) > 0.2f; }, 30s)) << device->OutputPeak(0);
    if (interrupt)
        host.Signal(SIGINT);
    const std::optional<RunResult> result = host.Wait();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, 0) << result->err;
    EXPECT_NE(result->err.find("reset requested by the driver: restarting"), std::string::npos)
        << result->err;
    const std::string interrupted = interrupt ? "assert r['interrupted'] is True, r\n" : "";
    CheckReport(result->out, interrupted +
                                 "assert r['resets']['requested'] >= 1 and r['resets']['performed'] >= 1, r\n"
                                 "assert r['bufferSize'] == 512, r\n"
                                 "assert r['sessions'][0]['bufferSize'] == 256, r\n"
                                 "assert r['sessions'][-1]['bufferSize'] == 512, r\n"
                                 "assert r['sessions'][-1]['callbacks'] > 0, r\n"
                                 "assert r['messages']['kAsioResetRequest'] >= 1, r\n");
}

// A device unplugged while streaming: the reset that the driver asks for
// cannot be carried out.
TEST_F(AsiohostStreamTest, UnplugWhileStreamingEndsWithFailure) {
    const auto ids = Plug();
    Process host(ASIOHOST_PATH, {"stream", "--duration", "0"}, NextBase());
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(WaitForStreaming(ids[0])) << host.Err();
    Unplug(ids[0]);
    const std::optional<RunResult> result = host.Wait();
    ASSERT_TRUE(result) << "still streaming after the unplug: " << host.Err();
    EXPECT_EQ(result->code, 1);
    EXPECT_NE(result->err.find("reset failed: init failed: No hardware found or already in use!"),
              std::string::npos)
        << result->err;
    EXPECT_NE(result->out.find("Resets: 1 requested, 0 performed"), std::string::npos) << result->out;
}

// The capture holds the simulated inputs: input c is a sine of 250 x (c + 1)
// Hz at a quarter of full scale, sample n since the start of streaming. The
// first captured block is some whole block of that signal.
TEST_F(AsiohostStreamTest, WavCaptureHoldsTheSimulatedTone) {
    Plug();
    const std::string path = JoinPath(TempDir(), "capture.wav");
    const RunResult result = Stream(
        {"--duration", "1", "--inputs", "0,1", "--outputs", "none", "--buffer-size", "256", "--wav", path});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("Capture: " + path + ", 2 channels at 48000 Hz"), std::string::npos)
        << result.out;

    const std::string check =
        "import math, struct, sys, wave\n"
        "w = wave.open(sys.argv[1])\n"
        "assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 4, 48000), w.getparams()\n"
        "n = w.getnframes()\n"
        "assert n >= 256, n\n"
        "s = struct.unpack('<%di' % (2 * n), w.readframes(n))\n"
        "def tone(c, k, rate=48000):\n"
        "    step = (k % rate) * 250 * (c + 1) % rate\n"
        "    return 536870912.0 * math.sin(2 * math.pi * step / rate)\n"
        "def block_at(k0):\n"
        "    return all(abs(s[2 * i + c] - tone(c, k0 + i)) <= 1 for i in range(256) for c in range(2))\n"
        "assert any(block_at(256 * b) for b in range(4096)), s[:16]\n";
    const std::optional<RunResult> python = Python(check, {path});
    if (!python)
        GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(python->code, 0) << python->err;
}

TEST_F(AsiohostStreamTest, UsageAndHelp) {
    Plug(Options(8, 8));
    const RunResult help = Stream({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--inputs", "--outputs", "--buffer-size", "--rate", "--duration", "--tone",
                               "--no-time-info", "--wav", "--json"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "unknown option \"--bogus\""},
        {{"--duration"}, 2, "--duration needs a value"},
        {{"--duration", "-1"}, 2, "--duration: expected seconds"},
        {{"--inputs", "3-1"}, 2, "bad channel list"},
        {{"--inputs", "none", "--outputs", "none"}, 2, "no channels to stream"},
        {{"--inputs", "8", "--duration", "0.1"}, 1, "input 8 does not exist (the driver has 8 inputs)"},
        {{"--rate", "12345", "--duration", "0.1"}, 1, "the driver cannot run at 12345 Hz"},
        {{"No Such Driver"}, 1, "no ASIO driver \"No Such Driver\""},
        {{"--wav", JoinPath(JoinPath(TempDir(), "no-such-folder"), "capture.wav"), "--duration", "0.1"}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        const RunResult result = Stream(c.args);
        EXPECT_EQ(result.code, c.code) << c.args.front() << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace auralis_test
