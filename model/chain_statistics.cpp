/*
 * Turns transition counts into a full description of the chain: estimated probabilities with
 * intervals, communicating classes, the long run of the walk from R0 and chi-squared tests of its
 * order. The counts become a probability matrix, graph searches on it find the classes and the
 * states R0 reaches, and linear solves over subsets of states give absorption chances and passage
 * times. Those solves need a row for each state reachable from R0, so both ways into the long-run
 * part check this first and give no long run otherwise. The tests work on the counts alone, as one
 * table or as strata whose statistics are added.
 */
#include "model/chain_statistics.h"

#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/constants/constants.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <utility>

#include "model/chi_squared.h"
#include "model/extended_precision.h"
#include "model/state_reduction.h"

namespace markov {

namespace {

using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
using StateSet = std::array<bool, kTableSize>;
using Transitions = std::array<std::array<double, kTableSize>, kTableSize>;

// Sizes the count tables, which start at 0, unlike the arrays by state number, whose slot 0 is
// unused.
constexpr auto kStates = static_cast<std::size_t>(kStateCount);

std::size_t index(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

// The states of `set`, in state order.
std::vector<std::int32_t> members(const StateSet& set) {
    std::vector<std::int32_t> states;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        if (set[index(s)]) states.push_back(s);
    }
    return states;
}

// The walk's matrix: row i the estimated probabilities of its successors, the share of lines that are no
// symbol added to W4, as the walk falls through to W4 when no column's sum exceeds its draw.
Transitions walkMatrix(const TransitionCounts& counts, const StateSet& hasRow) {
    Transitions p{};
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        // A state without successors keeps a row of zeros, which also avoids dividing by zero.
        if (!hasRow[index(i)]) continue;
        const auto n = static_cast<double>(counts.singles(i));
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            p[index(i)][index(j)] = static_cast<double>(counts.successors(i, j)) / n;
        // With 10 successors of i, 3 of them W4 and 1 no symbol, the entry becomes 0.3 + 0.1 =
        // 0.4.
        p[index(i)][index(kStateCount)] += static_cast<double>(counts.successors(i, 0)) / n;
    }
    return p;
}

// States reachable from `from` in one or more steps, never going on from `stop` (0 for none).
StateSet reachable(const Transitions& p, std::int32_t from, std::int32_t stop) {
    // `from` is marked only if the walk can come back to it; callers that count zero steps mark it
    // themselves.
    StateSet seen{};
    std::vector<std::int32_t> work{from};
    while (!work.empty()) {
        const std::int32_t s = work.back();
        work.pop_back();
        if (s == stop && s != from) continue;
        for (std::int32_t t = 1; t <= kStateCount; ++t) {
            if (p[index(s)][index(t)] > 0 && !seen[index(t)]) {
                seen[index(t)] = true;
                // `stop` is marked as reached but not queued, so nothing behind it is found
                // through it. When `from` is `stop`, its own successors are still followed once,
                // from the initial queue.
                if (t != stop) work.push_back(t);
            }
        }
    }
    return seen;
}

// The walk's probabilities among `states`, [from][to] in the order of `states`.
ProbabilityBlock blockOf(const Transitions& p, const std::vector<std::int32_t>& states) {
    ProbabilityBlock block(states.size(), std::vector<double>(states.size()));
    for (std::size_t r = 0; r < states.size(); ++r) {
        for (std::size_t c = 0; c < states.size(); ++c)
            block[r][c] = p[index(states[r])][index(states[c])];
    }
    return block;
}

// x = b + Q x over `states`, Q the walk's matrix restricted to them; the walk must be certain to leave.
std::vector<double> solveWithin(const Transitions& p, const std::vector<std::int32_t>& states,
                                const std::vector<double>& b) {
    // Callers make sure that each of `states` can get out of the set; otherwise I - Q would be
    // singular and x would have no unique value.
    StateSet inside{};
    for (const std::int32_t s : states)
        inside[index(s)] = true;
    // The chance of leaving is summed from the entries outside the set instead of taken as 1 minus
    // the row's sum inside. The subtraction would lose a tiny chance: 1e-20 beside 1 vanishes in a
    // double.
    std::vector<double> leaving(states.size(), 0.0);
    for (std::size_t r = 0; r < states.size(); ++r) {
        for (std::int32_t t = 1; t <= kStateCount; ++t) {
            if (!inside[index(t)]) leaving[r] += p[index(states[r])][index(t)];
        }
    }
    return solveLeaving(blockOf(p, states), leaving, b);
}

// E[S_N] = sum over n = 1..N of (P^n inc)[R0]: the top right of [[P, P inc], [0, 1]]^N, by squaring.
double expectedSumAfter(const Transitions& p, const Increments& inc, std::int64_t steps) {
    // One row and column more than the states: the extra column gathers the expected sum while the
    // rest follows the walk.
    constexpr Eigen::Index kSize = kStateCount + 1;
    Matrix m = Matrix::Zero(kSize, kSize);
    for (Eigen::Index i = 0; i < kStateCount; ++i) {
        for (Eigen::Index j = 0; j < kStateCount; ++j)
            m(i, j) = p[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(j) + 1];
    }
    // The last column gets the mean increment of the next step, the increment being that of the
    // state entered, not the one left.
    for (Eigen::Index i = 0; i < kStateCount; ++i) {
        double v = 0.0;
        for (Eigen::Index j = 0; j < kStateCount; ++j)
            v += m(i, j) * inc[static_cast<std::size_t>(j) + 1];
        m(i, kStateCount) = v;
    }
    // The 1 in the corner carries the sum so far along. Squaring once gives P (P inc) + P inc in
    // the last column, which is the expected sum of two steps.
    m(kStateCount, kStateCount) = 1.0;
    Matrix power = Matrix::Identity(kSize, kSize);
    for (std::int64_t n = steps; n > 0; n >>= 1) {
        if ((n & 1) != 0) power = power * m;
        m = m * m;
    }
    // Matrix rows start at 0, hence the - 1. Zero steps leave the identity, so the expected sum is
    // 0.
    return power(kStateR0 - 1, kStateCount);
}

// The communicating classes of `nodes` under the walk's matrix, in the order of their first state.
std::vector<ChainClass> classesOf(const Transitions& p, const StateSet& nodes, const StateSet& hasRow) {
    std::array<StateSet, kTableSize> reach{};
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        reach[index(s)] = reachable(p, s, 0);
        // Counts zero steps, so that a state the walk never returns to still forms a class of its
        // own.
        reach[index(s)][index(s)] = true;
    }
    std::vector<ChainClass> classes;
    StateSet placed{};
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        // A class is opened by its lowest state, and members already placed are passed over.
        if (!nodes[index(s)] || placed[index(s)]) continue;
        ChainClass chainClass;
        bool closed = true;
        for (std::int32_t t = 1; t <= kStateCount; ++t) {
            if (!nodes[index(t)] || !reach[index(s)][index(t)] || !reach[index(t)][index(s)]) continue;
            chainClass.states.push_back(t);
            placed[index(t)] = true;
            // A state without a row has no way out in the matrix and would pass for closed,
            // although nothing is known of what follows it.
            closed = closed && hasRow[index(t)];
        }
        for (const std::int32_t t : chainClass.states) {
            for (std::int32_t u = 1; u <= kStateCount; ++u) {
                // A single possible step to a state that does not lead back opens the class.
                // Comparing with s alone is enough, as the members all reach one another.
                if (p[index(t)][index(u)] > 0 && !(reach[index(s)][index(u)] && reach[index(u)][index(s)]))
                    closed = false;
            }
        }
        chainClass.closed = closed;
        classes.push_back(chainClass);
    }
    return classes;
}

