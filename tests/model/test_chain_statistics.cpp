// The chain's statistics against R (markovchain 0.9.1, prop.test and chisq.test of R 4.2.2 on the
// sample series) and against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/file_text.h"
#include "model/line_rule.h"
#include "model/number_text.h"
#include "model/transition_counts.h"

namespace markov {
namespace {

constexpr std::int64_t kHugeTrials = std::int64_t{1} << 62;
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
    EXPECT_FALSE(single.doubtful());
}

// Cochran's rule: doubtful when more than a fifth of the expected counts are below 5, or any below 1.
TEST(ChainStatisticsTest, DoubtfulApproximation) {
    const OrderTest fair = contingencyTest({{10, 20}, {30, 40}});  // expected 12, 18, 28, 42
    EXPECT_EQ(fair.cells, 4);
    EXPECT_EQ(fair.sparseCells, 0);
    EXPECT_DOUBLE_EQ(fair.smallestExpected, 12.0);
    EXPECT_FALSE(fair.doubtful());
    // Expected 1.2, 10.8, 4.8, 43.2: two of four below 5.
    const OrderTest sparse = contingencyTest({{2, 10}, {4, 44}});
    EXPECT_EQ(sparse.sparseCells, 2);
    EXPECT_TRUE(sparse.doubtful());
    // One cell of 25 expected below 1 is enough, though fewer than a fifth are below 5.
    std::vector<std::vector<std::int64_t>> big(5, std::vector<std::int64_t>(5, 100));
    big[0] = {1, 1, 1, 1, 1};
    big[0][0] = 0;
    const OrderTest tiny = contingencyTest(big);
    EXPECT_LT(tiny.smallestExpected, 1.0);
    EXPECT_EQ(tiny.sparseCells, 5);
    EXPECT_TRUE(tiny.doubtful());
    // Summed over tables, the cells add up and the least expected is the least of all.
    OrderTest summed;
    summed.addPart(fair);
    EXPECT_FALSE(summed.doubtful());
    summed.addPart(sparse);
    EXPECT_EQ(summed.cells, 8);
    EXPECT_EQ(summed.sparseCells, 2);
    EXPECT_DOUBLE_EQ(summed.smallestExpected, sparse.smallestExpected);
    EXPECT_EQ(summed.df, 2);
    EXPECT_TRUE(summed.doubtful());  // two of eight below 5
    EXPECT_DOUBLE_EQ(summed.g2, fair.g2 + sparse.g2);
    summed.addPart(fair);
    EXPECT_FALSE(summed.doubtful());  // two of twelve, none below 1
    // Wilson at the edges.
    EXPECT_FALSE(wilsonInterval(0, 0, 0.95));
    EXPECT_EQ(wilsonInterval(0, 10, 0.95)->lower, 0.0);
    EXPECT_EQ(wilsonInterval(10, 10, 0.95)->upper, 1.0);
}

struct WilsonCase {
    std::int64_t count;
    std::int64_t trials;
    double level;
    double lower;
    double upper;
};

// The textbook formula evaluated with 60 digits (mpmath, z = sqrt(2) erfinv(level) of the level's
// double), rounded to double.
const WilsonCase kWilsonCases[] = {
    {6, 6, 0.5, 0.929521161278966, 1},
    {0, 6, 0.5, 0.0, 0.07047883872103404},
    {0, 94, 0.95, 0.0, 0.039262076291544726},
    {1, 94, 0.95, 0.0018803957480879388, 0.057822912962785626},
    {29, 94, 0.95, 0.22420094545897393, 0.40785687099310702},
    {94, 94, 0.95, 0.96073792370845523, 1},
    {93, 94, 0.95, 0.94217708703721437, 0.99811960425191204},
    {3, 10, 0.9999999999999999, 0.012194665778964796, 0.93702022964904019},
    {10, 10, 0.9999999999999999, 0.12696276142998761, 1},
    {0, 10, 0.9999999999999999, 0.0, 0.87303723857001236},
    {3, 10, 1e-300, 0.29999999999999999, 0.29999999999999999},
    {10, 10, 1e-300, 1, 1},
    {0, 10, 1e-300, 0.0, 0},
    {5, 10, 5e-324, 0.5, 0.5},
    {1, 4611686018427387904, 0.95, 3.8277661191545921e-20, 1.2283868075846906e-18},
    {2305843009213693952, 4611686018427387904, 0.95, 0.49999999954366031, 0.50000000045633963},
    {4611686018427387903, 4611686018427387904, 0.95, 1, 1},
    {4611686018427387904, 4611686018427387904, 0.95, 1, 1},
    {0, 4611686018427387904, 0.95, 0.0, 8.3298359978203472e-19},
    {12345678901, 4611686018427387901, 0.999, 2.6769630983126706e-09, 2.6771216581442454e-09},
    {7, 1099511627776, 1e-09, 6.3664629093946521e-12, 6.3664629154263432e-12},
    {1, 1, 0.5, 0.68731525591741671, 1},
    {1, 3, 0.999999, 0.013032446669687421, 0.94983166189387502},
};

TEST(ChainStatisticsTest, WilsonIntervalsAgainstSixtyDigits) {
    for (const WilsonCase& c : kWilsonCases) {
        const std::string name =
            std::to_string(c.count) + " of " + std::to_string(c.trials) + " at " + printNumber(c.level, '.');
        const std::optional<Interval> interval = wilsonInterval(c.count, c.trials, c.level);
        ASSERT_TRUE(interval) << name;
        // A few ulps of the larger of the bound and its distance from 1, where the mirrored side is formed.
        const auto near = [&](double got, double want) {
            const double scale = std::max(std::abs(want), want > 0.5 ? 1.0 : 0.0);
            EXPECT_LE(std::abs(got - want), 4 * std::numeric_limits<double>::epsilon() * scale)
                << name << ": " << got << " for " << want;
        };
        near(interval->lower, c.lower);
        near(interval->upper, c.upper);
        if (c.count == 0) {
            EXPECT_EQ(interval->lower, 0.0) << name;
        }
        if (c.count == c.trials) {
            EXPECT_EQ(interval->upper, 1.0) << name;
        }
    }
}

// Every count, trials and level: finite bounds in [0, 1] around the estimate as the table prints it,
// 1 exactly at n of n and 0 at 0 of n.
TEST(ChainStatisticsTest, WilsonIntervalsHoldTheirEstimateAtEveryLevel) {
    std::mt19937_64 random(21);
    const std::vector<double> levels = {std::numeric_limits<double>::denorm_min(),
                                        1e-300,
                                        1e-17,
                                        1e-9,
                                        0.25,
                                        std::nextafter(0.5, 0.0),
                                        0.5,
                                        0.95,
                                        0.999999,
                                        0.9999999999999998,
                                        std::nextafter(1.0, 0.0)};
    const std::vector<std::int64_t> trials = {1,
                                              2,
                                              3,
                                              6,
                                              7,
                                              94,
                                              1000,
                                              123456789,
                                              std::int64_t{1} << 53,
                                              (std::int64_t{1} << 53) + 1,
                                              kHugeTrials - 1,
                                              kHugeTrials};
    for (const double level : levels) {
        for (const std::int64_t n : trials) {
            std::vector<std::int64_t> counts = {0, 1, n / 3, n / 2, n - 1, n};
            for (int k = 0; k < 20; ++k)
                counts.push_back(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n + 1)));
            for (const std::int64_t x : counts) {
                if (x < 0 || x > n) continue;
                const std::optional<Interval> interval = wilsonInterval(x, n, level);
                ASSERT_TRUE(interval);
                const double p =
                    static_cast<double>(static_cast<long double>(x) / static_cast<long double>(n));
                const std::string name =
                    std::to_string(x) + " of " + std::to_string(n) + " at " + printNumber(level, '.');
                ASSERT_TRUE(std::isfinite(interval->lower) && std::isfinite(interval->upper)) << name;
                EXPECT_LE(0.0, interval->lower) << name;
                EXPECT_LE(interval->lower, p) << name;
                EXPECT_LE(p, interval->upper) << name;
                EXPECT_LE(interval->upper, 1.0) << name;
                if (x == 0) {
                    EXPECT_EQ(interval->lower, 0.0) << name;
                }
                if (x == n) {
                    EXPECT_EQ(interval->upper, 1.0) << name;
                }
            }
        }
    }
}

