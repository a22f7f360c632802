#include "model/exact_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace markov {

namespace {

constexpr std::int64_t kBase = std::int64_t{1} << 32;
// GCC's and Clang's 128-bit integer, for a front accumulator moved across digits and for rounding.
__extension__ using Unsigned128 = unsigned __int128;

}  // namespace

void ExactSum::addUnusual(double x) {
    if (!std::isfinite(x) || x == 0.0) return;
    // A subnormal number: its mantissa times 2^-1074.
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto mantissa = static_cast<std::int64_t>(bits & kFraction);
    addAt((bits >> 63) != 0 ? -mantissa : mantissa, 0);
}

void ExactSum::addProductSlowly(double x, double y) {
    const double product = x * y;
    if (!std::isfinite(product) || product == 0.0) return;
    const auto xExponent = static_cast<int>(std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
    const auto yExponent = static_cast<int>(std::bit_cast<std::uint64_t>(y) >> 52) & 0x7ff;
    // With a subnormal number, the mantissas' product may still be exact above 2^-1074.
    const int place = std::max(xExponent, 1) + std::max(yExponent, 1) - 2 - 1074;
    if (place >= 0) {
        const auto mantissaOf = [](double v) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            return (bits & kFraction) | (((bits >> 52) & 0x7ff) != 0 ? std::uint64_t{1} << 52 : 0);
        };
        const Unsigned128 whole = static_cast<Unsigned128>(mantissaOf(x)) * mantissaOf(y);
        const bool negative = std::signbit(x) != std::signbit(y);
        const auto low =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(whole) & ((std::uint64_t{1} << 53) - 1));
        const auto high = static_cast<std::int64_t>(whole >> 53);
        addAt(negative ? -low : low, static_cast<unsigned>(place));
        addAt(negative ? -high : high, static_cast<unsigned>(place) + 53);
        return;
    }
    add(product);
    add(std::fma(x, y, -product));
}

void ExactSum::fold() const {
    for (std::size_t place = 0; place < front_.size(); ++place) {
        const Int128 value = front_[place];
        if (value == 0) continue;
        front_[place] = 0;
        // The magnitude (below 2^127) moved to its bit within a digit spans at most five digits.
        const auto magnitude = static_cast<Unsigned128>(value < 0 ? -value : value);
        const std::size_t bit = place * 8;
        const std::size_t word = bit / 32;
        const auto offset = static_cast<unsigned>(bit % 32);
        const Unsigned128 shifted = magnitude << offset;
        const std::array<std::uint64_t, 3> moved = {
            static_cast<std::uint64_t>(shifted), static_cast<std::uint64_t>(shifted >> 64),
            offset == 0 ? 0 : static_cast<std::uint64_t>(magnitude >> (128 - offset))};
        const std::int64_t sign = value < 0 ? -1 : 1;
        for (std::size_t k = 0; k < 5; ++k) {
            const std::uint64_t digit = (moved[k / 2] >> (32 * (k % 2))) & 0xffffffffU;
            words_[word + k] += sign * static_cast<std::int64_t>(digit);
        }
    }
    settle();
}

void ExactSum::add(const ExactSum& other) {
    other.fold();
    fold();
    for (std::size_t i = 0; i < words_.size(); ++i)
        words_[i] += other.words_[i];
    settle();
}

void ExactSum::settle() const {
    std::int64_t carry = 0;
    for (std::size_t i = 0; i + 1 < words_.size(); ++i) {
        const std::int64_t word = words_[i] + carry;
        // Floor division, so that every digit ends in [0, 2^32) and the top word keeps the sign.
        carry = word >> 32;
        words_[i] = word - carry * kBase;
    }
    words_.back() += carry;
}

ExactSum::Digits ExactSum::digits() const {
    fold();
    Digits result;
    std::array<std::int64_t, kWords> magnitude = words_;
    result.negative = magnitude.back() < 0;
    if (result.negative) {
        // The two's complement over the digits: negate every digit, then carry as settle does.
        std::int64_t carry = 0;
        for (std::size_t i = 0; i < magnitude.size(); ++i) {
            const std::int64_t word = -magnitude[i] + carry;
            carry = i + 1 < magnitude.size() ? (word >> 32) : 0;
            magnitude[i] = i + 1 < magnitude.size() ? word - (word >> 32) * kBase : word;
        }
    }
    // The sum is below 2^1024 times the number of additions, far below the digits' 2^2112.
    for (std::size_t i = 0; i < result.digits.size(); ++i)
        result.digits[i] = static_cast<std::uint32_t>(magnitude[i]);
    return result;
}

ExactSum ExactSum::fromDigits(const Digits& digits) {
    ExactSum sum;
    const std::int64_t sign = digits.negative ? -1 : 1;
    for (std::size_t i = 0; i < digits.digits.size(); ++i)
        sum.words_[i] = sign * static_cast<std::int64_t>(digits.digits[i]);
    sum.settle();
    return sum;
}

bool ExactSum::operator==(const ExactSum& other) const {
    fold();
    other.fold();
    return words_ == other.words_;
}

double ExactSum::value() const {
    const Digits d = digits();
    int top = kDigits - 1;
    while (top >= 0 && d.digits[static_cast<std::size_t>(top)] == 0)
        --top;
    if (top < 0) return 0.0;
    // The top three digits (up to 96 bits) with a sticky bit for anything below: more than 53 + 2 bits,
    // so that one rounding of this integer is the rounding of the whole sum.
    Unsigned128 leading = 0;
    for (int i = top; i > top - 3; --i)
        leading = (leading << 32) | (i >= 0 ? d.digits[static_cast<std::size_t>(i)] : 0U);
    bool sticky = false;
    for (int i = top - 3; i >= 0; --i)
        sticky = sticky || d.digits[static_cast<std::size_t>(i)] != 0;
    if (sticky) leading |= 1U;
    // leading * 2^(32 (top - 2) - 1074); ldexp of a double is exact unless it overflows or goes subnormal,
    // where the 96-bit value's rounding and the scaling's could differ by the last bit.
    const auto rounded = static_cast<double>(leading);
    const double magnitude = std::ldexp(rounded, 32 * (top - 2) - 1074);
    return d.negative ? -magnitude : magnitude;
}

}  // namespace markov
