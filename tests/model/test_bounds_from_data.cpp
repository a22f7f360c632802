/*
 * Checks the exact sum and the two ways of taking state bounds from a series, by quantiles of the
 * magnitudes and by multiples of the standard deviation. The sums are tried on values where a
 * running double loses digits or overflows, and on the same values grouped, shuffled and negated.
 * For the bounds, a series in memory is handed over as a repeatable reading, and the result is
 * compared with a slow reference worked out from the stored values. The state counts are checked
 * by classifying each value again under the suggested bounds.
 */
#include "model/bounds_from_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/classification.h"
#include "model/exact_sum.h"
#include "model/markov_error.h"
#include "tests/model/failure.h"

namespace {

using markov::ExactSum;
using markov::MarkovError;
using markov::testing::failureOf;

// Nothing is rounded between the additions; rounding to a double is left to value(). No values
// give a sum of zero.
ExactSum sumOf(const std::vector<double>& values) {
    ExactSum sum;
    for (const double x : values)
        sum.add(x);
    return sum;
}

TEST(ExactSum, SumsThatDoublesLose) {
    EXPECT_EQ(sumOf({1e308, 1e308, -1e308, -1e308}).value(), 0.0);  // a running sum overflows to inf
    EXPECT_EQ(sumOf({1.0, 1e-300, -1.0}).value(), 1e-300);
    // Doubles near 1e16 lie 2 apart, so a running sum would round 1e16 + 1 back to 1e16 and end at
    // 0.
    EXPECT_EQ(sumOf({1e16, 1.0, -1e16}).value(), 1.0);
    EXPECT_EQ(sumOf({4.9e-324, 4.9e-324}).value(), 9.9e-324);  // subnormals add exactly
    EXPECT_EQ(sumOf({-2.5, 1.0}).value(), -1.5);
    EXPECT_EQ(sumOf({}).value(), 0.0);
    // Here the exact sum itself is beyond the largest double, so the reading is infinite; in the
    // first case the excess cancels before it is read.
    EXPECT_EQ(sumOf({1.7976931348623157e308, 1.7976931348623157e308}).value(), HUGE_VAL);
    // The sum of ten doubles 0.1 is 1.000000000000000055511151231257827: 1 is the nearest double.
    EXPECT_EQ(sumOf(std::vector<double>(10, 0.1)).value(), 1.0);
    // 1 + 2^-53 + 2^-80 is just above the tie between 1 and its successor: rounds up, which a sum that
    // dropped the sticky bits below would not.
    EXPECT_EQ(sumOf({1.0, 0x1p-53, 0x1p-80}).value(), 1.0 + 0x1p-52);
    EXPECT_EQ(sumOf({1.0, 0x1p-53}).value(), 1.0);  // the tie goes to even
}

TEST(ExactSum, ProductsExactly) {
    ExactSum square;
    // The square is 1 + 2^-29 + 2^-60, which needs 61 bits. A product rounded to the 53 bits of a
    // double would lose the last term.
    const double x = 1.0 + 0x1p-30;
    square.addProduct(x, x);
    EXPECT_EQ(square, sumOf({1.0, 0x1p-29, 0x1p-60}));
}

TEST(ExactSum, PartsInAnyGroupingGiveTheWhole) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::vector<double> values(5000);
    // The exponents span 120 powers of two, so adding in doubles would round differently in each
    // order.
    for (double& v : values)
        v = std::ldexp(mantissa(random), exponent(random));
    const ExactSum whole = sumOf(values);
    // A cut at 0 adds the whole to an empty sum, and one at 4999 adds a single value. Equality is
    // that of the sums themselves, not of their rounded values.
    for (const std::size_t cut : {0UL, 1UL, 2500UL, 4999UL}) {
        ExactSum left = sumOf({values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cut)});
        left.add(sumOf({values.begin() + static_cast<std::ptrdiff_t>(cut), values.end()}));
        EXPECT_EQ(left, whole) << "cut at " << cut;
    }
    std::vector<double> shuffled = values;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    EXPECT_EQ(sumOf(shuffled), whole);
    EXPECT_EQ(ExactSum::fromDigits(whole.digits()), whole);
    // A negative sum, or a positive one if the whole is negative, so that both signs pass through
    // digits() and back.
    ExactSum negated;
    for (const double v : values)
        negated.add(-v);
    EXPECT_EQ(negated.value(), -whole.value());
    EXPECT_EQ(ExactSum::fromDigits(negated.digits()), negated);
    // Integers: the exact sum is the integer sum.
    std::int64_t integerSum = 0;
    ExactSum integers;
    std::uniform_int_distribution<std::int64_t> integer(-(std::int64_t{1} << 40), std::int64_t{1} << 40);
    // Each integer is at most 2^40 in size and so exact as a double, and 10 000 of them stay below
    // 1.1e16, well within 64 bits. Should the total pass 2^53, both sides round it to the nearest
    // double.
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t k = integer(random);
        integerSum += k;
        integers.add(static_cast<double>(k));
    }
    EXPECT_EQ(integers.value(), static_cast<double>(integerSum));
}

