/*
 * Checks sums of doubles kept without rounding, and the means per state built on them. StateSums
 * counts and adds values under a state number, and rounding happens once, when a mean is taken.
 * Because the sums are exact, a series can be split, summed in parts and appended with the same
 * result as in one pass. ExactSum can also be written as hexadecimal text and read back without
 * loss.
 */
#include "model/state_sums.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/markov_error.h"

namespace {

using markov::ExactSum;
using markov::StateSums;

// An empty list gives the sum as constructed, whose text is "0".
ExactSum sumOf(const std::vector<double>& values) {
    ExactSum sum;
    for (const double x : values)
        sum.add(x);
    return sum;
}

TEST(StateSums, MeanIsTheExactSumDividedOnceAndRounded) {
    struct Case {
        std::vector<double> values;
        double mean;
    };
    // Two of the cases have sums no double can hold: 1e308 + 1e308 on the way to 1e308, and twice
    // DBL_MAX, whose mean is still DBL_MAX.
    const std::vector<Case> cases = {
        // A floating-point running sum gives 0.30000000000000004 / 3 = 0.10000000000000002.
        {{0.1, 0.1, 0.1}, 0.1},
        {{1.0, 2.0}, 1.5},
        {{-7.25}, -7.25},
        {{1e308, 1e308, -1e308}, 1e308 / 3},
        // A running sum loses both small parts (1/3); (1 + 2^-52) / 3 is 5/3 of a last bit above 1/3's
        // double.
        {{1.0, std::ldexp(1.0, -53), std::ldexp(1.0, -53)},
         std::nextafter(std::nextafter(1.0 / 3, 1.0), 1.0)},
        {{DBL_MAX, DBL_MAX}, DBL_MAX},
        {{std::ldexp(1.0, -1074), 0.0}, 0.0},  // half of the least subnormal, a tie, to the even 0
    };
    for (const Case& c : cases) {
        StateSums sums;
        for (const double x : c.values)
            sums.add(3, x);
        ASSERT_TRUE(sums.mean(3).has_value());
        EXPECT_EQ(*sums.mean(3), c.mean) << c.values.size() << " values from " << c.values.front();
        // A state without values has no mean, so the result is an empty optional, not 0 or NaN.
        EXPECT_FALSE(sums.mean(4).has_value());
    }
}

TEST(StateSums, MeanEqualsACorrectlyRoundedLongDivision) {
    // Against long double over values whose exact sum long double holds: integers times 2^-20.
    std::mt19937_64 random(5);
    // At most 17 values of up to 2^40 stay below 2^45, so total can't overflow and each conversion
    // to double is exact.
    std::uniform_int_distribution<std::int64_t> units(-(std::int64_t{1} << 40), std::int64_t{1} << 40);
    for (int trial = 0; trial < 200; ++trial) {
        StateSums sums;
        std::int64_t total = 0;
        const int n = 1 + trial % 17;
        for (int i = 0; i < n; ++i) {
            const std::int64_t u = units(random);
            total += u;
            sums.add(1, std::ldexp(static_cast<double>(u), -20));
        }
        const long double exact = static_cast<long double>(total) / n;
        // long double has 64 bits: its quotient rounded again to double can differ only at a tie.
        EXPECT_NEAR(*sums.mean(1), std::ldexp(static_cast<double>(exact), -20),
                    std::ldexp(std::abs(static_cast<double>(exact)), -20 - 52));
    }
}

TEST(StateSums, PartsAppendedGiveTheWholeBitForBit) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> change(0.0, 3.0);
    std::vector<std::pair<std::int32_t, double>> series;
    // Scales from 1 to 10^6 are mixed so that a rounded running sum would depend on where the
    // series is cut.
    for (int i = 0; i < 5000; ++i)
        series.emplace_back(1 + static_cast<std::int32_t>(random() % 9),
                            change(random) * std::pow(10.0, i % 7));
    StateSums whole;
    for (const auto& [state, x] : series)
        whole.add(state, x);
    // The cuts at 0 and at the full size leave one part empty, so appending to and from empty sums
    // is covered too.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2500}, series.size()}) {
        StateSums first;
        StateSums second;
        for (std::size_t i = 0; i < series.size(); ++i)
            (i < cut ? first : second).add(series[i].first, series[i].second);
        first.append(second);
        EXPECT_EQ(first, whole) << "cut at " << cut;
        for (std::int32_t s = 1; s <= 9; ++s)
            EXPECT_EQ(first.mean(s), whole.mean(s));
    }
}

