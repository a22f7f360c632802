// The long run's posterior: the gamma sampler against Boost's gamma law, the drawn tables against their
// Dirichlet means, the long run of a table against describeChain's, and the intervals' coverage over
// series simulated from a known chain.
#include "model/posterior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/gamma.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/transition_counts.h"
#include "tests/model/failure.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::kNoFailure;

std::size_t index(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

TransitionCounts countsOf(const std::vector<std::int32_t>& states) {
    TransitionCounts counts;
    for (const std::int32_t s : states)
        counts.add(s);
    return counts;
}

// The walk's matrix as describeChain makes it from counts: a row's lines that are no symbol on W4.
WalkTable tableOf(const TransitionCounts& counts) {
    WalkTable p{};
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        const auto n = static_cast<double>(counts.singles(i));
        if (n == 0) continue;
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            p[index(i)][index(j)] = static_cast<double>(counts.successors(i, j)) / n;
        p[index(i)][index(kStateCount)] += static_cast<double>(counts.successors(i, 0)) / n;
    }
    return p;
}

// A series of `steps` steps from R0 by `table`, by the inverse of each row's distribution function.
std::vector<std::int32_t> walkOf(const WalkTable& table, std::int64_t steps, std::mt19937_64& generator) {
    std::vector<std::int32_t> states{kStateR0};
    for (std::int64_t n = 0; n < steps; ++n) {
        const double u = static_cast<double>(generator() >> 11) * 0x1.0p-53;
        double sum = 0.0;
        std::int32_t next = kStateCount;
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            sum += table[index(states.back())][index(j)];
            if (u < sum) {
                next = j;
                break;
            }
        }
        states.push_back(next);
    }
    return states;
}

// An irreducible chain that stays near its state and drifts up a little.
WalkTable knownTable() {
    WalkTable p{};
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        double sum = 0.0;
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            p[index(i)][index(j)] = std::exp(-std::abs(i - j + 0.3) / 2.0) + 0.03;
            sum += p[index(i)][index(j)];
        }
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            p[index(i)][index(j)] /= sum;
    }
    return p;
}

TEST(GammaDraws, MatchBoostsGammaLawInMeanVarianceAndDistribution) {
    constexpr int kDraws = 20'000;
    for (const double shape : {0.05, 0.3, 0.5, 1.0, 1.5, 4.0, 30.0, 1000.5}) {
        SCOPED_TRACE(shape);
        PosteriorDraws source(7, static_cast<std::int64_t>(shape * 100));
        std::vector<double> x(kDraws);
        double sum = 0.0;
        for (double& v : x) {
            v = source.gamma(shape);
            ASSERT_GE(v, 0.0);
            sum += v;
        }
        const double mean = sum / kDraws;
        double squares = 0.0;
        for (const double v : x)
            squares += (v - mean) * (v - mean);
        const double variance = squares / (kDraws - 1);
        // Five standard errors: the sample variance's is sqrt((mu4 - sigma^4) / n), mu4 = 3a^2 + 6a.
        EXPECT_NEAR(mean, shape, 5.0 * std::sqrt(shape / kDraws));
        EXPECT_NEAR(variance, shape, 5.0 * std::sqrt((2.0 * shape * shape + 6.0 * shape) / kDraws));
        std::sort(x.begin(), x.end());
        const boost::math::gamma_distribution<double> law(shape);
        double largest = 0.0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double f = boost::math::cdf(law, x[k]);
            largest = std::max(
                {largest, f - static_cast<double>(k) / kDraws, static_cast<double>(k + 1) / kDraws - f});
        }
        // Kolmogorov's 0.1 % critical value, 1.95 / sqrt(n).
        EXPECT_LT(largest, 1.95 / std::sqrt(kDraws));
    }
}

TEST(GammaDraws, RepeatForTheSameSeedAndDrawOnly) {
    PosteriorDraws a(11, 3);
    PosteriorDraws b(11, 3);
    PosteriorDraws c(11, 4);
    PosteriorDraws d(12, 3);
    for (int k = 0; k < 50; ++k) {
        const double x = a.gamma(0.7);
        EXPECT_EQ(x, b.gamma(0.7));
        EXPECT_NE(x, c.gamma(0.7));
        EXPECT_NE(x, d.gamma(0.7));
    }
}

