// stream_latency: the driver's buffer-switch latency against the machine's
// limit, side by side in one run. See --help.
#include "StreamLatency.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace streamlatency;

constexpr const char* kHelp = R"(Usage: stream_latency [OPTIONS]

Measures, at 48 kHz and each buffer size, the latency from a buffer-switch
signal to the thread that handles it, on two sides that take turns in short
slices (bare, driver, driver, bare, ...) so that the machine's stalls fall
on both alike:
  bare    a device thread (the simulated clock's scheduling: SCHED_FIFO 85
          when permitted) signalling two eventfds alternately on the clock's
          absolute schedule, and a waiter at the stream thread's priority
          (SCHED_FIFO 80 when permitted) polling both: the machine's limit;
  driver  libAuralis.so streaming from a simulated Kestrel (installed in
          private temporary registry and runtime folders): the time from
          the device's signal to the entry of the host's buffer switch.
Each case runs with both threads on one CPU (same-core) and with the device
on the first CPU and the waiter or stream thread on the second (cross-core).
Latency is taken from the time stamp of the newest signal the waiting thread
sees when it runs. Per case and side, over all its slices: p50, p99, p99.9
and max (microseconds), missed halves (position steps beyond one buffer: the
thread ran after the next signal; or buffer index repeats); the p99 ratio
driver/bare over all slices and the spread of the per-slice ratios (min,
median, max); the missed halves compared slice pair by slice pair (in how
many pairs the driver missed more, the bare side more, both alike, and the
share of each side's misses in its worst three slices: a cost of the driver
shows in most pairs, stalls of the machine pile up in a few slices); the
scheduling each thread got and where it ran. The goal
(driver p99 within 1.5x of bare, no more missed halves than bare; at 32 and
64 frames over 60 s) is reported per case and in all; the exit status does
not depend on it.

Options:
  --duration SECONDS      recording time per case and side, over all slices
                          (default 20)
  --slice SECONDS         length of one slice (default 2)
  --sizes LIST            buffer sizes in frames, comma-separated
                          (default 32,64,256)
  --placement WHICH       same, cross or both (default both)
  --three-way             also a third side in every slice, "device": the
                          simulated Kestrel's clock and a bare waiter on its
                          events reading its position, without the driver
                          (tells the device's share of a difference from
                          the driver's; text output only)
  --json                  print the results as JSON
  --callgrind-cycles N    driver only, first size only: stream N buffer
                          switches with a host callback that only counts,
                          for an instruction count of the driver's cycle
                          under callgrind (see bench/run_stream_latency.sh)
  --help                  print this text

Exit status: 0 when every measurement ran, 1 when one failed, 2 bad usage.
)";

struct Options {
    double seconds = 20.0;
    double slice = 2.0;
    std::vector<std::int32_t> sizes{32, 64, 256};
    bool same = true;
    bool cross = true;
    bool json = false;
    bool threeWay = false;
    std::uint64_t callgrindCycles = 0;
};

struct CaseResult {
    std::int32_t size = 0;
    Placement placement{};
    // Over all slices.
    SideResult bare;
    SideResult driver;
    SideResult device; // with --three-way only
    double sliceSeconds = 0.0;
    std::vector<double> sliceRatios; // driver p99 / bare p99 per slice, sorted
    // Missed halves of each side per slice pair, in slice order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sliceMissed; // (bare, driver)
};

// Number of slices a case takes, and their length.
int SliceCount(const Options& options) {
    return std::max(1, static_cast<int>(std::lround(options.seconds / options.slice)));
}

// One side's slices taken together.
struct Pool {
    SideResult side;
    std::uint64_t missed = 0;

    void Add(SideResult slice) {
        if (!slice.ok) {
            side.ok = false;
            side.error = slice.error;
            return;
        }
        side.latencies.insert(side.latencies.end(), slice.latencies.begin(), slice.latencies.end());
        missed += slice.summary.missed;
        side.dropped += slice.dropped;
        side.resetRequests += slice.resetRequests;
        side.device = slice.device;
        side.waiter = slice.waiter;
    }
    SideResult Finish() {
        if (side.error.empty()) {
            side.ok = true;
            side.summary = SummariseLatencies(std::move(side.latencies), missed);
        }
        side.latencies.clear();
        return std::move(side);
    }
};

