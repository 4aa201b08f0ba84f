// asiohost stream against the driver and a simulated device of the test:
// the report, resets asked for by the device, an unplugged device, and the
// WAV capture of the simulated inputs. Nothing here depends on timing beyond
// "callbacks arrive": the machines that run the tests stall at will.
#include "AuralisTestSupport.h"
#include "ProgramProcess.h"

#include "devsim/DeviceState.h"

#include "Support/JsonReader.h"
#include "Support/WavReader.h"

#include <cmath>
#include <csignal>
#include <numbers>
#include <optional>
#include <thread>

namespace auralis_test {
namespace {

using namespace std::chrono_literals;

using RunResult = ProgramResult;
using Process = ProgramProcess;
using test_support::Json;
using test_support::JsonValue;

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

    // The parsed --json report; a failure (and null) when it is no JSON.
    static JsonValue Report(const std::string& json) {
        std::string error;
        std::optional<JsonValue> report = test_support::ParseJson(json, error);
        EXPECT_TRUE(report) << error << "\n" << json;
        return report.value_or(JsonValue());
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
    const JsonValue r = Report(result.out);
    EXPECT_GT(r["callbacks"].AsNumber(), 0) << result.out;
    EXPECT_EQ(r["bufferSize"], Json("128"));
    EXPECT_EQ(r["rate"], Json("44100"));
    EXPECT_EQ(r["inputs"], Json("[0, 1, 2, 3]"));
    EXPECT_EQ(r["outputs"], Json("[2, 6]"));
    EXPECT_TRUE(r["timeInfo"].IsTrue()) << result.out;
    EXPECT_TRUE(r["deviceTiming"].IsTrue()) << result.out;
    EXPECT_EQ(r["mode"], Json(R"("copy")"));
    EXPECT_TRUE(r["interrupted"].IsFalse()) << result.out;
    for (const char* k : {"steps", "gaps", "missedHalves", "repeats", "indexRepeats"})
        EXPECT_TRUE(r["continuity"].Has(k)) << k << "\n" << result.out;
    for (const char* k : {"nominalUs", "meanDeviationUs", "stddevUs", "maxDeviationUs"})
        EXPECT_TRUE(r["period"].Has(k)) << k << "\n" << result.out;
    EXPECT_LT(std::fabs(r["period"]["nominalUs"].AsNumber() - 128e6 / 44100), 0.1) << result.out;
    EXPECT_GT(r["latency"]["measured"].AsNumber() + r["latency"]["skipped"].AsNumber(), 0) << result.out;
    for (const char* k : {"p50Us", "p99Us", "maxUs"})
        EXPECT_TRUE(r["latency"].Has(k)) << k << "\n" << result.out;
    EXPECT_EQ(r["resets"], Json(R"({"requested": 0, "performed": 0})"));
    EXPECT_EQ(r["messages"]["kAsioSupportsTimeInfo"], Json("1"));
    EXPECT_TRUE(r.Has("capture") && r["capture"].IsNull()) << result.out;
    EXPECT_EQ(r["error"], Json(R"("")"));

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
    const JsonValue r = Report(result.out);
    EXPECT_EQ(r["inputs"], Json("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]"));
    EXPECT_GT(r["callbacks"].AsNumber(), 0) << result.out;
    EXPECT_EQ(r["inputsContinuous"], Json("16"));
    EXPECT_EQ(r["inputsWithSilentHalves"], Json("[]"));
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
    const JsonValue r = Report(result->out);
    if (interrupt) {
        EXPECT_TRUE(r["interrupted"].IsTrue()) << result->out;
    }
    EXPECT_GE(r["resets"]["requested"].AsNumber(), 1) << result->out;
    EXPECT_GE(r["resets"]["performed"].AsNumber(), 1) << result->out;
    EXPECT_EQ(r["bufferSize"], Json("512"));
    EXPECT_EQ(r["sessions"][0]["bufferSize"], Json("256"));
    EXPECT_EQ(r["sessions"].Back()["bufferSize"], Json("512"));
    EXPECT_GT(r["sessions"].Back()["callbacks"].AsNumber(), 0) << result->out;
    EXPECT_GE(r["messages"]["kAsioResetRequest"].AsNumber(), 1) << result->out;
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

    std::string error;
    const std::optional<test_support::WavFile> wav = test_support::ReadWav(path, error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->bitsPerSample, 32);
    EXPECT_EQ(wav->rate, 48000u);
    ASSERT_EQ(wav->channels, 2);
    ASSERT_GE(wav->Frames(), 256u);
    const auto tone = [](int c, std::int64_t k) {
        constexpr std::int64_t rate = 48000;
        const std::int64_t step = (k % rate) * 250 * (c + 1) % rate;
        return 536870912.0 * std::sin(2 * std::numbers::pi * static_cast<double>(step) / rate);
    };
    const auto blockAt = [&](std::int64_t k0) {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                if (std::fabs(wav->samples[2 * i + c] - tone(c, k0 + i)) > 1)
                    return false;
        return true;
    };
    bool found = false;
    for (std::int64_t b = 0; b < 4096 && !found; ++b)
        found = blockAt(256 * b);
    EXPECT_TRUE(found) << "the first block is no block of the tone; it starts " << wav->samples[0] << ", "
                       << wav->samples[1] << ", " << wav->samples[2] << ", " << wav->samples[3];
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