// The levels still shrink and widen the interval in order right up to both ends.
TEST(ChainStatisticsTest, WilsonIntervalsWidenWithTheLevel) {
    double lower = 0.3;
    double upper = 0.3;
    for (const double level :
         {1e-300, 1e-12, 0.1, 0.5, 0.9, 0.99, 1 - 1e-9, 0.9999999999999998, std::nextafter(1.0, 0.0)}) {
        const Interval interval = *wilsonInterval(3, 10, level);
        EXPECT_LE(interval.lower, lower) << level;
        EXPECT_GE(interval.upper, upper) << level;
        lower = interval.lower;
        upper = interval.upper;
    }
    EXPECT_LT(lower, 0.02);
    EXPECT_GT(upper, 0.93);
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

constexpr std::int64_t kHuge = kHugeTrials;
constexpr auto kStates = static_cast<std::size_t>(kStateCount);

// Counts restored from a successor table whose series starts and ends on R0.
TransitionCounts countsOfTable(const SuccessorCounts& table) {
    std::int64_t lines = 1;
    for (const auto& row : table) {
        for (const std::int64_t count : row) {
            lines = std::min(lines, std::numeric_limits<std::int64_t>::max() - count) + count;
        }
    }
    return TransitionCounts::restore(lines, {.first = R0, .second = R0, .beforeLast = R0, .last = R0}, table);
}

using ExactMatrix = std::array<std::array<long double, kTableSize>, kTableSize>;

// The walk's probabilities of a table with no line that is no symbol, each a quotient of two counts.
ExactMatrix probabilitiesOf(const SuccessorCounts& table) {
    ExactMatrix p{};
    for (std::size_t i = 1; i < kTableSize; ++i) {
        long double row = 0;
        for (std::size_t j = 1; j < kTableSize; ++j)
            row += static_cast<long double>(table[i][j]);
        for (std::size_t j = 1; row > 0 && j < kTableSize; ++j)
            p[i][j] = static_cast<long double>(table[i][j]) / row;
    }
    return p;
}

bool inClosedClassOf(const ChainDescription& d, std::int32_t state) {
    for (const ChainClass& c : d.classes) {
        if (c.closed && std::find(c.states.begin(), c.states.end(), state) != c.states.end()) return true;
    }
    return false;
}

// What every long run must satisfy, however large its counts: shares >= 0 that sum to 1 and that the
// walk keeps (share_j = sum_i share_i p_ij, to the relative precision of each share, however small),
// return times of 1 / share where R0 itself recurs (no more than that elsewhere), passages of a step or
// more.
void expectALongRun(const ChainDescription& d, const ExactMatrix& p, const std::string& what) {
    ASSERT_TRUE(d.longRun) << what;
    const LongRun& run = *d.longRun;
    const bool r0Recurs = inClosedClassOf(d, R0);
    long double total = 0;
    for (std::size_t j = 1; j < kTableSize; ++j) {
        const std::string at = what + " " + std::string(symbolOfState(static_cast<std::int32_t>(j)));
        EXPECT_GE(run.stationary[j], 0.0) << at;
        total += run.stationary[j];
        long double kept = 0;
        for (std::size_t i = 1; i < kTableSize; ++i)
            kept += static_cast<long double>(run.stationary[i]) * p[i][j];
        EXPECT_NEAR(static_cast<double>(kept), run.stationary[j], 1e-10 * run.stationary[j]) << at;
        if (run.recurrence[j]) {
            EXPECT_GE(*run.recurrence[j], 1.0) << at;
            EXPECT_LE(*run.recurrence[j] * run.stationary[j], 1.0 + 1e-12) << at;
            if (r0Recurs) expectNear(*run.recurrence[j] * run.stationary[j], 1.0, "1 / share " + at);
        }
        if (run.firstPassageFromR0[j]) {
            EXPECT_GE(*run.firstPassageFromR0[j], 1.0) << at;
        }
    }
    EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-12) << what;
    if (r0Recurs) {
        ASSERT_TRUE(run.firstPassageFromR0[R0]) << what;
        expectNear(*run.firstPassageFromR0[R0], *run.recurrence[R0], "return to R0 " + what);
    }
}

