#pragma once

// Decimal texts of doubles beyond printNumberTo's 15 digits: to a chosen number of significant digits,
// and the exact decimal between two values that a quantile interpolates. Both lay numbers out as
// printNumberTo does: the decimal point passed in, fixed form with trailing zeros dropped, exponent form
// "d.dddE[-]x" below 1e-5 in magnitude and where the integer part with its sign needs more than 15
// characters, "0" for zero of either sign, "Inf", "-Inf" and "NaN".
#include <cstddef>
#include <string>

namespace markov {

// Longest text printSignificantTo or printInterpolationTo writes.
inline constexpr std::size_t kMaxDecimalTextLength = 48;

// Significant digits past which printInterpolationTo rounds its exact decimal.
inline constexpr int kMostExactDigits = 40;

// Writes x correctly rounded (half to even, as std::to_chars rounds) to `digits` significant digits, 1 to
// 17 (others are taken as the nearest of those). Allocates nothing, never fails; writes at most
// kMaxDecimalTextLength characters to `out` and returns how many.
std::size_t printSignificantTo(char* out, double x, int digits, char separator);

// printSignificantTo as a string; fails only as allocation does.
std::string printSignificant(double x, int digits, char separator);

// Writes x as printSignificantTo does but always in exponent form "d.dddE[-]x" (1E0 for 1), for figures
// such as p-values that span every magnitude; zero, infinities and NaN as printNumberTo writes them.
std::size_t printScientificTo(char* out, double x, int digits, char separator);

// printScientificTo as a string; fails only as allocation does.
std::string printScientific(double x, int digits, char separator);

// Writes a + h (b - a) with h = hundredths / 100 (0 to 100), formed exactly in decimal from a and b rounded
// to 15 significant digits (the digits the program prints a trajectory's values with, so that the binary
// error of a running sum of 0.1s stays out), so 47.25 and 47.5 at h = 0.25 give "47.3125". Every
// digit of the exact value is written while there are at most kMostExactDigits of them; a longer one
// (only a and b of far apart magnitudes give one, such as 1e-300 and 3) is written correctly rounded to
// 17 significant digits, half to even. Where a or b is not finite the text is that of a when h = 0 or
// a == b, else of (1 - h) a + h b in doubles ("Inf", "-Inf" or "NaN"). Never fails; may allocate for
// the exact sum of far apart magnitudes only. Writes at most kMaxDecimalTextLength characters to `out`
// and returns how many.
std::size_t printInterpolationTo(char* out, double a, double b, int hundredths, char separator);

// printInterpolationTo as a string; fails only as allocation does.
std::string printInterpolation(double a, double b, int hundredths, char separator);

}  // namespace markov
