// stream_latency: the driver's buffer-switch latency against the machine's
// limit, side by side in one run. See --help.
#include "Compare.h"
#include "Report.h"
#include "StreamLatency.h"

#include <algorithm>
#include <array>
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

// Printed by ParseOptions for --help or -h, after which the program exits with status 0. The
// defaults it names (20 s, 2 s slices, sizes 32,64,256, both placements) are the initial values in
// Options, so a change to one needs the same change to the other.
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
shows in most pairs, stalls of the machine pile up in a few slices; the
two-sided sign test's p over those pairs); the scheduling each thread got
and where it ran. Each slice starts one side further on, so that no side
always follows the same one. The goal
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
                          the driver's)
  --controls              three more sides in every slice, to tell an effect
                          from this machine's noise: "bare-b" and "driver-b"
                          (each side a second time: A/A pairs, whose
                          differences are noise alone) and "bare+work" (the
                          bare waiter reading the input halves and writing
                          the output halves of 8+8 channels that its device
                          thread moves, and running about the instructions of
                          the driver's cycle); each pair is compared slice by
                          slice with a sign test, and the driver's missed
                          halves are judged against the A/A pairs' spread.
                          Implies --counters
  --counters              per side, what the system counted for the waiting
                          and the signalling thread over the recordings: CPU
                          time and run-queue delay per cycle (a late wake that
                          is not in the run-queue delay was lost before the
                          guest's scheduler saw it), involuntary switches,
                          migrations, page faults
  --json                  print the results as JSON
  --callgrind-cycles N    driver only, first size only: stream N buffer
                          switches with a host callback that only counts,
                          for an instruction count of the driver's cycle
                          under callgrind (see bench/run_stream_latency.sh)
  --help                  print this text

Exit status: 0 when every measurement ran, 1 when one failed, 2 bad usage.
)";

// Each field starts at the default the help text names, and ParseOptions overwrites only the
// fields whose option is given. same and cross both true stand for "--placement both".
struct Options {
    double seconds = 20.0;
    // This is the requested slice length only: RunCase rounds seconds / slice to a whole number of
    // slices, and the length it really uses is c.sliceSeconds.
    double slice = 2.0;
    std::vector<std::int32_t> sizes{32, 64, 256};
    bool same = true;
    bool cross = true;
    bool json = false;
    bool threeWay = false;
    bool controls = false;
    bool counters = false;
    // When this is nonzero, main takes the callgrind path, which uses only the first entry of
    // sizes and ignores every other measurement option.
    std::uint64_t callgrindCycles = 0;
};

// Number of slices a case takes, and their length.
int SliceCount(const Options& options) {
    // Rounds duration / slice to the nearest whole count, halves away from zero, and never goes
    // below one. For example, 20 / 2 gives 10 slices; 5 / 2 = 2.5 gives 3, so each slice lasts
    // about 1.67 s; and 0.1 / 0.5 = 0.2 rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(options.seconds / options.slice)));
}

// One side's slices taken together.
struct Pool {
    // This gathers latencies, counters and errors across slices. Its ok flag stays false until
    // Finish, so whether the pool failed is judged by a non-empty error, not by ok.
    SideResult side;
    // The sum of each slice's own missed count. It is kept apart because missed halves cannot be
    // recomputed from the pooled latencies, which carry no positions or buffer indices.
    std::uint64_t missed = 0;

    void Add(const SideResult& slice) {
        // A failed slice adds nothing, but it leaves its error in the pool. A later failure
        // overwrites an earlier message, and latencies already pooled stay in place.
        if (!slice.ok) {
            side.ok = false;
            side.error = slice.error;
            return;
        }
        side.latencies.insert(side.latencies.end(), slice.latencies.begin(), slice.latencies.end());
        missed += slice.summary.missed;
        side.dropped += slice.dropped;
        side.resetRequests += slice.resetRequests;
        // The thread reports are overwritten on each slice, so the pool reports the scheduling of
        // the last successful slice.
        side.device = slice.device;
        side.waiter = slice.waiter;
        side.deviceCounters += slice.deviceCounters;
        side.waiterCounters += slice.waiterCounters;
    }
    // Call this once, after the last slice. Only a pool without an error gets a summary, built
    // from the pooled latencies and the summed missed count. The latencies are moved out, clear()
    // gives the moved-from vector a known empty state, and the pool itself is moved from, so it
    // must not be used afterwards.
    SideResult Finish() {
        if (side.error.empty()) {
            side.ok = true;
            side.summary = SummariseLatencies(std::move(side.latencies), missed);
        }
        side.latencies.clear();
        return std::move(side);
    }
};

// The sides a run measures, in the order of its first slice.
std::vector<int> SidesOf(const Options& options) {
    // This order is the rotation order RunCase uses. Each value also indexes arrays of kSideCount
    // entries, so it must stay below kSideCount.
    std::vector<int> sides{kBare, kDriver};
    if (options.threeWay)
        sides.push_back(kDevice);
    if (options.controls) {
        sides.push_back(kBareAgain);
        sides.push_back(kDriverAgain);
        sides.push_back(kBareWork);
    }
    return sides;
}

// Maps a side number to its measurement. kDriverAgain runs exactly as kDriver does, and the
// default branch runs kBare and kBareAgain alike. The A/A control pairs therefore measure the same
// thing twice.
SideResult RunSide(int side, std::int32_t size, const Placement& placement, double seconds,
                   const SimulatedInstall& install) {
    switch (side) {
    case kDriver:
    case kDriverAgain:
        return RunDriver(size, placement, seconds);
    case kDevice:
        // Only the device side needs the installed device's path, which it passes on to RunDevice.
        return RunDevice(size, placement, seconds, install.DevicePath());
    case kBareWork:
        return RunBare(size, placement, seconds, true);
    default:
        return RunBare(size, placement, seconds);
    }
}

// Runs every side once per slice, rotating the order, and pools each side's slices. The failure
// check happens before each slice. A side that fails mid-slice therefore still lets the other
// sides of that slice run, and then ends the case.
CaseResult RunCase(const Options& options, const SimulatedInstall& install, std::int32_t size,
                   const Placement& placement) {
    CaseResult c;
    c.size = size;
    c.placement = placement;
    const int slices = SliceCount(options);
    // The real slice length, for example 20 s over 10 slices gives 2 s. With 5 s and a requested 2
    // s, it gives 3 slices of about 1.67 s.
    c.sliceSeconds = options.seconds / slices;
    const std::vector<int> sides = SidesOf(options);
    // Indexed by side number. The pools of sides this run does not measure stay untouched and are
    // never finished.
    std::array<Pool, kSideCount> pools;
    // This tests the error text, not ok: a Pool's side.ok stays false until Finish, so testing ok
    // would stop every case at once.
    const auto failed = [&] {
        return std::any_of(sides.begin(), sides.end(),
                           [&](int side) { return !pools[static_cast<std::size_t>(side)].side.error.empty(); });
    };
    for (int k = 0; k < slices && !failed(); ++k) {
        // Each slice starts one side further on, so that no side always
        // follows the same one (two sides: bare, driver; driver, bare; ...).
        std::array<Recording::Summary, kSideCount> summaries{};
        bool allOk = true;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            // The rotation works like this for three sides, bare, driver and device: slice 0 runs
            // bare, driver, device; slice 1 runs driver, device, bare; slice 2 runs device, bare,
            // driver.
            const int side = sides[(i + static_cast<std::size_t>(k)) % sides.size()];
            const SideResult result = RunSide(side, size, placement, c.sliceSeconds, install);
            allOk = allOk && result.ok;
            // Sides that are not measured keep a default summary in this slice's entry.
            summaries[static_cast<std::size_t>(side)] = result.summary;
            pools[static_cast<std::size_t>(side)].Add(result);
        }
        // A slice with any failed side is left out of c.slices, so per-slice comparisons only pair
        // slices in which every side ran.
        if (allOk)
            c.slices.push_back(summaries);
    }
    for (const int side : sides) {
        // main reads this flag when judging the exit status, so that unmeasured sides, whose
        // default ok is false, do not count as failures.
        c.measured[static_cast<std::size_t>(side)] = true;
        c.sides[static_cast<std::size_t>(side)] = pools[static_cast<std::size_t>(side)].Finish();
    }
    return c;
}


