/*
 * Tries the exact dynamic program first and falls through to counting fallen paths when there is
 * no grid or the program returns nothing.
 */
#include "model/fall_probability.h"

#include <cmath>

#include "model/backtest.h"
#include "model/random_draws.h"
#include "model/trajectory_walk.h"

namespace markov {

FallEstimate fallProbability(const CellGrid& table, char separator, const Increments& increments,
                             std::int32_t start, std::int32_t horizon, double loss, std::int32_t paths,
                             std::uint32_t seed, const std::function<void(double)>& done) {
    FallEstimate result;
    result.loss = loss;
    result.horizon = horizon;
    if (const std::optional<double> grid = incrementGrid(increments)) {
        std::function<void(std::int32_t)> afterStep;
        if (done) afterStep = [&](std::int32_t n) { done(static_cast<double>(n) / horizon); };
        const auto exact = exactFallProbabilities(walkProbabilities(table, separator), increments, *grid,
                                                  horizon, loss, afterStep);
        if (exact) {
            result.probability = (*exact)[static_cast<std::size_t>(start)];
            result.exact = true;
            return result;
        }
    }
    TrajectoryWalk walk(table, separator, increments);
    // One generator serves all paths in turn; restart does not touch it.
    RandomDraws draws(seed);
    std::int64_t fell = 0;
    for (std::int32_t path = 0; path < paths; ++path) {
        walk.restart(start);
        // Stays true once set. walk.next must stand left of the ||: on the right it would be
        // skipped after a fall, shifting the draws of later paths.
        bool down = false;
        // Every step is drawn, fallen or not, so that the next path takes the draws a backtest's does.
        for (std::int32_t j = 0; j < horizon; ++j)
            down = walk.next(draws) <= -loss || down;
        fell += down ? 1 : 0;
        if (done) done(static_cast<double>(path + 1) / paths);
    }
    // Needs paths above 0, since 0 / 0 is NaN. With 40 of 1000 fallen, p is 0.04 and the standard
    // error about 0.0062; with none or all fallen the error is 0, though the estimate is not
    // exact.
    const double p = static_cast<double>(fell) / static_cast<double>(paths);
    result.probability = p;
    result.paths = paths;
    result.standardError = std::sqrt(p * (1.0 - p) / static_cast<double>(paths));
    return result;
}

}  // namespace markov
