#pragma once

#include <cstdint>
#include <functional>

#include "model/classification.h"
#include "model/text_store.h"

namespace markov {

// The chance that the walk from 0 in one state falls to a running sum of -loss or below within some
// steps: exact where the increments lie on a grid and the sums fit the dynamic program, else the share
// of simulated paths that fell, with its standard error.
struct FallEstimate {
    double loss = 0.0;
    std::int32_t horizon = 0;
    double probability = 0.0;
    bool exact = false;
    std::int32_t paths = 0;      // of the estimate; 0 when exact
    double standardError = 0.0;  // sqrt(p (1 - p) / paths); 0 when exact
};

// The fall within `horizon` steps from `start` (1..9) of the walk by `table` and `increments`: the
// backtest's exact dynamic program where incrementGrid finds a grid and the sums fit, else `paths` paths
// drawn one after another by the generator seeded with `seed`, as a backtest draws those of its origin
// with that seed. `done` (if given) is called with the share of the work done (in [0, 1]) after each
// step of the program or each path, so that a caller can report progress or stop by throwing. A cell the
// parser refuses throws its MarkovError at its line of the table.
FallEstimate fallProbability(const CellGrid& table, char separator, const Increments& increments,
                             std::int32_t start, std::int32_t horizon, double loss, std::int32_t paths,
                             std::uint32_t seed, const std::function<void(double)>& done = {});

}  // namespace markov
