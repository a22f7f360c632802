#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/bounds_from_data.h"
#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/fan_simulation.h"
#include "model/homogeneity.h"
#include "model/memory_stores.h"
#include "model/order_selection.h"

namespace markov {

// The steps the walk takes in each state: those of the bounds alone, or the data's own.
enum class IncrementChoice {
    kMidpoints,  // increments(bounds): the midpoints of the states' intervals, 0 for R0, w3 + 2 for W4
    kMeans,      // the mean of each state's observations in the series, under the bounds
};

// What the analysis of a series reads: copies of the window's stores, so that it can run on any thread
// while the window goes on.
struct AnalysisRequest {
    std::string symbols;       // the output list's text: the symbols of the conversions
    std::string observations;  // the observation list's text: the series itself
    MemoryGrid table = MemoryGrid::withSymbolHeaders();  // the transition table as the window shows it
    Bounds bounds = kDefaultBounds;                      // those of the last conversion
    char separator = '.';
    double level = 0.95;       // of the cells' intervals
    std::string steps = "20";  // the length box: the fan's steps and the expected running sum's
    std::int32_t paths = 500;  // of the fan
    std::uint32_t seed = 0;    // path k draws with seed + k
    int threads = 1;
    IncrementChoice increments = IncrementChoice::kMidpoints;  // of the long run, the fan and its expectation
};

// Most steps a fan takes: its figures are kept for every step, and drawn.
inline constexpr std::int32_t kMaxFanSteps = 1'000'000;

// Where a long analysis is, and a way to stop it: `done` out of `total` units of work; setting `cancel`
// makes the analysis throw AnalysisCancelled at its next block of work.
struct AnalysisProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{1};
    std::atomic<bool> cancel{false};
};

struct AnalysisCancelled {};

// The analysis of a request. Each part is there or says, in a sentence for the user, why it is not.
struct SeriesAnalysis {
    std::int64_t lines = 0;    // of the output list
    std::int64_t symbols = 0;  // lines of the output list that are symbols
    std::int64_t pairs = 0;    // symbols directly followed by a line
    std::optional<ChainDescription> description;
    std::string noDescription;
    // Whether the table differs from what the estimation would write from the output list now.
    bool tableStale = false;
    // Which chain the symbols favour: orders 0 to 3, and the first half of the output list's lines
    // against the second (the pair across the middle in neither); there with the description.
    std::optional<OrderSelection> order;
    std::optional<HomogeneityTest> halves;

    // Bounds that fill the nine states as evenly as symmetric bounds can (the quantiles of |x|), from the
    // upper box's numbers; there with the running sum.
    std::optional<SuggestedBounds> suggestedBounds;

    // The series' running sum from 0: point n is the sum of its first n values.
    std::vector<double> runningSum;
    std::string noRunningSum;

    // The walk's increments in the long run, the fan and the expected running sum, and the choice they
    // come from. With means, the states of the lower box's symbols (W4 also when a symbol is followed by
    // a line that is no symbol, as the walk goes there) that have no observation in the upper box under
    // the bounds keep their midpoints, in `midpointStates`: all of them when the upper box is no series.
    IncrementChoice incrementChoice = IncrementChoice::kMidpoints;
    Increments increments{};
    std::vector<std::int32_t> midpointStates;

    // The fan: its steps 1..steps, and the exact expected running sum for steps 0..steps.
    std::vector<FanStep> fan;
    std::vector<double> expected;
    std::string noFan;
};

// The steps of the fan analyseSeries(request) draws: 0 when it draws none, for a length box or a number
// of paths out of range.
std::int32_t fanSteps(const AnalysisRequest& request);

// Describes the symbols, sums the series and draws the fan, all with the increments `request` chooses. A
// failure of one part leaves the others.
// Throws AnalysisCancelled when `progress.cancel` is set, and std::bad_alloc when memory runs out.
SeriesAnalysis analyseSeries(const AnalysisRequest& request, AnalysisProgress& progress);

}  // namespace markov
