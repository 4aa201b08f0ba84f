#pragma once
// The report of an alternating run (text or JSON) and the goal.
#include "Compare.h"

#include <vector>

namespace streamlatency {

// Latencies need no more than this for the goal.
inline constexpr double kGoalRatio = 1.5;

// The driver's p99 over the bare side's, all slices taken together.
double Ratio(const CaseResult& c);
// Driver p99 within kGoalRatio of bare, no more missed halves than bare.
bool GoalMet(const CaseResult& c);

// One case as text; with counters, the thread counters of every side.
// `seconds` is the recording time per side (the goal is stated over 60 s).
void PrintCase(const CaseResult& c, bool counters, double seconds);
void PrintJson(double sliceSeconds, double seconds, const std::vector<CaseResult>& results);

} // namespace streamlatency
