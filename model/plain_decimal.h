#pragma once

// The fast paths of the number parser for plain decimals: an optional sign, then digits with at most one
// point, no exponent, at most 15 digits from the first nonzero one and at most 22 after the point. Their
// digits as an integer and the power of ten are both exact doubles and one division rounds once, so each
// path gives the correctly rounded double, as from_chars does, and leaves any other text (false, `value`
// untouched) to the full parser. What the loops over lines call for each line is inline here.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace markov::detail {

// Readable bytes past a text that parsePaddedPlainDecimal needs.
inline constexpr std::size_t kPlainDecimalPadding = 16;

// 10^0 .. 10^22, every one an exact double.
inline constexpr std::array<double, 23> kPowers = [] {
    std::array<double, 23> powers{};
    double p = 1.0;
    for (double& power : powers) {
        power = p;
        p *= 10.0;
    }
    return powers;
}();

// `text` without the characters with codes 0..32 at both its ends, as the full parser trims too.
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

// `magnitude` with the sign bit set when `negative`, for the same reason.
inline double withSign(double magnitude, bool negative) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | std::uint64_t{negative} << 63);
}

// Eight ASCII digits, the first in the lowest byte, as their number.
constexpr std::uint64_t eightDigits(std::uint64_t v) {
    constexpr std::uint64_t kMask = 0x000000FF000000FFu;
    constexpr std::uint64_t kMul1 = 100 + (std::uint64_t{1000000} << 32);
    constexpr std::uint64_t kMul2 = 1 + (std::uint64_t{10000} << 32);
    v -= 0x3030303030303030u;
    v = v * 10 + (v >> 8);
    return (((v & kMask) * kMul1) + (((v >> 16) & kMask) * kMul2)) >> 32;
}

// A plain decimal as its parts: the number is digits / 10^fraction with the sign of `negative`, digits
// below 10^15 and fraction at most 22, so that value() is one correctly rounded division.
struct PlainDecimal {
    std::uint64_t digits = 0;
    int fraction = 0;
    bool negative = false;

    double value() const {
        return withSign(static_cast<double>(digits) / kPowers[static_cast<std::size_t>(fraction)], negative);
    }
};

// The word path: the plain decimal after its sign in its `n` (1..8) bytes at `p`, of which 8 may be read,
// with '.' or `separator` as the point. The digits right-aligned in one word with '0's before them, the
// point taken out by moving what precedes it up a byte, the digits read at once.
inline bool parseWordPlainDecimal(const char* p, std::size_t n, bool negative, char separator,
                                  PlainDecimal& decimal) {
    constexpr std::uint64_t kOnes64 = 0x0101010101010101u;
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const unsigned pad = 8 * static_cast<unsigned>(8 - n);
    std::uint64_t x = (word << pad) | (((std::uint64_t{1} << pad) - 1) & (kOnes64 * '0'));
    // The bytes that are no digit, exactly: those whose value less '0' (as xor) is above 9.
    const std::uint64_t less = x ^ (kOnes64 * '0');
    const std::uint64_t others = (((less & (kOnes64 * 0x7F)) + kOnes64 * 0x76) | less) & (kOnes64 * 0x80);
    int fraction = 0;
    if (others != 0) {
        // One byte may be no digit: the point, not alone.
        if ((others & (others - 1)) != 0 || n == 1) return false;
        const auto at = static_cast<unsigned>(std::countr_zero(others)) & ~7u;
        const auto point = static_cast<char>(x >> at);
        if (point != '.' && point != separator) return false;
        fraction = 7 - static_cast<int>(at / 8);
        const std::uint64_t before = x & ((std::uint64_t{1} << at) - 1);
        x = (x & (~std::uint64_t{0} << 8 << at)) | (before << 8) | '0';
    }
    decimal = PlainDecimal{.digits = eightDigits(x), .fraction = fraction, .negative = negative};
    return true;
}

// The 16-byte path: as the word path, for `n` (9..16) bytes at `p` of which 16 may be read.
bool parseSixteenBytePlainDecimal(const char* p, std::size_t n, bool negative, char separator,
                                  PlainDecimal& decimal);

// The byte loop: the plain decimal after its sign in [p, end), any length, '.' as the only point; reads
// nothing past `end`.
bool parseBytewisePlainDecimal(const char* p, const char* end, bool negative, PlainDecimal& decimal);

// The dispatch: the plain decimal of the `size` bytes at `text`, untrimmed, which kPlainDecimalPadding
// readable bytes follow, with '.' or `separator` as the point; texts of more than 16 bytes after the sign
// only with '.'. The bytes that follow never change the outcome.
inline bool parsePaddedPlainDecimal(const char* text, std::size_t size, char separator,
                                    PlainDecimal& decimal) {
    const char* p = text;
    const char* const end = text + size;
    const bool negative = skipSign(p, end);
    const auto n = static_cast<std::size_t>(end - p);
    if (n >= 1 && n <= 8) return parseWordPlainDecimal(p, n, negative, separator, decimal);
    if (n >= 1 && n <= kPlainDecimalPadding)
        return parseSixteenBytePlainDecimal(p, n, negative, separator, decimal);
    return separator == '.' && parseBytewisePlainDecimal(p, end, negative, decimal);
}

// The same as the double it stands for.
inline bool parsePaddedPlainDecimal(const char* text, std::size_t size, char separator, double& value) {
    PlainDecimal decimal;
    if (!parsePaddedPlainDecimal(text, size, separator, decimal)) return false;
    value = decimal.value();
    return true;
}

}  // namespace markov::detail