// A series kept in memory, read as often as asked; counts its readings.
struct Series {
    std::vector<double> values;
    int readings = 0;
    // The reading refers to this object, so the Series must outlive it. Each call runs through all
    // values from the start and adds one to `readings`.
    markov::SeriesReading reading() {
        return [this](const std::function<void(double)>& each) {
            ++readings;
            for (const double x : values)
                each(x);
        };
    }
};

// R's type 7 the slow way: the sorted magnitudes, then (1 - h) a + h b.
double typeSeven(std::vector<double> magnitudes, double p) {
    std::sort(magnitudes.begin(), magnitudes.end());
    // The index counts from 1, hence the - 1 at the reads below. Ten magnitudes at p = 1/9 give 1
    // + 9 / 9 = 2, the second smallest. The list must not be empty, or size() - 1 wraps round.
    const double index = 1.0 + static_cast<double>(magnitudes.size() - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(index));
    const auto hi = static_cast<std::size_t>(std::ceil(index));
    const double h = index - std::floor(index);
    const double a = magnitudes[lo - 1];
    const double b = magnitudes[hi - 1];
    // Equal neighbours are returned as they are, since (1 - h) a + h a can round away from a and
    // move a bound off a tied value.
    return index > std::floor(index) && a != b ? (1.0 - h) * a + h * b : a;
}

std::array<std::int64_t, markov::kTableSize> classified(const std::vector<double>& values,
                                                        const markov::Bounds& b) {
    std::array<std::int64_t, markov::kTableSize> counts{};
    for (const double x : values)
        ++counts[static_cast<std::size_t>(markov::stateOf(x, b))];
    return counts;
}

TEST(QuantileBounds, TheOneToTenCase) {
    Series series{{1, -2, 3, -4, 5, -6, 7, -8, 9, -10}};
    const auto suggested = markov::quantileBounds(series.reading());
    // The indices are 2, 4, 6 and 8, all whole, so the bounds are observations themselves. A bound
    // belongs to the inner state: -2 stays in R0 and -4 in S1.
    EXPECT_EQ(suggested.bounds, (markov::Bounds{2, 4, 6, 8}));
    EXPECT_EQ(suggested.observations, 10);
    // Pins the number of passes over the series.
    EXPECT_EQ(series.readings, 2);
    // R0 holds 1 and -2; W1 3, S1 -4; ...; S4 -10, W4 9.
    EXPECT_EQ(suggested.stateCounts, classified(series.values, suggested.bounds));
}

TEST(QuantileBounds, AsSortedOnAnySeries) {
    std::mt19937_64 random(6);
    std::student_t_distribution<double> heavy(3.0);
    std::uniform_int_distribution<int> tick(-40, 40);
    struct Case {
        const char* what;
        std::vector<double> values;
    };
    std::vector<Case> cases;
    // One value puts every index at 1, so all four bounds are its magnitude. Sizes 10, 1000 and
    // 100000 give whole indices, as 9 divides n - 1; the others need interpolation.
    for (const std::size_t n : {1UL, 2UL, 3UL, 8UL, 9UL, 10UL, 1000UL, 100000UL}) {
        Case c{"heavy tails", {}};
        for (std::size_t i = 0; i < n; ++i)
            c.values.push_back(heavy(random));
        cases.push_back(c);
    }
    // The magnitudes take at most 41 different values among 50 000, so the bounds fall within long
    // runs of equal ones.
    Case ticks{"ties: prices in cents", {}};
    for (int i = 0; i < 50000; ++i)
        ticks.values.push_back(tick(random) / 100.0);
    cases.push_back(ticks);
    // Millions within one bucket: compacted as they come.
    Case close{"every value within a bucket", {}};
    for (int i = 0; i < 2'200'000; ++i)
        close.values.push_back(1.0 + (i % 977) * 1e-9 * ((i % 2) ? 1 : -1));
    cases.push_back(close);
    cases.push_back(Case{"zeros", std::vector<double>(20, 0.0)});
    // Sorted, the magnitudes are 0, 1e-300, 3e-5, 5, 7e7 and 1e300. The indices 1.56, 2.67, 3.78
    // and 4.89 each fall between neighbours many orders of magnitude apart.
    cases.push_back(Case{"far apart", {1e-300, -1e300, 5.0, -0.0, 3e-5, 7e7}});
    for (const Case& c : cases) {
        Series series{c.values};
        const auto suggested = markov::quantileBounds(series.reading());
        std::vector<double> magnitudes;
        for (const double x : c.values)
            magnitudes.push_back(std::abs(x));
        // The odd ninths give R0 one ninth of the observations and each pair of W and S two, which
        // is an equal share for nine states when the signs balance.
        const markov::Bounds expected{typeSeven(magnitudes, 1.0 / 9.0), typeSeven(magnitudes, 3.0 / 9.0),
                                      typeSeven(magnitudes, 5.0 / 9.0), typeSeven(magnitudes, 7.0 / 9.0)};
        // Compared without tolerance, so the reference has to interpolate in the same form;
        // rearranging its formula could change the last bit.
        EXPECT_EQ(suggested.bounds, expected) << c.what << ", " << c.values.size();
        EXPECT_EQ(suggested.stateCounts, classified(c.values, suggested.bounds)) << c.what;
        EXPECT_EQ(suggested.observations, static_cast<std::int64_t>(c.values.size()));
    }
}

