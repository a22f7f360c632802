#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace markov {

// The exact sum of any number of finite doubles: every double is an integer multiple of 2^-1074 below
// 2^1024, so the sum is kept as such an integer in 32-bit digits held in 64-bit words, whose spare bits
// take 2^30 additions before the carries must move. Sums of consecutive parts added give the sum of the
// whole to the last bit, in any grouping, which a floating-point running sum does not.
class ExactSum {
  public:
    // Adds `x`; a NaN or an infinity is not a finite number and is left out (the caller refuses it).
    void add(double x);
    // Adds x * y exactly: the rounded product and its error (from a fused multiply-add).
    void addProduct(double x, double y);
    void add(const ExactSum& other);

    // The sum rounded to the nearest double (ties to even); an infinity past the doubles' range.
    double value() const;
    bool operator==(const ExactSum& other) const;

    // The digits, least significant first, each in [0, 2^32), of the sum's magnitude, and its sign, for
    // writing the sum out exactly and reading it back.
    struct Digits {
        bool negative = false;
        std::array<std::uint32_t, 66> digits{};
    };
    Digits digits() const;
    static ExactSum fromDigits(const Digits& digits);

  private:
    static constexpr int kDigits = 66;  // 2^-1074 .. 2^1024 and carries: 2098 bits, 66 x 32 = 2112
    void addScaled(std::uint64_t mantissa, int shift, bool negative);
    void settle() const;  // moves the carries up, so that every digit but the top one is in [0, 2^32)

    mutable std::array<std::int64_t, kDigits> words_{};
    mutable std::int64_t pending_ = 0;  // additions since the carries last moved
};

}  // namespace markov
