#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "batch/byte_input.h"
#include "model/classification.h"

namespace markov::batch {

// Calls `each` with the state of every line of `input` in order: with bounds each line is an observation
// classified by them (failing at a line that is no number, as convert does); without, a symbol line's
// state and 0 for any other line, as estimate --symbols reads them.
void forEachState(ByteInput& input, const std::optional<Bounds>& bounds, char separator,
                  const std::function<void(std::int32_t)>& each);

}  // namespace markov::batch