TEST(QuantileBounds, Refusals) {
    Series none;
    EXPECT_EQ(failureOf([&] { markov::quantileBounds(none.reading()); }),
              "there is no observation to take bounds from");
    // One infinite value is enough for a refusal, even beside a finite one.
    Series infinite{{1.0, HUGE_VAL}};
    EXPECT_EQ(failureOf([&] { markov::quantileBounds(infinite.reading()); }),
              "an observation is not a finite number");
}

TEST(SigmaBounds, MultiplesOfTheStandardDeviation) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal(0.0, 2.0);
    struct Case {
        const char* what;
        std::vector<double> values;
    };
    std::vector<Case> cases;
    Case normals{"normal", {}};
    for (int i = 0; i < 100000; ++i)
        normals.values.push_back(normal(random));
    cases.push_back(normals);
    // Levels far from zero: a sum of squares in doubles would cancel away every digit of the spread.
    Case far{"around 1e9", {}};
    for (int i = 0; i < 1000; ++i)
        far.values.push_back(1e9 + (i % 10) * 0.25);
    cases.push_back(far);
    cases.push_back(Case{"two", {1.0, 3.0}});
    for (const Case& c : cases) {
        // The reference takes the mean first and then squares the deviations, so that values
        // around 1e9 do not swamp their small spread.
        long double mean = 0;
        for (const double x : c.values)
            mean += x;
        mean /= static_cast<long double>(c.values.size());
        long double squares = 0;
        for (const double x : c.values)
            squares += (x - mean) * (x - mean);
        // Divides by n - 1, the sample's form: for 1 and 3 the squares add up to 2, and 2 / 1
        // gives a deviation of sqrt(2).
        const auto sd =
            static_cast<double>(std::sqrt(squares / static_cast<long double>(c.values.size() - 1)));
        Series series{c.values};
        const auto suggested = markov::sigmaBounds(series.reading(), {0.25, 1, 2, 3});
        // The tolerance is about two units in the last place of the result.
        EXPECT_NEAR(suggested.standardDeviation, sd, 4e-16 * sd) << c.what;
        // The multiple for w1 is 1, so the bound must be the deviation itself.
        EXPECT_EQ(suggested.bounds.w1, suggested.standardDeviation) << c.what;
        EXPECT_EQ(suggested.bounds.r0, 0.25 * suggested.standardDeviation);
        // The bounds are measured from zero, not from the mean: around 1e9 the deviation is about
        // 0.72, and every value lies far beyond the last bound.
        EXPECT_EQ(suggested.stateCounts, classified(c.values, suggested.bounds)) << c.what;
        EXPECT_EQ(series.readings, 2);
    }
    Series two{{1.0, 3.0}};
    EXPECT_EQ(markov::sigmaBounds(two.reading(), {0.25, 1, 2, 3}).standardDeviation, std::sqrt(2.0));
}

TEST(SigmaBounds, Refusals) {
    // With one observation, n - 1 is zero and there is nothing to divide by.
    Series one{{1.0}};
    EXPECT_EQ(failureOf([&] {
                  markov::sigmaBounds(one.reading(), {0.25, 1, 2, 3});
              }),
              "the standard deviation needs at least two observations");
    Series some{{1.0, 2.0, 3.0}};
    // One set out of order, one with a negative multiple and one with NAN. Comparisons with NAN
    // are false, so a check that only looks for a descending pair would let it through.
    for (const std::array<double, 4>& bad :
         {std::array<double, 4>{1, 0.5, 2, 3}, std::array<double, 4>{-1, 1, 2, 3},
          std::array<double, 4>{NAN, 1, 2, 3}}) {
        EXPECT_EQ(failureOf([&] { markov::sigmaBounds(some.reading(), bad); }),
                  "the multiples of the standard deviation must be ascending and not negative");
    }
}

}  // namespace
