#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace markov {

// The exact sum of any number of finite doubles: every double is an integer multiple of 2^-1074 below
// 2^1024, so the sum is kept as such an integer, in 32-bit digits held in 64-bit words once it is read.
// Sums of consecutive parts added give the sum of the whole to the last bit, in any grouping, which a
// floating-point running sum does not. An addition is a few instructions; a reading or a merge goes over
// the whole front of accumulators (4 KB).
class ExactSum {
  public:
    // Adds `x`; a NaN or an infinity is not a finite number and is left out (the caller refuses it).
    void add(double x);
    // Adds x * y exactly when the product's last bit is at least 2^-1074 and it rounds to a finite double;
    // below that, the rounded product and its error (from a fused multiply-add); past the doubles' range,
    // nothing.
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
    __extension__ using Int128 = __int128;
    static constexpr int kDigits = 66;  // 2^-1074 .. 2^1024 and carries: 2098 bits, 66 x 32 = 2112
    // Values come in at the front, one signed accumulator per eight powers of two of the mantissa's last
    // bit (2^-1074 up): an addition is one 128-bit add, and a mantissa of 53 bits moved by up to 7 leaves
    // 2^67 additions before one could overflow, more than any count of them. The front moves into the
    // digits when the sum is read or merged. Products place their high half 53 powers further up.
    static constexpr int kFrontPlaces = 272;                      // (2098 + 53 + 7) / 8, rounded up
    static constexpr int kWords = (kFrontPlaces * 8 + 159) / 32;  // a place's 128 + 31 bits above its own
    static constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;

    // Adds `mantissa` (|mantissa| < 2^53) times 2^(place - 1074).
    void addAt(std::int64_t mantissa, unsigned place) {
        const auto moved = static_cast<std::uint64_t>(mantissa) << (place % 8);
        front_[place / 8] += static_cast<std::int64_t>(moved);
    }
    void addUnusual(double x);
    void addProductSlowly(double x, double y);
    void fold() const;    // moves the front into the words
    void settle() const;  // moves the carries up, so that every digit but the top one is in [0, 2^32)

    mutable std::array<Int128, kFrontPlaces> front_{};
    mutable std::array<std::int64_t, kWords> words_{};
};

inline void ExactSum::add(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<unsigned>(bits >> 52) & 0x7ffU;
    // Zeros, subnormal numbers, infinities and NaNs aside: x = mantissa * 2^(exponent - 1075).
    if (exponent - 1 >= 0x7feU) [[unlikely]] {
        addUnusual(x);
        return;
    }
    const auto mantissa = static_cast<std::int64_t>((bits & kFraction) | (std::uint64_t{1} << 52));
    const std::int64_t sign = static_cast<std::int64_t>(bits) >> 63;
    addAt((mantissa ^ sign) - sign, exponent - 1);
}

inline void ExactSum::addProduct(double x, double y) {
    const auto xBits = std::bit_cast<std::uint64_t>(x);
    const auto yBits = std::bit_cast<std::uint64_t>(y);
    const auto xExponent = static_cast<int>(xBits >> 52) & 0x7ff;
    const auto yExponent = static_cast<int>(yBits >> 52) & 0x7ff;
    // Of two normal numbers, the product of the mantissas is exact, its last bit at 2^(place - 1074).
    // Below 2^-1074, or where the rounded product is past the doubles' range (an infinity or a NaN among
    // the two too), the rounded product and its error decide what is kept; zeros and subnormal numbers
    // go that way as well.
    const int place = xExponent + yExponent - 2 - 1074;
    const double product = x * y;
    if (xExponent == 0 || yExponent == 0 || place < 0 || !std::isfinite(product)) [[unlikely]] {
        addProductSlowly(x, y);
        return;
    }
    const std::uint64_t xMantissa = (xBits & kFraction) | (std::uint64_t{1} << 52);
    const std::uint64_t yMantissa = (yBits & kFraction) | (std::uint64_t{1} << 52);
    __extension__ const unsigned __int128 whole = static_cast<unsigned __int128>(xMantissa) * yMantissa;
    const std::int64_t sign = static_cast<std::int64_t>(xBits ^ yBits) >> 63;
    const auto low =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(whole) & ((std::uint64_t{1} << 53) - 1));
    const auto high = static_cast<std::int64_t>(whole >> 53);
    addAt((low ^ sign) - sign, static_cast<unsigned>(place));
    addAt((high ^ sign) - sign, static_cast<unsigned>(place) + 53);
}

}  // namespace markov
