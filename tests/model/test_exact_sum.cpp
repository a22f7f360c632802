/*
 * Holds the fast exact sum against a plain one that takes the same values and products, and
 * compares their digits. Random values come from several kinds, from cents to subnormals and raw
 * bit patterns, as errors may show only at certain magnitudes. The tests also cancel a sum back to
 * zero, merge partial sums, and go on adding after a sum has been read. Every generator has a
 * fixed seed, so a run can be repeated.
 */
#include "model/exact_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "tests/model/plain_exact_sum.h"

namespace {

using markov::ExactSum;
using markov::testing::PlainExactSum;
using markov::testing::sameDigits;

// Values of one kind, drawn from `random`.
struct Kind {
    const char* what;
    // The generator is passed in by reference, so successive draws go on along one random
    // sequence.
    std::function<double(std::mt19937_64&)> draw;
};

std::vector<Kind> kinds() {
    const auto scaled = [](int lowest, int highest) {
        // The bounds are captured by value because the returned lambda outlives this call.
        return [lowest, highest](std::mt19937_64& random) {
            std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
            std::uniform_int_distribution<int> exponent(lowest, highest);
            // At the lowest exponents ldexp rounds: 0.75 at -1074 becomes 2^-1074, while 0.25
            // becomes zero.
            return std::ldexp(mantissa(random), exponent(random));
        };
    };
    return {
        {"prices in cents",
         [](std::mt19937_64& random) {
             return static_cast<double>(std::uniform_int_distribution<int>(-2000, 2000)(random)) / 100.0;
         }},
        {"every exponent", scaled(-1074, 1024)},
        {"subnormals", scaled(-1074, -1022)},
        {"near the top of the range", scaled(1000, 1024)},
        {"raw bit patterns, infinities and NaNs among them",
         [](std::mt19937_64& random) { return std::bit_cast<double>(random()); }},
        {"one exponent, either sign", scaled(3, 3)},
        // Products of a subnormal number and a large one are exact above 2^-1074 or not, by a hair.
        {"subnormals among large ones",
         [subnormal = scaled(-1074, -1022), large = scaled(0, 1024)](std::mt19937_64& random) {
             return random() % 2 == 0 ? subnormal(random) : large(random);
         }},
    };
}

// Adds `values` one by one and as products of neighbours, to the fast sum and the plain one.
void addAll(const std::vector<double>& values, ExactSum& fast, PlainExactSum& plain) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        fast.add(values[i]);
        plain.add(values[i]);
        // The partner is picked by a stride that wraps around: of 100 values, the first is
        // multiplied by the one at index 3. With a single value the partner is the value itself.
        const double other = values[(i * 7 + 3) % values.size()];
        for (const double y : {other, values[i]}) {
            // A product that fails this check is left out of both sums, so they always hold the
            // same terms.
            if (!markov::testing::plainProductIsExact(values[i], y)) continue;
            fast.addProduct(values[i], y);
            plain.addProduct(values[i], y);
        }
    }
}

TEST(ExactSum, AsThePlainSumOnEveryKindOfValue) {
    std::mt19937_64 random(11);
    for (const Kind& kind : kinds()) {
        for (const std::size_t n : {1UL, 2UL, 100UL, 20000UL}) {
            std::vector<double> values(n);
            for (double& v : values)
                v = kind.draw(random);
            ExactSum fast;
            PlainExactSum plain;
            addAll(values, fast, plain);
            EXPECT_TRUE(sameDigits(fast.digits(), plain.digits())) << kind.what << ", " << n;
            // Then the same values taken away again: the sum cancels to zero exactly.
            std::vector<double> negated;
            for (const double v : values)
                negated.push_back(-v);
            // The digits of `fast` have been read by now, so the copy also tests taking values
            // away after a read.
            ExactSum back = fast;
            for (std::size_t i = 0; i < n; ++i) {
                back.add(negated[i]);
                for (const double y : {values[(i * 7 + 3) % n], values[i]}) {
                    // Negating one factor negates the product, so this cancels what addAll added.
                    // The check uses the original factors so that it passes for exactly the same
                    // products.
                    if (markov::testing::plainProductIsExact(values[i], y)) back.addProduct(negated[i], y);
                }
            }
            // A sum with a long past must equal a fresh one, so equality has to depend on the
            // amount held and not on how it was reached. This includes the kind with infinities
            // and NaNs.
            EXPECT_EQ(back, ExactSum()) << kind.what << ", " << n;
            EXPECT_EQ(back.value(), 0.0) << kind.what;
        }
    }
}

