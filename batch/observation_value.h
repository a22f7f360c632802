#pragma once

#include <cstdint>
#include <string_view>

#include "batch/line_reader.h"
#include "model/decimal_classifier.h"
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

// The state of a line of observations under `classify`, or the failure observationValue gives: plain
// decimals classified from their digits, without the division that makes their double.
[[gnu::always_inline]] inline std::int32_t observationState(const LineReader& reader, std::string_view line,
                                                            char separator,
                                                            const DecimalClassifier& classify) {
    detail::PlainDecimal decimal;
    if (!reader.overlong() && parsePlainNumberWithReadAhead(line, separator, decimal)) [[likely]]
        return classify(decimal);
    return classify(otherObservationValue(reader, line, separator));
}

}  // namespace markov::batch
