#pragma once
// The sides of the alternating run and how two of them compare, slice by
// slice: the driver against the bare limit, and the controls that tell an
// effect from this machine's noise (a side against itself, the bare waiter
// doing the driver's work).
#include "StreamLatency.h"

#include <array>
#include <cstddef>
#include <vector>

namespace streamlatency {

enum SideId : int {
    kBare,        // the machine's limit
    kDriver,      // the driver on the simulated Kestrel
    kDevice,      // the simulated Kestrel's clock with a bare waiter (--three-way)
    kBareAgain,   // the bare side a second time: its difference to kBare is noise
    kDriverAgain, // the driver a second time: its difference to kDriver is noise
    kBareWork,    // the bare side doing the driver's work per cycle
    kSideCount
};
// "bare", "driver", "device", "bare-b", "driver-b", "bare+work".
const char* SideName(int side) noexcept;

struct CaseResult {
    std::int32_t size = 0;
    Placement placement{};
    double sliceSeconds = 0.0;
    std::array<bool, kSideCount> measured{};
    std::array<SideResult, kSideCount> sides; // each over all its slices
    // Every side's summary per slice, in slice order (slices where a side
    // failed are left out).
    std::vector<std::array<Recording::Summary, kSideCount>> slices;

    const SideResult& Side(int side) const noexcept { return sides[static_cast<std::size_t>(side)]; }
    bool Measured(int side) const noexcept { return measured[static_cast<std::size_t>(side)]; }
};

// Smallest, median and largest per-slice p99 ratio; zeros without slices.
struct Spread {
    double min = 0, median = 0, max = 0;
    std::size_t withinGoal = 0; // slices with a ratio at most the goal's
};

// Side a against side b. A cost of a shows in most slice pairs; stalls of the
// machine fall on either side and pile up in a few slices.
struct Comparison {
    int a = kDriver, b = kBare;
    double p99Ratio = 0;       // a / b over all slices
    std::size_t slices = 0;
    Spread sliceRatios;        // per-slice p99 ratios a / b
    std::size_t aMore = 0, bMore = 0, equal = 0; // missed halves per slice pair
    double signTestP = 1;      // two-sided sign test over aMore : bMore
    std::uint64_t aMissed = 0, bMissed = 0;
    double aTop3Share = 0, bTop3Share = 0; // share of the misses in the worst 3 slices
};
Comparison Compare(const CaseResult& c, int a, int b, double goalRatio);

// Two-sided sign test: the probability, were either side as likely to be
// ahead in a pair, of a split at least as uneven as more : less (ties left
// out); 1 without pairs.
double SignTestP(std::size_t more, std::size_t less) noexcept;

} // namespace streamlatency