CaseResult RunCase(const Options& options, const SimulatedInstall& install, std::int32_t size,
                   const Placement& placement) {
    CaseResult c;
    c.size = size;
    c.placement = placement;
    const int slices = SliceCount(options);
    c.sliceSeconds = options.seconds / slices;
    Pool bare;
    Pool driver;
    Pool device;
    for (int k = 0; k < slices && bare.side.error.empty() && driver.side.error.empty(); ++k) {
        // Either side goes first in turn, so neither always follows the other.
        SideResult b;
        SideResult d;
        if (k % 2 == 0) {
            b = RunBare(size, placement, c.sliceSeconds);
            d = RunDriver(size, placement, c.sliceSeconds);
        } else {
            d = RunDriver(size, placement, c.sliceSeconds);
            b = RunBare(size, placement, c.sliceSeconds);
        }
        if (options.threeWay)
            device.Add(RunDevice(size, placement, c.sliceSeconds, install.DevicePath()));
        if (b.ok && d.ok && b.summary.p99Us > 0)
            c.sliceRatios.push_back(d.summary.p99Us / b.summary.p99Us);
        if (b.ok && d.ok)
            c.sliceMissed.emplace_back(b.summary.missed, d.summary.missed);
        bare.Add(std::move(b));
        driver.Add(std::move(d));
    }
    std::sort(c.sliceRatios.begin(), c.sliceRatios.end());
    c.bare = bare.Finish();
    c.driver = driver.Finish();
    if (options.threeWay)
        c.device = device.Finish();
    return c;
}

// Smallest, median and largest per-slice ratio; zeros without slices.
struct Spread {
    double min = 0, median = 0, max = 0;
    std::size_t withinGoal = 0;
};

// Missed halves compared pair by pair: a driver that costs cycles misses more
// in most pairs; stalls of the machine fall on either side and pile up in a
// few slices.
struct MissedPairs {
    std::size_t driverMore = 0, bareMore = 0, equal = 0;
    double bareTop3Share = 0, driverTop3Share = 0; // share of all misses in the worst 3 slices
};

MissedPairs CompareMissed(const CaseResult& c) {
    MissedPairs pairs;
    std::vector<std::uint64_t> bare;
    std::vector<std::uint64_t> driver;
    for (const auto& [b, d] : c.sliceMissed) {
        (d > b ? pairs.driverMore : b > d ? pairs.bareMore : pairs.equal) += 1;
        bare.push_back(b);
        driver.push_back(d);
    }
    const auto top3Share = [](std::vector<std::uint64_t> counts) {
        std::sort(counts.rbegin(), counts.rend());
        std::uint64_t all = 0, top = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            all += counts[i];
            if (i < 3)
                top += counts[i];
        }
        return all == 0 ? 0.0 : static_cast<double>(top) / static_cast<double>(all);
    };
    pairs.bareTop3Share = top3Share(std::move(bare));
    pairs.driverTop3Share = top3Share(std::move(driver));
    return pairs;
}

// Latencies need no more than this for the goal.
constexpr double kGoalRatio = 1.5;

[[noreturn]] void UsageError(const std::string& text) {
    std::fprintf(stderr, "stream_latency: %s (see --help)\n", text.c_str());
    std::exit(2);
}

template <class T> T ParseNumber(std::string_view text, const char* option) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        UsageError(std::string(option) + ": not a number: " + std::string(text));
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= argc)
                UsageError(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (arg == "--duration") {
            options.seconds = ParseNumber<double>(value(), "--duration");
            if (!(options.seconds > 0 && options.seconds <= 3600))
                UsageError("--duration: between 0 and 3600 seconds");
        } else if (arg == "--slice") {
            options.slice = ParseNumber<double>(value(), "--slice");
            if (!(options.slice >= 0.5 && options.slice <= 3600))
                UsageError("--slice: between 0.5 and 3600 seconds");
        } else if (arg == "--sizes") {
            options.sizes.clear();
            std::string_view list = value();
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                const auto size = ParseNumber<std::int32_t>(list.substr(0, comma), "--sizes");
                if (size < 1 || size > 65536)
                    UsageError("--sizes: sizes from 1 to 65536 frames");
                options.sizes.push_back(size);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
            if (options.sizes.empty())
                UsageError("--sizes: no size given");
        } else if (arg == "--placement") {
            const std::string_view which = value();
            if (which != "same" && which != "cross" && which != "both")
                UsageError("--placement: same, cross or both");
            options.same = which != "cross";
            options.cross = which != "same";
        } else if (arg == "--three-way") {
            options.threeWay = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--callgrind-cycles") {
            options.callgrindCycles = ParseNumber<std::uint64_t>(value(), "--callgrind-cycles");
            if (options.callgrindCycles == 0)
                UsageError("--callgrind-cycles: at least 1");
        } else {
            UsageError("unknown option " + std::string(arg));
        }
    }
    return options;
}

double Ratio(const CaseResult& c) {
    return c.bare.summary.p99Us > 0 ? c.driver.summary.p99Us / c.bare.summary.p99Us : 0.0;
}

bool GoalMet(const CaseResult& c) {
    return c.bare.ok && c.driver.ok && Ratio(c) <= kGoalRatio &&
           c.driver.summary.missed <= c.bare.summary.missed;
}

