// The stream latency benchmark's comparison of two sides: the sign test's
// p-value and the slice-by-slice counts the report judges noise by.
#include "bench/stream_latency/Compare.h"

#include <gtest/gtest.h>

namespace streamlatency {
namespace {

TEST(StreamLatencySignTest, KnownBinomialTails) {
    struct Case {
        std::size_t more, less;
        double p;
    };
    // Two-sided tails of Binomial(n, 1/2), computed exactly elsewhere.
    const Case cases[] = {
        {0, 0, 1.0},          {5, 5, 1.0},           {13, 12, 1.0},          {10, 0, 0.001953125},
        {0, 10, 0.001953125}, {18, 7, 0.0432852507}, {9, 14, 0.4048728943}, {600, 400, 2.72846416e-10},
    };
    for (const Case& c : cases) {
        const double p = SignTestP(c.more, c.less);
        EXPECT_NEAR(p, c.p, c.p * 1e-6) << c.more << ":" << c.less;
        EXPECT_DOUBLE_EQ(p, SignTestP(c.less, c.more)) << "not symmetric at " << c.more << ":" << c.less;
    }
}

Recording::Summary Slice(double p99, std::uint64_t missed, std::size_t cycles = 100) {
    Recording::Summary s;
    s.cycles = cycles;
    s.p99Us = p99;
    s.missed = missed;
    return s;
}

TEST(StreamLatencyCompare, CountsSlicePairsAndSkipsSlicesWithoutCycles) {
    CaseResult c;
    c.measured[kBare] = c.measured[kDriver] = true;
    c.sides[kBare].ok = c.sides[kDriver].ok = true;
    c.sides[kBare].summary = Slice(100, 7);
    c.sides[kDriver].summary = Slice(150, 9);
    // (driver, bare) per slice: more, fewer, equal, more, and one slice where
    // the bare side recorded nothing, which no pair counts.
    const Recording::Summary pairs[][2] = {
        {Slice(20, 3), Slice(10, 1)}, {Slice(10, 0), Slice(40, 2)}, {Slice(30, 2), Slice(30, 2)},
        {Slice(90, 4), Slice(30, 2)}, {Slice(99, 9), Slice(0, 0, 0)},
    };
    for (const auto& [driver, bare] : pairs) {
        std::array<Recording::Summary, kSideCount> slice{};
        slice[kDriver] = driver;
        slice[kBare] = bare;
        c.slices.push_back(slice);
    }

    const Comparison x = Compare(c, kDriver, kBare, 1.5);
    EXPECT_EQ(x.slices, 4u);
    EXPECT_EQ(x.aMore, 2u);
    EXPECT_EQ(x.bMore, 1u);
    EXPECT_EQ(x.equal, 1u);
    EXPECT_DOUBLE_EQ(x.p99Ratio, 1.5); // the pooled figures, not the slices'
    EXPECT_EQ(x.aMissed, 9u);
    EXPECT_EQ(x.bMissed, 7u);
    // Ratios 0.25, 1, 2, 3: median between the middle two, two within 1.5x.
    EXPECT_DOUBLE_EQ(x.sliceRatios.min, 0.25);
    EXPECT_DOUBLE_EQ(x.sliceRatios.median, 1.5);
    EXPECT_DOUBLE_EQ(x.sliceRatios.max, 3.0);
    EXPECT_EQ(x.sliceRatios.withinGoal, 2u);
    EXPECT_DOUBLE_EQ(x.signTestP, SignTestP(2, 1));

    // A side that failed compares as nothing, not as zeros against figures.
    c.sides[kBare].ok = false;
    const Comparison failed = Compare(c, kDriver, kBare, 1.5);
    EXPECT_EQ(failed.slices, 0u);
    EXPECT_EQ(failed.aMore + failed.bMore + failed.equal, 0u);
}

} // namespace
} // namespace streamlatency
