#pragma once

// The fast path of the number parser for plain decimals of at most eight bytes after the sign, inline for
// the loops that parse a line at a time (number_text.h has the rest).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace markov::detail {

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

// `magnitude` with the sign bit set when `negative`: a sign is as likely as not, and a branch on it would
// mispredict every other line.
inline double withSign(double magnitude, bool negative) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | std::uint64_t{negative} << 63);
}

// Whether each byte of `v` is an ASCII digit.
constexpr bool allDigits(std::uint64_t v) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
    return ((v & kHigh) | (((v + 0x0606060606060606u) & kHigh) >> 4)) == 0x3333333333333333u;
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

// The plain decimal after its sign when its `n` (1..8) bytes at `p` are followed by readable ones (8 bytes
// from `p` may be read): the digits right-aligned in one word with
// '0's before them, the point taken out by moving what precedes it up a byte, the digits read at once.
// The texts of most series; inline, as the loops over lines call it for each.
inline bool parseWordPlainDecimal(const char* p, std::size_t n, bool negative, char separator,
                                  double& value) {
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
    const double magnitude =
        static_cast<double>(eightDigits(x)) / kPowers[static_cast<std::size_t>(fraction)];
    value = withSign(magnitude, negative);
    return true;
}

}  // namespace markov::detail