// Expects `fromR0` to include R0 and each state in it to have a row. The walk from R0 then ends in
// some closed class with certainty, which the solve over the transient states relies on.
LongRun longRunOf(const Transitions& p, const Increments& inc, const StateSet& fromR0,
                  const std::vector<ChainClass>& classes, std::int64_t steps) {
    LongRun run;
    // The closed classes the walk from R0 reaches, and the chance that it ends in each.
    std::vector<std::int32_t> transient;
    StateSet inClosed{};
    for (const ChainClass& c : classes) {
        // Testing the first state is enough: if R0 reaches one state of a class, it reaches them
        // all.
        if (c.closed && fromR0[index(c.states.front())]) {
            for (const std::int32_t s : c.states)
                inClosed[index(s)] = true;
        }
    }
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        if (fromR0[index(s)] && !inClosed[index(s)]) transient.push_back(s);
    }
    for (const ChainClass& c : classes) {
        if (!c.closed || !fromR0[index(c.states.front())]) continue;
        const std::vector<double> share = stationaryLaw(blockOf(p, c.states));
        double absorbed = 1.0;
        // From a transient R0 the chance of ending in this class solves h = into + Q h. With R0
        // staying with 0.2 and moving to two classes with 0.2 and 0.6, they get 0.2 / 0.8 = 0.25
        // and 0.75. An R0 inside a closed class never leaves it, so its chance there stays 1.
        if (!inClosed[index(kStateR0)]) {
            std::vector<double> into(transient.size(), 0.0);
            for (std::size_t r = 0; r < transient.size(); ++r) {
                for (const std::int32_t s : c.states)
                    into[r] += p[index(transient[r])][index(s)];
            }
            const std::vector<double> h = solveWithin(p, transient, into);
            for (std::size_t r = 0; r < transient.size(); ++r) {
                if (transient[r] == kStateR0) absorbed = h[r];
            }
        } else if (std::find(c.states.begin(), c.states.end(), kStateR0) == c.states.end()) {
            absorbed = 0.0;
        }
        // The share is weighed by the chance of ending in the class, but the recurrence is the
        // mean return time once inside it. With pi = 0.25 and a chance of 0.4, the long-run share
        // is 0.1 and the recurrence is still 4 steps.
        for (std::size_t k = 0; k < c.states.size(); ++k) {
            const double pi = share[k];
            run.stationary[index(c.states[k])] += absorbed * pi;
            run.recurrence[index(c.states[k])] = 1.0 / pi;
        }
    }
    for (std::int32_t s = 1; s <= kStateCount; ++s)
        run.drift += run.stationary[index(s)] * inc[index(s)];

    for (std::int32_t target = 1; target <= kStateCount; ++target) {
        // The states the walk can be in before it first reaches the target; certain to reach it when
        // every one of them can.
        StateSet before = reachable(p, kStateR0, target);
        // The target must not be among the unknowns: its remaining time is 0, and a step to it
        // counts as leaving the set.
        before[index(target)] = false;
        // The search marks R0 only on a return, but the walk starts there, so its mean time is
        // needed.
        if (target != kStateR0) before[index(kStateR0)] = true;
        const std::vector<std::int32_t> states = members(before);
        // One state on the way that cannot reach the target would give a positive chance of never
        // arriving, and so an infinite mean. Asked afresh because the target was just taken out of
        // `before`.
        bool certain = reachable(p, kStateR0, target)[index(target)];
        for (const std::int32_t s : states)
            certain = certain && reachable(p, s, 0)[index(target)];
        if (!certain) continue;
        // Solves m = 1 + Q m, each step costing 1. A state that stays with 0.75 and moves to the
        // target with 0.25 has m = 1 / 0.25 = 4.
        const std::vector<double> m = solveWithin(p, states, std::vector<double>(states.size(), 1.0));
        const auto meanFrom = [&](std::int32_t s) {
            for (std::size_t k = 0; k < states.size(); ++k) {
                if (states[k] == s) return m[k];
            }
            return 0.0;  // the target itself
        };
        if (target != kStateR0) {
            run.firstPassageFromR0[index(target)] = meanFrom(kStateR0);
        } else {
            // For the return to R0 the first step is taken by hand, since R0 is the target and not
            // among `states`. If R0 stays with 0.5 and else goes to a state that returns with 0.25
            // per step, that state's mean is 4 and the return takes 1 + 0.5 * 4 = 3 steps.
            double back = 1.0;
            for (const std::int32_t s : states)
                back += p[index(kStateR0)][index(s)] * meanFrom(s);
            run.firstPassageFromR0[index(target)] = back;
        }
    }
    run.expectedSum = expectedSumAfter(p, inc, steps);
    return run;
}

}  // namespace

