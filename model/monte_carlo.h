#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/chain_statistics.h"

namespace markov {

// The most draws a Monte Carlo test makes.
inline constexpr std::int64_t kMostMonteCarloDraws = 10'000'000;

// Thrown by monteCarloTest when its cancel flag is set before it ends.
struct MonteCarloCancelled {};

// Monte Carlo p-values of a test summed over strata, as R's chisq.test(simulate.p.value = TRUE) gives them
// for one table: (1 + the draws whose statistic reaches the observed one) / (draws + 1).
struct MonteCarloTest {
    std::int64_t draws = 0;
    std::uint64_t seed = 0;
    double pPearson = 1.0;
    double pG2 = 1.0;
};

// The p-values of the X^2 and G^2 summed over `strata` (as stratifiedTest sums them) against `draws` (1 to
// kMostMonteCarloDraws) draws. Each draw replaces every stratum with a table drawn from the exact
// conditional law given its row and column sums (row by row, each row a multivariate hypergeometric draw
// from the columns' remaining sums) and sums contingencyTest's statistics of the drawn tables; a draw
// counts when its statistic is at least the observed one times 1 - 64 DBL_EPSILON, as in R. Strata
// without a degree of freedom take no part; with none left every draw counts and both p-values are 1.
// Draw d (from 0) uses its own MT19937-64 generator, seeded by splitmix64 from `seed` and d, and forms
// its uniforms from the top 53 bits of each output, so a seed gives the same p-values for any `threads`
// and on every platform. The draws are shared among `threads` threads (at least one, at most `draws`).
// Throws MarkovError for a number of draws out of range, rows of different lengths, a negative count or
// a stratum whose counts add up to more than 2^53; MonteCarloCancelled once the threads have stopped,
// when `cancel` is given and becomes true before the last draw. A failure of a thread is thrown here.
MonteCarloTest monteCarloTest(const std::vector<CountTable>& strata, std::int64_t draws, std::uint64_t seed,
                              int threads = 1, const std::atomic<bool>* cancel = nullptr);

// The table that draw `draw` (from 0) of `seed` puts in place of `table` when it is the first stratum with a
// degree of freedom of monteCarloTest: the same shape and margins, its empty rows and columns left empty;
// `table` itself when it has no degree of freedom. Throws MarkovError as monteCarloTest does.
CountTable drawnTable(const CountTable& table, std::uint64_t seed, std::int64_t draw);

}  // namespace markov