Spread RatioSpread(const CaseResult& c) {
    Spread spread;
    const std::vector<double>& r = c.sliceRatios;
    if (r.empty())
        return spread;
    spread.min = r.front();
    spread.max = r.back();
    spread.median = r.size() % 2 == 1 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2.0;
    spread.withinGoal = static_cast<std::size_t>(std::count_if(r.begin(), r.end(), [](double x) { return x <= kGoalRatio; }));
    return spread;
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string JsonThread(const ThreadReport& t) {
    char text[160];
    std::snprintf(text, sizeof text, R"({"tid": %d, "policy": "%s", "priority": %d, "nice": %d, "cpu": %d})",
                  static_cast<int>(t.tid), PolicyName(t.policy), t.priority, t.nice, t.cpu);
    return text;
}

std::string JsonSide(const SideResult& side, const char* deviceName, const char* waiterName) {
    std::string out = "{\"ok\": " + std::string(side.ok ? "true" : "false");
    if (!side.ok)
        return out + ", \"error\": " + JsonText(side.error) + "}";
    const Recording::Summary& s = side.summary;
    char text[256];
    std::snprintf(text, sizeof text,
                  R"(, "cycles": %zu, "p50_us": %.2f, "p99_us": %.2f, "p999_us": %.2f, "max_us": %.2f, )"
                  R"("missed_halves": %llu, "dropped": %zu, "reset_requests": %llu)",
                  s.cycles, s.p50Us, s.p99Us, s.p999Us, s.maxUs, static_cast<unsigned long long>(s.missed),
                  side.dropped, static_cast<unsigned long long>(side.resetRequests));
    out += text;
    out += ", \"" + std::string(deviceName) + "\": " + JsonThread(side.device);
    out += ", \"" + std::string(waiterName) + "\": " + JsonThread(side.waiter);
    return out + "}";
}

void PrintJson(const Options& options, const std::vector<CaseResult>& results) {
    std::printf("{\n  \"sample_rate\": %d,\n  \"slice_s\": %.3f,\n  \"duration_s\": %.3f,\n  \"goal\": {\"p99_ratio_max\": %.2f, "
                "\"missed_halves\": \"driver <= bare\"},\n  \"cases\": [",
                kSampleRate, options.slice, options.seconds, kGoalRatio);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& c = results[i];
        std::printf(
            "%s\n    {\"buffer_size\": %d, \"placement\": \"%s\", \"device_cpu\": %d, \"waiter_cpu\": %d,\n",
            i == 0 ? "" : ",", c.size, c.placement.name, c.placement.deviceCpu, c.placement.waiterCpu);
        std::printf("     \"bare\": %s,\n", JsonSide(c.bare, "device_thread", "waiter_thread").c_str());
        std::printf("     \"driver\": %s,\n", JsonSide(c.driver, "clock_thread", "stream_thread").c_str());
        const Spread spread = RatioSpread(c);
        std::printf("     \"slices\": %zu, \"slice_s\": %.3f, \"slice_p99_ratio\": {\"min\": %.3f, \"median\": "
                    "%.3f, \"max\": %.3f, \"within_goal\": %zu},\n",
                    c.sliceRatios.size(), c.sliceSeconds, spread.min, spread.median, spread.max, spread.withinGoal);
        const MissedPairs pairs = CompareMissed(c);
        std::printf("     \"slice_missed\": {\"driver_more\": %zu, \"bare_more\": %zu, \"equal\": %zu, "
                    "\"bare_top3_share\": %.3f, \"driver_top3_share\": %.3f},\n",
                    pairs.driverMore, pairs.bareMore, pairs.equal, pairs.bareTop3Share, pairs.driverTop3Share);
        std::printf("     \"p99_ratio\": %.3f, \"goal_met\": %s}", Ratio(c), GoalMet(c) ? "true" : "false");
    }
    std::printf("\n  ]\n}\n");
}

void PrintSide(const char* name, const SideResult& side) {
    if (!side.ok) {
        std::printf("  %-7s failed: %s\n", name, side.error.c_str());
        return;
    }
    const Recording::Summary& s = side.summary;
    std::printf("  %-7s %9zu %9.1f %9.1f %9.1f %9.1f %7llu\n", name, s.cycles, s.p50Us, s.p99Us, s.p999Us,
                s.maxUs, static_cast<unsigned long long>(s.missed));
}