TEST(ChainStatisticsTest, CountsNear2To63KeepEveryFigureOfTheLongRun) {
    // Probabilities near 2^-62 beside ones a double rounds to 1: 1 - p is then 0 or a rounding error.
    struct Case {
        std::string name;
        SuccessorCounts table;
        std::vector<std::pair<std::int32_t, double>> shares;
        std::vector<std::pair<std::int32_t, double>> passages;
    };
    const auto tableOf =
        [](std::initializer_list<std::tuple<std::int32_t, std::int32_t, std::int64_t>> cells) {
            SuccessorCounts table{};
            for (const auto& [from, to, count] : cells)
                table[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] = count;
            return table;
        };
    constexpr auto n = static_cast<double>(kHuge);
    const std::vector<Case> cases = {
        {.name = "R0 leaves once in 2^62 + 1",
         .table = tableOf({{R0, R0, kHuge}, {R0, W1, 1}, {W1, R0, 1}}),
         .shares = {{R0, (n + 1) / (n + 2)}, {W1, 1 / (n + 2)}},
         .passages = {{R0, (n + 2) / (n + 1)}, {W1, n + 1}}},
        {.name = "two rare states that feed each other",
         .table = tableOf({{R0, R0, kHuge},
                           {R0, W1, 1},
                           {R0, W2, 1},
                           {W1, R0, kHuge},
                           {W1, W1, 1},
                           {W1, W2, 1},
                           {W2, W1, 3 * (kHuge / 4)},
                           {W2, W2, 1}}),
         .shares = {},
         .passages = {}},
        {.name = "R0 ends in one of two closed classes",
         .table = tableOf({{R0, R0, kHuge}, {R0, W1, 1}, {R0, S1, 2}, {W1, W1, 1}, {S1, S1, 1}}),
         .shares = {{R0, 0.0}, {W1, 1.0 / 3}, {S1, 2.0 / 3}},
         .passages = {}},
    };
    for (const Case& c : cases) {
        const ChainDescription d = describeChain(countsOfTable(c.table), kDefaultBounds, 0.95, 20);
        expectALongRun(d, probabilitiesOf(c.table), c.name);
        if (!d.longRun) continue;
        for (const auto& [state, share] : c.shares)
            expectNear(d.longRun->stationary[static_cast<std::size_t>(state)], share, c.name + " share");
        for (const auto& [state, steps] : c.passages) {
            ASSERT_TRUE(d.longRun->firstPassageFromR0[static_cast<std::size_t>(state)]) << c.name;
            expectNear(*d.longRun->firstPassageFromR0[static_cast<std::size_t>(state)], steps,
                       c.name + " passage");
        }
    }
}

