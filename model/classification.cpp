/*
 * Turns four written numbers into the state bounds, and those bounds into the step that stands for
 * each state.
 */
#include "model/classification.h"

#include "model/extended_precision.h"
#include "model/number_text.h"

namespace markov {

std::optional<Bounds> boundsFromFields(std::span<const std::string_view> fields, char separator) {
    if (fields.size() != 4) return std::nullopt;
    // Read in order, so that a failure names the first field that is no number.
    return Bounds{.r0 = parseNumber(fields[0], separator),
                  .w1 = parseNumber(fields[1], separator),
                  .w2 = parseNumber(fields[2], separator),
                  .w3 = parseNumber(fields[3], separator)};
}

Increments increments(const Bounds& bounds) {
    Increments values{};
    values[5] = 0.0;
    values[6] = storedMidpoint(bounds.r0, bounds.w1);
    values[7] = storedMidpoint(bounds.w1, bounds.w2);
    values[8] = storedMidpoint(bounds.w2, bounds.w3);
    values[9] = storedSum(bounds.w3, 2);
    // The S states negate the finished values above, so 6 to 9 must be set first and each pair
    // cancels exactly: the default bounds give 1.25, 3.5, 6.5 and 10, mirrored below zero.
    values[4] = -values[6];
    values[3] = -values[7];
    values[2] = -values[8];
    values[1] = -values[9];
    return values;
}

}  // namespace markov
