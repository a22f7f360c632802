#include "model/plain_decimal.h"

namespace markov::detail {

namespace {

constexpr int kMostDigits = 15;
constexpr std::uint64_t kDigitsLimit = 1000000000000000u;  // 10^kMostDigits

__extension__ typedef unsigned __int128 Word;  // 16 bytes of text at once

constexpr Word kOnes = (Word{0x0101010101010101u} << 64) | 0x0101010101010101u;

// 0x80 in each byte of `v` that is zero, exactly (no byte carries into the next).
constexpr Word zeroBytes(Word v) {
    constexpr Word kLow7 = kOnes * 0x7F;
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// Whether each byte of `v` is an ASCII digit.
constexpr bool allDigits(std::uint64_t v) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
    return ((v & kHigh) | (((v + 0x0606060606060606u) & kHigh) >> 4)) == 0x3333333333333333u;
}

}  // namespace

// Without a branch on where the point stands: the text right-aligned in 16 bytes with '0's before it, the
// point taken out by moving what precedes it up a byte, then every byte checked for a digit and the digits
// read eight at a time.
bool parseSixteenBytePlainDecimal(const char* p, std::size_t n, bool negative, char separator,
                                  PlainDecimal& decimal) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + sizeof low, sizeof high);
    const unsigned pad = 8 * static_cast<unsigned>(16 - n);
    Word x = ((Word{high} << 64) | low) << pad;
    x |= ((Word{1} << pad) - 1) & (kOnes * '0');

    int fraction = 0;
    const Word points =
        zeroBytes(x ^ (kOnes * '.')) | zeroBytes(x ^ (kOnes * static_cast<unsigned char>(separator)));
    if (points != 0) {
        const auto lowWord = static_cast<std::uint64_t>(points);
        const int index = lowWord != 0 ? __builtin_ctzll(lowWord) / 8
                                       : 8 + __builtin_ctzll(static_cast<std::uint64_t>(points >> 64)) / 8;
        if ((points & (points - 1)) != 0) return false;  // a second point
        if (n == 1) return false;                        // the point alone
        fraction = 15 - index;
        const unsigned at = 8 * static_cast<unsigned>(index);
        const Word before = x & ((Word{1} << at) - 1);
        const Word from = ~((Word{1} << at << 8) - 1);
        x = (x & from) | (before << 8) | '0';
    }
    const auto first = static_cast<std::uint64_t>(x);
    const auto last = static_cast<std::uint64_t>(x >> 64);
    if (!allDigits(first) || !allDigits(last)) return false;
    const std::uint64_t digits = eightDigits(first) * 100000000u + eightDigits(last);
    if (digits >= kDigitsLimit) return false;  // more than kMostDigits significant
    decimal = PlainDecimal{.digits = digits, .fraction = fraction, .negative = negative};
    return true;
}

bool parseBytewisePlainDecimal(const char* p, const char* end, bool negative, PlainDecimal& decimal) {
    std::uint64_t digits = 0;
    int significant = 0;
    int fraction = -1;  // digits after the point, -1 before it
    bool anyDigit = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '.') {
            if (fraction >= 0) return false;
            fraction = 0;
            continue;
        }
        const auto digit = static_cast<unsigned>(c - '0');
        if (digit > 9) return false;
        anyDigit = true;
        if (fraction >= 0) ++fraction;
        if (digits == 0 && digit == 0) continue;  // leading zeros are no significant digits
        if (++significant > kMostDigits) return false;
        digits = digits * 10 + digit;
    }
    if (!anyDigit) return false;
    if (fraction < 0) fraction = 0;
    if (fraction >= static_cast<int>(kPowers.size())) return false;
    decimal = PlainDecimal{.digits = digits, .fraction = fraction, .negative = negative};
    return true;
}

}  // namespace markov::detail