// Exits with status 2, the "bad usage" status the help text promises, and never returns.
[[noreturn]] void UsageError(const std::string& text) {
    std::fprintf(stderr, "stream_latency: %s (see --help)\n", text.c_str());
    std::exit(2);
}

// The whole text must parse. from_chars stops at the first character it cannot use, so "20s" fails
// the end check, and empty text fails too. An out-of-range value or a "-" before an unsigned type
// gives an error code, which also makes a usage error.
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
        // Takes the next argument as the value and advances i so that the loop skips it. For
        // example, "--duration --json" takes "--json" as the value and fails as not a number.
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
            // The negated form also rejects NaN, which from_chars can produce, because every
            // comparison with NaN is false.
            if (!(options.seconds > 0 && options.seconds <= 3600))
                UsageError("--duration: between 0 and 3600 seconds");
        } else if (arg == "--slice") {
            options.slice = ParseNumber<double>(value(), "--slice");
            if (!(options.slice >= 0.5 && options.slice <= 3600))
                UsageError("--slice: between 0.5 and 3600 seconds");
        } else if (arg == "--sizes") {
            options.sizes.clear();
            std::string_view list = value();
            // For example, "32,64" yields 32 and then 64. A trailing comma ends the loop with
            // nothing more added, while a leading or doubled comma gives an empty piece and so
            // "not a number". An empty value never enters the loop and is caught by the check
            // below.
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
            // "same" gives same only, "cross" gives cross only, and "both" keeps both.
            options.same = which != "cross";
            options.cross = which != "same";
        } else if (arg == "--three-way") {
            options.threeWay = true;
        } else if (arg == "--controls") {
            options.controls = true;
            // The controls are judged with the thread counters, so --controls turns them on as
            // well.
            options.counters = true;
        } else if (arg == "--counters") {
            options.counters = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--callgrind-cycles") {
            options.callgrindCycles = ParseNumber<std::uint64_t>(value(), "--callgrind-cycles");
            // Zero is rejected because main reads zero as "no callgrind run".
            if (options.callgrindCycles == 0)
                UsageError("--callgrind-cycles: at least 1");
        } else {
            UsageError("unknown option " + std::string(arg));
        }
    }
    return options;
}


