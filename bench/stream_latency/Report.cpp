// The report of an alternating run: per case the sides' figures, the
// comparisons slice by slice and the goal, as text or JSON.
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace streamlatency {

namespace {

// What each comparison tells, for the report: (a, b, meaning).
struct ComparisonRow {
    // Side indices: a is compared against b, as in Compare(c, a, b, ...).
    int a, b;
    const char* meaning;
};
// Both the text report and the JSON report list the rows in this order. Each row appears only when
// both of its sides were measured.
constexpr ComparisonRow kComparisons[] = {
    {kDriver, kBare, "the driver against the machine's limit"},
    {kBareAgain, kBare, "A/A: the same side twice, pure noise"},
    {kDriverAgain, kDriver, "A/A: the driver twice, pure noise"},
    {kBareWork, kBare, "the driver's work per cycle without the driver"},
    {kDriver, kBareWork, "the driver against the bare side doing its work"},
    {kDevice, kBare, "the simulated device's clock against the bare device"},
    {kDriver, kDevice, "the driver against a bare waiter on the same device"},
};

} // namespace

double Ratio(const CaseResult& c) {
    // The p99 over all slices, driver against bare, as Compare computes it.
    return Compare(c, kDriver, kBare, kGoalRatio).p99Ratio;
}

bool GoalMet(const CaseResult& c) {
    // Both sides must have succeeded, and the driver must miss no more halves than bare. For
    // example, a driver that misses 4 halves against bare's 3 fails the goal even with a ratio
    // under the goal ratio.
    return c.Side(kBare).ok && c.Side(kDriver).ok && Ratio(c) <= kGoalRatio &&
           c.Side(kDriver).summary.missed <= c.Side(kBare).summary.missed;
}

namespace {

// a's missed halves over b's, each counted one more, so that a side without
// misses gives a finite ratio.
double MissedRatio(const Comparison& x) {
    // For example, 0 against 0 gives 1.0, and 5 against 0 gives 6.0.
    return static_cast<double>(x.aMissed + 1) / static_cast<double>(x.bMissed + 1);
}

// Whether the driver's missed halves differ from the bare side's more than
// this run's noise does: the split of the slice pairs is unlikely by chance
// (sign test p < 0.05) and the ratio of the misses lies outside the ratios
// of the A/A pairs. Without the controls: unknown.
const char* MissedVerdict(const CaseResult& c) {
    if (!c.Measured(kBareAgain) || !c.Measured(kDriverAgain))
        return nullptr;
    const Comparison x = Compare(c, kDriver, kBare, kGoalRatio);
    const double r = MissedRatio(x);
    // The band starts at 1.0, so it always includes "no difference" even when the controls happen
    // to agree exactly.
    double low = 1.0, high = 1.0;
    for (const auto& [a, b] : {std::pair{kBareAgain, kBare}, std::pair{kDriverAgain, kDriver}}) {
        const Comparison aa = Compare(c, a, b, kGoalRatio);
        const double ra = MissedRatio(aa);
        // Neither side of an A/A pair is the natural numerator, so both orientations widen the
        // band. For example, ra 1.5 gives a band of about 0.67 to 1.5.
        const double rb = 1.0 / ra; // either way round
        low = std::min({low, ra, rb});
        high = std::max({high, ra, rb});
    }
    // With that band, r 2.0 and p 0.01 mean "misses more"; r 2.0 with p 0.2 stays within the
    // noise.
    const bool beyond = x.signTestP < 0.05 && (r < low || r > high);
    return beyond ? (r > 1.0 ? "driver misses more, beyond the noise" : "driver misses fewer, beyond the noise")
                  : "within the noise";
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
    // The policy is given by name through PolicyName, so an unrecognised value appears as
    // "unknown".
    std::snprintf(text, sizeof text, R"({"tid": %d, "policy": "%s", "priority": %d, "nice": %d, "cpu": %d})",
                  static_cast<int>(t.tid), PolicyName(t.policy), t.priority, t.nice, t.cpu);
    return text;
}

std::string JsonCounters(const ThreadCounters& t) {
    if (!t.ok)
        return "null";
    char text[320];
    std::snprintf(text, sizeof text,
                  R"({"cycles": %llu, "cpu_us": %.1f, "run_delay_us": %.1f, "voluntary_switches": %llu, )"
                  R"("involuntary_switches": %llu, "migrations": %llu, "minor_faults": %llu, "major_faults": %llu})",
                  static_cast<unsigned long long>(t.cycles), t.execUs, t.runDelayUs,
                  static_cast<unsigned long long>(t.voluntary), static_cast<unsigned long long>(t.involuntary),
                  static_cast<unsigned long long>(t.migrations), static_cast<unsigned long long>(t.minorFaults),
                  static_cast<unsigned long long>(t.majorFaults));
    return text;
}

// A failed side gives only ok and its error text. The caller supplies the key names for the two
// threads, which also prefix the two counter keys.
std::string JsonSide(const SideResult& side, const char* deviceName, const char* waiterName) {
    std::string out = "{\"ok\": " + std::string(side.ok ? "true" : "false");
    if (!side.ok)
        return out + ", \"error\": " + JsonText(side.error) + "}";
    const Recording::Summary& s = side.summary;
    char text[256];
    std::snprintf(text, sizeof text,
                  R"(, "cycles": %zu, "mean_us": %.2f, "p50_us": %.2f, "p99_us": %.2f, "p999_us": %.2f, "max_us": %.2f, )"
                  R"("missed_halves": %llu, "dropped": %zu, "reset_requests": %llu)",
                  s.cycles, s.meanUs, s.p50Us, s.p99Us, s.p999Us, s.maxUs, static_cast<unsigned long long>(s.missed),
                  side.dropped, static_cast<unsigned long long>(side.resetRequests));
    out += text;
    out += ", \"" + std::string(deviceName) + "\": " + JsonThread(side.device);
    out += ", \"" + std::string(waiterName) + "\": " + JsonThread(side.waiter);
    out += ", \"" + std::string(deviceName) + "_counters\": " + JsonCounters(side.deviceCounters);
    out += ", \"" + std::string(waiterName) + "_counters\": " + JsonCounters(side.waiterCounters);
    return out + "}";
}

bool IsDriverSide(int side) {
    return side == kDriver || side == kDriverAgain;
}

} // namespace

void PrintJson(double sliceSeconds, double seconds, const std::vector<CaseResult>& results) {
    // Writes a single JSON object to stdout piece by piece. Inside each array a comma is written
    // before every element except the first, so the output stays valid however many cases or rows
    // are skipped.
    std::printf("{\n  \"sample_rate\": %d,\n  \"slice_s\": %.3f,\n  \"duration_s\": %.3f,\n  \"goal\": {\"p99_ratio_max\": %.2f, "
                "\"missed_halves\": \"driver <= bare\"},\n  \"cases\": [",
                kSampleRate, sliceSeconds, seconds, kGoalRatio);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& c = results[i];
        std::printf(
            "%s\n    {\"buffer_size\": %d, \"placement\": \"%s\", \"device_cpu\": %d, \"waiter_cpu\": %d,\n",
            i == 0 ? "" : ",", c.size, c.placement.name, c.placement.deviceCpu, c.placement.waiterCpu);
        for (int side = 0; side < kSideCount; ++side) {
            // Sides that were not part of this case's run are left out.
            if (!c.Measured(side))
                continue;
            // The signalling thread is called clock_thread on the driver sides and on the
            // simulated-device side, and device_thread otherwise. Only the driver sides call the
            // waiting thread stream_thread.
            const bool driver = IsDriverSide(side) || side == kDevice;
            std::printf("     \"%s\": %s,\n", SideName(side),
                        JsonSide(c.Side(side), driver ? "clock_thread" : "device_thread",
                                 IsDriverSide(side) ? "stream_thread" : "waiter_thread")
                            .c_str());
        }
        // The main comparison is driver against bare, and its per-slice figures are written out at
        // the case level.
        const Comparison main = Compare(c, kDriver, kBare, kGoalRatio);
        std::printf("     \"slices\": %zu, \"slice_s\": %.3f, \"slice_p99_ratio\": {\"min\": %.3f, \"median\": "
                    "%.3f, \"max\": %.3f, \"within_goal\": %zu},\n",
                    main.slices, c.sliceSeconds, main.sliceRatios.min, main.sliceRatios.median,
                    main.sliceRatios.max, main.sliceRatios.withinGoal);
        std::printf("     \"slice_missed\": {\"driver_more\": %zu, \"bare_more\": %zu, \"equal\": %zu, "
                    "\"bare_top3_share\": %.3f, \"driver_top3_share\": %.3f, \"sign_test_p\": %.4f},\n",
                    main.aMore, main.bMore, main.equal, main.bTop3Share, main.aTop3Share, main.signTestP);
        std::printf("     \"comparisons\": [");
        bool first = true;
        for (const ComparisonRow& row : kComparisons) {
            if (!c.Measured(row.a) || !c.Measured(row.b))
                continue;
            const Comparison x = Compare(c, row.a, row.b, kGoalRatio);
            std::printf("%s\n       {\"a\": \"%s\", \"b\": \"%s\", \"p99_ratio\": %.3f, \"slice_p99_ratio\": "
                        "{\"min\": %.3f, \"median\": %.3f, \"max\": %.3f}, \"missed\": [%llu, %llu], "
                        "\"missed_ratio\": %.3f, \"slices_a_more\": %zu, \"slices_b_more\": %zu, "
                        "\"slices_equal\": %zu, \"sign_test_p\": %.4f}",
                        first ? "" : ",", SideName(row.a), SideName(row.b), x.p99Ratio, x.sliceRatios.min,
                        x.sliceRatios.median, x.sliceRatios.max, static_cast<unsigned long long>(x.aMissed),
                        static_cast<unsigned long long>(x.bMissed), MissedRatio(x), x.aMore, x.bMore, x.equal,
                        x.signTestP);
            first = false;
        }
        std::printf("],\n");
        if (const char* verdict = MissedVerdict(c))
            std::printf("     \"missed_verdict\": \"%s\",\n", verdict);
        // These are the last fields of the case object, so the closing brace is written here
        // without a trailing comma.
        std::printf("     \"p99_ratio\": %.3f, \"goal_met\": %s}", Ratio(c), GoalMet(c) ? "true" : "false");
    }
    std::printf("\n  ]\n}\n");
}