namespace {

// The z of a central interval at `level`, in (0, 1).
double normalQuantileOfLevel(double level) {
    // 1 - level is exact from 0.5 up (Sterbenz), so the tail keeps every digit up to the level just
    // below 1; below 0.5, 1/2 + level/2 would lose a tiny level, and z = sqrt(2) erf^-1(level) keeps it.
    if (level >= 0.5)
        return boost::math::quantile(boost::math::complement(boost::math::normal(), (1.0 - level) / 2.0));
    // A standard normal lies within z of 0 with probability erf(z / sqrt(2)), and this is the
    // inverse of that.
    return boost::math::constants::root_two<double>() * boost::math::erf_inv(level);
}

}  // namespace

// Expects 0 <= count <= trials and a level strictly between 0 and 1; without trials there is no
// interval.
std::optional<Interval> wilsonInterval(std::int64_t count, std::int64_t trials, double level) {
    if (trials <= 0) return std::nullopt;
    const auto z = static_cast<Extended>(normalQuantileOfLevel(level));
    const Extended z2 = z * z;
    const auto n = static_cast<Extended>(trials);
    // The bounds for k successes of the rarer side: the upper as a sum of positive terms, the lower from
    // the roots' product k^2 / (n (n + z^2)), so that neither cancels and k = 0 gives 0 exactly.
    const std::int64_t k = std::min(count, trials - count);
    const auto kx = static_cast<Extended>(k);
    // For 2 of 10 at level 0.95, z is about 1.96 and z2 about 3.84: the upper bound is (2 + 1.92 +
    // 3.14) / 13.84 = 0.510, and the lower 4 / (10 * 13.84 * 0.510) = 0.057. For 8 of 10 the same
    // k = 2 is mirrored to 0.490 and 0.943.
    const Extended upper = (kx + z2 / 2 + z * std::sqrt(kx * (n - kx) / n + z2 / 4)) / (n + z2);
    const Extended lower = k == 0 ? Extended{0} : kx * kx / (n * (n + z2) * upper);
    // The other side mirrors it: x of n has the bounds 1 - those of n - x, so n of n ends at 1 exactly.
    const bool mirrored = k != count;
    Interval interval{.lower = storedAsDouble(mirrored ? 1 - upper : lower),
                      .upper = storedAsDouble(mirrored ? 1 - lower : upper)};
    // Each bound rounds apart from the estimate; a bound rounded past it is widened to it.
    const double estimate = storedQuotient(count, trials);
    interval.lower = std::clamp(interval.lower, 0.0, estimate);
    interval.upper = std::clamp(interval.upper, estimate, 1.0);
    return interval;
}

