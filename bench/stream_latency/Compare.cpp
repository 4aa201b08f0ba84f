/*
 * Turns the results of two sides in one case into a Comparison. It first takes an overall p99
 * ratio, then walks the per-slice summaries to collect p99 ratios, tally which side missed more
 * halves, and keep each side's missed counts. SignTestP turns that tally into a two-sided p-value,
 * and Top3Share measures how much of a side's misses sit in its three worst slices.
 */
#include "Compare.h"

#include <algorithm>
#include <cmath>

namespace streamlatency {

// Unknown ids, kSideCount included, map to "?".
const char* SideName(int side) noexcept {
    switch (side) {
    case kBare:
        return "bare";
    case kDriver:
        return "driver";
    case kDevice:
        return "device";
    case kBareAgain:
        return "bare-b";
    case kDriverAgain:
        return "driver-b";
    case kBareWork:
        return "bare+work";
    default:
        return "?";
    }
}

double SignTestP(std::size_t more, std::size_t less) noexcept {
    const std::size_t n = more + less;
    if (n == 0)
        return 1.0;
    // Only the smaller count matters, because the tail below it, doubled, gives the two-sided
    // value. Example: more 8 and less 2 give n 10 and k 2, so P(X <= 2) = (1 + 10 + 45) / 1024 ≈
    // 0.055 and p ≈ 0.11.
    const std::size_t k = std::min(more, less);
    // P(X <= k) for X ~ Binomial(n, 1/2), term by term in logarithms.
    const double logHalfN = static_cast<double>(n) * std::log(0.5);
    double tail = 0.0;
    for (std::size_t i = 0; i <= k; ++i) {
        // Working in lgamma keeps n choose i from overflowing for large n. Each term is turned
        // back with exp before it is summed.
        const double logChoose = std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(i) + 1) -
                                 std::lgamma(static_cast<double>(n - i) + 1);
        tail += std::exp(logChoose + logHalfN);
    }
    // When the split is even (k = n / 2), doubling can pass 1, hence the clamp.
    return std::min(1.0, 2.0 * tail);
}

namespace {

double Top3Share(std::vector<std::uint64_t> counts) {
    // The reverse iterators sort in descending order. Example: {5, 0, 1, 3, 1} sorts to 5, 3, 1,
    // 1, 0, so the top 9 of all 10 gives 0.9. Fewer than three slices give 1 if any half was
    // missed, and no misses give 0.
    std::sort(counts.rbegin(), counts.rend());
    std::uint64_t all = 0, top = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        all += counts[i];
        if (i < 3)
            top += counts[i];
    }
    return all == 0 ? 0.0 : static_cast<double>(top) / static_cast<double>(all);
}

} // namespace

Comparison Compare(const CaseResult& c, int a, int b, double goalRatio) {
    Comparison out;
    out.a = a;
    out.b = b;
    const SideResult& sa = c.Side(a);
    const SideResult& sb = c.Side(b);
    if (!sa.ok || !sb.ok)
        return out;
    out.p99Ratio = sb.summary.p99Us > 0 ? sa.summary.p99Us / sb.summary.p99Us : 0.0;
    out.aMissed = sa.summary.missed;
    out.bMissed = sb.summary.missed;
    std::vector<double> ratios;
    std::vector<std::uint64_t> missedA;
    std::vector<std::uint64_t> missedB;
    for (const auto& slice : c.slices) {
        const Recording::Summary& x = slice[static_cast<std::size_t>(a)];
        const Recording::Summary& y = slice[static_cast<std::size_t>(b)];
        // Slices where either side recorded nothing are left out of every per-slice figure.
        if (x.cycles == 0 || y.cycles == 0)
            continue;
        ++out.slices;
        // A zero p99 on b drops that slice's ratio, but the slice still counts in the missed
        // tally.
        if (y.p99Us > 0)
            ratios.push_back(x.p99Us / y.p99Us);
        (x.missed > y.missed ? out.aMore : y.missed > x.missed ? out.bMore : out.equal) += 1;
        missedA.push_back(x.missed);
        missedB.push_back(y.missed);
    }
    out.signTestP = SignTestP(out.aMore, out.bMore);
    out.aTop3Share = Top3Share(std::move(missedA));
    out.bTop3Share = Top3Share(std::move(missedB));
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        const std::size_t n = ratios.size();
        out.sliceRatios.min = ratios.front();
        out.sliceRatios.max = ratios.back();
        // An even count averages the middle two: {1.1, 1.3, 1.4, 2.0} gives 1.35.
        out.sliceRatios.median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2.0;
        out.sliceRatios.withinGoal = static_cast<std::size_t>(
            std::count_if(ratios.begin(), ratios.end(), [goalRatio](double r) { return r <= goalRatio; }));
    }
    return out;
}

} // namespace streamlatency
