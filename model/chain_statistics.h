#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/chain_spectrum.h"
#include "model/classification.h"
#include "model/state_alphabet.h"
#include "model/transition_counts.h"

namespace markov {

// Per state, indexed 1..9 by state number ([0] unused), a figure or none.
using StateFigures = std::array<std::optional<double>, kTableSize>;

// The Wilson score interval of `count` successes in `trials` (0 <= count <= trials) at `level`
// (0 < level < 1): with z the normal quantile at 1 - (1 - level) / 2, the roots in p of
// (count / trials - p)^2 = z^2 p (1 - p) / trials. z is formed from the tail (1 - level) / 2, or for a
// level below 0.5 from level itself, so that every level keeps its digits. The bounds are computed for
// the rarer side without cancellation: 0 of n has the lower bound 0 and n of n the upper bound 1
// exactly, and a bound that rounds past the estimate count / trials (as a double) is moved onto it, so
// lower <= estimate <= upper always. None for no trials.
struct Interval {
    double lower = 0.0;
    double upper = 0.0;
};
std::optional<Interval> wilsonInterval(std::int64_t count, std::int64_t trials, double level);

// A test of a chain's order on contingency tables: Pearson's X^2, the likelihood ratio G^2 (cells with a
// count only), their degrees of freedom and upper-tail chi-squared p-values (none for no degree of
// freedom).
struct OrderTest {
    double pearson = 0.0;
    double g2 = 0.0;
    std::int64_t df = 0;
    std::optional<double> pPearson;
    std::optional<double> pG2;
    // The cells the statistics sum over, those whose expected count is below 5, and the least expected.
    std::int64_t cells = 0;
    std::int64_t sparseCells = 0;
    double smallestExpected = 0.0;
    // Monte Carlo p-values where they were asked for (draws > 0): from `monteCarloDraws` tables drawn with
    // the observed margins, by `monteCarloSeed`.
    std::int64_t monteCarloDraws = 0;
    std::uint64_t monteCarloSeed = 0;
    double monteCarloPPearson = 1.0;
    double monteCarloPG2 = 1.0;

    // Whether the chi-squared approximation is doubtful: more than a fifth of the expected counts below 5,
    // or any below 1 (Cochran's rule), where the p-values say little.
    bool doubtful() const { return cells > 0 && (5 * sparseCells > cells || smallestExpected < 1.0); }
    // Adds a part's statistics and cells, as tests summed over several tables do; its p-values are not.
    void addPart(const OrderTest& part) {
        if (cells == 0 || part.smallestExpected < smallestExpected) smallestExpected = part.smallestExpected;
        pearson += part.pearson;
        g2 += part.g2;
        df += part.df;
        cells += part.cells;
        sparseCells += part.sparseCells;
    }
};

// A communicating class of the states that occur, or that the walk can reach; closed when every member
// has a row and no transition leaves it.
struct ChainClass {
    std::vector<std::int32_t> states;
    bool closed = false;
};

// The figures of the walk that the trajectory command makes: from R0, by the estimated probabilities, a
// row's mass for lines that are no symbol going to W4, as the walk's does.
struct LongRun {
    std::array<double, kTableSize> stationary{};  // the long-run share of each state from R0
    double drift = 0.0;                           // stationary times increments, summed
    StateFigures recurrence;                      // mean return time in a closed class reached from R0
    StateFigures firstPassageFromR0;              // expected steps from R0 to each state, if certain
    double expectedSum = 0.0;                     // E[S_N] after `steps` steps from R0 at 0
};

// Everything `describe` says of a series' counts.
struct ChainDescription {
    Bounds bounds;
    Increments increments{};
    std::int64_t observations = 0;
    SuccessorCounts counts{};  // [from][to] symbols 1..9
    std::array<std::int64_t, kTableSize> successors{};
    std::array<std::array<std::optional<double>, kTableSize>, kTableSize> probabilities;
    double level = 0.95;
    std::array<std::array<std::optional<Interval>, kTableSize>, kTableSize> intervals;
    std::vector<ChainClass> classes;
    std::int64_t steps = 0;
    // None when R0, or a state the walk from R0 can reach, has no row; `missingRows` names them.
    std::optional<LongRun> longRun;
    std::vector<std::int32_t> missingRows;
    OrderTest independence;  // first order against independent draws
    OrderTest secondOrder;   // first order against second order
    // How fast the walk mixes, where the command asks for it (describeChain leaves it none).
    std::optional<ChainSpectrum> spectrum;
};

// The description of `counts` with the simulation's increments for `bounds`, intervals at `level` (in
// (0, 1)) and the expected running sum after `steps` steps.
ChainDescription describeChain(const TransitionCounts& counts, const Bounds& bounds, double level,
                               std::int64_t steps);
// The same with the walk's steps by `increments` instead, such as the states' mean observations.
ChainDescription describeChain(const TransitionCounts& counts, const Bounds& bounds,
                               const Increments& increments, double level, std::int64_t steps);

// A walk's probabilities, [from][to] for states 1..9 ([0] unused); a row of zeros is a state no line
// follows.
using WalkTable = std::array<std::array<double, kTableSize>, kTableSize>;

// The long run of the walk from R0 by `table`, as describeChain forms it from its counts' walk matrix:
// the same classes, shares, recurrence, first passages, drift by `increments` and expected sum after
// `steps` steps. None when R0, or a state the walk from R0 can reach, has no row.
std::optional<LongRun> longRunOfTable(const WalkTable& table, const Increments& increments,
                                      std::int64_t steps);
// The walk's matrix that the long run of describeChain takes: row i the estimated probabilities of its
// successors, the share of lines that are no symbol added to W4; zeros for a state without successors.
WalkMatrix walkMatrixOf(const TransitionCounts& counts);

// A contingency table: rows of counts, every row of one length.
using CountTable = std::vector<std::vector<std::int64_t>>;

// The statistics of one contingency table, its empty rows and columns dropped; no degree of freedom when
// fewer than two rows or columns are left.
OrderTest contingencyTest(const CountTable& table);

// Whether `table` keeps at least two non-empty rows and two non-empty columns: a degree of freedom.
bool hasDegreeOfFreedom(const CountTable& table);

// A test summed over independent tables ("strata"): contingencyTest's statistics, cells and degrees of
// freedom of each table that has a degree of freedom, added in order, and the p-values of the sums.
OrderTest stratifiedTest(const std::vector<CountTable>& strata);

// The strata of describeChain's `independence`: the nine symbols' successor counts, predecessor against
// successor, as one 9 x 9 table; none without a degree of freedom.
std::vector<CountTable> independenceStrata(const TransitionCounts& counts);
// The strata of describeChain's `secondOrder`: for each middle symbol in state order, the symbol before
// it against the symbol after it, as 9 x 9 tables; only those with a degree of freedom.
std::vector<CountTable> secondOrderStrata(const TransitionCounts& counts);

}  // namespace markov
