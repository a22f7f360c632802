#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "model/exact_sum.h"

namespace markov::testing {

// Whether Dekker's split gives x y exactly: no part of it overflows or falls below the normal doubles.
inline bool splitIsExact(double x, double y) {
    const auto safe = [](double v) { return std::abs(v) > 0x1p-900 && std::abs(v) < 0x1p900; };
    return safe(x) && safe(y) && safe(x * y);
}

// Whether the plain sum's product is exact: everywhere with a fused multiply-add, only where the split is
// exact with MinGW's, which is not fused (one call in twenty differs).
inline bool plainProductIsExact(double x, double y) {
#ifdef _WIN32
    return splitIsExact(x, y);
#else
    (void)x;
    (void)y;
    return true;
#endif
}

// The exact sum the plain way, for checking the fast one against: every finite double added straight
// into 32-bit digits of 64-bit words at its own bit, a product as its rounded value and its error (by
// Dekker's split, else a fused multiply-add), the carries moved before each reading.
class PlainExactSum {
  public:
    void add(double x) {
        if (!std::isfinite(x) || x == 0.0) return;
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const auto exponent = static_cast<int>((bits >> 52) & 0x7ff);
        std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        int shift = 0;
        if (exponent != 0) {
            mantissa |= std::uint64_t{1} << 52;
            shift = exponent - 1;
        }
        const auto word = static_cast<std::size_t>(shift / 32);
        __extension__ const auto moved = static_cast<unsigned __int128>(mantissa) << (shift % 32);
        const std::int64_t sign = (bits >> 63) != 0 ? -1 : 1;
        for (std::size_t k = 0; k < 3; ++k)
            words_[word + k] +=
                sign * static_cast<std::int64_t>(static_cast<std::uint64_t>(moved >> (32 * k)) & 0xffffffffU);
        if (++pending_ >= (std::int64_t{1} << 30)) settle();
    }
    void addProduct(double x, double y) {
        const double product = x * y;
        if (!std::isfinite(product)) return;
        add(product);
        add(productError(x, y, product));
    }
    void add(const PlainExactSum& other) {
        PlainExactSum copy = other;
        copy.settle();
        settle();
        for (std::size_t i = 0; i < words_.size(); ++i)
            words_[i] += copy.words_[i];
        settle();
    }
    // The digits as ExactSum::digits() gives them.
    ExactSum::Digits digits() {
        settle();
        ExactSum::Digits result;
        std::array<std::int64_t, 66> magnitude = words_;
        result.negative = magnitude.back() < 0;
        if (result.negative) {
            std::int64_t carry = 0;
            for (std::size_t i = 0; i < magnitude.size(); ++i) {
                const std::int64_t word = -magnitude[i] + carry;
                const bool top = i + 1 == magnitude.size();
                carry = top ? 0 : (word >> 32);
                magnitude[i] = top ? word : word - (word >> 32) * (std::int64_t{1} << 32);
            }
        }
        for (std::size_t i = 0; i < magnitude.size(); ++i)
            result.digits[i] = static_cast<std::uint32_t>(magnitude[i]);
        return result;
    }

  private:
    // x y - product exactly: Dekker's split products where no part can overflow or fall below the normal
    // doubles, as an algorithm of its own; the fused multiply-add elsewhere, as the sum's own slow path.
    // MinGW's std::fma is not fused (one call in twenty differs), so Windows needs the split.
    static double productError(double x, double y, double product) {
        if (!splitIsExact(x, y)) return std::fma(x, y, -product);
        constexpr double kSplit = 134217729.0;  // 2^27 + 1
        const double xs = x * kSplit;
        const double xh = xs - (xs - x);
        const double xl = x - xh;
        const double ys = y * kSplit;
        const double yh = ys - (ys - y);
        const double yl = y - yh;
        return ((xh * yh - product) + xh * yl + xl * yh) + xl * yl;
    }

    void settle() {
        std::int64_t carry = 0;
        for (std::size_t i = 0; i + 1 < words_.size(); ++i) {
            const std::int64_t word = words_[i] + carry;
            carry = word >> 32;
            words_[i] = word - carry * (std::int64_t{1} << 32);
        }
        words_.back() += carry;
        pending_ = 0;
    }
    std::array<std::int64_t, 66> words_{};
    std::int64_t pending_ = 0;
};

inline bool sameDigits(const ExactSum::Digits& a, const ExactSum::Digits& b) {
    return a.negative == b.negative && a.digits == b.digits;
}

}  // namespace markov::testing
