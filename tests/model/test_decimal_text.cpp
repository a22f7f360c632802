// The decimal texts beyond 15 digits: exact quantile interpolations, chosen significant digits and the
// exponent form of p-values.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "model/decimal_text.h"
#include "model/number_text.h"

namespace markov {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct InterpolationCase {
    double a;
    double b;
    int hundredths;
    char separator;
    const char* text;
};

TEST(DecimalTextTest, InterpolationsAreExactInDecimal) {
    const InterpolationCase cases[] = {
        // The doubles a + h (b - a) would print 47.3124999999999, 0.15000000000000002 and 9.325000000000001.
        {47.25, 47.5, 25, '.', "47.3125"},
        {0.1, 0.2, 50, '.', "0.15"},
        {-3.5, 10, 95, '.', "9.325"},
        {47.25, 47.5, 25, ',', "47,3125"},
        {-1.5, -0.5, 75, '.', "-0.75"},
        {-0.25, 0.25, 50, '.', "0"},
        {-0.0, 0.0, 50, '.', "0"},
        {1, 2, 0, '.', "1"},
        {1, 2, 100, '.', "2"},
        // The values to 15 significant digits, as a trajectory's are printed: the binary error of a running
        // sum of 0.1s stays out.
        {0.1 + 0.2, 0.1 + 0.2, 50, '.', "0.3"},
        {0.1 + 0.2, 7, 0, '.', "0.3"},
        {0.1 + 0.2, 0.4, 50, '.', "0.35"},
        // Every digit of the exact value, more than the 15 of the number texts.
        {123456789012345.0, 123456789012346.0, 50, '.', "123456789012345.5"},
        {0.123456789012345, 0.123456789012346, 5, '.', "0.12345678901234505"},
        // The number texts' exponent form: below 1e-5, and past 15 integer characters with the sign.
        {1e-7, 3e-7, 50, '.', "2E-7"},
        {1.5e-6, 2.5e-6, 5, ',', "1,55E-6"},
        {1e-5, 1e-5, 0, '.', "0.00001"},
        {0.00001, 0.00003, 50, '.', "0.00002"},
        {-123456789012345.0, -123456789012344.0, 50, '.', "-1.234567890123445E14"},
        {1e300, 3e300, 50, '.', "2E300"},
        {-5e-324, 5e-324, 25, '.', "-2.470328229206235E-324"},
        // Magnitudes far apart: correctly rounded to 17 digits.
        {1e-300, 2.3456789012345687, 50, '.', "1.172839450617285"},
        {1e-300, 2.3456789012345687, 1, '.', "0.0234567890123457"},
        {1e-300, 3, 5, '.', "0.15"},
        {-1.7976931348623157e308, 1.7976931348623157e308, 50, '.', "0"},
        {5e-324, 1.7976931348623157e308, 50, '.', "8.9884656743116E307"},
        // Values that are no number: as R forms them.
        {kInf, kInf, 50, '.', "Inf"},
        {1, kInf, 50, '.', "Inf"},
        {1, kInf, 0, '.', "1"},
        {-kInf, kInf, 50, '.', "NaN"},
        {-kInf, 3, 0, '.', "-Inf"},
    };
    for (const InterpolationCase& c : cases) {
        EXPECT_EQ(printInterpolation(c.a, c.b, c.hundredths, c.separator), c.text)
            << c.a << " " << c.b << " " << c.hundredths;
    }
}

// x rounded to 15 significant digits, as a double.
double fifteenDigits(double x) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14).ptr;
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

// Quarters, as the default bounds' running sums are, at every hundredth: a + h (b - a) times 400 is
// the whole number (100 - r) i + r j, which plain integers print with its four decimals.
TEST(DecimalTextTest, InterpolationsOfQuartersMatchIntegerArithmetic) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<std::int64_t> quarters(-4'000'000'000, 4'000'000'000);
    for (int trial = 0; trial < 20000; ++trial) {
        std::int64_t i = quarters(random);
        std::int64_t j = trial % 5 == 0 ? i : quarters(random);
        if (i > j) std::swap(i, j);
        const int r = static_cast<int>(random() % 101);
        const std::int64_t scaled = ((100 - r) * i + r * j) * 25;  // in ten-thousandths
        const std::uint64_t magnitude =
            scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
        std::string fraction = std::to_string(magnitude % 10000);
        fraction = std::string(4 - fraction.size(), '0') + fraction;
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        const std::string want = (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000) +
                                 (fraction.empty() ? "" : "." + fraction);
        ASSERT_EQ(printInterpolation(static_cast<double>(i) / 4, static_cast<double>(j) / 4, r, '.'), want)
            << i << "/4, " << j << "/4, " << r;
    }
}

