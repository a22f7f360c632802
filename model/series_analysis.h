#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/bounds_from_data.h"
#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/fall_probability.h"
#include "model/fan_simulation.h"
#include "model/homogeneity.h"
#include "model/memory_stores.h"
#include "model/order_selection.h"
#include "model/posterior.h"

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
    double level = 0.95;  // of the cells' intervals
    // The fan's steps box: the steps of the fan from the first line and of the expected running sum;
    // empty for the default, the real series' changes up to kMaxDefaultFanSteps (kDefaultFanSteps when
    // there is no series).
    std::string steps{};
    std::int32_t paths = 500;  // of the fan
    std::uint32_t seed = 0;    // path k draws with seed + k
    int threads = 1;
    IncrementChoice increments = IncrementChoice::kMidpoints;  // of the long run, the fan and its expectation
    // Posterior tables behind the long run's intervals, drawn with the fan's seed; 0 for none.
    std::int64_t posteriorDraws = 1000;
    // A forecast: the fan starts at the real series' last line, in its state and at its running sum, and
    // takes the steps of `forecastSteps` instead of the length box's.
    bool forecast = false;
    std::string forecastSteps = "250";
    // The loss of the fall probability, in the window's number text; empty for none.
    std::string loss{};
};

// Most steps a fan takes: its figures are kept for every step, and drawn.
inline constexpr std::int32_t kMaxFanSteps = 1'000'000;
// The fan's steps by default when the upper box holds no series to take them from.
inline constexpr std::int32_t kDefaultFanSteps = 250;
// Most steps a fan takes by default: a longer series' fan would hold more figures than memory may, and a
// chart can show; more are typed.
inline constexpr std::int32_t kMaxDefaultFanSteps = 100'000;

// Where a long analysis is, and a way to stop it: `done` out of `total` units of work; setting `cancel`
// makes the analysis throw AnalysisCancelled at its next block of work.
struct AnalysisProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{1};
    std::atomic<bool> cancel{false};
};

struct AnalysisCancelled {};

// How the fan from the first line holds the real series: at each step n = 1..steps of both, whether the
// real running sum lies inside the 25-75 % and the 5-95 % band (bounds included), as bits 0 and 1 of
// inside[n - 1].
struct FanCoverage {
    std::int64_t steps = 0;
    std::int64_t inside50 = 0;
    std::int64_t inside90 = 0;
    std::vector<std::uint8_t> inside;
};

// The coverage of `real` (the running sum from 0, point n after n lines) by the bands of `fan` (steps
// 1..): over the steps both have.
FanCoverage fanCoverage(const std::vector<FanStep>& fan, const std::vector<double>& real);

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
    // The long run's figures over posterior tables of the symbols' counts (prior 0.5, the fan's seed, the
    // cells' level); there with the description when the request asks for draws.
    std::optional<PosteriorLongRun> posterior;
    std::string noPosterior;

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

    // The steps of the fan's steps box, or its default; 0 when the box holds no number of steps in range.
    std::int32_t steps = 0;
    std::string noSteps;
    // The fan: its steps 1..steps (the forecast's own for a forecast), and the exact expected running sum
    // for steps 0..steps.
    std::vector<FanStep> fan;
    std::vector<double> expected;
    std::string noFan;
    // Where the fan starts: R0 at point 0 of the real series, or for a forecast the state of its last
    // line at that line's point and running sum.
    bool forecast = false;
    std::int32_t fanStart = kStateR0;
    std::int64_t fanOrigin = 0;
    double fanBase = 0.0;
    // The fan from the first line against the real series; none for a forecast or no real series.
    std::optional<FanCoverage> coverage;
    // The chance of a fall by the request's loss within the fan's steps from its start, or why none.
    std::optional<FallEstimate> fall;
    std::string noFall;
};

// The steps of the fan analyseSeries(request) draws: 0 when it draws none, for a steps box or a number
// of paths out of range. By default, the upper box's lines, as the analysis would not read the series
// for it.
std::int32_t fanSteps(const AnalysisRequest& request);

// Describes the symbols (with the posterior of their long run and how fast their walk mixes), sums the
// series and draws the fan with its coverage and fall probability, all with the increments `request`
// chooses. A failure of one part leaves the others.
// Throws AnalysisCancelled when `progress.cancel` is set, and std::bad_alloc when memory runs out.
SeriesAnalysis analyseSeries(const AnalysisRequest& request, AnalysisProgress& progress);

}  // namespace markov