// Tests whether rows and columns are independent, by Pearson's statistic and by G2. The first row
// sets the number of columns, so the table must be rectangular.
OrderTest contingencyTest(const CountTable& table) {
    std::vector<double> rowSums;
    std::vector<double> columnSums(table.empty() ? 0 : table.front().size(), 0.0);
    for (const auto& row : table) {
        double sum = 0.0;
        for (std::size_t c = 0; c < row.size(); ++c) {
            sum += static_cast<double>(row[c]);
            columnSums[c] += static_cast<double>(row[c]);
        }
        rowSums.push_back(sum);
    }
    // Rows and columns of zeros are left out, both here and in the loop over the cells: their
    // expected counts are 0, which would mean dividing by zero and would inflate the degrees of
    // freedom.
    const auto nonEmpty = [](const std::vector<double>& sums) {
        return static_cast<std::int64_t>(
            std::count_if(sums.begin(), sums.end(), [](double s) { return s > 0; }));
    };
    const std::int64_t rows = nonEmpty(rowSums);
    const std::int64_t columns = nonEmpty(columnSums);
    OrderTest test;
    // With a single row or column in use there is nothing to compare, and the untouched result
    // tells stratifiedTest to skip it by its df of 0.
    if (rows < 2 || columns < 2) return test;
    double total = 0.0;
    for (const double s : rowSums)
        total += s;
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (rowSums[r] == 0) continue;
        for (std::size_t c = 0; c < columnSums.size(); ++c) {
            if (columnSums[c] == 0) continue;
            // For rows (10, 20) and (30, 40) the first cell expects 30 * 40 / 100 = 12, so its 10
            // adds 4 / 12 = 0.33 to Pearson's statistic and 20 ln(10 / 12) = -3.65 to G2. Single
            // terms of G2 may be negative.
            const double expected = rowSums[r] * columnSums[c] / total;
            const auto observed = static_cast<double>(table[r][c]);
            // The first cell sets the minimum whatever the field held before.
            if (test.cells == 0 || expected < test.smallestExpected) test.smallestExpected = expected;
            ++test.cells;
            if (expected < 5.0) ++test.sparseCells;
            test.pearson += (observed - expected) * (observed - expected) / expected;
            // An empty cell adds nothing to G2, the limit of x ln x at 0, whereas the logarithm of
            // 0 would spoil the sum. Pearson's statistic does count it.
            if (observed > 0) test.g2 += 2.0 * observed * std::log(observed / expected);
        }
    }
    test.df = (rows - 1) * (columns - 1);
    test.pPearson = chiSquaredUpperTail(test.pearson, test.df);
    test.pG2 = chiSquaredUpperTail(test.g2, test.df);
    return test;
}

