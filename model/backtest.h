#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/classification.h"
#include "model/state_alphabet.h"
#include "model/text_store.h"

namespace markov {

// The lines of a series of `lines` lines that a backtest trains on: floor(fraction lines), fraction in (0,
// 1).
std::int64_t trainingLineCount(std::int64_t lines, double fraction);

// The origins of a backtest, as indices from 0 into the series: the lines after the first `training`
// that have `horizon` lines after them, every one when `wanted` is 0, else `wanted` of them evenly spaced
// (index first + floor(j count / wanted), j = 0..wanted - 1; all of them when fewer). Empty when none.
std::vector<std::int64_t> backtestOrigins(std::int64_t lines, std::int64_t training, std::int32_t horizon,
                                          std::int64_t wanted);

// Throws MarkovError "no origin: ..." when backtestOrigins would find none.
void requireBacktestOrigin(std::int64_t lines, std::int64_t training, std::int32_t horizon);

// The grid g > 0 of which every increment is an integer multiple (the largest such g of the form
// n / d, d up to 1000, each increment within 1e-9 of its own multiple), so that sums of increments can
// be counted exactly in grid units; none when there is no such grid or every increment is 0.
std::optional<double> incrementGrid(const Increments& increments);

// The walk's probabilities [from][to] by state, as the walk draws them from `table`: a column's share of
// the draws k / 2^32 between the running sums of its row. A cell the parser refuses in a row throws its
// MarkovError at its line of the table.
std::array<std::array<double, kTableSize>, kTableSize> walkProbabilities(const CellGrid& table,
                                                                         char separator);

// The exact probability, per start state (1..9, [0] unused), that the walk from 0 reaches a running sum
// of -loss or below within `horizon` steps, the increments counted in units of `grid` (incrementGrid's):
// a dynamic program over the state and the sum, a sum of -loss or below absorbing and one from which the
// remaining steps cannot reach it dropped. None when the sums would need more than kMaxFallCells.
// `afterStep` (if given) is called after each step, so that a caller can report progress or stop by
// throwing.
inline constexpr std::int64_t kMaxFallCells = 4'000'000;
std::optional<std::array<double, kTableSize>> exactFallProbabilities(
    const std::array<std::array<double, kTableSize>, kTableSize>& probabilities, const Increments& increments,
    double grid, std::int32_t horizon, double loss, const std::function<void(std::int32_t)>& afterStep = {});

// What a backtest is asked: steps, paths of each origin, origins (0 for every one), the training share,
// the loss of the fall probability (none for no fall), the seed, and threads (at least 1).
struct BacktestOptions {
    std::int32_t horizon = 1;
    std::int32_t paths = 1000;
    std::int64_t origins = 0;
    double trainFraction = 0.5;
    std::optional<double> loss;
    std::uint32_t seed = 0;
    int threads = 1;
};

// One step h of a backtest over its origins: how many origins had their real running sum of h lines
// inside the central 50 % and 90 % band of their paths (R's type 7 quantiles at 25 and 75 %, 5 and 95 %,
// bounds included), the mean of the PIT values (the share of paths below the real sum, ties counted
// half), and the Kolmogorov-Smirnov distance of those values from the uniform with its p-value.
struct BacktestStep {
    std::int32_t step = 0;
    std::int64_t inside50 = 0;
    std::int64_t inside90 = 0;
    double pitMean = 0.0;
    double ks = 0.0;
    double pKs = 1.0;
};

// The probability of a fall to -loss or below within the horizon: the model's, averaged over the
// origins each from its own state (exact, or from the paths with its standard error), and the share of
// origins whose real running sum fell so far.
struct BacktestFall {
    double loss = 0.0;
    double model = 0.0;
    bool exact = false;
    double standardError = 0.0;  // of the paths' estimate; 0 when exact
    double observed = 0.0;
    std::int64_t fell = 0;  // origins whose real sum fell
};

struct Backtest {
    std::int64_t trainingLines = 0;
    std::int64_t origins = 0;
    std::int32_t horizon = 0;
    std::int32_t paths = 0;
    std::vector<BacktestStep> steps;  // 1..horizon
    std::optional<BacktestFall> fall;
};

// Most path values (paths times horizon) a backtest's threads hold together, 1 GiB of doubles: one origin's
// paths at a time in each thread.
inline constexpr std::size_t kMaxBacktestValues = std::size_t{1} << 27;

// The backtest of the walk given by `table` (the estimate of the training lines) and `increments` on the
// series `values` whose states are `states`: from each origin t, options.paths paths of options.horizon
// steps from the state of line t, drawn by the generator seeded with seed + i (mod 2^32) for the i-th
// origin, the paths one after another, so that the result does not depend on the threads; each step's
// paths against the real sum of lines t + 1 .. t + h. Throws MarkovError "no origin: ..." when the
// series has no line to start from, a MarkovError when paths times horizon exceeds kMaxBacktestValues,
// and a refused cell's MarkovError as the walk does.
Backtest runBacktest(const CellGrid& table, char separator, const Increments& increments,
                     const std::vector<double>& values, const std::vector<std::int32_t>& states,
                     const BacktestOptions& options);

// The asymptotic p-value of a Kolmogorov-Smirnov distance `d` of `n` values from a continuous
// distribution: Q(lambda) = 2 sum (-1)^(k-1) exp(-2 k^2 lambda^2) with Stephens' lambda = (sqrt(n) + 0.12
// + 0.11 / sqrt(n)) d, by the theta series for small lambda where the sum converges slowly.
double kolmogorovSmirnovP(double d, std::int64_t n);

}  // namespace markov
