#include "model/homogeneity.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using markov::homogeneityTest;
using markov::kStateCount;
using markov::SuccessorCounts;

constexpr std::int32_t R0 = markov::kStateR0;
constexpr std::int32_t W1 = 6;

// A table whose row i goes to i - 1, i, i + 1 and i + 4 (mod 9) with 0.4, 0.3, 0.2 and 0.1: irreducible,
// each row with four successors of some weight, so that a series of thousands of steps fills every cell.
using Table = std::array<std::array<double, kStateCount>, kStateCount>;
Table knownTable() {
    Table table{};
    for (int i = 0; i < kStateCount; ++i) {
        table[i][(i + 8) % 9] += 0.4;
        table[i][i] += 0.3;
        table[i][(i + 1) % 9] += 0.2;
        table[i][(i + 4) % 9] += 0.1;
    }
    return table;
}

// The successor counts of a series of `steps` steps drawn from `table`, starting in R0.
SuccessorCounts seriesCounts(const Table& table, int steps, std::mt19937_64& random) {
    SuccessorCounts counts{};
    std::array<std::discrete_distribution<int>, kStateCount> rows;
    for (int i = 0; i < kStateCount; ++i)
        rows[i] = std::discrete_distribution<int>(table[i].begin(), table[i].end());
    int state = R0 - 1;
    for (int s = 0; s < steps; ++s) {
        const int next = rows[state](random);
        ++counts[state + 1][next + 1];
        state = next;
    }
    return counts;
}

TEST(Homogeneity, FiguresOfAHandMadeCase) {
    SuccessorCounts first{};
    SuccessorCounts second{};
    first[R0][R0] = 10;
    second[R0][W1] = 10;
    first[W1][R0] = 3;  // a row of one period only: no degree of freedom, no part of the test
    first[R0][0] = 5;   // lines that are no symbol are left out
    const auto test = homogeneityTest({first, second});
    ASSERT_EQ(test.rows.size(), 1U);
    EXPECT_EQ(test.rows[0].state, R0);
    EXPECT_EQ(test.total.df, 1);
    // Each of the two cells holds 10 against 5 expected; the two empty ones 0 against 5.
    EXPECT_NEAR(test.total.g2, 40.0 * std::log(2.0), 1e-12);
    EXPECT_NEAR(test.total.pearson, 20.0, 1e-12);
    ASSERT_TRUE(test.total.pG2.has_value());
    EXPECT_LT(*test.total.pG2, 1e-6);
}

TEST(Homogeneity, NoDifferenceAndNoDegreeOfFreedom) {
    SuccessorCounts same{};
    same[R0][R0] = 4;
    same[R0][W1] = 6;
    same[W1][R0] = 7;
    same[W1][W1] = 1;
    const auto equal = homogeneityTest({same, same, same});
    EXPECT_EQ(equal.total.df, 2 * 1 + 2 * 1);  // (3 periods - 1) x (2 columns - 1), two rows
    EXPECT_NEAR(equal.total.g2, 0.0, 1e-12);
    EXPECT_NEAR(*equal.total.pG2, 1.0, 1e-12);

    const auto one = homogeneityTest({same});
    EXPECT_EQ(one.total.df, 0);
    EXPECT_FALSE(one.total.pG2.has_value());
    EXPECT_TRUE(one.rows.empty());
    EXPECT_FALSE(homogeneityTest({}).total.pPearson.has_value());
}

// Pairs of series from one table: the test at the 5 % level rejects about 5 % of them.
TEST(Homogeneity, RejectsAboutFivePercentOfPairsFromOneTable) {
    const Table table = knownTable();
    std::mt19937_64 random(20261217);
    int rejectedG2 = 0;
    int rejectedPearson = 0;
    constexpr int kPairs = 2000;
    for (int k = 0; k < kPairs; ++k) {
        const auto test =
            homogeneityTest({seriesCounts(table, 5000, random), seriesCounts(table, 5000, random)});
        EXPECT_EQ(test.total.df, 9 * 3);
        if (*test.total.pG2 < 0.05) ++rejectedG2;
        if (*test.total.pPearson < 0.05) ++rejectedPearson;
    }
    EXPECT_GE(rejectedG2, kPairs * 4 / 100);
    EXPECT_LE(rejectedG2, kPairs * 6 / 100);
    EXPECT_GE(rejectedPearson, kPairs * 4 / 100);
    EXPECT_LE(rejectedPearson, kPairs * 6 / 100);
}

// Two tables that differ in one row: that row comes first.
TEST(Homogeneity, NamesTheRowThatDiffersFirst) {
    const Table before = knownTable();
    Table after = before;
    after[6] = {0, 0, 0, 0, 0.2, 0.3, 0.4, 0, 0.1};  // W2's row: the weights of W1 and W3 swapped
    std::mt19937_64 random(7);
    for (int k = 0; k < 200; ++k) {
        const auto test =
            homogeneityTest({seriesCounts(before, 5000, random), seriesCounts(after, 5000, random)});
        ASSERT_FALSE(test.rows.empty());
        EXPECT_EQ(test.rows.front().state, 7) << "pair " << k;
    }
}

}  // namespace