TEST(StateSums, AppendRefusesAnOverflowingCountAndKeepsItsSums) {
    std::array<std::int64_t, markov::kTableSize> counts{};
    // The count is one short of overflow for any further value, and restore is the way to get
    // there without adding that many.
    counts[2] = INT64_MAX;
    std::array<ExactSum, markov::kTableSize> exact{};
    exact[2].add(4.0);
    StateSums full = StateSums::restore(counts, exact);
    const StateSums before = full;
    StateSums one;
    one.add(2, 1.0);
    EXPECT_THROW(full.append(one), markov::MarkovError);
    // Neither part may change when append throws: the sum must still be 4, not 5, beside the old
    // count. The overflow therefore has to be found before anything is added.
    EXPECT_EQ(full, before);
}

TEST(ExactSumText, WritesTheSumExactlyAndReadsItBack) {
    struct Case {
        std::vector<double> values;
        std::string text;
    };
    // The text is a whole hexadecimal number times a power of two: 12.5 is 25 / 2, and 25 is 0x19,
    // hence 0x19p-1. The last case has no expected text, as its sum spans some two thousand bits;
    // it is checked by reading it back.
    const std::vector<Case> cases = {
        {{}, "0"},
        {{12.5}, "0x19p-1"},
        {{-12.5}, "-0x19p-1"},
        {{1.0}, "0x1p0"},
        {{0.5, 0.25}, "0x3p-2"},
        {{std::ldexp(1.0, -1074)}, "0x1p-1074"},
        {{DBL_MAX, DBL_MAX}, "0x1fffffffffffffp972"},
        // 0.1 + 0.2 is no double: more than 53 bits.
        {{0.1, 0.2}, "0x26666666666667p-55"},
        {{1e300, 1e-300}, ""},
    };
    for (const Case& c : cases) {
        const ExactSum sum = sumOf(c.values);
        const std::string text = markov::exactSumText(sum);
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        const std::optional<ExactSum> back = markov::readExactSumText(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, sum) << text;
        // Texts of doubles are C's hexadecimal floating-point texts of them.
        if (c.values.size() == 1) {
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.values.front()) << text;
        }
    }
}

TEST(ExactSumText, RefusesAnyOtherText) {
    // Values must be whole multiples of 2^-1074. So 0x3p-1075, one and a half of them, is refused,
    // while 0x2p-1075 below is exactly one and is read.
    for (const char* text : {"", "-", "-0", "1.5", "0x", "0xp1", "0x1", "0x1p", "0x1p-", "0x1p1.5", "0xgp0",
                             "0x1p-1075", "0x3p-1075", "0x1p1038", "x1p0", "0x1p0 ", " 0x1p0", "0x-1p0"}) {
        EXPECT_FALSE(markov::readExactSumText(text).has_value()) << text;
    }
    EXPECT_TRUE(markov::readExactSumText("0x2p-1075").has_value());
    EXPECT_TRUE(markov::readExactSumText("0X00aP+1").has_value());
    // Reading is looser than writing: capitals, leading zeros and a plus sign are accepted. Here
    // 0xa is 10, and times 2^1 it gives 20.
    EXPECT_EQ(markov::readExactSumText("0X00aP+1")->value(), 20.0);
}

}  // namespace
