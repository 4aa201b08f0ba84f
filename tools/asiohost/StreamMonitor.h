#pragma once
// The host side of a stream: the callbacks the driver calls and what they
// measure. The callbacks carry no context, so there is one monitor per
// process.
//
// bufferSwitch and bufferSwitchTimeInfo run on the driver's real-time
// thread: they allocate nothing, take no lock and print nothing. They fill
// the outputs (a copy of the inputs or a tone), hand the inputs to the
// capture and update counters, running sums and a latency histogram that
// the main thread reads at any time. asioMessage only records and raises
// flags; the main thread acts on them.
#include "IAsio.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace asiohost {

class StreamCapture;

// The two halves of one created channel, as createBuffers returned them.
struct ChannelHalves {
    std::int32_t* halves[2] = {nullptr, nullptr};
};

// What the callbacks need; fixed while a stream runs.
struct StreamSetup {
    IASIO* driver = nullptr;
    std::int32_t bufferSize = 0;
    double rate = 0.0;
    bool deviceTiming = false;          // getSamplePosition gives the device's position and signal time
    std::vector<ChannelHalves> inputs;  // created inputs in creation order
    std::vector<ChannelHalves> outputs; // created outputs in creation order
    std::vector<std::int32_t> sources;  // per output: the input (index into inputs) it copies, -1: none
    std::optional<double> toneHz;       // a tone on every output instead of the copies
    StreamCapture* capture = nullptr;   // receives the inputs when set
};

// Everything counted so far, over all streams of the run.
struct StreamCounts {
    std::int64_t callbacks = 0;
    // Sample position from one callback to the next: steps of one buffer
    // size, gaps (and the halves they skip), repeats, anything else.
    std::int64_t positionSteps = 0;
    std::int64_t positionGaps = 0;
    std::int64_t missedHalves = 0;
    std::int64_t positionRepeats = 0;
    std::int64_t positionIrregular = 0;
    std::int64_t positionErrors = 0; // getSamplePosition failed
    // The same buffer index twice in a row.
    std::int64_t indexRepeats = 0;
    // Interval between callbacks minus the nominal period.
    std::int64_t periods = 0;
    double periodDeviationSumNs = 0.0;
    double periodDeviationSquaresNs = 0.0;
    double periodMaxDeviationNs = 0.0;
    // Signal to callback: measured when the device position matches the
    // half at hand, otherwise skipped.
    std::int64_t latencyMeasured = 0;
    std::int64_t latencySkipped = 0;
    std::int64_t latencyMaxNs = 0;
    std::int64_t rateChanges = 0; // sampleRateDidChange
    double lastRateChange = 0.0;
    // Per created input (in creation order, up to kMaxCountedInputs): the
    // halves that held nothing but zeros. An input is continuous when it
    // carried a signal in every half.
    static constexpr std::size_t kMaxCountedInputs = 80;
    std::size_t countedInputs = 0;
    std::array<std::int64_t, kMaxCountedInputs> silentHalves{};
};

class StreamMonitor {
public:
    static constexpr std::int32_t kMessageSelectors = 256; // counted one by one; others together

    static StreamMonitor& Get();
    static ASIOCallbacks* Callbacks();

    // The answer to kAsioSupportsTimeInfo.
    void SetTimeInfo(bool enabled) noexcept { m_timeInfo.store(enabled); }
    // Main thread, while no stream runs: the setup of the next stream. The
    // next callback starts continuity and period afresh.
    void Arm(StreamSetup setup);
    // Main thread, after stop: the callbacks do nothing from now on.
    void Disarm() noexcept { m_armed.store(false, std::memory_order_release); }

    StreamCounts Counts() const noexcept;
    // The latency at quantile q (0 to 1) in microseconds; negative without
    // measurements.
    double LatencyQuantileUs(double q) const noexcept;

    // Flags raised by the driver's messages; taking one clears it.
    bool TakeResetRequest() noexcept { return m_resetRequested.exchange(false); }
    bool TakeLatenciesChanged() noexcept { return m_latenciesChanged.exchange(false); }
    std::int64_t MessageCount(std::int32_t selector) const noexcept;
    std::int64_t OtherMessages() const noexcept { return m_otherMessages.load(std::memory_order_relaxed); }

private:
    StreamMonitor() = default;

    static void OnBufferSwitch(std::int32_t index, ASIOBool directProcess);
    static ASIOTime* OnBufferSwitchTimeInfo(ASIOTime* params, std::int32_t index, ASIOBool directProcess);
    static void OnSampleRateDidChange(ASIOSampleRate rate);
    static std::int32_t OnAsioMessage(std::int32_t selector, std::int32_t value, void* message, double* opt);

    void Process(std::int32_t index) noexcept;
    void Measure(int half, std::int64_t now) noexcept;
    void FillOutputs(int half) noexcept;
    void CountSilentInputs(int half) noexcept;
    void RecordLatency(double ns) noexcept;

    // Latency histogram: 1 us per bin, the last bin holds everything above.
    static constexpr std::int32_t kLatencyBins = 100000;

    StreamSetup m_setup;
    std::vector<const std::int32_t*> m_captureHalves[2]; // per half: the created inputs' samples
    double m_periodNs = 0.0;
    double m_nsPerTick = 1.0;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_timeInfo{true};
    std::atomic<bool> m_fresh{true};

    // The callback thread's own view of the last callback.
    bool m_hasLast = false;
    int m_lastHalf = 0;
    std::int64_t m_lastTime = 0;
    bool m_hasPosition = false;
    std::int64_t m_lastPosition = 0;
    double m_tonePhase = 0.0;

    // Written by the callback thread only, read by the main thread.
    std::atomic<std::int64_t> m_callbacks{0};
    std::atomic<std::int64_t> m_positionSteps{0};
    std::atomic<std::int64_t> m_positionGaps{0};
    std::atomic<std::int64_t> m_missedHalves{0};
    std::atomic<std::int64_t> m_positionRepeats{0};
    std::atomic<std::int64_t> m_positionIrregular{0};
    std::atomic<std::int64_t> m_positionErrors{0};
    std::atomic<std::int64_t> m_indexRepeats{0};
    std::atomic<std::int64_t> m_silentHalves[StreamCounts::kMaxCountedInputs] = {};
    std::atomic<std::int64_t> m_periods{0};
    std::atomic<double> m_periodDeviationSum{0.0};
    std::atomic<double> m_periodDeviationSquares{0.0};
    std::atomic<double> m_periodMaxDeviation{0.0};
    std::atomic<std::int64_t> m_latencyMeasured{0};
    std::atomic<std::int64_t> m_latencySkipped{0};
    std::atomic<std::int64_t> m_latencyMaxNs{0};
    std::array<std::atomic<std::uint32_t>, kLatencyBins> m_latencyBins{};

    // Written by whichever thread the driver calls from.
    std::atomic<std::int64_t> m_rateChanges{0};
    std::atomic<double> m_lastRateChange{0.0};
    std::atomic<bool> m_resetRequested{false};
    std::atomic<bool> m_latenciesChanged{false};
    std::array<std::atomic<std::int64_t>, kMessageSelectors> m_messages{};
    std::atomic<std::int64_t> m_otherMessages{0};
};

// The name of an asioMessage selector ("kAsioResetRequest"); null for
// selectors without a published name.
const char* MessageSelectorName(std::int32_t selector);

} // namespace asiohost