// The same condition as in contingencyTest, at least two rows and two columns in use, but found
// without computing any statistic. The strata builders use it to drop tables that could contribute
// nothing.
bool hasDegreeOfFreedom(const CountTable& table) {
    std::int64_t rows = 0;
    std::vector<bool> columnSeen(table.empty() ? 0 : table.front().size(), false);
    for (const auto& row : table) {
        bool seen = false;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (row[c] == 0) continue;
            seen = true;
            columnSeen[c] = true;
        }
        rows += seen ? 1 : 0;
    }
    return rows >= 2 && std::count(columnSeen.begin(), columnSeen.end(), true) >= 2;
}

// Statistics and degrees of freedom add up over separate strata, but p-values do not, so these are
// taken once from the totals after the loop.
OrderTest stratifiedTest(const std::vector<CountTable>& strata) {
    OrderTest total;
    for (const CountTable& table : strata) {
        const OrderTest part = contingencyTest(table);
        if (part.df == 0) continue;
        total.addPart(part);
    }
    total.pPearson = chiSquaredUpperTail(total.pearson, total.df);
    total.pG2 = chiSquaredUpperTail(total.g2, total.df);
    return total;
}

// At most one stratum: state by next state. Lines that are no symbol (successors(i, 0)) are left
// out, although the walk's matrix counts them towards W4.
std::vector<CountTable> independenceStrata(const TransitionCounts& counts) {
    CountTable table(kStates, std::vector<std::int64_t>(kStates));
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        for (std::int32_t to = 1; to <= kStateCount; ++to)
            table[index(from) - 1][index(to) - 1] = counts.successors(from, to);
    }
    if (!hasDegreeOfFreedom(table)) return {};
    return {table};
}

// One table for each middle state, with the state before it as row and the state after it as
// column. If the next state depends on the current one alone, rows and columns are independent
// within each table. A full 9 by 9 table has 8 * 8 = 64 degrees of freedom, so nine of them reach
// 576.
std::vector<CountTable> secondOrderStrata(const TransitionCounts& counts) {
    std::vector<CountTable> strata;
    for (std::int32_t middle = 1; middle <= kStateCount; ++middle) {
        CountTable around(kStates, std::vector<std::int64_t>(kStates));
        for (std::int32_t a = 1; a <= kStateCount; ++a) {
            for (std::int32_t c = 1; c <= kStateCount; ++c)
                around[index(a) - 1][index(c) - 1] = counts.triples(a, middle, c);
        }
        // The table is built anew in each pass, so it can be moved out.
        if (hasDegreeOfFreedom(around)) strata.push_back(std::move(around));
    }
    return strata;
}

