#include "model/exact_sum.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

namespace markov {

namespace {

constexpr std::int64_t kBase = std::int64_t{1} << 32;
constexpr std::int64_t kSettleAfter = std::int64_t{1} << 30;
// GCC's and Clang's 128-bit integer, for a mantissa moved across digits and for rounding.
__extension__ using Unsigned128 = unsigned __int128;

}  // namespace

void ExactSum::addScaled(std::uint64_t mantissa, int shift, bool negative) {
    const auto word = static_cast<std::size_t>(shift / 32);
    const int offset = shift % 32;
    // The mantissa of 53 bits moved by up to 31 spans three digits.
    const Unsigned128 moved = static_cast<Unsigned128>(mantissa) << offset;
    const std::int64_t sign = negative ? -1 : 1;
    words_[word] += sign * static_cast<std::int64_t>(static_cast<std::uint64_t>(moved) & 0xffffffffU);
    words_[word + 1] +=
        sign * static_cast<std::int64_t>(static_cast<std::uint64_t>(moved >> 32) & 0xffffffffU);
    words_[word + 2] += sign * static_cast<std::int64_t>(static_cast<std::uint64_t>(moved >> 64));
    if (++pending_ >= kSettleAfter) settle();
}

void ExactSum::add(double x) {
    if (!std::isfinite(x) || x == 0.0) return;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // x = mantissa * 2^(exponent - 1075) for normal numbers, mantissa * 2^-1074 for subnormal ones.
    int shift = 0;
    if (exponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = exponent - 1;
    }
    addScaled(mantissa, shift, (bits >> 63) != 0);
}

void ExactSum::addProduct(double x, double y) {
    const double product = x * y;
    if (!std::isfinite(product)) return;
    add(product);
    add(std::fma(x, y, -product));
}

void ExactSum::add(const ExactSum& other) {
    other.settle();
    settle();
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
    pending_ = 0;
}

ExactSum::Digits ExactSum::digits() const {
    settle();
    Digits result;
    std::array<std::int64_t, kDigits> magnitude = words_;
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
    for (std::size_t i = 0; i < magnitude.size(); ++i)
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
    settle();
    other.settle();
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
