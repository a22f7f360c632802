/*
 * Merges per-state counts and exact sums of observations, divides them into means, and writes and
 * reads a sum as text. An exact sum is handled as a sign and an integer in 32-bit digits, least
 * significant first, scaled by a fixed power of two. The mean is formed only on request, by long
 * division of that integer by the count, so adding up parts of a series brings in no rounding of
 * its own. The text is a hexadecimal integer times a power of two, so a sum written and read back
 * keeps every bit.
 */
#include "model/state_sums.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/markov_error.h"

namespace markov {

namespace {

__extension__ using Unsigned128 = unsigned __int128;

// Digit i weighs 2^(32 i - 1074); 2^-1074 is the smallest positive double, so every finite double
// is a whole number of these units.
constexpr int kDigitBits = 32;
constexpr int kLeastPower = -1074;  // the power of two of the digits' last bit
constexpr std::size_t kDigitCount = std::tuple_size_v<decltype(ExactSum::Digits::digits)>;

// The quotient of the digits' integer by `divisor`, rounded to the nearest double, ties to even: long
// division with two more digits below the last, whose remainder sets a sticky bit, so that the one
// conversion to double rounds as the exact quotient would.
double roundedQuotient(const ExactSum::Digits& sum, std::uint64_t divisor) {
    // The two zero digits at the bottom multiply the integer by 2^64, more than any count, so a
    // sum other than zero always leaves a quotient digit to round from.
    std::vector<std::uint32_t> dividend(kDigitCount + 2, 0);
    for (std::size_t i = 0; i < kDigitCount; ++i)
        dividend[i + 2] = sum.digits[i];
    std::vector<std::uint32_t> quotient(dividend.size(), 0);
    Unsigned128 remainder = 0;
    for (std::size_t i = dividend.size(); i-- > 0;) {
        // The remainder stays below the 64-bit divisor, so the shifted value fits in 96 bits and
        // each quotient digit in 32.
        remainder = (remainder << kDigitBits) | dividend[i];
        quotient[i] = static_cast<std::uint32_t>(remainder / divisor);
        remainder %= divisor;
    }
    std::size_t top = quotient.size();
    while (top > 0 && quotient[top - 1] == 0)
        --top;
    if (top == 0) return remainder == 0 ? 0.0 : (sum.negative ? -0.0 : 0.0);
    // The two top digits and the next: at least 65 bits, more than 53 + 2, and a sticky bit below.
    Unsigned128 leading = 0;
    const auto topIndex = static_cast<std::ptrdiff_t>(top) - 1;
    // With fewer than three digits, zeros fill the places below index 0, so the exponent further
    // down holds for every length.
    for (std::ptrdiff_t i = topIndex; i > topIndex - 3; --i)
        leading = (leading << kDigitBits) | (i >= 0 ? quotient[static_cast<std::size_t>(i)] : 0U);
    bool sticky = remainder != 0;
    for (std::ptrdiff_t i = topIndex - 3; i >= 0; --i)
        sticky = sticky || quotient[static_cast<std::size_t>(i)] != 0;
    if (sticky) leading |= 1U;
    // The last digit taken has index topIndex - 2, and the 2^64 is undone here. For the sum
    // 2^-1074 and divisor 1, topIndex is 2 and leading is 2^64, which gives 2^(64 + 0 - 1074 - 64)
    // = 2^-1074.
    const double magnitude =
        std::ldexp(static_cast<double>(leading),
                   kDigitBits * static_cast<int>(topIndex - 2) + kLeastPower - 2 * kDigitBits);
    return sum.negative ? -magnitude : magnitude;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// All counts are added in a copy first, so an overflow in any state throws before a count or sum
// has changed.
void StateSums::append(const StateSums& next) {
    std::array<std::int64_t, kTableSize> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (__builtin_add_overflow(counts_[i], next.counts_[i], &counts[i]))
            throw MarkovError("The counts are too large to add");
    counts_ = counts;
    for (std::size_t i = 0; i < sums_.size(); ++i)
        sums_[i].add(next.sums_[i]);
}

std::optional<double> StateSums::mean(std::int32_t state) const {
    const std::int64_t n = count(state);
    // Also keeps a negative count, which restore would take as given, from turning into a huge
    // unsigned divisor.
    if (n <= 0) return std::nullopt;
    return roundedQuotient(sum(state).digits(), static_cast<std::uint64_t>(n));
}

StateSums StateSums::restore(const std::array<std::int64_t, kTableSize>& counts,
                             const std::array<ExactSum, kTableSize>& sums) {
    StateSums result;
    result.counts_ = counts;
    result.sums_ = sums;
    return result;
}

// Entry 0 and the states without observations keep their fallback value.
Increments meanIncrements(const StateSums& sums, const Increments& fallback) {
    Increments result = fallback;
    for (std::int32_t state = 1; state <= kStateCount; ++state)
        if (const std::optional<double> mean = sums.mean(state))
            result[static_cast<std::size_t>(state)] = *mean;
    return result;
}

std::string exactSumText(const ExactSum& sum) {
    ExactSum::Digits d = sum.digits();
    std::size_t low = 0;
    while (low < kDigitCount && d.digits[low] == 0)
        ++low;
    if (low == kDigitCount) return "0";
    // The integer from the lowest set bit up, so that M is odd.
    const int lowBit = std::countr_zero(d.digits[low]);
    std::vector<std::uint32_t> m;
    for (std::size_t i = low; i < kDigitCount; ++i) {
        // Each output digit takes its upper bits from the next digit; joining the two in 64 bits
        // keeps the shift valid for lowBit 0 as well.
        const std::uint64_t pair =
            (i + 1 < kDigitCount ? static_cast<std::uint64_t>(d.digits[i + 1]) << kDigitBits : 0U) |
            d.digits[i];
        m.push_back(static_cast<std::uint32_t>(pair >> lowBit));
    }
    while (m.size() > 1 && m.back() == 0)
        m.pop_back();
    std::string text = d.negative ? "-0x" : "0x";
    char buffer[9];
    for (std::size_t i = m.size(); i-- > 0;) {
        const auto [end, error] = std::to_chars(buffer, buffer + 8, m[i], 16);
        const auto length = static_cast<std::size_t>(end - buffer);
        // Digits below the top one need their leading zeros: 1 followed by 2 is 100000002, not 12.
        if (i + 1 < m.size()) text.append(8 - length, '0');
        text.append(buffer, length);
    }
    // For 1.5 the integer is 3 * 2^1073, so low is 33, lowBit is 17 and the power is -1074 + 1056
    // + 17 = -1: the text is 0x3p-1.
    const int power = kLeastPower + kDigitBits * static_cast<int>(low) + lowBit;
    text += 'p';
    text += std::to_string(power);
    return text;
}

std::optional<ExactSum> readExactSumText(std::string_view text) {
    if (text == "0") return ExactSum{};
    ExactSum::Digits d;
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    text.remove_prefix(2);
    const std::size_t p = text.find_first_of("pP");
    if (p == 0 || p == std::string_view::npos) return std::nullopt;
    const std::string_view hex = text.substr(0, p);
    std::string_view exponentText = text.substr(p + 1);
    // std::from_chars takes a minus sign but no plus.
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    int power = 0;
    const auto [end, error] =
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), power);
    if (exponentText.empty() || error != std::errc{} || end != exponentText.data() + exponentText.size())
        return std::nullopt;
    // Leading zeros carry nothing; the digits' bits then go in from the lowest.
    std::size_t first = 0;
    while (first + 1 < hex.size() && hex[first] == '0')
        ++first;
    const std::string_view significant = hex.substr(first);
    for (const char c : significant)
        if (hexValue(c) < 0) return std::nullopt;
    if (significant == "0") return ExactSum{};
    // Computed in 64 bits, as an exponent near the limits of int would overflow here.
    const long long shift = static_cast<long long>(power) - kLeastPower;
    const long long bits = 4LL * static_cast<long long>(significant.size());
    // A coarse bound: the top hex digit may have leading zero bits, so the check of each set bit
    // below decides.
    if (shift + bits > static_cast<long long>(kDigitCount) * kDigitBits + 4) return std::nullopt;
    long long position = shift;
    for (std::size_t i = significant.size(); i-- > 0; position += 4) {
        const auto nibble = static_cast<std::uint32_t>(hexValue(significant[i]));
        // Zero digits may lie outside the range: 0x10p-1078 has its 0 at position -4 and its 1 at
        // position 0, and reads as 2^-1074.
        if (nibble == 0) continue;
        for (int b = 0; b < 4; ++b) {
            if ((nibble >> b & 1U) == 0) continue;
            const long long at = position + b;
            if (at < 0 || at >= static_cast<long long>(kDigitCount) * kDigitBits) return std::nullopt;
            d.digits[static_cast<std::size_t>(at / kDigitBits)] |= 1U << (at % kDigitBits);
        }
    }
    return ExactSum::fromDigits(d);
}

}  // namespace markov
