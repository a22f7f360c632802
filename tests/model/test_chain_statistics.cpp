// The chain's statistics against R (markovchain 0.9.1, prop.test and chisq.test of R 4.2.2 on the
// sample series) and against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/file_text.h"
#include "model/line_rule.h"
#include "model/number_text.h"
#include "model/transition_counts.h"

namespace markov {
namespace {

constexpr std::int32_t S4 = 1, S3 = 2, S2 = 3, S1 = 4, R0 = 5, W1 = 6, W2 = 7, W3 = 8, W4 = 9;

TransitionCounts countsOfStates(const std::vector<std::int32_t>& states) {
    TransitionCounts counts;
    for (const std::int32_t s : states)
        counts.add(s);
    return counts;
}

// The sample series classified with the default bounds.
TransitionCounts sampleCounts() {
    std::ifstream in(MARKOV_EXAMPLES_DIR "/observations.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    TransitionCounts counts;
    forEachLine(decodeFileText(bytes.str()),
                [&](std::string_view line) { counts.add(stateOf(parseNumber(line, '.'), kDefaultBounds)); });
    return counts;
}

void expectNear(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

TEST(ChainStatisticsTest, SampleSeriesAgreesWithR) {
    const ChainDescription d = describeChain(sampleCounts(), kDefaultBounds, 0.95, 20);
    ASSERT_EQ(d.observations, 400);
    ASSERT_TRUE(d.longRun);
    // steadyStates, meanRecurrenceTime and meanFirstPassageTime["R0", ] of the estimated chain.
    const std::vector<double> stationary = {0.00744937873203651, 0.00754679787182544, 0.09034201411872006,
                                            0.26569450810930173, 0.23828976262707924, 0.25059001985346285,
                                            0.12762001623676919, 0.00501812371876833, 0.00744937873203650};
    const std::vector<double> recurrence = {134.23938236613452, 132.50653018458510, 11.06904699607297,
                                            3.76372100091967,   4.19657138844436,   3.99058190978543,
                                            7.83576142275937,   199.27766951219073, 134.23938236613478};
    const std::vector<double> passage = {135.71814709840407, 130.02612073834140, 10.65264643442590,
                                         3.71814709840428,   4.19657138844436,   4.08164669164317,
                                         9.12609949197057,   196.89978513019372, 133.44183061947740};
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        const auto k = static_cast<std::size_t>(s);
        const std::string symbol(symbolOfState(s));
        expectNear(d.longRun->stationary[k], stationary[k - 1], "stationary " + symbol);
        ASSERT_TRUE(d.longRun->recurrence[k]) << symbol;
        expectNear(*d.longRun->recurrence[k], recurrence[k - 1], "recurrence " + symbol);
        ASSERT_TRUE(d.longRun->firstPassageFromR0[k]) << symbol;
        // R gives 0 for R0 itself; here it is its return time.
        expectNear(*d.longRun->firstPassageFromR0[k], passage[k - 1], "first passage " + symbol);
    }
    // prop.test(x, n, correct = FALSE)$conf.int.
    struct Cell {
        std::int32_t from, to;
        std::int64_t count, successors;
        double lower, upper;
    };
    for (const Cell& c : {Cell{S1, R0, 25, 107, 0.163561659951616, 0.322190326656503},
                          Cell{R0, R0, 29, 94, 0.224200945458974, 0.407856870993107},
                          Cell{S4, S1, 2, 3, 0.207659600802048, 0.938508055279604},
                          Cell{W3, S1, 1, 2, 0.0945312057342307, 0.905468794265769},
                          Cell{S3, S1, 3, 3, 0.438502968244955, 1.0},
                          Cell{R0, S3, 1, 94, 0.00188039574808794, 0.0578229129627856}}) {
        const auto from = static_cast<std::size_t>(c.from);
        const auto to = static_cast<std::size_t>(c.to);
        EXPECT_EQ(d.counts[from][to], c.count);
        EXPECT_EQ(d.successors[from], c.successors);
        const auto& interval = d.intervals[from][to];
        ASSERT_TRUE(interval);
        expectNear(interval->lower, c.lower, "lower");
        expectNear(interval->upper, c.upper, "upper");
    }
    // chisq.test(correct = FALSE) on the counts without empty rows and columns.
    expectNear(d.independence.pearson, 125.747459611081, "pearson");
    EXPECT_EQ(d.independence.df, 64);
    ASSERT_TRUE(d.independence.pPearson);
    expectNear(*d.independence.pPearson, 6.5326986366416e-06, "p");
    // One class, closed, of all nine states.
    ASSERT_EQ(d.classes.size(), 1u);
    EXPECT_TRUE(d.classes[0].closed);
    EXPECT_EQ(d.classes[0].states.size(), 9u);
}

TEST(ChainStatisticsTest, TwoStateChainHasItsClosedForms) {
    // R0 -> W1 with 1/4, W1 -> R0 with 1/2: stationary (2/3, 1/3), return times 3/2 and 3.
    SuccessorCounts successors{};
    successors[R0][R0] = 3;
    successors[R0][W1] = 1;
    successors[W1][R0] = 1;
    successors[W1][W1] = 1;
    const TransitionCounts counts =
        TransitionCounts::restore(7, {.first = R0, .second = R0, .beforeLast = W1, .last = R0}, successors);
    const ChainDescription d = describeChain(counts, kDefaultBounds, 0.95, 0);
    ASSERT_TRUE(d.longRun);
    expectNear(d.longRun->stationary[R0], 2.0 / 3, "stationary R0");
    expectNear(d.longRun->stationary[W1], 1.0 / 3, "stationary W1");
    expectNear(*d.longRun->recurrence[R0], 1.5, "return R0");
    expectNear(*d.longRun->recurrence[W1], 3.0, "return W1");
    expectNear(*d.longRun->firstPassageFromR0[W1], 4.0, "R0 to W1");  // geometric with 1/4
    expectNear(d.longRun->drift, 1.25 / 3, "drift");
    EXPECT_FALSE(d.longRun->recurrence[S4]);
    EXPECT_FALSE(d.longRun->firstPassageFromR0[S4]);
    EXPECT_EQ(d.longRun->expectedSum, 0.0);
}

TEST(ChainStatisticsTest, AStateNeverSeenAgainIsTransient) {
    // S4 starts the series and never returns: its class is open, its long-run share 0.
    const ChainDescription d =
        describeChain(countsOfStates({S4, R0, R0, W1, R0, W1, W1, R0}), kDefaultBounds, 0.95, 5);
    ASSERT_EQ(d.classes.size(), 2u);
    EXPECT_EQ(d.classes[0].states, std::vector<std::int32_t>{S4});
    EXPECT_FALSE(d.classes[0].closed);
    EXPECT_EQ(d.classes[1].states, (std::vector<std::int32_t>{R0, W1}));
    EXPECT_TRUE(d.classes[1].closed);
    ASSERT_TRUE(d.longRun);
    EXPECT_EQ(d.longRun->stationary[S4], 0.0);
    EXPECT_FALSE(d.longRun->recurrence[S4]);
    EXPECT_FALSE(d.longRun->firstPassageFromR0[S4]);  // never reached from R0
}

TEST(ChainStatisticsTest, ExpectedSumIsTheSumOfTheMeanSteps) {
    const TransitionCounts counts = sampleCounts();
    const ChainDescription d0 = describeChain(counts, kDefaultBounds, 0.95, 0);
    const Increments inc = increments(kDefaultBounds);
    // The law of the walk step by step from R0, the W4 rest included (there is none here).
    std::array<double, kTableSize> law{};
    law[R0] = 1.0;
    double sum = 0.0;
    std::int64_t done = 0;
    for (const std::int64_t steps : {1, 2, 3, 10, 57}) {
        for (; done < steps; ++done) {
            std::array<double, kTableSize> next{};
            for (std::int32_t i = 1; i <= kStateCount; ++i)
                for (std::int32_t j = 1; j <= kStateCount; ++j)
                    next[static_cast<std::size_t>(j)] +=
                        law[static_cast<std::size_t>(i)] *
                        *d0.probabilities[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            law = next;
            for (std::int32_t j = 1; j <= kStateCount; ++j)
                sum += law[static_cast<std::size_t>(j)] * inc[static_cast<std::size_t>(j)];
        }
        expectNear(describeChain(counts, kDefaultBounds, 0.95, steps).longRun->expectedSum, sum,
                   "after " + std::to_string(steps));
    }
    // Far out, the mean step is the drift.
    const ChainDescription far = describeChain(counts, kDefaultBounds, 0.95, 20'000'000);
    const ChainDescription farther = describeChain(counts, kDefaultBounds, 0.95, 20'000'001);
    EXPECT_NEAR(farther.longRun->expectedSum - far.longRun->expectedSum, far.longRun->drift, 1e-6);
}

TEST(ChainStatisticsTest, LongRunIsNoneWhereTheWalkMeetsAStateWithoutARow) {
    // S4 is only the last line; R0 can reach it.
    const ChainDescription end = describeChain(countsOfStates({R0, W1, R0, S4}), kDefaultBounds, 0.95, 20);
    EXPECT_FALSE(end.longRun);
    EXPECT_EQ(end.missingRows, std::vector<std::int32_t>{S4});
    EXPECT_FALSE(end.probabilities[S4][R0]);
    EXPECT_FALSE(end.intervals[S4][R0]);
    // A line that is no symbol sends the walk to W4, which has no row.
    const ChainDescription other = describeChain(countsOfStates({R0, 0, R0, R0}), kDefaultBounds, 0.95, 20);
    EXPECT_FALSE(other.longRun);
    EXPECT_EQ(other.missingRows, std::vector<std::int32_t>{W4});
    // The window's denominator counts the line that is no symbol.
    EXPECT_EQ(other.successors[R0], 2);
    EXPECT_EQ(*other.probabilities[R0][R0], 0.5);
}

TEST(ChainStatisticsTest, ContingencyTablesByHand) {
    // Expected counts 12, 18, 28, 42.
    const OrderTest test = contingencyTest({{10, 20}, {30, 40}});
    expectNear(test.pearson, 4.0 / 12 + 4.0 / 18 + 4.0 / 28 + 4.0 / 42, "pearson");
    expectNear(test.g2,
               2 * (10 * std::log(10.0 / 12) + 20 * std::log(20.0 / 18) + 30 * std::log(30.0 / 28) +
                    40 * std::log(40.0 / 42)),
               "g2");
    EXPECT_EQ(test.df, 1);
    // Empty rows and columns are dropped; one row left leaves no degree of freedom.
    EXPECT_EQ(contingencyTest({{0, 0, 0}, {10, 0, 20}, {30, 0, 40}}).df, 1);
    const OrderTest single = contingencyTest({{0, 0}, {3, 4}});
    EXPECT_EQ(single.df, 0);
    EXPECT_FALSE(single.pPearson);
    // Wilson at the edges.
    EXPECT_FALSE(wilsonInterval(0, 0, 0.95));
    EXPECT_EQ(wilsonInterval(0, 10, 0.95)->lower, 0.0);
    EXPECT_EQ(wilsonInterval(10, 10, 0.95)->upper, 1.0);
}

TEST(ChainStatisticsTest, SecondOrderSeesADependenceOnTheStepBefore) {
    // R0 follows W1 after S1 and S1 after R0 ... a second-order pattern a first-order chain misses.
    std::vector<std::int32_t> states;
    for (int k = 0; k < 200; ++k) {
        for (const std::int32_t s : {S1, R0, W1, R0})
            states.push_back(s);
    }
    const ChainDescription d = describeChain(countsOfStates(states), kDefaultBounds, 0.95, 20);
    // Around R0: after S1 always W1, after W1 always S1.
    EXPECT_EQ(d.secondOrder.df, 1);
    EXPECT_GT(d.secondOrder.pearson, 350.0);
    ASSERT_TRUE(d.secondOrder.pPearson);
    EXPECT_LT(*d.secondOrder.pPearson, 1e-10);
}

}  // namespace
}  // namespace markov