// Any two doubles: the text fits its bound and reads back between a and b to 15 digits, which h = 0 and 1
// give.
TEST(DecimalTextTest, InterpolationsOfAnyDoublesFitAndReadBack) {
    std::mt19937_64 random(9);
    const auto anyDouble = [&] {
        for (;;) {
            const auto x = std::bit_cast<double>(random());
            if (std::isfinite(x)) return x;
        }
    };
    for (int trial = 0; trial < 20000; ++trial) {
        double a = anyDouble();
        // Neighbours too, where the exact sums are long but short of the rounding.
        double b = trial % 3 == 0 ? std::nextafter(a, kInf) * (1 + (trial % 7) * 1e-9) : anyDouble();
        if (a > b) std::swap(a, b);
        const int r = static_cast<int>(random() % 101);
        const std::string text = printInterpolation(a, b, r, '.');
        ASSERT_LE(text.size(), kMaxDecimalTextLength) << text;
        const double back = parseNumber(text, '.');
        const double low = fifteenDigits(a);
        const double high = fifteenDigits(b);
        EXPECT_GE(back, low) << text;
        EXPECT_LE(back, high) << text;
        EXPECT_EQ(parseNumber(printInterpolation(a, b, 0, '.'), '.'), low);
        EXPECT_EQ(parseNumber(printInterpolation(a, b, 100, '.'), '.'), high);
    }
}

struct SignificantCase {
    double x;
    int digits;
    char separator;
    const char* text;
};

TEST(DecimalTextTest, SignificantDigitsInTheNumberLayout) {
    const SignificantCase cases[] = {
        {0.23828976262707924, 4, '.', "0.2383"},
        {0.23828976262707924, 17, '.', "0.23828976262707924"},
        {0.1 + 0.2, 17, '.', "0.30000000000000004"},
        {0.1 + 0.2, 16, '.', "0.3"},
        {134.239382366135, 2, ',', "130"},
        {134.239382366135, 5, ',', "134,24"},
        {0.0000123456789, 3, '.', "0.0000123"},
        {6.53269863664162e-6, 3, '.', "6.53E-6"},
        {2.5, 1, '.', "2"},  // half to even
        {3.5, 1, '.', "4"},
        {-0.5, 17, '.', "-0.5"},
        {999999999999999.0, 15, '.', "999999999999999"},
        {999999999999999.0, 14, '.', "1E15"},
        {123456789012345678.0, 3, '.', "1.23E17"},
        {0.0, 5, '.', "0"},
        {-kInf, 5, '.', "-Inf"},
        {1.0, 0, '.', "1"},         // below 1: one digit
        {0.123, 40, '.', "0.123"},  // past 17: 17
    };
    for (const SignificantCase& c : cases)
        EXPECT_EQ(printSignificant(c.x, c.digits, c.separator), c.text) << c.x << " to " << c.digits;
}

TEST(DecimalTextTest, SeventeenDigitsReadBackToEveryDouble) {
    std::mt19937_64 random(3);
    for (int trial = 0; trial < 20000; ++trial) {
        const auto x = std::bit_cast<double>(random());
        if (!std::isfinite(x)) continue;
        const std::string text = printSignificant(x, 17, '.');
        ASSERT_LE(text.size(), kMaxDecimalTextLength);
        ASSERT_EQ(parseNumber(text, '.'), x) << text;
        ASSERT_EQ(parseNumber(printScientific(x, 17, '.'), '.'), x);
    }
}

TEST(DecimalTextTest, ScientificFormAtEveryMagnitude) {
    const SignificantCase cases[] = {
        {0.22994508126818, 15, '.', "2.2994508126818E-1"},
        {6.53269863664162e-6, 15, '.', "6.53269863664162E-6"},
        {1.0, 15, '.', "1E0"},
        {0.674162320799724, 3, ',', "6,74E-1"},
        {1234.5, 2, '.', "1.2E3"},
        {5e-324, 2, '.', "4.9E-324"},
        {0.0, 3, '.', "0"},
    };
    for (const SignificantCase& c : cases)
        EXPECT_EQ(printScientific(c.x, c.digits, c.separator), c.text) << c.x << " to " << c.digits;
}

}  // namespace
}  // namespace markov
