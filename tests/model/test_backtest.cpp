/*
 * Checks the backtest and the fall probability on series and walks whose answer is known
 * beforehand. Weights become a table of text cells, a seeded walk on that table yields increments
 * with their states, and the backtest judges a table by them: the table that drew the series
 * should pass and another should fail. Exact fall probabilities are held against counted paths,
 * and the rules for grids, origins and p-values against lists of cases. The seeds are fixed, so
 * the statistical tolerances do not make a test flicker, but a change in the order of draws can
 * move a result past them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/backtest.h"
#include "model/classification.h"
#include "model/fall_probability.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/random_draws.h"
#include "model/state_alphabet.h"
#include "model/trajectory_walk.h"
#include "model/transition_rows.h"

namespace {

using markov::Increments;
using markov::kStateCount;
using markov::MemoryGrid;

using Matrix = std::vector<std::vector<double>>;

// A table whose rows are `weights` normalised, written as the window's cells.
MemoryGrid tableOf(const Matrix& weights) {
    // Row and column 0 hold the headers, so the zero-based weights go one cell further on in both
    // directions.
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    for (int row = 1; row <= kStateCount; ++row) {
        // Each row needs a positive total, or the division below gives no number. The first row of
        // downwardWeights adds up to 9 + 8 + ... + 1 = 45, so its first cell is 9 / 45 = 0.2.
        double total = 0.0;
        for (const double w : weights[static_cast<std::size_t>(row - 1)])
            total += w;
        for (int column = 1; column <= kStateCount; ++column) {
            const double p =
                weights[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] / total;
            // The '.' must be the separator that the readers of the table are given, as it is in
            // each test here.
            table.setCell(column, row, markov::printNumber(p, '.'));
        }
    }
    return table;
}

// Persistent rows: each state most often keeps to itself and its neighbours.
Matrix persistentWeights() {
    Matrix w(9, std::vector<double>(9, 1.0));
    // The weight is 1 + 6 / (1 + distance): 7 on the diagonal, 4 beside it and about 1.67 at
    // distance 8. No cell is empty, so any state can follow any other.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            w[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += 6.0 / (1 + std::abs(i - j));
    return w;
}

// Rows that pull back towards R0, some cells empty.
Matrix revertingWeights() {
    Matrix w(9, std::vector<double>(9, 0.0));
    // Row i is centred on column 8 - i, the mirror of its own place, and column 4 is filled in
    // every row. Row 0 gets columns 4, 6, 7 and 8 with weights 2, 1, 2 and 3, which become 0.25,
    // 0.125, 0.25 and 0.375; its other cells stay 0.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            if (std::abs(j - (8 - i)) <= 2 || j == 4)
                w[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1.0 + j % 3;
    return w;
}

// Every row the same, leaning down.
Matrix downwardWeights() {
    Matrix w(9, std::vector<double>(9, 0.0));
    // With equal rows the next state does not depend on the present one. Under kOffGrid the mean
    // step is about -1.88, so ten steps lose nearly 19 on average.
    for (auto& row : w)
        for (int j = 0; j < 9; ++j)
            row[static_cast<std::size_t>(j)] = 9.0 - j;
    return w;
}

// A series drawn from the walk itself: the increment of each state it passes, and the state.
struct Drawn {
    // Runs parallel to `states`: entry i of both belongs to the same step.
    std::vector<double> values;
    std::vector<std::int32_t> states;
};
Drawn drawSeries(const MemoryGrid& table, const Increments& increments, std::size_t lines,
                 std::uint32_t seed) {
    markov::TransitionRows rows(table, '.');
    markov::RandomDraws draws(seed);
    Drawn series;
    // The start state is not recorded; the first entry of the series is the state drawn from it.
    std::int32_t state = markov::kStateR0;
    for (std::size_t i = 0; i < lines; ++i) {
        // The drawn column is itself the next state, while the row is looked up by the state's
        // symbol. The state must be replaced before the two pushes, or a value would be paired
        // with the state before it.
        state = markov::drawColumn(rows, rows.rowOf(markov::symbolOfState(state)), draws);
        series.values.push_back(increments[static_cast<std::size_t>(state)]);
        series.states.push_back(state);
    }
    return series;
}

// Increments on no grid, so that sums of different steps rarely tie.
const Increments kOffGrid = {0.0, -7.31, -3.173, -1.4142, -0.577, 0.0913, 0.6931, 1.618, 2.718, 6.283};

TEST(BacktestTest, TheModelsOwnSeriesFallsInsideItsBandsAsOftenAsTheyPromise) {
    // 100 010 lines: 50 005 train, and 5 000 origins ten lines apart, so their horizons of 10 do not
    // overlap and the PIT values are independent. 400 paths put type 7's 90 % band at about 89.6 %.
    const MemoryGrid table = tableOf(persistentWeights());
    const Drawn series = drawSeries(table, kOffGrid, 100'010, 7);
    const markov::Backtest result = markov::runBacktest(table, '.', kOffGrid, series.values, series.states,
                                                        {.horizon = 10,
                                                         .paths = 400,
                                                         .origins = 5000,
                                                         .trainFraction = 0.5,
                                                         .loss = std::nullopt,
                                                         .seed = 11,
                                                         .threads = 3});
    ASSERT_EQ(result.origins, 5000);
    ASSERT_EQ(result.steps.size(), 10u);
    const markov::BacktestStep& last = result.steps.back();
    // With 5 000 independent origins the standard error of this share is sqrt(0.9 * 0.1 / 5000),
    // about 0.0042, so 0.015 is some 3.5 of them. The 50 % band has 0.0071 and gets 0.025; the
    // mean of uniform PIT values has 0.0041 and gets 0.015.
    EXPECT_NEAR(static_cast<double>(last.inside90) / 5000.0, 0.90, 0.015);
    EXPECT_NEAR(static_cast<double>(last.inside50) / 5000.0, 0.50, 0.025);
    EXPECT_NEAR(last.pitMean, 0.5, 0.015);
    EXPECT_GT(last.pKs, 0.01) << "KS distance " << last.ks;
}

TEST(BacktestTest, AWrongModelIsRejected) {
    // The same series against a table that leans down: its bands miss and KS says so.
    const MemoryGrid truth = tableOf(persistentWeights());
    const Drawn series = drawSeries(truth, kOffGrid, 20'010, 3);
    const MemoryGrid wrong = tableOf(downwardWeights());
    const markov::Backtest result = markov::runBacktest(
        wrong, '.', kOffGrid, series.values, series.states,
        {.horizon = 10, .paths = 200, .origins = 1000, .loss = std::nullopt, .seed = 1, .threads = 2});
    // The table under test expects far lower levels than the series reaches, so the real values
    // lie high among its paths. That pushes the PIT mean above one half, and the second check pins
    // the direction of the miss as well as its size.
    EXPECT_LT(result.steps.back().pKs, 1e-6);
    EXPECT_GT(result.steps.back().pitMean, 0.6);
}

TEST(BacktestTest, TheResultDoesNotDependOnTheThreads) {
    const MemoryGrid table = tableOf(revertingWeights());
    const Drawn series = drawSeries(table, kOffGrid, 600, 5);
    // The seed is the largest 32-bit value, the edge for any seed derived from it.
    markov::BacktestOptions options{
        .horizon = 7, .paths = 50, .loss = 4.0, .seed = 4'294'967'295u, .threads = 1};
    const markov::Backtest one =
        markov::runBacktest(table, '.', kOffGrid, series.values, series.states, options);
    options.threads = 4;
    const markov::Backtest four =
        markov::runBacktest(table, '.', kOffGrid, series.values, series.states, options);
    ASSERT_EQ(one.steps.size(), four.steps.size());
    // Exact equality, also for the doubles: a mean added up in the order in which threads finish
    // could differ in its last bits, and a tolerance would hide that.
    for (std::size_t j = 0; j < one.steps.size(); ++j) {
        EXPECT_EQ(one.steps[j].inside50, four.steps[j].inside50);
        EXPECT_EQ(one.steps[j].inside90, four.steps[j].inside90);
        EXPECT_EQ(one.steps[j].pitMean, four.steps[j].pitMean);
        EXPECT_EQ(one.steps[j].ks, four.steps[j].ks);
    }
    ASSERT_TRUE(one.fall && four.fall);
    // Makes sure that the comparison below is of falls counted from paths; an exact probability
    // draws nothing and would prove little about the threads.
    EXPECT_FALSE(one.fall->exact);
    EXPECT_EQ(one.fall->model, four.fall->model);
}

// The share of `paths` walks from `start` that reach -loss or below within `horizon` steps.
double walkedFall(const MemoryGrid& table, const Increments& increments, std::int32_t start,
                  std::int32_t horizon, double loss, int paths, std::uint32_t seed) {
    // One generator serves all paths. Seeding it anew for each path would repeat the same path and
    // give a share of 0 or 1.
    markov::TrajectoryWalk walk(table, '.', increments, start);
    markov::RandomDraws draws(seed);
    int fell = 0;
    for (int k = 0; k < paths; ++k) {
        walk.restart(start);
        // The path ends at its first fall, so one that recovers later still counts, and counts
        // once. Landing on -loss itself is a fall too.
        bool down = false;
        for (std::int32_t j = 0; j < horizon && !down; ++j)
            down = walk.next(draws) <= -loss;
        fell += down ? 1 : 0;
    }
    return static_cast<double>(fell) / paths;
}

TEST(BacktestTest, TheExactFallProbabilityIsThatOfTheWalk) {
    // These increments are multiples of 0.25, as are the three losses. Such sums are exact in
    // binary, so a level that lands on the loss compares equal to it in the walk.
    const Increments grid = markov::increments(markov::kDefaultBounds);
    const struct {
        const char* name;
        Matrix weights;
        double loss;
    } tables[] = {{"persistent", persistentWeights(), 6.0},
                  {"reverting", revertingWeights(), 5.5},
                  {"downward", downwardWeights(), 20.0}};
    for (const auto& one : tables) {
        SCOPED_TRACE(one.name);
        const MemoryGrid table = tableOf(one.weights);
        const auto exact =
            markov::exactFallProbabilities(markov::walkProbabilities(table, '.'), grid, 0.25, 12, one.loss);
        // The result is optional, and the loop below reads it for each start state, so a missing
        // one has to end the test here.
        ASSERT_TRUE(exact);
        for (std::int32_t start = 1; start <= kStateCount; ++start) {
            SCOPED_TRACE(start);
            constexpr int kPaths = 20'000;
            const double walked =
                walkedFall(table, grid, start, 12, one.loss, kPaths, 100 + static_cast<std::uint32_t>(start));
            const double p = (*exact)[static_cast<std::size_t>(start)];
            // Three standard errors of a share from 20 000 paths: at p = 0.5 that is 3 * 0.00354,
            // about 0.011. The tiny addend leaves room for rounding where p is at or next to 0 or
            // 1 and the error shrinks to nothing.
            EXPECT_NEAR(walked, p, 3.0 * std::sqrt(p * (1.0 - p) / kPaths) + 1e-12);
        }
    }
}

TEST(BacktestTest, TheFallFromPathsAgreesWithTheExactOneWithinItsError) {
    // Off the grid by a hair, the same walk is counted by its paths.
    const MemoryGrid table = tableOf(persistentWeights());
    const Increments grid = markov::increments(markov::kDefaultBounds);
    // The shift is far too small to matter to the size of a level, 1.5e-6 after 15 steps, but it
    // takes the increments off the 0.25 grid and so forces the estimate from paths.
    Increments nudged = grid;
    for (double& x : nudged)
        x += 1e-7;
    const Drawn series = drawSeries(table, grid, 4000, 9);
    markov::BacktestOptions options{
        .horizon = 15, .paths = 200, .origins = 400, .loss = 5.0, .seed = 3, .threads = 2};
    const markov::Backtest exact =
        markov::runBacktest(table, '.', grid, series.values, series.states, options);
    const markov::Backtest paths =
        markov::runBacktest(table, '.', nudged, series.values, series.states, options);
    ASSERT_TRUE(exact.fall && paths.fall);
    EXPECT_TRUE(exact.fall->exact);
    EXPECT_FALSE(paths.fall->exact);
    // A standard error of zero would turn the tolerance of the next check into a demand for
    // equality.
    EXPECT_GT(paths.fall->standardError, 0.0);
    EXPECT_NEAR(paths.fall->model, exact.fall->model, 3.0 * paths.fall->standardError);
    // Both runs read the same series with the same options, so the observed share must agree
    // exactly, unlike the model's.
    EXPECT_EQ(paths.fall->observed, exact.fall->observed);
}

// The grid is the largest step that divides all increments: 2 for the even numbers, not 1. It has
// to be found despite rounding, since 3 * 0.1 in doubles is not the double 0.3. Increments that
// are all zero have no such step. Entries left out at the end of a row are zero.
TEST(BacktestTest, IncrementGrid) {
    const struct {
        const char* name;
        Increments increments;
        std::optional<double> grid;
    } cases[] = {
        {"the window's", markov::increments(markov::kDefaultBounds), 0.25},
        {"whole numbers", {0, -6, -4, -2, 0, 2, 4, 6, 8}, 2.0},
        {"tenths", {0, -0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3, 0.7}, 0.1},
        {"thirds", {0, -1.0 / 3, 0, 0, 0, 0, 0, 0, 2.0 / 3}, 1.0 / 3},
        {"no grid", {0, -7.31, -3.173, -1.4142, -0.577, 0.0913, 0.6931, 1.618, 2.718}, std::nullopt},
        {"all zero", {}, std::nullopt},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const std::optional<double> grid = markov::incrementGrid(one.increments);
        // Must stop the case on a mismatch, because the check below reads both optionals.
        ASSERT_EQ(grid.has_value(), one.grid.has_value());
        if (grid) {
            EXPECT_NEAR(*grid, *one.grid, 1e-15);
        }
    }
}

TEST(BacktestTest, Origins) {
    const struct {
        const char* name;
        std::int64_t lines, training;
        std::int32_t horizon;
        std::int64_t wanted;
        std::vector<std::int64_t> origins;
    } cases[] = {
        {"every", 10, 5, 2, 0, {5, 6, 7}},
        {"spaced", 25, 5, 5, 3, {5, 10, 15}},
        {"more than there are", 10, 5, 2, 9, {5, 6, 7}},
        {"one", 10, 5, 4, 0, {5}},
        {"none", 10, 5, 5, 0, {}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        EXPECT_EQ(markov::backtestOrigins(one.lines, one.training, one.horizon, one.wanted), one.origins);
    }
    // Half of 1859 is 929.5; the part of a line is dropped.
    EXPECT_EQ(markov::trainingLineCount(1859, 0.5), 929);
    // The same numbers as the case "none": the list is merely empty there, while this call
    // refuses.
    EXPECT_THROW(markov::requireBacktestOrigin(10, 5, 5), markov::MarkovError);
}

TEST(BacktestTest, KolmogorovSmirnovPValues) {
    // The Kolmogorov distribution's upper tail (R's 1 - pkolmogorov1x's limit), with n so large that
    // Stephens' correction vanishes; 1.18 is where the series changes.
    const struct {
        double lambda;
        double p;
    } cases[] = {{0.5, 0.9639452437},    {1.0, 0.2699996717},    {1.1, 0.1777181926},    {1.18, 0.1234538094},
                 {1.2238, 0.1000234278}, {1.3581, 0.0499996304}, {1.6276, 0.0100015373}, {2.0, 0.0006709253}};
    constexpr std::int64_t kN = 1'000'000'000'000;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.lambda);
        // The root of kN is 1e6, so a distance of lambda / 1e6 puts the scaled statistic back at
        // lambda.
        EXPECT_NEAR(markov::kolmogorovSmirnovP(one.lambda / 1e6, kN), one.p, 1e-6);
    }
    EXPECT_EQ(markov::kolmogorovSmirnovP(0.0, 10), 1.0);
}

}  // namespace

// The window's fall probability from one state is the backtest's from an origin in that state: the
// exact one on a grid, and off it the share of the same paths, drawn with the origin's seed.
TEST(FallProbabilityTest, IsTheBacktestsFromAnOriginInThatState) {
    const MemoryGrid table = tableOf(downwardWeights());
    const Increments grid = markov::increments(markov::kDefaultBounds);
    struct Case {
        const char* name;
        Increments increments;
        bool exact;
    };
    for (const Case& c : {Case{"grid", grid, true}, Case{"off the grid", kOffGrid, false}}) {
        const Drawn series = drawSeries(table, c.increments, 60, 3);
        // 40 lines train; with a horizon of 12 the one origin asked for is line 40.
        const markov::BacktestOptions options{
            .horizon = 12, .paths = 300, .origins = 1, .trainFraction = 0.67, .loss = 5.0, .seed = 99};
        const markov::Backtest backtest =
            markov::runBacktest(table, '.', c.increments, series.values, series.states, options);
        ASSERT_EQ(backtest.origins, 1) << c.name;
        const std::int32_t start = series.states[40];
        const markov::FallEstimate fall =
            markov::fallProbability(table, '.', c.increments, start, 12, 5.0, 300, 99);
        EXPECT_EQ(fall.exact, c.exact) << c.name;
        // Equality holds because there is a single origin: nothing is averaged, and its paths are
        // drawn with the seed 99 itself. Seed, path count, horizon and loss have to stay the same
        // in both calls.
        EXPECT_EQ(fall.probability, backtest.fall->model) << c.name;
        EXPECT_EQ(fall.standardError, backtest.fall->standardError) << c.name;
        // Strictly between 0 and 1, so that the agreement above cannot come from a loss that is
        // never or always reached.
        EXPECT_GT(fall.probability, 0.0) << c.name;
        EXPECT_LT(fall.probability, 1.0) << c.name;
    }
}

// A caller stops the paths' estimate by throwing after a path, and the exact one after a step.
TEST(FallProbabilityTest, StopsWhenTheCallerThrows) {
    const MemoryGrid table = tableOf(persistentWeights());
    // A type of its own, so that no error of the estimate can pass for the caller's stop.
    struct Stop {};
    struct Case {
        const char* name;
        Increments increments;
        int every;  // the calls of the whole estimate
    };
    for (const Case& c :
         {Case{"paths", kOffGrid, 1000}, Case{"exact", markov::increments(markov::kDefaultBounds), 50}}) {
        int calls = 0;
        EXPECT_THROW(markov::fallProbability(table, '.', c.increments, markov::kStateR0, 50, 3.0, 1000, 1,
                                             [&](double share) {
                                                 // The share counts the path or step just finished:
                                                 // the first call gets 1 / 1000 for paths and 1 / 50
                                                 // for steps. `calls` must therefore go up after this
                                                 // check.
                                                 EXPECT_EQ(share, (calls + 1) / static_cast<double>(c.every));
                                                 if (++calls == 10) throw Stop{};
                                             }),
                     Stop)
            << c.name;
        // The throw comes in the tenth call, and no call may follow it.
        EXPECT_EQ(calls, 10) << c.name;
    }
}
