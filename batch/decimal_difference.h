#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace markov::batch {

// A number in fixed notation read exactly: digits * 10^-scale, at most 18 digits and so 0 <= scale <= 18.
struct Decimal {
    std::int64_t digits = 0;
    int scale = 0;
};

// Longest text writeDecimalDifference writes: a sign, 38 digits and the separator.
inline constexpr std::size_t kMostDecimalDifferenceLength = 40;

// Reads a text in fixed notation, already trimmed: [+|-] digits [point digits] with at least one digit
// and at most 18, the point '.' or `separator`. False, `value` and `negative` untouched, for any other
// text. `negative` says whether the text has a minus sign, which digits of 0 lose. Allocates nothing.
bool readDecimal(std::string_view text, char separator, Decimal& value, bool& negative);

// Writes a - b exactly as decimal text to `out`: a minus sign when negative, the whole part, and the
// separator and the fraction when it is not zero, trailing zeros dropped ("-15.12", "0", "3"). Writes at
// most kMostDecimalDifferenceLength bytes and returns how many; allocates nothing, never fails.
std::size_t writeDecimalDifference(char* out, const Decimal& a, const Decimal& b, char separator);

}  // namespace markov::batch
