#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/plain_decimal.h"

namespace markov {

// Longest text printNumberTo can write ("-1.23456789012346E-308" and the like fit easily).
inline constexpr std::size_t kMaxNumberTextLength = 32;

// Parses a decimal number. If `separator` is not '.', its first occurrence is read as '.'. Characters with
// codes 0..32 are trimmed from both ends; what remains must be [+|-] digits with at most one '.' (at least
// one digit) and an optional exponent e|E [+|-] digits. Correctly rounded to double; a value below the
// double range gives 0 with the text's sign. Values just past the largest double, up to its printed form
// 1.79769313486232E308, give the largest double so that every printed number reads back. Throws
// MarkovError "\"<text>\" is an invalid float" (the text as passed in) for any other text or one longer
// than 255 characters (bytes, untrimmed), and "Floating point overflow" for larger values.
double parseNumber(std::string_view text, char separator);

inline constexpr std::size_t kNumberReadAhead = 16;
// Texts longer than this (bytes, untrimmed) are no number.
inline constexpr std::size_t kMaxNumberInput = 255;

namespace detail {

// Bytes past a text that parsePaddedPlainDecimal may read.
inline constexpr std::size_t kPlainDecimalPadding = kNumberReadAhead;

// `text` without what parseNumber trims from both its ends: characters with codes 0..32.
inline std::string_view trimmedNumberText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// Steps `p` past a leading sign; whether it was '-'. By an addition: a branch on a sign that is as likely
// as not would mispredict every other line.
inline bool skipSign(const char*& p, const char* end) {
    if (p == end) return false;
    const bool negative = *p == '-';
    p += static_cast<int>(negative) | static_cast<int>(*p == '+');
    return negative;
}

// The plain decimal after its sign, a byte at a time: any length, '.' as the point.
bool parseUnsignedPlainDecimal(const char* p, const char* end, bool negative, double& value);

// The plain decimal after its sign when its `n` (9..16) bytes at `p` are followed by readable ones (16
// bytes from `p` may be read), `separator` read as a point too: as parseWordPlainDecimal in 16 bytes.
bool parseShortPlainDecimal(const char* p, std::size_t n, bool negative, char separator, double& value);

// parsePlainDecimal of the `size` bytes at `text`, which kPlainDecimalPadding readable bytes follow, with
// `separator` read as a point too. Texts of more than 16 bytes after the sign are taken only with '.'.
// Inline, as the loops that parse a line at a time call it for each.
inline bool parsePaddedPlainDecimal(const char* text, std::size_t size, char separator, double& value) {
    const char* p = text;
    const char* const end = text + size;
    const bool negative = skipSign(p, end);
    const auto n = static_cast<std::size_t>(end - p);
    if (n >= 1 && n <= 8) return parseWordPlainDecimal(p, n, negative, separator, value);
    if (n >= 1 && n <= kPlainDecimalPadding) return parseShortPlainDecimal(p, n, negative, separator, value);
    return separator == '.' && parseUnsignedPlainDecimal(p, end, negative, value);
}

}  // namespace detail

// For a text that kNumberReadAhead readable bytes follow (the next lines of its buffer, say): the value
// parseNumber gives it if it is a plain decimal (trimmed as parseNumber trims), read faster; false for
// any other text, which parseNumber then takes. Reads those bytes but never depends on them.
inline bool parsePlainNumberWithReadAhead(std::string_view text, char separator, double& value) {
    // parseNumber's length limit counts the untrimmed text.
    if (text.size() > kMaxNumberInput) return false;
    const std::string_view plain = detail::trimmedNumberText(text);
    return detail::parsePaddedPlainDecimal(plain.data(), plain.size(), separator, value);
}

// parseNumber of a text that kNumberReadAhead readable bytes follow, by the path above where it can.
inline double parseNumberWithReadAhead(std::string_view text, char separator) {
    double value = 0.0;
    return parsePlainNumberWithReadAhead(text, separator, value) ? value : parseNumber(text, separator);
}

namespace detail {

// The exact fast path of parseNumber for the texts that make up nearly every series: an optional sign,
// then digits with at most one '.', at most 15 of them from the first nonzero one and at most 22 after the
// point, no exponent. Their digits as an integer and the power of ten are both exact doubles, and one
// division rounds once, so `value` is the correctly rounded double, as from_chars gives it. False, with
// `value` untouched, for any other text.
bool parsePlainDecimal(std::string_view text, double& value);

// parsePlainDecimal a byte at a time, for any length.
bool parseLongPlainDecimal(std::string_view text, double& value);

// The fast path of printNumberTo for values that are the doubles nearest to whole cents below 10^13 in
// magnitude, whose 15-significant-digit text is the cents' own decimal: writes it and returns its length,
// or 0 for any other value.
std::size_t printCents(char* out, double x, char separator);

// printNumberTo without its fast path.
std::size_t printNumberInFull(char* out, double x, char separator);

}  // namespace detail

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

// The same, as a string.
std::string printNumber(double x, char separator);

}  // namespace markov