void PrintSide(const char* name, const SideResult& side) {
    if (!side.ok) {
        std::printf("  %-9s failed: %s\n", name, side.error.c_str());
        return;
    }
    const Recording::Summary& s = side.summary;
    // The column widths match the heading printed in PrintCase.
    std::printf("  %-9s %9zu %9.1f %9.1f %9.1f %9.1f %7llu\n", name, s.cycles, s.p50Us, s.p99Us, s.p999Us,
                s.maxUs, static_cast<unsigned long long>(s.missed));
}

// Per cycle: CPU time and run-queue delay (µs); over the recording:
// switches the thread did not ask for, migrations, page faults. The mean
// latency beside the waiter's mean run-queue delay shows how much of a wake
// passes before the guest's scheduler has the thread queued.
void PrintCounters(const char* name, const SideResult& side) {
    const auto line = [](const ThreadCounters& t) {
        char text[160];
        // Zero cycles would make the per-cycle division meaningless, so that case prints "not
        // read" like a failed read.
        if (!t.ok || t.cycles == 0)
            return std::string("not read");
        const double n = static_cast<double>(t.cycles);
        std::snprintf(text, sizeof text, "cpu %5.2f, queued %5.2f µs/cycle; preempted %llu, migrated %llu, faults %llu",
                      t.execUs / n, t.runDelayUs / n, static_cast<unsigned long long>(t.involuntary),
                      static_cast<unsigned long long>(t.migrations),
                      static_cast<unsigned long long>(t.minorFaults + t.majorFaults));
        return std::string(text);
    };
    if (side.ok)
        std::printf("  %-9s waiter %s (mean latency %.1f)\n  %-9s device %s\n", name,
                    line(side.waiterCounters).c_str(), side.summary.meanUs, "", line(side.deviceCounters).c_str());
}

