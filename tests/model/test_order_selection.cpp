/*
 * Checks the run counts and the order selection built on them against slow, independent recounts
 * of the same series. States run from 1 to 9, and 0 stands for a line that is no symbol. The
 * helpers turn a series into TupleCounts and compare runs at each length, so the counting, merging
 * and restoring tests share one check. The selection tests then compare log-likelihoods with a
 * direct sum and the test figures with describeChain's, and last count how often the chosen order
 * is the one that made a simulated series.
 */
#include "model/order_selection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "model/chain_statistics.h"
#include "model/transition_counts.h"
#include "model/tuple_counts.h"

namespace {

using markov::kStateCount;
using markov::selectOrder;
using markov::TupleCounts;
using States = std::vector<std::int32_t>;

TupleCounts countsOf(const States& states) {
    TupleCounts counts;
    for (const std::int32_t state : states)
        counts.add(state);
    return counts;
}

// The runs of `length` lines counted window by window.
std::map<std::size_t, std::int64_t> runsDirectly(const States& states, int length) {
    std::map<std::size_t, std::int64_t> runs;
    // Adding on the left keeps the unsigned arithmetic from wrapping when the series is shorter
    // than the run; the loop then makes no pass and the map stays empty.
    for (std::size_t start = 0; start + static_cast<std::size_t>(length) <= states.size(); ++start) {
        std::size_t code = 0;
        // The states are read as decimal digits, the first one highest: 5, 0, 6 in runs of 2 gives
        // codes 50 and 6. Code 6 is also the single state 6, so each length needs its own map.
        for (int i = 0; i < length; ++i)
            code = code * 10 + static_cast<std::size_t>(states[start + static_cast<std::size_t>(i)]);
        ++runs[code];
    }
    return runs;
}

// A failed ASSERT leaves only this helper, and the calling test goes on to its next case, so
// `what` has to name the case.
void expectRuns(const TupleCounts& counts, const States& states, const std::string& what) {
    ASSERT_EQ(counts.lines(), static_cast<std::int64_t>(states.size())) << what;
    for (int length = 1; length <= TupleCounts::kLongestTuple; ++length) {
        const std::vector<std::int64_t> got = counts.counts(length);
        std::map<std::size_t, std::int64_t> seen;
        for (std::size_t code = 0; code < got.size(); ++code) {
            // The direct map holds no zero entries, so unseen codes are dropped here or the two
            // maps could not be equal.
            if (got[code] != 0) seen[code] = got[code];
        }
        ASSERT_EQ(seen, runsDirectly(states, length)) << what << ", runs of " << length;
    }
}

States randomStates(std::size_t size, std::mt19937_64& random) {
    std::uniform_int_distribution<std::int32_t> state(0, 9);  // 0 too: lines that are no symbol
    States states(size);
    for (auto& s : states)
        s = state(random);
    return states;
}

TEST(TupleCounts, EveryRunAsCountedWindowByWindow) {
    std::mt19937_64 random(1);
    for (const std::size_t size : std::array<std::size_t, 8>{0, 1, 3, 4, 5, 6, 9, 200}) {
        const States states = randomStates(size, random);
        expectRuns(countsOf(states), states, std::to_string(size) + " lines");
    }
}

// Cut anywhere, in two or in many parts of any size (shorter than the kept ends too), the parts' counts
// appended in order are those of the whole.
TEST(TupleCounts, PartsMergeIntoTheWhole) {
    std::mt19937_64 random(2);
    const States whole = randomStates(40, random);
    // Both ends are included, so cuts at 0 and at 40 append to empty counts and append empty
    // counts.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        TupleCounts merged =
            countsOf(States(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        merged.append(countsOf(States(whole.begin() + static_cast<std::ptrdiff_t>(cut), whole.end())));
        expectRuns(merged, whole, "cut at " + std::to_string(cut));
    }
    // A size of 0 appends an empty part and leaves `at` where it was; the next draw moves on.
    std::uniform_int_distribution<std::size_t> partSize(0, 6);
    for (int trial = 0; trial < 50; ++trial) {
        TupleCounts merged;
        std::size_t at = 0;
        while (at < whole.size()) {
            const std::size_t end = std::min(whole.size(), at + partSize(random));
            merged.append(countsOf(States(whole.begin() + static_cast<std::ptrdiff_t>(at),
                                          whole.begin() + static_cast<std::ptrdiff_t>(end))));
            at = end;
        }
        expectRuns(merged, whole, "trial " + std::to_string(trial));
    }
}

TEST(TupleCounts, RestoredFromTheirParts) {
    std::mt19937_64 random(3);
    for (const std::size_t size : std::array<std::size_t, 2>{2, 30}) {
        const States states = randomStates(size, random);
        const TupleCounts counts = countsOf(states);
        // The shorter runs are not handed over, so the restored object can get them only from the
        // longest runs, the end states and the line count.
        const TupleCounts back =
            TupleCounts::restore(counts.lines(), counts.firstStates(), counts.lastStates(),
                                 counts.counts(TupleCounts::kLongestTuple));
        expectRuns(back, states, "restored");
        TupleCounts more = back;
        // Runs across the join need the restored last states as well as the counts, which
        // comparing `back` alone would not show.
        more.append(counts);
        States twice = states;
        twice.insert(twice.end(), states.begin(), states.end());
        expectRuns(more, twice, "restored, then appended");
    }
}

// The log-likelihood of order k the slow way: over the windows of k + 1 symbols, from maps of strings.
double logLikelihoodDirectly(const States& states, int order) {
    std::map<States, std::int64_t> runs;
    std::map<States, std::int64_t> prefixes;
    for (std::size_t start = 0; start + static_cast<std::size_t>(order) < states.size(); ++start) {
        const States run(states.begin() + static_cast<std::ptrdiff_t>(start),
                         states.begin() + static_cast<std::ptrdiff_t>(start) + order + 1);
        // A 0 anywhere in the window drops the run and its prefix together, so n over the prefix
        // count stays a share among the windows kept.
        if (std::find(run.begin(), run.end(), 0) != run.end()) continue;
        ++runs[run];
        // Prefixes are counted only where a successor follows. For 5, 5, 6 at order 1, prefix 5
        // counts twice, its runs once each, and the sum is 2 ln(1/2), about -1.386. At order 0 the
        // prefix is empty and counts every symbol.
        ++prefixes[States(run.begin(), run.end() - 1)];
    }
    double sum = 0;
    for (const auto& [run, n] : runs)
        sum += static_cast<double>(n) *
               std::log(static_cast<double>(n) /
                        static_cast<double>(prefixes[States(run.begin(), run.end() - 1)]));
    return sum;
}

TEST(OrderSelection, LogLikelihoodsAsComputedDirectly) {
    const std::vector<States> fixtures = {
        {5, 5, 6, 5, 4, 5, 5, 6, 6, 5, 4, 4, 5},                 // a short walk around R0
        {1, 9, 1, 9, 1, 9, 5, 1, 9, 1, 9},                       // S4 and W4 alternate
        {5, 6, 0, 7, 5, 6, 7, 0, 5, 6, 7, 8, 5, 6, 7, 8, 9, 5},  // lines that are no symbol cut runs
    };
    for (const States& states : fixtures) {
        const auto selection = selectOrder(countsOf(states), 4);
        ASSERT_EQ(selection.orders.size(), 5U);
        for (const auto& fit : selection.orders) {
            const double direct = logLikelihoodDirectly(states, fit.order);
            // The tolerance is relative, but never below 1e-12, since a sum at or near 0 would
            // otherwise allow no rounding error.
            EXPECT_NEAR(fit.logLikelihood, direct, 1e-12 * std::max(1.0, std::abs(direct)))
                << "order " << fit.order;
        }
    }
}

// Orders 1 and 2 test what describe's independence and second-order tests do.
TEST(OrderSelection, TestsOfOrdersOneAndTwoAreDescribesOwn) {
    std::mt19937_64 random(4);
    std::uniform_int_distribution<std::int32_t> state(1, 9);
    States states(3000);
    // Every third state is drawn afresh and the two after it step up by one, 9 going to 1, so the
    // series depends strongly on its past.
    for (std::size_t i = 0; i < states.size(); ++i)
        states[i] = i > 0 && i % 3 != 0 ? (states[i - 1] % 9) + 1 : state(random);
    markov::TransitionCounts pairs;
    for (const std::int32_t s : states)
        pairs.add(s);
    const auto described = markov::describeChain(pairs, markov::Bounds{0.5, 2, 5, 8}, 0.95, 20);
    const auto selection = selectOrder(countsOf(states), 2);
    ASSERT_TRUE(selection.orders[1].test && selection.orders[2].test);
    EXPECT_FALSE(selection.orders[0].test.has_value());
    EXPECT_NEAR(selection.orders[1].test->g2, described.independence.g2, 1e-9);
    EXPECT_EQ(selection.orders[1].test->df, described.independence.df);
    EXPECT_NEAR(selection.orders[2].test->g2, described.secondOrder.g2, 1e-9);
    EXPECT_EQ(selection.orders[2].test->df, described.secondOrder.df);
    EXPECT_NEAR(selection.orders[2].test->pearson, described.secondOrder.pearson, 1e-9);
}

// A first-order table whose row i goes to i - 1, i, i + 1 and i + 4 (mod 9); the second-order chain
// goes to (previous + current) mod 9 half the time, else as the first.
int nextFirstOrder(int current, std::mt19937_64& random) {
    static constexpr std::array<double, 4> kWeights = {0.4, 0.3, 0.2, 0.1};
    // A step of 8 is one back modulo 9: from 0 it gives 8, where 0 - 1 would leave a negative
    // remainder.
    static constexpr std::array<int, 4> kSteps = {8, 0, 1, 4};
    std::discrete_distribution<int> pick(kWeights.begin(), kWeights.end());
    return (current + kSteps[static_cast<std::size_t>(pick(random))]) % 9;
}

TupleCounts simulated(bool secondOrder, int steps, std::mt19937_64& random) {
    TupleCounts counts;
    std::bernoulli_distribution half(0.5);
    int previous = 4;
    int current = 4;
    for (int s = 0; s < steps; ++s) {
        const int next =
            secondOrder && half(random) ? (previous + current) % 9 : nextFirstOrder(current, random);
        // The walk uses 0 to 8, while the counts take 1 to 9. The starting pair of 4s is not
        // added, so exactly `steps` lines are counted.
        counts.add(next + 1);
        previous = current;
        current = next;
    }
    return counts;
}

TEST(OrderSelection, BicPicksTheTrueOrder) {
    std::mt19937_64 random(20261217);
    for (const bool secondOrder : {false, true}) {
        int right = 0;
        constexpr int kSeries = 200;
        for (int k = 0; k < kSeries; ++k) {
            // Orders up to 3 are offered, so both true orders can be missed from above as well as
            // from below.
            if (selectOrder(simulated(secondOrder, 100'000, random), 3).chosen == (secondOrder ? 2 : 1))
                ++right;
        }
        // Multiplying first matters in integers: 200 * 95 / 100 is 190, while 95 / 100 alone would
        // be 0.
        EXPECT_GE(right, kSeries * 95 / 100) << (secondOrder ? "second order" : "first order");
    }
}

}  // namespace