// A x = b by elimination with partial pivoting: the dense solve that well-conditioned systems agree with.
std::vector<long double> solveDense(std::vector<std::vector<long double>> a, std::vector<long double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < n; ++r) {
            if (std::abs(a[r][k]) > std::abs(a[pivot][k])) pivot = r;
        }
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const long double f = a[r][k] / a[k][k];
            for (std::size_t c = k; c < n; ++c)
                a[r][c] -= f * a[k][c];
            b[r] -= f * b[k];
        }
    }
    std::vector<long double> x(n);
    for (std::size_t k = n; k-- > 0;) {
        long double v = b[k];
        for (std::size_t c = k + 1; c < n; ++c)
            v -= a[k][c] * x[c];
        x[k] = v / a[k][k];
    }
    return x;
}

TEST(ChainStatisticsTest, WellConditionedTablesOfAnySizeAgreeWithADenseSolve) {
    // Every count of a table within a factor of 2 of the others, rows summing to at most 2^0 .. 2^62.
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937_64 random(seed);
        const std::int64_t high = std::max<std::int64_t>(1, (std::int64_t{1} << (seed % 63)) / 9);
        std::uniform_int_distribution<std::int64_t> count(std::max<std::int64_t>(1, high / 2), high);
        SuccessorCounts table{};
        for (std::size_t i = 1; i < kTableSize; ++i) {
            for (std::size_t j = 1; j < kTableSize; ++j)
                table[i][j] = count(random);
        }
        const std::string what = "seed " + std::to_string(seed);
        const ChainDescription d = describeChain(countsOfTable(table), kDefaultBounds, 0.95, 20);
        ASSERT_TRUE(d.longRun) << what;
        const ExactMatrix p = probabilitiesOf(table);
        // x (P - I) = 0 with the shares summing to 1 in place of the last equation.
        std::vector<std::vector<long double>> balance(kStates, std::vector<long double>(kStates, 1));
        for (std::size_t r = 0; r + 1 < kStates; ++r) {
            for (std::size_t c = 0; c < kStates; ++c)
                balance[r][c] = p[c + 1][r + 1] - (r == c ? 1 : 0);
        }
        std::vector<long double> last(kStates, 0);
        last.back() = 1;
        const std::vector<long double> share = solveDense(balance, last);
        for (std::size_t s = 1; s < kTableSize; ++s) {
            expectNear(d.longRun->stationary[s], static_cast<double>(share[s - 1]), what + " share");
            expectNear(*d.longRun->recurrence[s], static_cast<double>(1 / share[s - 1]), what + " return");
            // (I - Q) m = 1 over the other states; R0's own passage is a step and then one of theirs.
            std::vector<std::size_t> others;
            for (std::size_t t = 1; t < kTableSize; ++t) {
                if (t != s) others.push_back(t);
            }
            std::vector<std::vector<long double>> system(others.size(),
                                                         std::vector<long double>(others.size()));
            for (std::size_t r = 0; r < others.size(); ++r) {
                for (std::size_t c = 0; c < others.size(); ++c)
                    system[r][c] = (r == c ? 1 : 0) - p[others[r]][others[c]];
            }
            const std::vector<long double> m = solveDense(system, std::vector<long double>(others.size(), 1));
            long double passage = 1;
            for (std::size_t r = 0; r < others.size(); ++r) {
                if (s == static_cast<std::size_t>(R0)) passage += p[s][others[r]] * m[r];
                if (others[r] == static_cast<std::size_t>(R0)) passage = m[r];
            }
            expectNear(*d.longRun->firstPassageFromR0[s], static_cast<double>(passage), what + " passage");
        }
    }
}

