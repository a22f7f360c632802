#pragma once

#include <string_view>

#include "batch/line_reader.h"
#include "model/number_text.h"

namespace markov::batch {

// observationValue for a line that is no plain decimal: the full parser, or a failure at that line with
// the message the window shows for it.
double otherObservationValue(const LineReader& reader, std::string_view line, char separator);

// The number a line of observations holds, or a failure at that line with the message the window shows
// for it: plain decimals by the fast path, inline for the counting loops, anything else by the full parser.
inline double observationValue(const LineReader& reader, std::string_view line, char separator) {
    static_assert(LineReader::kReadAhead >= kNumberReadAhead);
    double x = 0.0;
    if (!reader.overlong() && parsePlainNumberWithReadAhead(line, separator, x)) [[likely]]
        return x;
    return otherObservationValue(reader, line, separator);
}

}  // namespace markov::batch
