#pragma once

#include <cstdint>

#include "batch/byte_input.h"
#include "batch/output.h"
#include "model/classification.h"
#include "model/fan_simulation.h"

namespace markov::batch {

inline constexpr std::int32_t kMaxPaths = kMaxFanPaths;

// `simulate --paths`: `paths` trajectories of `steps` steps from the table in `tableInput`, path k drawn
// as `simulate --seed seed + k` (mod 2^32) draws it. Writes the header line, then for each step its
// number, the paths' mean and their 5, 25, 50, 75 and 95 % quantiles (R's type 7), each the exact
// decimal between its two values (printInterpolationTo) rather than its double. The paths advance
// together, a block of steps at a time on `threads` threads, so memory grows with the paths, not the
// steps. A cell the parser refuses stops the fan at the first step where a path reaches it, with that
// path's failure at its line of the table, after the lines of the steps before.
void simulateFan(std::int32_t steps, std::int32_t paths, ByteInput& tableInput, std::uint32_t seed,
                 const Increments& increments, char separator, int threads, Output& out);

}  // namespace markov::batch