int RunCallgrindCycles(const Options& options) {
    // The install must stay alive while the driver streams, and it is removed when this returns.
    SimulatedInstall install;
    if (!install.Ok()) {
        std::fprintf(stderr, "stream_latency: %s\n", install.Error().c_str());
        return 1;
    }
    std::string error;
    // Only the first size is used. RunDriverCycles reports failure as a count of 0, with error
    // set.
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
    // ParseOptions exits by itself for --help and for bad usage, so the options here are already
    // validated.
    const Options options = ParseOptions(argc, argv);
    if (options.callgrindCycles != 0)
        return RunCallgrindCycles(options);

    const std::vector<int> cpus = AllowedCpus();
    if (cpus.empty()) {
        std::fprintf(stderr, "stream_latency: cannot read the CPUs this process may use\n");
        return 1;
    }
    std::vector<Placement> placements;
    // The same-core case puts both threads on the first allowed CPU.
    if (options.same)
        placements.push_back(Placement{"same-core", cpus[0], cpus[0]});
    if (options.cross) {
        // With one CPU the cross-core case is skipped with a warning and not counted as a failure.
        // With "--placement cross", no case runs at all, and the run still exits 0.
        if (cpus.size() >= 2)
            placements.push_back(Placement{"cross-core", cpus[0], cpus[1]});
        else
            std::fprintf(stderr, "stream_latency: one CPU only, no cross-core cases\n");
    }

    // One install serves every case and is removed when main returns.
    SimulatedInstall install;
    if (!install.Ok()) {
        std::fprintf(stderr, "stream_latency: %s\n", install.Error().c_str());
        return 1;
    }
    // In JSON mode stdout holds only the JSON, so the header line is left out.
    if (!options.json) {
        std::printf("stream_latency: %d Hz, %.1f s per case and side in %d alternating slices, %zu CPUs allowed\n",
                    kSampleRate, options.seconds, SliceCount(options), cpus.size());
        // Flushing after each print lets progress show while long cases run, even when stdout is a
        // pipe.
        std::fflush(stdout);
    }
    std::vector<CaseResult> results;
    bool allRan = true;
    for (const std::int32_t size : options.sizes) {
        for (const Placement& placement : placements) {
            CaseResult c = RunCase(options, install, size, placement);
            for (int side = 0; side < kSideCount; ++side)
                allRan = allRan && (!c.Measured(side) || c.Side(side).ok);
            if (!options.json) {
                PrintCase(c, options.counters, options.seconds);
                std::fflush(stdout);
            }
            results.push_back(std::move(c));
        }
    }
    if (options.json) {
        PrintJson(options.slice, options.seconds, results);
    } else {
        // The goal's cases: 32 and 64 frames in every placement measured.
        bool goal = true;
        bool any = false;
        for (const CaseResult& c : results) {
            // The goal covers only sizes 32 and 64, in every placement run. When neither size was
            // measured, no goal line is printed.
            if (c.size == 32 || c.size == 64) {
                any = true;
                goal = goal && GoalMet(c);
            }
        }
        if (any)
            std::printf("\nGoal at 32 and 64 frames, every placement measured: %s\n", goal ? "met" : "NOT met");
    }
    // The goal's outcome never affects this status, only whether every measurement ran.
    return allRan ? 0 : 1;
}
