#pragma once

// The two paths of printNumberTo (number_text.h), declared apart so that tests and fuzzers can hold the
// fast one to the full one's text.
#include <cstddef>

namespace markov::detail {

// The fast path, for values that are the doubles nearest to whole cents below 10^13 in magnitude, whose
// 15-significant-digit text is the cents' own decimal: writes it and returns its length, or 0 for any
// other value.
std::size_t printCents(char* out, double x, char separator);

// printNumberTo without its fast path.
std::size_t printNumberInFull(char* out, double x, char separator);

}  // namespace markov::detail