TEST(LongRunOfTable, IsDescribeChainsLongRunOfTheCountsWalk) {
    std::mt19937_64 generator(5);
    // Lines that are no symbol (0) go to W4 in both; a series that never leaves S1..R0 once there; one
    // where W2 has no row.
    const std::vector<std::vector<std::int32_t>> series = {
        walkOf(knownTable(), 3000, generator),
        {5, 0, 5, 4, 5, 9, 0, 6, 5, 3, 5, 5, 6, 9, 8, 9, 1, 2, 1, 5, 7, 9, 0, 8, 7, 5},
        {5, 6, 4, 5, 4, 4, 5, 4},
        {5, 6, 5, 8, 6, 9, 7, 5, 9, 5},
    };
    const Bounds bounds{.r0 = 1.0, .w1 = 2.0, .w2 = 3.0, .w3 = 4.0};
    for (std::size_t k = 0; k < series.size(); ++k) {
        SCOPED_TRACE(k);
        const TransitionCounts counts = countsOf(series[k]);
        const ChainDescription d = describeChain(counts, bounds, 0.95, 37);
        const std::optional<LongRun> run = longRunOfTable(tableOf(counts), d.increments, 37);
        ASSERT_EQ(run.has_value(), d.longRun.has_value());
        if (!run) continue;
        EXPECT_EQ(run->stationary, d.longRun->stationary);
        EXPECT_EQ(run->drift, d.longRun->drift);
        EXPECT_EQ(run->recurrence, d.longRun->recurrence);
        EXPECT_EQ(run->firstPassageFromR0, d.longRun->firstPassageFromR0);
        EXPECT_EQ(run->expectedSum, d.longRun->expectedSum);
    }
}

TEST(PosteriorTable, RowsAreDirichletWithThePriorAndOtherLinesOnW4) {
    // R0 -> S1 twice, R0 -> other once, S1 -> R0 twice; no row for the rest.
    const TransitionCounts counts = countsOf({5, 4, 5, 4, 5, 0});
    constexpr double kPrior = 0.5;
    constexpr int kDraws = 40'000;
    WalkTable mean{};
    for (int d = 0; d < kDraws; ++d) {
        const WalkTable p = posteriorTable(counts, kPrior, 3, d);
        for (std::int32_t i = 1; i <= kStateCount; ++i) {
            double sum = 0.0;
            for (std::int32_t j = 1; j <= kStateCount; ++j) {
                sum += p[index(i)][index(j)];
                mean[index(i)][index(j)] += p[index(i)][index(j)] / kDraws;
            }
            EXPECT_NEAR(sum, i == 4 || i == 5 ? 1.0 : 0.0, 1e-12);
        }
    }
    // Dirichlet means (count + prior) / (row + cells prior): R0's row has a tenth cell, S1's none.
    const double r0 = 3.0 + 10 * kPrior;
    const double s1 = 2.0 + 9 * kPrior;
    for (std::int32_t j = 1; j <= kStateCount; ++j) {
        SCOPED_TRACE(j);
        const double r0Mean = (j == 4 ? 2.0 + kPrior : j == 9 ? 1.0 + 2 * kPrior : kPrior) / r0;
        const double s1Mean = ((j == 5 ? 2.0 : 0.0) + kPrior) / s1;
        EXPECT_NEAR(mean[5][index(j)], r0Mean, 0.005);
        EXPECT_NEAR(mean[4][index(j)], s1Mean, 0.005);
    }
}

TEST(PosteriorLongRun, DependsOnTheSeedAloneNotOnTheThreads) {
    std::mt19937_64 generator(8);
    const TransitionCounts counts = countsOf(walkOf(knownTable(), 500, generator));
    const Increments inc = increments(Bounds{.r0 = 1.0, .w1 = 2.0, .w2 = 3.0, .w3 = 4.0});
    const PosteriorLongRun one = posteriorLongRun(counts, inc, 20, 301, 0.5, 42, 0.9, 1);
    const PosteriorLongRun three = posteriorLongRun(counts, inc, 20, 301, 0.5, 42, 0.9, 3);
    const PosteriorLongRun other = posteriorLongRun(counts, inc, 20, 301, 0.5, 43, 0.9, 3);
    EXPECT_EQ(one.withLongRun, 301);
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(one.stationary[index(s)].mean, three.stationary[index(s)].mean);
        EXPECT_EQ(one.stationary[index(s)].lower, three.stationary[index(s)].lower);
        EXPECT_EQ(one.recurrence[index(s)].upper, three.recurrence[index(s)].upper);
        EXPECT_EQ(one.firstPassageFromR0[index(s)].mean, three.firstPassageFromR0[index(s)].mean);
        EXPECT_LT(*one.stationary[index(s)].lower, *one.stationary[index(s)].upper);
    }
    EXPECT_EQ(one.drift.mean, three.drift.mean);
    EXPECT_EQ(one.expectedSum.upper, three.expectedSum.upper);
    EXPECT_NE(one.drift.mean, other.drift.mean);
}

