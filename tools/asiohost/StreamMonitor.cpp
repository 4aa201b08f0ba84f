/*
 * Implements the single monitor that the driver's context-free callbacks reach through Get().
 * Callbacks() hands the driver a static table of static functions, and each buffer switch forwards
 * to Process. Process does nothing until the main thread has called Arm with a StreamSetup; the
 * release store of m_armed in Arm and the acquire load in Process make the whole setup visible
 * before the callback uses it. On each switch Process measures position continuity, period
 * deviation and signal-to-callback latency, counts silent inputs, fills the outputs and pushes the
 * inputs to the capture. The callback thread is the only writer of the counters, and the main
 * thread reads them through Counts and LatencyQuantileUs; asioMessage only raises flags that the
 * main thread takes.
 */
#include "StreamMonitor.h"

#include "StreamCapture.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace asiohost {

namespace {

// Because sin stays within -1 to 1, every tone sample lies within plus or minus this value.
constexpr double kToneAmplitude = 536870912.0; // a quarter of full scale

// Adds to a counter that only one thread writes.
template <class T> void Add(std::atomic<T>& counter, T amount) noexcept {
    // This is a plain load followed by a store, not an atomic read-modify-write, so it is correct
    // only while a single thread writes the counter; a second writer could lose increments.
    // Relaxed order is enough because readers only need some recent value.
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// Static storage, so the pointer that Callbacks returns stays valid for the whole process.
ASIOCallbacks g_callbacks{};

} // namespace

// A function-local static is initialised once, even under concurrent first calls. Every callback
// lands on this one instance because the driver passes no context.
StreamMonitor& StreamMonitor::Get() {
    static StreamMonitor monitor;
    return monitor;
}

// Refills the same table on each call and always returns the same address.
ASIOCallbacks* StreamMonitor::Callbacks() {
    g_callbacks.bufferSwitch = &OnBufferSwitch;
    g_callbacks.sampleRateDidChange = &OnSampleRateDidChange;
    g_callbacks.asioMessage = &OnAsioMessage;
    g_callbacks.bufferSwitchTimeInfo = &OnBufferSwitchTimeInfo;
    return &g_callbacks;
}

void StreamMonitor::Arm(StreamSetup setup) {
    // Disarms first, so a callback that arrives now returns at once instead of reading m_setup
    // while it is half replaced.
    m_armed.store(false, std::memory_order_release);
    m_setup = std::move(setup);
    // Builds one pointer list per half, in input creation order, so Process can hand the capture a
    // ready array without allocating on the callback thread.
    for (int half = 0; half < 2; ++half) {
        m_captureHalves[half].clear();
        for (const ChannelHalves& input : m_setup.inputs)
            m_captureHalves[half].push_back(input.halves[half]);
    }
    // Nominal period in ns: a buffer size of 256 at 48000 Hz gives 256e9 / 48000 = 5,333,333.3 ns.
    // With no rate it is 0, and the recorded deviation is then the raw interval.
    m_periodNs = m_setup.rate > 0.0 ? m_setup.bufferSize * 1e9 / m_setup.rate : 0.0;
    const std::int64_t frequency = Oryx::Platform::GetPerformanceFrequency();
    // A counter frequency of 10,000,000 gives 100 ns per tick. The value 1.0 only guards against a
    // zero or negative frequency.
    m_nsPerTick = frequency > 0 ? 1e9 / static_cast<double>(frequency) : 1.0;
    m_tonePhase = 0.0;
    // The counters are deliberately not reset, so they accumulate over every stream of the run.
    // Only the callback's history is dropped, by Measure on the next callback.
    m_fresh.store(true, std::memory_order_relaxed);
    // This release store publishes every write above to the acquire load in Process.
    m_armed.store(true, std::memory_order_release);
}

void StreamMonitor::OnBufferSwitch(std::int32_t index, ASIOBool) {
    Get().Process(index);
}

// The time info is not read; it is returned unchanged, and the work is the same as for
// bufferSwitch.
ASIOTime* StreamMonitor::OnBufferSwitchTimeInfo(ASIOTime* params, std::int32_t index, ASIOBool) {
    Get().Process(index);
    return params;
}

void StreamMonitor::OnSampleRateDidChange(ASIOSampleRate rate) {
    StreamMonitor& monitor = Get();
    monitor.m_lastRateChange.store(rate, std::memory_order_relaxed);
    // fetch_add rather than Add, because this callback may come from any thread.
    monitor.m_rateChanges.fetch_add(1, std::memory_order_relaxed);
}

std::int32_t StreamMonitor::OnAsioMessage(std::int32_t selector, std::int32_t value, void*, double*) {
    StreamMonitor& monitor = Get();
    // Selectors 0 to 255 each have their own counter; anything else, including negative values,
    // goes into a single shared count.
    if (selector >= 0 && selector < kMessageSelectors)
        monitor.m_messages[static_cast<std::size_t>(selector)].fetch_add(1, std::memory_order_relaxed);
    else
        monitor.m_otherMessages.fetch_add(1, std::memory_order_relaxed);
    switch (selector) {
    case kAsioSelectorSupported:
        // Here value is the selector being asked about. The answer is 1 for any value between
        // these two constants, inclusive.
        return value >= kAsioSelectorSupported && value <= kAsioSupportsTimeInfo ? 1 : 0;
    case kAsioEngineVersion:
        return 2;
    case kAsioResetRequest:
    case kAsioBufferSizeChange:
        // Both are answered by a full reset on the main thread, which then
        // takes the driver's preferred buffer size.
        monitor.m_resetRequested.store(true);
        return 1;
    case kAsioResyncRequest:
        // Continuity and period start again at the next callback.
        monitor.m_fresh.store(true);
        return 1;
    case kAsioLatenciesChanged:
        monitor.m_latenciesChanged.store(true);
        return 1;
    case kAsioSupportsTimeInfo:
        // Reflects SetTimeInfo. With --no-time-info this answers 0, so the driver is told to use
        // bufferSwitch.
        return monitor.m_timeInfo.load() ? 1 : 0;
    default:
        // 0 tells the driver the selector is not supported.
        return 0;
    }
}

void StreamMonitor::Process(std::int32_t index) noexcept {
    // This acquire pairs with the release in Arm. Before arming, and after Disarm, the callback
    // touches nothing.
    if (!m_armed.load(std::memory_order_acquire))
        return;
    // The time is taken before any output work, so the cost of filling and copying does not enter
    // the period or latency figures.
    const std::int64_t now = Oryx::Platform::GetPerformanceCounter();
    // Any nonzero index counts as half 1.
    const int half = index != 0 ? 1 : 0;
    Add<std::int64_t>(m_callbacks, 1);
    Measure(half, now);
    CountSilentInputs(half);
    FillOutputs(half);
    // Pushes one pointer per created input for this half, each holding bufferSize samples.
    if (m_setup.capture != nullptr && !m_captureHalves[half].empty())
        m_setup.capture->Push(m_captureHalves[half].data(), static_cast<std::size_t>(m_setup.bufferSize));
}

void StreamMonitor::Measure(int half, std::int64_t now) noexcept {
    // Set by Arm and by kAsioResyncRequest. It makes this callback the first of a new run, so it
    // has no previous time or position to compare against.
    if (m_fresh.exchange(false, std::memory_order_acq_rel)) {
        m_hasLast = false;
        m_hasPosition = false;
    }
    const std::int64_t size = m_setup.bufferSize;

    ASIOSamples samples{};
    ASIOTimeStamp stamp{};
    if (m_setup.driver->getSamplePosition(&samples, &stamp) == ASE_OK) {
        // The 64-bit position and time stamp are rebuilt from their 32-bit hi and lo words.
        const auto position = static_cast<std::int64_t>(std::uint64_t{samples.hi} << 32 | samples.lo);
        const auto signalled = static_cast<std::int64_t>(std::uint64_t{stamp.hi} << 32 | stamp.lo);
        if (m_hasPosition) {
            const std::int64_t delta = position - m_lastPosition;
            // With a size of 256: a delta of 256 is a step and 0 is a repeat. A delta of 768 is a
            // gap that skipped 768/256 - 1 = 2 halves. A delta of 100, or any negative delta, is
            // irregular.
            if (delta == size) {
                Add<std::int64_t>(m_positionSteps, 1);
            } else if (delta == 0) {
                Add<std::int64_t>(m_positionRepeats, 1);
            } else if (delta > 0 && delta % size == 0) {
                Add<std::int64_t>(m_positionGaps, 1);
                Add<std::int64_t>(m_missedHalves, delta / size - 1);
            } else {
                Add<std::int64_t>(m_positionIrregular, 1);
            }
        }
        m_lastPosition = position;
        m_hasPosition = true;
        // The device signals half h when its position reaches a multiple of
        // the buffer size whose period number (position / size - 1) has the
        // parity h. Only then is the time stamp that half's signal.
        if (m_setup.deviceTiming && position >= size && position % size == 0 &&
            ((position / size - 1) & 1) == half && now >= signalled) {
            // Example with a size of 256: position 512 is period 1, odd, so latency is measured
            // only on half 1. Position 256 is period 0, so only on half 0. Position 0 is always
            // skipped. The stamp is converted with m_nsPerTick, so it is taken in
            // performance-counter ticks, and now >= signalled keeps the interval non-negative.
            RecordLatency(static_cast<double>(now - signalled) * m_nsPerTick);
        } else {
            Add<std::int64_t>(m_latencySkipped, 1);
        }
    } else {
        Add<std::int64_t>(m_positionErrors, 1);
    }

    if (m_hasLast) {
        if (half == m_lastHalf)
            Add<std::int64_t>(m_indexRepeats, 1);
        // Example: an interval of 5,400,000 ns against a nominal 5,333,333 ns gives a deviation of
        // +66,667 ns. The sum and the sum of squares let a reader derive the mean and spread
        // without keeping samples.
        const double deviation = static_cast<double>(now - m_lastTime) * m_nsPerTick - m_periodNs;
        Add<std::int64_t>(m_periods, 1);
        Add(m_periodDeviationSum, deviation);
        Add(m_periodDeviationSquares, deviation * deviation);
        if (std::fabs(deviation) > m_periodMaxDeviation.load(std::memory_order_relaxed))
            m_periodMaxDeviation.store(std::fabs(deviation), std::memory_order_relaxed);
    }
    m_hasLast = true;
    m_lastHalf = half;
    m_lastTime = now;
}

void StreamMonitor::RecordLatency(double ns) noexcept {
    // Truncates to whole microseconds. 1,234,500 ns goes to bin 1234, and 150 ms (150000 us) goes
    // to the last bin, 99999.
    const auto us = static_cast<std::int64_t>(ns / 1000.0);
    const std::size_t bin = us < kLatencyBins - 1 ? static_cast<std::size_t>(us) : kLatencyBins - 1;
    m_latencyBins[bin].store(m_latencyBins[bin].load(std::memory_order_relaxed) + 1,
                             std::memory_order_relaxed);
    const auto whole = static_cast<std::int64_t>(ns);
    if (whole > m_latencyMaxNs.load(std::memory_order_relaxed))
        m_latencyMaxNs.store(whole, std::memory_order_relaxed);
    // Counted last, so that a reader never sees more measurements than bins.
    m_latencyMeasured.store(m_latencyMeasured.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void StreamMonitor::CountSilentInputs(int half) noexcept {
    const auto size = static_cast<std::size_t>(m_setup.bufferSize);
    // Only the first kMaxCountedInputs inputs are examined. A null half is skipped and never
    // counted as silent.
    const std::size_t count = std::min(m_setup.inputs.size(), StreamCounts::kMaxCountedInputs);
    for (std::size_t c = 0; c < count; ++c) {
        const std::int32_t* in = m_setup.inputs[c].halves[half];
        if (in == nullptr)
            continue;
        bool silent = true;
        // The scan stops at the first nonzero sample, so a half carrying signal usually costs very
        // little.
        for (std::size_t i = 0; i < size && silent; ++i)
            silent = in[i] == 0;
        if (silent)
            Add<std::int64_t>(m_silentHalves[c], 1);
    }
}

void StreamMonitor::FillOutputs(int half) noexcept {
    const auto size = static_cast<std::size_t>(m_setup.bufferSize);
    std::int32_t* first = nullptr;
    for (std::size_t o = 0; o < m_setup.outputs.size(); ++o) {
        std::int32_t* out = m_setup.outputs[o].halves[half];
        if (out == nullptr)
            continue;
        // In tone mode, sources is ignored for every output.
        if (m_setup.toneHz) {
            if (first == nullptr) {
                // One tone for every output: computed once, copied to the rest.
                const double step = 2.0 * std::numbers::pi * *m_setup.toneHz / m_setup.rate;
                for (std::size_t i = 0; i < size; ++i) {
                    out[i] = static_cast<std::int32_t>(std::lround(kToneAmplitude * std::sin(m_tonePhase)));
                    m_tonePhase += step;
                    // Wrapping keeps the phase below 2 pi, so sin keeps its precision over long
                    // runs.
                    if (m_tonePhase >= 2.0 * std::numbers::pi)
                        m_tonePhase -= 2.0 * std::numbers::pi;
                }
                first = out;
            } else {
                // Every later output gets an exact copy of the tone written to the first non-null
                // one.
                std::memcpy(out, first, size * sizeof(std::int32_t));
            }
            continue;
        }
        // sources is indexed like outputs, so it needs one entry per output.
        const std::int32_t source = m_setup.sources[o];
        const std::int32_t* in =
            source >= 0 ? m_setup.inputs[static_cast<std::size_t>(source)].halves[half] : nullptr;
        if (in != nullptr)
            std::memcpy(out, in, size * sizeof(std::int32_t));
        else
            std::memset(out, 0, size * sizeof(std::int32_t));
    }
}

StreamCounts StreamMonitor::Counts() const noexcept {
    constexpr auto relaxed = std::memory_order_relaxed;
    // Each field is loaded separately, so a snapshot taken while streaming can mix values from
    // consecutive callbacks.
    StreamCounts c;
    c.callbacks = m_callbacks.load(relaxed);
    c.positionSteps = m_positionSteps.load(relaxed);
    c.positionGaps = m_positionGaps.load(relaxed);
    c.missedHalves = m_missedHalves.load(relaxed);
    c.positionRepeats = m_positionRepeats.load(relaxed);
    c.positionIrregular = m_positionIrregular.load(relaxed);
    c.positionErrors = m_positionErrors.load(relaxed);
    c.indexRepeats = m_indexRepeats.load(relaxed);
    c.periods = m_periods.load(relaxed);
    c.periodDeviationSumNs = m_periodDeviationSum.load(relaxed);
    c.periodDeviationSquaresNs = m_periodDeviationSquares.load(relaxed);
    c.periodMaxDeviationNs = m_periodMaxDeviation.load(relaxed);
    // This acquire pairs with the release at the end of RecordLatency.
    c.latencyMeasured = m_latencyMeasured.load(std::memory_order_acquire);
    c.latencySkipped = m_latencySkipped.load(relaxed);
    c.latencyMaxNs = m_latencyMaxNs.load(relaxed);
    c.rateChanges = m_rateChanges.load(relaxed);
    c.lastRateChange = m_lastRateChange.load(relaxed);
    // Reads m_setup on the main thread, which the header limits to the time between Arm and the
    // next Arm.
    c.countedInputs = std::min(m_setup.inputs.size(), StreamCounts::kMaxCountedInputs);
    for (std::size_t i = 0; i < c.countedInputs; ++i)
        c.silentHalves[i] = m_silentHalves[i].load(relaxed);
    return c;
}

double StreamMonitor::LatencyQuantileUs(double q) const noexcept {
    std::int64_t total = 0;
    for (const auto& bin : m_latencyBins)
        total += bin.load(std::memory_order_relaxed);
    if (total == 0)
        return -1.0;
    // The smallest bin at which at least q of the measurements lie.
    const auto wanted =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(q * static_cast<double>(total))));
    std::int64_t seen = 0;
    for (std::int32_t i = 0; i < kLatencyBins; ++i) {
        seen += m_latencyBins[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        if (seen >= wanted)
            return i == kLatencyBins - 1 ? static_cast<double>(m_latencyMaxNs.load()) / 1000.0 : i;
    }
    // Reached only when wanted exceeds the running total at every bin, as happens when q is above
    // 1.
    return static_cast<double>(m_latencyMaxNs.load()) / 1000.0;
}

std::int64_t StreamMonitor::MessageCount(std::int32_t selector) const noexcept {
    // Selectors outside 0 to 255 are only counted together, in OtherMessages.
    if (selector < 0 || selector >= kMessageSelectors)
        return 0;
    return m_messages[static_cast<std::size_t>(selector)].load(std::memory_order_relaxed);
}

// Returns string literals, so the pointers never need freeing.
const char* MessageSelectorName(std::int32_t selector) {
    switch (selector) {
    case kAsioSelectorSupported:
        return "kAsioSelectorSupported";
    case kAsioEngineVersion:
        return "kAsioEngineVersion";
    case kAsioResetRequest:
        return "kAsioResetRequest";
    case kAsioBufferSizeChange:
        return "kAsioBufferSizeChange";
    case kAsioResyncRequest:
        return "kAsioResyncRequest";
    case kAsioLatenciesChanged:
        return "kAsioLatenciesChanged";
    case kAsioSupportsTimeInfo:
        return "kAsioSupportsTimeInfo";
    case kAsioSupportsTimeCode:
        return "kAsioSupportsTimeCode";
    case kAsioMMCCommand:
        return "kAsioMMCCommand";
    case kAsioSupportsInputMonitor:
        return "kAsioSupportsInputMonitor";
    case kAsioSupportsInputGain:
        return "kAsioSupportsInputGain";
    case kAsioSupportsInputMeter:
        return "kAsioSupportsInputMeter";
    case kAsioSupportsOutputGain:
        return "kAsioSupportsOutputGain";
    case kAsioSupportsOutputMeter:
        return "kAsioSupportsOutputMeter";
    case kAsioOverload:
        return "kAsioOverload";
    default:
        return nullptr;
    }
}

} // namespace asiohost
