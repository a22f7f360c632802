#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/transition_counts.h"

namespace markov {

// The most tables a posterior draws.
inline constexpr std::int64_t kMostPosteriorDraws = 1'000'000;

// The draws of one posterior table: uniforms in [0, 1) from the top 53 bits of MT19937-64, seeded by
// splitmix64 from the seed and the draw's number, and normal and gamma variates made from them alone, so
// that a seed gives the same variates with every standard library.
class PosteriorDraws {
  public:
    PosteriorDraws(std::uint64_t seed, std::int64_t draw);
    double uniform() { return static_cast<double>(generator_() >> 11) * 0x1.0p-53; }
    // A standard normal variate by Marsaglia's polar method.
    double normal();
    // A gamma variate of `shape` (> 0) and scale 1: Marsaglia and Tsang's squeeze, and for a shape below
    // 1 a variate of shape + 1 times U^(1 / shape).
    double gamma(double shape);

  private:
    std::mt19937_64 generator_;
    std::optional<double> spareNormal_;
};

// A figure over the posterior draws where it exists: how many, their mean and the equal-tailed interval
// at the level, quantiles as R's type 7; none of them for no such draw.
struct PosteriorFigure {
    std::int64_t draws = 0;
    std::optional<double> mean;
    std::optional<double> lower;
    std::optional<double> upper;
};

struct PosteriorLongRun {
    std::int64_t draws = 0;
    double prior = 0.5;
    std::uint64_t seed = 0;
    double level = 0.95;
    std::int64_t withLongRun = 0;                        // the draws whose long run exists
    std::array<PosteriorFigure, kTableSize> stationary;  // [1..9]
    PosteriorFigure drift;
    std::array<PosteriorFigure, kTableSize> recurrence;
    std::array<PosteriorFigure, kTableSize> firstPassageFromR0;
    PosteriorFigure expectedSum;
};

// The table that draw `draw` (from 0) of `seed` takes from the Dirichlet posterior of `counts` with
// `prior` (> 0) added to each cell: each row with successors Dirichlet over the nine symbols and, where
// the row has successors that are no symbol, their column too, whose mass then goes to W4 as the walk's
// does. A row without successors stays zero. Gamma variates are drawn row by row, S4 first, column by
// column, the other column last.
WalkTable posteriorTable(const TransitionCounts& counts, double prior, std::uint64_t seed, std::int64_t draw);

// The long-run figures (longRunOfTable with `increments` and `steps`) of `draws` (1 to
// kMostPosteriorDraws) posterior tables, each summarised over the draws where it exists, at `level` (in
// (0, 1)). The draws are shared among `threads` threads (at least one); each has its own generator, so the
// result depends on `seed` alone, not on `threads`, and means are summed in the draws' order. Throws
// MarkovError for draws out of range, a prior that is not positive and finite or a level outside (0, 1).
PosteriorLongRun posteriorLongRun(const TransitionCounts& counts, const Increments& increments,
                                  std::int64_t steps, std::int64_t draws, double prior, std::uint64_t seed,
                                  double level, int threads = 1);

// R's type 7 quantile at `p` in [0, 1] of `sorted`, ascending and not empty.
double quantileType7(const std::vector<double>& sorted, double p);

}  // namespace markov