TEST(ExactSum, MergedPartsAsThePlainSum) {
    std::mt19937_64 random(12);
    const std::vector<Kind> all = kinds();
    std::vector<double> values(30000);
    // The kinds take turns, so even a short part mixes very different magnitudes.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = all[i % all.size()].draw(random);
    PlainExactSum plain;
    ExactSum whole;
    addAll(values, whole, plain);
    // Parts of every size, merged in order and also each merged before its values are all in.
    for (const std::size_t part : {1UL, 7UL, 1000UL, 29999UL}) {
        ExactSum merged;
        for (std::size_t begin = 0; begin < values.size(); begin += part) {
            ExactSum one;
            const std::vector<double> slice(
                values.begin() + static_cast<std::ptrdiff_t>(begin),
                values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), begin + part)));
            for (std::size_t i = 0; i < slice.size(); ++i) {
                one.add(slice[i]);
                // The partner is found from the index in the whole list, so the products do not
                // depend on the cuts: the value at 29999 is multiplied by the one at 29993 here
                // and in the direct sum below.
                one.addProduct(slice[i], values[(begin + i) * 7 % values.size()]);
            }
            merged.add(one);
        }
        ExactSum direct;
        for (std::size_t i = 0; i < values.size(); ++i) {
            direct.add(values[i]);
            direct.addProduct(values[i], values[i * 7 % values.size()]);
        }
        EXPECT_EQ(merged, direct) << "parts of " << part;
    }
    EXPECT_TRUE(sameDigits(whole.digits(), plain.digits()));
    // A sum merged into itself doubles, again and again: past what one front place could take of it.
    ExactSum doubled;
    PlainExactSum plainDoubled;
    doubled.add(std::numeric_limits<double>::max());
    plainDoubled.add(std::numeric_limits<double>::max());
    for (int i = 0; i < 40; ++i) {
        // The copy keeps the argument apart from the sum being changed.
        const ExactSum copy = doubled;
        doubled.add(copy);
        const PlainExactSum plainCopy = plainDoubled;
        plainDoubled.add(plainCopy);
    }
    EXPECT_TRUE(sameDigits(doubled.digits(), plainDoubled.digits()));
    // Forty doublings take the largest double to just below 2^1064. The digits still hold that
    // amount, but as a double it can only be infinity.
    EXPECT_EQ(doubled.value(), HUGE_VAL);
}

TEST(ExactSum, ReadAndAddedToAgain) {
    // Reading moves the values into the digits; what comes after adds onto them.
    ExactSum sum;
    PlainExactSum plain;
    for (int round = 0; round < 5; ++round) {
        // In one double 1e300 would swallow the tiny values; here they must survive beside it. The
        // factor makes every round add other amounts, and the products stay finite, 5e300 at most.
        for (const double v : {0x1p-1074, -3.5, 1e300, 0.1, -0x1p-1060}) {
            sum.add(v * (round + 1));
            plain.add(v * (round + 1));
        }
        EXPECT_TRUE(sameDigits(sum.digits(), plain.digits())) << "round " << round;
        // Digits taken out and read back in must give an equal sum, in every round.
        EXPECT_EQ(ExactSum::fromDigits(sum.digits()), sum);
    }
}

}  // namespace