TEST(PosteriorLongRun, HasNoFiguresWhenEveryDrawReachesAStateWithoutARow) {
    // S4 never has a successor, and the prior gives every row a way to it.
    const TransitionCounts counts = countsOf({5, 6, 5, 4, 5, 1});
    const PosteriorLongRun run = posteriorLongRun(
        counts, increments(Bounds{.r0 = 1.0, .w1 = 2.0, .w2 = 3.0, .w3 = 4.0}), 20, 50, 0.5, 1, 0.95, 2);
    EXPECT_EQ(run.withLongRun, 0);
    EXPECT_EQ(run.drift.draws, 0);
    EXPECT_FALSE(run.drift.mean.has_value());
    EXPECT_FALSE(run.stationary[5].upper.has_value());
}

TEST(PosteriorLongRun, RefusesDrawsPriorAndLevelOutOfRange) {
    const TransitionCounts counts = countsOf({5, 6, 5});
    const Increments inc{};
    const auto run = [&](std::int64_t draws, double prior, double level) {
        return failureOf([&] { posteriorLongRun(counts, inc, 20, draws, prior, 1, level); });
    };
    EXPECT_NE(run(0, 0.5, 0.95), kNoFailure);
    EXPECT_NE(run(kMostPosteriorDraws + 1, 0.5, 0.95), kNoFailure);
    EXPECT_NE(run(10, 0.0, 0.95), kNoFailure);
    EXPECT_NE(run(10, -1.0, 0.95), kNoFailure);
    EXPECT_NE(run(10, std::nan(""), 0.95), kNoFailure);
    EXPECT_NE(run(10, 0.5, 1.0), kNoFailure);
    EXPECT_EQ(run(10, 0.5, 0.95), kNoFailure);
}

TEST(QuantileType7, MatchesRsQuantile) {
    // quantile(c(1, 2, 4, 8), c(0, 0.025, 0.5, 0.975, 1)) in R: 1, 1.075, 3, 7.7, 8.
    const std::vector<double> x{1, 2, 4, 8};
    EXPECT_DOUBLE_EQ(quantileType7(x, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(quantileType7(x, 0.025), 1.075);
    EXPECT_DOUBLE_EQ(quantileType7(x, 0.5), 3.0);
    EXPECT_DOUBLE_EQ(quantileType7(x, 0.975), 7.7);
    EXPECT_DOUBLE_EQ(quantileType7(x, 1.0), 8.0);
    EXPECT_DOUBLE_EQ(quantileType7({2.5}, 0.3), 2.5);
}

// 1,000 series of 2,000 steps from a known chain: the 95 % intervals of each stationary share and of the
// drift hold the true value in 93 to 97 % of them. 300 draws a series keep it quick under sanitizers;
// order statistics of 300 draws alone hold a further draw 94.4 % of the time, not 95 %.
TEST(PosteriorLongRun, IntervalsCoverTheTrueLongRun) {
#if defined(__SANITIZE_ADDRESS__)
    // Some minutes under the sanitizers, for a statistical check; the tests above run the same code.
    GTEST_SKIP() << "the coverage study runs without the sanitizers";
#endif
    constexpr int kSeries = 1000;
    constexpr std::int64_t kSteps = 2000;
    constexpr std::int64_t kDraws = 300;
    const WalkTable truth = knownTable();
    const Increments inc = increments(Bounds{.r0 = 1.0, .w1 = 2.0, .w2 = 3.0, .w3 = 4.0});
    const std::optional<LongRun> expected = longRunOfTable(truth, inc, 1);
    ASSERT_TRUE(expected.has_value());
    std::array<int, kTableSize> covered{};  // [0] the drift
    std::mt19937_64 generator(2024);
    for (int k = 0; k < kSeries; ++k) {
        const TransitionCounts counts = countsOf(walkOf(truth, kSteps, generator));
        const PosteriorLongRun run =
            posteriorLongRun(counts, inc, 1, kDraws, 0.5, static_cast<std::uint64_t>(k), 0.95, 4);
        ASSERT_EQ(run.withLongRun, kDraws);
        const auto holds = [](const PosteriorFigure& f, double x) { return *f.lower <= x && x <= *f.upper; };
        covered[0] += holds(run.drift, expected->drift) ? 1 : 0;
        for (std::int32_t s = 1; s <= kStateCount; ++s)
            covered[index(s)] += holds(run.stationary[index(s)], expected->stationary[index(s)]) ? 1 : 0;
    }
    for (std::size_t s = 0; s < covered.size(); ++s) {
        SCOPED_TRACE(s == 0 ? "drift" : "stationary share of state " + std::to_string(s));
        EXPECT_GE(covered[s], 930);
        EXPECT_LE(covered[s], 970);
    }
}

}  // namespace
}  // namespace markov