// Uses the same rule for rows as describeChain, so both work with the same matrix for the same
// counts.
WalkMatrix walkMatrixOf(const TransitionCounts& counts) {
    StateSet hasRow{};
    for (std::int32_t i = 1; i <= kStateCount; ++i)
        hasRow[index(i)] = counts.singles(i) > 0;
    return walkMatrix(counts, hasRow);
}

ChainDescription describeChain(const TransitionCounts& counts, const Bounds& bounds, double level,
                               std::int64_t steps) {
    return describeChain(counts, bounds, increments(bounds), level, steps);
}

// The long run takes its increments from `stepIncrements`; `bounds` is only recorded in the
// result.
ChainDescription describeChain(const TransitionCounts& counts, const Bounds& bounds,
                               const Increments& stepIncrements, double level, std::int64_t steps) {
    ChainDescription d;
    d.bounds = bounds;
    d.increments = stepIncrements;
    d.observations = counts.lines();
    d.level = level;
    d.steps = steps;

    StateSet hasRow{};
    StateSet occurs{};
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        d.successors[index(i)] = counts.singles(i);
        hasRow[index(i)] = d.successors[index(i)] > 0;
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            d.counts[index(i)][index(j)] = counts.successors(i, j);
    }
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        // A state seen only as the last observation has no successor and so no row, yet it occurs
        // and must appear among the classes.
        occurs[index(i)] = hasRow[index(i)] || counts.first() == i || counts.last() == i;
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            occurs[index(j)] = occurs[index(j)] || d.counts[index(i)][index(j)] > 0;
    }
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            const std::int64_t n = d.successors[index(i)];
            // A row without successors gets no intervals and keeps its default probabilities, as
            // there is nothing to divide by.
            if (n == 0) continue;
            // These are plain shares, without what walkMatrix adds to W4. With 3 W4 and 1 line
            // that is no symbol among 10 successors, W4 shows 0.3 here but has 0.4 in the walk.
            d.probabilities[index(i)][index(j)] = storedQuotient(d.counts[index(i)][index(j)], n);
            d.intervals[index(i)][index(j)] = wilsonInterval(d.counts[index(i)][index(j)], n, level);
        }
    }

    const Transitions p = walkMatrix(counts, hasRow);
    // The walk can reach W4 through lines that are no symbol even where no W4 was seen.
    StateSet nodes = occurs;
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            nodes[index(j)] = nodes[index(j)] || (occurs[index(i)] && p[index(i)][index(j)] > 0);
    }
    d.classes = classesOf(p, nodes, hasRow);

    // The search marks R0 only on a return, but the walk starts there, so R0 needs a row too.
    StateSet fromR0 = reachable(p, kStateR0, 0);
    fromR0[index(kStateR0)] = true;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        if (fromR0[index(s)] && !hasRow[index(s)]) d.missingRows.push_back(s);
    }
    // longRunOf relies on rows for all states within reach; with one missing, the long run stays
    // none and missingRows names the cause.
    if (d.missingRows.empty()) d.longRun = longRunOf(p, d.increments, fromR0, d.classes, steps);

    // The first test asks whether the next state depends on the current one, the second whether it
    // also depends on the one before.
    d.independence = stratifiedTest(independenceStrata(counts));
    d.secondOrder = stratifiedTest(secondOrderStrata(counts));
    return d;
}

// The long run for a ready-made table instead of counts. A row counts as present when any of its
// entries is positive, since there are no numbers of successors to go by.
std::optional<LongRun> longRunOfTable(const WalkTable& table, const Increments& stepIncrements,
                                      std::int64_t steps) {
    StateSet hasRow{};
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            hasRow[index(i)] = hasRow[index(i)] || table[index(i)][index(j)] > 0;
    }
    // Only the classes the walk from R0 reaches count, so those are the nodes.
    StateSet fromR0 = reachable(table, kStateR0, 0);
    fromR0[index(kStateR0)] = true;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        // A reachable state without a row leaves the walk nowhere to go, which longRunOf cannot
        // handle.
        if (fromR0[index(s)] && !hasRow[index(s)]) return std::nullopt;
    }
    return longRunOf(table, stepIncrements, fromR0, classesOf(table, fromR0, hasRow), steps);
}

}  // namespace markov
