#pragma once

// Numbers as text: the decimal point is passed in, never taken from a locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/plain_decimal.h"

namespace markov {

// Longest text printNumberTo writes ("-1.23456789012346E-308" and the like fit easily).
inline constexpr std::size_t kMaxNumberTextLength = 32;

// Longest text parseNumber reads (bytes, untrimmed).
inline constexpr std::size_t kMaxNumberInput = 255;

// Readable bytes that must follow a text given to the read-ahead parse.
inline constexpr std::size_t kNumberReadAhead = detail::kPlainDecimalPadding;

// Parses a decimal number. If `separator` is not '.', its first occurrence is read as '.'. Characters with
// codes 0..32 are trimmed from both ends; what remains must be [+|-] digits with at most one '.' (at least
// one digit) and an optional exponent e|E [+|-] digits. Correctly rounded to double; a value below the
// double range gives 0 with the text's sign. Values just past the largest double, up to its printed form
// 1.79769313486232E308, give the largest double so that every printed number reads back. Throws
// MarkovError "\"<text>\" is an invalid float" (the text as passed in) for any other text or one longer
// than kMaxNumberInput, and "Floating point overflow" for larger values.
double parseNumber(std::string_view text, char separator);

// For a text that kNumberReadAhead readable bytes follow (the next lines of its buffer, say): the value
// parseNumber gives it, bit for bit, if it is a plain decimal read faster: trimmed as parseNumber trims,
// [+|-] digits with at most one point and no exponent, at most 15 digits from the first nonzero one and 22
// after the point, and at most 16 bytes after the sign unless `separator` is '.'. False, `value`
// untouched, for any other text, which parseNumber then takes. Reads those bytes but never depends on
// them; never throws. Inline, as loops call it for each line. The first form gives the decimal's parts,
// whose value() is that double.
inline bool parsePlainNumberWithReadAhead(std::string_view text, char separator,
                                          detail::PlainDecimal& decimal) {
    // parseNumber's length limit counts the untrimmed text.
    if (text.size() > kMaxNumberInput) return false;
    const std::string_view plain = detail::trimmedNumberText(text);
    return detail::parsePaddedPlainDecimal(plain.data(), plain.size(), separator, decimal);
}

// The same as the double it stands for.
inline bool parsePlainNumberWithReadAhead(std::string_view text, char separator, double& value) {
    detail::PlainDecimal decimal;
    if (!parsePlainNumberWithReadAhead(text, separator, decimal)) return false;
    value = decimal.value();
    return true;
}

// parseNumber of a text that kNumberReadAhead readable bytes follow: the same value or the same failure,
// by the read-ahead path where it can.
inline double parseNumberWithReadAhead(std::string_view text, char separator) {
    double value = 0.0;
    return parsePlainNumberWithReadAhead(text, separator, value) ? value : parseNumber(text, separator);
}

// Parses a signed 32-bit integer: optional leading spaces and tabs, an optional sign, an optional base
// prefix ($, x, X, 0x, 0X hexadecimal; % binary; & octal), then digits of that base and nothing else.
// Decimal values must fit in int32; prefixed ones may reach 0xFFFFFFFF and are taken as those 32 bits.
// Throws MarkovError "\"<text>\" is an invalid integer" otherwise.
std::int32_t parseInteger(std::string_view text);

// Prints a double in the general 15-significant-digit layout: fixed form (rounded to 15 significant digits,
// or at the 15th decimal below 0.1) cut to 16 characters (17 with a minus sign) with trailing zeros
// removed, or exponent form "d.dddE[-]x" for 0 < |x| < 1e-5 and for values whose integer part (with its
// sign) needs more than 15 characters. Zero (either sign) prints "0"; infinities print "Inf" / "-Inf" and
// NaN prints "NaN", texts of our choosing that parseNumber refuses. Allocates nothing, never fails. Writes
// at most kMaxNumberTextLength characters to `out` and returns how many.
std::size_t printNumberTo(char* out, double x, char separator);

// printNumberTo as a string; fails only as allocation does.
std::string printNumber(double x, char separator);

}  // namespace markov