TEST(ChainStatisticsTest, RandomTablesOfCountsUpTo2To62KeepEveryFigureOfTheLongRun) {
    // Cells empty, small or up to 2^62, so that rows mix probabilities near 1 with ones near 2^-62 and
    // classes open, closed or split.
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        std::mt19937_64 random(seed);
        SuccessorCounts table{};
        for (std::size_t i = 1; i < kTableSize; ++i) {
            std::int64_t left = kHuge + kHuge / 2;
            for (std::size_t j = 1; j < kTableSize; ++j) {
                const std::uint64_t kind = random() % 3;
                const std::int64_t wanted =
                    kind == 0 ? 0
                    : kind == 1
                        ? static_cast<std::int64_t>(random() % 3 + 1)
                        : static_cast<std::int64_t>(random() % (static_cast<std::uint64_t>(left) / 2 + 1));
                table[i][j] = std::min(wanted, left);
                left -= table[i][j];
            }
            // Every state has a row, so that the long run always exists.
            if (left == kHuge + kHuge / 2) table[i][random() % kStates + 1] = 1;
        }
        const ChainDescription d = describeChain(countsOfTable(table), kDefaultBounds, 0.95, 20);
        expectALongRun(d, probabilitiesOf(table), "seed " + std::to_string(seed));
    }
}

}  // namespace
}  // namespace markov
