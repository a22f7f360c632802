#pragma once

#include <string_view>

#include "batch/line_reader.h"

namespace markov::batch {

// The number a line of observations holds, or a failure at that line with the message the window shows
// for it: plain decimals by the fast path, anything else by the full parser.
double observationValue(const LineReader& reader, std::string_view line, char separator);

}  // namespace markov::batch