// Prints one case as text: a latency table for every measured side, the thread settings of bare
// and driver, the optional thread counters, and then the comparisons and the goal, which are
// printed only if both bare and driver succeeded.
void PrintCase(const CaseResult& c, bool counters, double seconds) {
    std::printf("\n%d frames, %s (device CPU %d, waiter CPU %d)\n", c.size, c.placement.name,
                c.placement.deviceCpu, c.placement.waiterCpu);
    std::printf("  %-9s %9s %9s %9s %9s %9s %7s\n", "", "cycles", "p50 µs", "p99 µs", "p99.9 µs", "max µs",
                "missed");
    for (int side = 0; side < kSideCount; ++side) {
        if (c.Measured(side))
            PrintSide(SideName(side), c.Side(side));
    }
    const SideResult& bare = c.Side(kBare);
    const SideResult& driver = c.Side(kDriver);
    if (bare.ok)
        std::printf("  bare threads:   device %s; waiter %s\n", bare.device.Describe().c_str(),
                    bare.waiter.Describe().c_str());
    if (driver.ok) {
        std::printf("  driver threads: clock %s; stream %s\n", driver.device.Describe().c_str(),
                    driver.waiter.Describe().c_str());
        if (driver.resetRequests != 0)
            std::printf("  driver asked for %llu resets\n", static_cast<unsigned long long>(driver.resetRequests));
    }
    bool dropped = false;
    // One line covers all sides: it is printed if any side dropped cycles.
    for (const SideResult& side : c.sides)
        dropped = dropped || side.dropped != 0;
    if (dropped)
        std::printf("  cycles beyond the recording's room were not counted\n");
    if (counters) {
        std::printf("  thread counters over the recordings (the waiting thread, the signalling thread):\n");
        for (int side = 0; side < kSideCount; ++side) {
            if (c.Measured(side))
                PrintCounters(SideName(side), c.Side(side));
        }
    }
    if (bare.ok && driver.ok) {
        const Comparison x = Compare(c, kDriver, kBare, kGoalRatio);
        std::printf("  %zu slices of %.1f s each side, alternating; per-slice p99 ratio min %.2f, median %.2f, "
                    "max %.2f (%zu within %.1fx)\n",
                    x.slices, c.sliceSeconds, x.sliceRatios.min, x.sliceRatios.median, x.sliceRatios.max,
                    x.sliceRatios.withinGoal, kGoalRatio);
        std::printf("  missed halves per slice pair: driver more in %zu, bare more in %zu, equal in %zu "
                    "(sign test p %.3f); the worst 3 slices hold %.0f%% of bare's and %.0f%% of driver's\n",
                    x.aMore, x.bMore, x.equal, x.signTestP, 100.0 * x.bTop3Share, 100.0 * x.aTop3Share);
        bool heading = false;
        for (const ComparisonRow& row : kComparisons) {
            // Driver against bare is skipped in the table because the two summary lines above
            // already give it slice by slice. The heading is printed only once at least one row
            // remains.
            if (!c.Measured(row.a) || !c.Measured(row.b) || (row.a == kDriver && row.b == kBare))
                continue;
            if (!heading) {
                std::printf("  %-21s %-17s %-16s %-18s %s\n", "a vs b", "p99 a/b (slices)", "missed a / b",
                            "pairs a:b more (p)", "");
                heading = true;
            }
            const Comparison y = Compare(c, row.a, row.b, kGoalRatio);
            char pair[32], p99[40], missed[40], split[40];
            std::snprintf(pair, sizeof pair, "%s vs %s", SideName(row.a), SideName(row.b));
            std::snprintf(p99, sizeof p99, "%.2f (%.2f-%.2f)", y.p99Ratio, y.sliceRatios.min, y.sliceRatios.max);
            std::snprintf(missed, sizeof missed, "%llu / %llu", static_cast<unsigned long long>(y.aMissed),
                          static_cast<unsigned long long>(y.bMissed));
            std::snprintf(split, sizeof split, "%zu:%zu (%.3f)", y.aMore, y.bMore, y.signTestP);
            std::printf("  %-21s %-17s %-16s %-18s %s\n", pair, p99, missed, split, row.meaning);
        }
        if (const char* verdict = MissedVerdict(c))
            std::printf("  driver's missed halves against bare's: %s\n", verdict);
        std::printf("  p99 ratio driver/bare over all slices %.2f; goal (<= %.1fx, missed <= bare%s): %s\n", Ratio(c),
                    kGoalRatio, seconds < 60 ? ", stated over 60 s" : "",
                    GoalMet(c) ? "met" : "NOT met");
    }
}
} // namespace streamlatency