void PrintCase(const Options& options, const CaseResult& c) {
    std::printf("\n%d frames, %s (device CPU %d, waiter CPU %d)\n", c.size, c.placement.name,
                c.placement.deviceCpu, c.placement.waiterCpu);
    std::printf("  %-7s %9s %9s %9s %9s %9s %7s\n", "", "cycles", "p50 µs", "p99 µs", "p99.9 µs", "max µs",
                "missed");
    PrintSide("bare", c.bare);
    PrintSide("driver", c.driver);
    if (options.threeWay)
        PrintSide("device", c.device);
    if (c.bare.ok)
        std::printf("  bare threads:   device %s; waiter %s\n", c.bare.device.Describe().c_str(),
                    c.bare.waiter.Describe().c_str());
    if (c.driver.ok) {
        std::printf("  driver threads: clock %s; stream %s\n", c.driver.device.Describe().c_str(),
                    c.driver.waiter.Describe().c_str());
        if (c.driver.resetRequests != 0)
            std::printf("  driver asked for %llu resets\n",
                        static_cast<unsigned long long>(c.driver.resetRequests));
    }
    if (c.bare.dropped + c.driver.dropped != 0)
        std::printf("  cycles beyond the recording's room were not counted\n");
    if (c.bare.ok && c.driver.ok) {
        const Spread spread = RatioSpread(c);
        std::printf("  %zu slices of %.1f s each side, alternating; per-slice p99 ratio min %.2f, median %.2f, "
                    "max %.2f (%zu within %.1fx)\n",
                    c.sliceRatios.size(), c.sliceSeconds, spread.min, spread.median, spread.max, spread.withinGoal,
                    kGoalRatio);
        const MissedPairs pairs = CompareMissed(c);
        std::printf("  missed halves per slice pair: driver more in %zu, bare more in %zu, equal in %zu; "
                    "the worst 3 slices hold %.0f%% of bare's and %.0f%% of driver's\n",
                    pairs.driverMore, pairs.bareMore, pairs.equal, 100.0 * pairs.bareTop3Share,
                    100.0 * pairs.driverTop3Share);
        std::printf("  p99 ratio driver/bare over all slices %.2f; goal (<= %.1fx, missed <= bare%s): %s\n", Ratio(c),
                    kGoalRatio, options.seconds < 60 ? ", stated over 60 s" : "",
                    GoalMet(c) ? "met" : "NOT met");
    }
}

int RunCallgrindCycles(const Options& options) {
    SimulatedInstall install;
    if (!install.Ok()) {
        std::fprintf(stderr, "stream_latency: %s\n", install.Error().c_str());
        return 1;
    }
    std::string error;
    const std::uint64_t switches = RunDriverCycles(options.sizes.front(), options.callgrindCycles, error);
    if (switches == 0) {
        std::fprintf(stderr, "stream_latency: %s\n", error.c_str());
        return 1;
    }
    // The script divides by this count.
    std::printf("buffer switches: %llu at %d frames\n", static_cast<unsigned long long>(switches),
                options.sizes.front());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    if (options.callgrindCycles != 0)
        return RunCallgrindCycles(options);

    const std::vector<int> cpus = AllowedCpus();
    if (cpus.empty()) {
        std::fprintf(stderr, "stream_latency: cannot read the CPUs this process may use\n");
        return 1;
    }
    std::vector<Placement> placements;
    if (options.same)
        placements.push_back(Placement{"same-core", cpus[0], cpus[0]});
    if (options.cross) {
        if (cpus.size() >= 2)
            placements.push_back(Placement{"cross-core", cpus[0], cpus[1]});
        else
            std::fprintf(stderr, "stream_latency: one CPU only, no cross-core cases\n");
    }

    SimulatedInstall install;
    if (!install.Ok()) {
        std::fprintf(stderr, "stream_latency: %s\n", install.Error().c_str());
        return 1;
    }
    if (!options.json) {
        std::printf("stream_latency: %d Hz, %.1f s per case and side in %d alternating slices, %zu CPUs allowed\n",
                    kSampleRate, options.seconds, SliceCount(options), cpus.size());
        std::fflush(stdout);
    }
    std::vector<CaseResult> results;
    bool allRan = true;
    for (const std::int32_t size : options.sizes) {
        for (const Placement& placement : placements) {
            CaseResult c = RunCase(options, install, size, placement);
            allRan = allRan && c.bare.ok && c.driver.ok;
            if (!options.json) {
                PrintCase(options, c);
                std::fflush(stdout);
            }
            results.push_back(std::move(c));
        }
    }
    if (options.json) {
        PrintJson(options, results);
    } else {
        // The goal's cases: 32 and 64 frames in every placement measured.
        bool goal = true;
        bool any = false;
        for (const CaseResult& c : results) {
            if (c.size == 32 || c.size == 64) {
                any = true;
                goal = goal && GoalMet(c);
            }
        }
        if (any)
            std::printf("\nGoal at 32 and 64 frames, every placement measured: %s\n", goal ? "met" : "NOT met");
    }
    return allRan ? 0 : 1;
}
