/*
 * Tests the simulation from single random draws up to whole trajectories. A draw in [0, 1) picks
 * the next state: the row of the current state is summed from the left, and the first column whose
 * running sum exceeds the draw is taken. A run repeats that step from R0, adds the increment of
 * each state drawn to the value, and fills both the printed list and Trajektoria. The fixture
 * holds the grid, the increments and the random source, so a test arranges these before it steps
 * or runs. Failures are compared as message text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/number_text.h"
#include "model/random_draws.h"
#include "model/trajectory_walk.h"
#include "tests/model/failure.h"
#include "tests/model/model_fixture.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::kNoFailure;
using testing::ModelFixture;
using testing::rowWith;

// One 32-bit output gives one draw. Division by 2^32 is exact in a double, so the test can compare
// with EXPECT_EQ. The largest output, 4294967295, gives 0.9999999997671694, so a running sum of 1
// exceeds every draw.
TEST(RandomTest, DrawsAreMt19937OutputsOverTwoToThe32) {
    RandomDraws draws;
    draws.seed(5489);  // the standard default seed, whose first outputs are well known
    for (const std::uint32_t output : {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u}) {
        EXPECT_EQ(draws(), output / 4294967296.0);
    }
    // Seeding again drops the old position: the next draw is the first output for seed 0, not the
    // sixth for 5489.
    draws.seed(0);
    EXPECT_EQ(draws(), 2357136044u / 4294967296.0);
}

TEST(RowLookupTest, LastMatchingHeaderWins) {
    ModelFixture model;
    EXPECT_EQ(model.ZnajdzNumerWiersza("R0"), 5);
    EXPECT_EQ(model.ZnajdzNumerWiersza("S4"), 1);
    EXPECT_EQ(model.ZnajdzNumerWiersza("W4"), 9);
    // Matching is case-sensitive, and a symbol without a row gives 0, the number of the header row
    // itself. UnknownStateReadsTheHeaderRow shows what a step makes of that.
    EXPECT_EQ(model.ZnajdzNumerWiersza("r0"), 0);
    EXPECT_EQ(model.ZnajdzNumerWiersza(""), 0);
    // setCell takes the column first, then the row. With R0 now heading rows 2, 5 and 8, the
    // lookup gives 8.
    model.StringGrid2.setCell(0, 2, "R0");
    model.StringGrid2.setCell(0, 8, "R0");
    EXPECT_EQ(model.ZnajdzNumerWiersza("R0"), 8);
}

class StepTest : public ::testing::Test {
  protected:
    ModelFixture model;
};

TEST_F(StepTest, HalfAndHalfRowSplitsAtTheDraw) {
    // R0 row: S1 0.5, W1 0.5. A running sum equal to the draw moves on to the next column.
    model.setRow(5, {"0", "0", "0", "0.5", "0", "0.5", "0", "0", "0"});
    // Columns 1 to 3 sum to 0, so even a draw of 0.0 passes them and lands on 4. For a draw of 0.5
    // the sum stays at 0.5 through column 5 and first exceeds it at column 6.
    const std::vector<std::pair<double, std::int32_t>> cases = {{0.0, 4}, {0.25, 4}, {0.4999999999, 4},
                                                                {0.5, 6}, {0.75, 6}, {0.9999999997671694, 6}};
    for (const auto& [draw, state] : cases) {
        model.scriptDraws({draw});
        EXPECT_EQ(model.WyznaczNastepnyStan("R0"), state) << draw;
    }
}

TEST_F(StepTest, RowsShortOfOneFallThroughToW4) {
    model.setRow(1, std::vector<std::string>(kStateCount, "0"));
    model.setRow(2,
                 {"0.33333333333333", "0.33333333333333", "0.33333333333333", "0", "0", "0", "0", "0", "0"});
    // Scripted draws are used in order, one per step. In the S3 row 0.999 stops at the third sum,
    // while 0.999999999999995 lies above it, passes the zero cells too and ends in column 9.
    model.scriptDraws({0.0, 0.999, 0.999999999999995, 0.0});
    EXPECT_EQ(model.WyznaczNastepnyStan("S4"), 9);
    EXPECT_EQ(model.WyznaczNastepnyStan("S3"), 3);
    EXPECT_EQ(model.WyznaczNastepnyStan("S3"), 9);  // thirds sum to 0.99999999999999
    EXPECT_EQ(model.WyznaczNastepnyStan("S4"), 9);  // a zero sum never exceeds even a draw of 0
}

TEST_F(StepTest, CellsAreParsedOnlyAsFarAsTheWalkGoes) {
    // The first sum, 1, already exceeds 0.3, so the step ends before it reaches a junk cell.
    model.setRow(5, {"1", "junk", "junk", "junk", "junk", "junk", "junk", "junk", "junk"});
    model.scriptDraws({0.3});
    EXPECT_EQ(model.WyznaczNastepnyStan("R0"), 1);

    model.setRow(5, {"0.5", "0.25", "junk", "", "", "", "", "", ""});
    // The draw 0.7 stops at 0.5 + 0.25 = 0.75. The draw 0.8 passes that sum and so needs the third
    // cell, which is refused.
    model.scriptDraws({0.7, 0.8});
    EXPECT_EQ(model.WyznaczNastepnyStan("R0"), 2);
    EXPECT_EQ(failureOf([&] { model.WyznaczNastepnyStan("R0"); }), "\"junk\" is an invalid float");
}

TEST_F(StepTest, TheDrawIsTakenBeforeAnyCellIsRead) {
    model.scriptDraws({0.5, 0.5});
    EXPECT_EQ(failureOf([&] { model.WyznaczNastepnyStan("R0"); }), "\"\" is an invalid float");
    // The failed step has used up one of the two draws, so a script must count failing steps as
    // well.
    EXPECT_EQ(model.drawsLeft(), 1u);
}

TEST_F(StepTest, UnknownStateReadsTheHeaderRow) {
    // No row carries the symbol, so the walk reads row 0, whose cells are the column headers.
    model.scriptDraws({0.5});
    EXPECT_EQ(failureOf([&] { model.WyznaczNastepnyStan("X"); }), "\"S4\" is an invalid float");
}

// The walk reads a row whose cells all parse by its running maxima at once: the same column as the cell
// by cell search for every draw, at and around each running sum, on rows whose sums fall, pass 1 or stay
// at 0, and the same failure where a refused cell is reached.
TEST_F(StepTest, TheWalkDrawsTheColumnsOfTheCellByCellSearch) {
    // In the first row the sums run 0.5, 0.2, 0.6, so their maxima are 0.5, 0.5, 0.6 and column 2
    // can't be drawn. The last row reaches 1 at its fourth cell, so no draw gets as far as its
    // junk.
    const std::vector<std::vector<std::string>> rows = {
        {"0.5", "-0.3", "0.4", "0", "0.2", "0", "0", "0", "0.2"},
        {"1.5", "-2", "0.25", "0.25", "0.25", "0", "0.5", "-1", "0"},
        {"0", "0", "0", "0", "0", "0", "0", "0", "0"},
        {"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.2"},
        {"-0.5", "0.75", "0.5", "-0.5", "0.25", "0", "0", "0", "0"},
        {"1e308", "1e308", "-1e308", "0", "0", "0", "0", "0", "0"},
        {"0.25", "0.25", "junk", "0.5", "0", "0", "0", "0", "0"},
        {"0.25", "0.25", "0.25", "0.25", "0", "0", "0", "0", "junk"},
    };
    // State s moves by s, so that the value after one step from 0 is the column drawn.
    Increments steps{};
    for (std::int32_t s = 1; s <= kStateCount; ++s)
        steps[static_cast<std::size_t>(s)] = s;
    for (const std::vector<std::string>& row : rows) {
        model.setRow(5, row);
        std::vector<double> draws = {0.0, 0.9999999997671694};
        TransitionRows sums(model.StringGrid2, '.');
        for (std::int32_t c = 1; c <= kStateCount; ++c) {
            double sum = 0.0;
            // These sums serve to choose draws. Collecting ends at the first refused cell, since
            // no sum exists from there on.
            if (failureOf([&] { sum = sums.runningSum(5, c); }) != kNoFailure) break;
            if (sum >= 0.0 && sum < 1.0) {
                // The neighbours of a sum catch a wrong comparison. Around the 0.5 of the first
                // row, the draw just below gives column 1, while 0.5 itself goes on to column 3.
                for (const double d : {std::nextafter(sum, -1.0), sum, std::nextafter(sum, 2.0)})
                    if (d >= 0.0 && d < 1.0) draws.push_back(d);
            }
        }
        TrajectoryWalk walk(model.StringGrid2, '.', steps);
        for (const double d : draws) {
            auto draw = [d] { return d; };
            // The expected column comes from a new TransitionRows for each draw, so it owes
            // nothing to earlier draws. The walk is kept across the draws and only restarted,
            // which also tests its reuse.
            TransitionRows fresh(model.StringGrid2, '.');
            std::int32_t want = 0;
            const std::string wantFailure = failureOf([&] { want = drawColumn(fresh, 5, draw); });
            double got = 0.0;
            walk.restart(kStateR0);
            EXPECT_EQ(failureOf([&] { got = walk.next(draw); }), wantFailure)
                << row[0] << row[1] << " at " << d;
            if (wantFailure == kNoFailure) {
                EXPECT_EQ(got, want) << row[0] << row[1] << " at " << d;
            }
        }
    }
}

class TrajectoryTest : public ::testing::Test {
  protected:
    // Bounds as after a conversion of the default texts.
    TrajectoryTest() {
        // The expected values below rest on these bounds: they give 1.25 for W1, -3.5 for S2, 10
        // for W4 and -10 for S4.
        model.setBounds(0.5, 2, 5, 8);
        model.seedRandom(12345);
    }
    // Returns the failure message, or kNoFailure, so that a test can still look at what a failed
    // run left behind. Repeated calls work on the same model, and its generator is not seeded
    // again in between.
    std::string run(std::int32_t length) {
        model.LiczbaObserwacji = length;
        return failureOf([&] { model.WyznaczTrajektorie(); });
    }
    ModelFixture model;
};

TEST_F(TrajectoryTest, AllMassInR0GivesAFlatLine) {
    model.setAllRows(rowWith(5));
    EXPECT_EQ(run(20), kNoFailure);
    EXPECT_EQ(model.output(), std::vector<std::string>(20, "0"));
    // Trajektoria has one entry more than the list, because entry 0 is the starting value, which
    // is not printed.
    EXPECT_EQ(model.Trajektoria, std::vector<double>(21, 0.0));
}

TEST_F(TrajectoryTest, AlwaysW4ClimbsByTheOuterIncrement) {
    model.setAllRows(rowWith(9));
    EXPECT_EQ(run(4), kNoFailure);
    EXPECT_EQ(model.Trajektoria, (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(model.output(), (std::vector<std::string>{"10", "20", "30", "40"}));
    EXPECT_EQ(model.Wartosci[1], -10);
}

TEST_F(TrajectoryTest, TheStateMovesByItsSymbolsRow) {
    // R0 -> W1 -> S2 -> R0 ... through each state's own row, whatever row the header sits in.
    model.setAllRows(rowWith(1));
    model.setRow(5, rowWith(6));
    model.setRow(6, rowWith(3));
    model.setRow(3, rowWith(5));
    EXPECT_EQ(run(6), kNoFailure);
    EXPECT_EQ(model.output(), (std::vector<std::string>{"1.25", "-2.25", "-2.25", "-1", "-4.5", "-4.5"}));
    EXPECT_EQ(model.Wartosci[3], -3.5);
}

TEST_F(TrajectoryTest, LengthZeroListsNothing) {
    // Old lines are put in the list first, so that an empty list proves the run cleared it.
    model.setOutput({"S4", "R0"});
    EXPECT_EQ(run(0), kNoFailure);
    EXPECT_TRUE(model.output().empty());
    EXPECT_EQ(model.Trajektoria, std::vector<double>{0.0});
}

TEST_F(TrajectoryTest, NegativeLengthsFailAfterClearingAndFillingIncrements) {
    for (const std::int32_t length : {-1, -2, -1000, std::numeric_limits<std::int32_t>::min()}) {
        model.Trajektoria = {0, 1, 2};
        model.setOutput({"S4", "R0"});
        // Zeroed increments show that the run fills them before it rejects the length.
        // Trajektoria, in contrast, must keep its old values.
        model.Wartosci = {};
        EXPECT_EQ(run(length), "Range check error") << length;
        EXPECT_TRUE(model.output().empty());
        EXPECT_EQ(model.Wartosci[9], 10);
        EXPECT_EQ(model.Trajektoria, (std::vector<double>{0, 1, 2}));
    }
}

TEST_F(TrajectoryTest, LengthsBeyondMemoryFailWithoutAllocating) {
    model.setAllRows(rowWith(5));
    model.setMaxTrajectoryLength(1000);
    // The limit is inclusive: 1000 steps pass. The list they leave must be gone after the refused
    // run that follows.
    EXPECT_EQ(run(1000), kNoFailure);
    const std::string message = run(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(message,
              "A trajectory of 2147483647 steps does not fit in memory; the longest allowed is 1000 steps");
    EXPECT_TRUE(model.output().empty());
    // With the default limit the largest length still fails cleanly, before its 16 GB are asked for.
    ModelFixture fresh;
    fresh.LiczbaObserwacji = std::numeric_limits<std::int32_t>::max();
    EXPECT_NE(failureOf([&] { fresh.WyznaczTrajektorie(); }), kNoFailure);
}

TEST_F(TrajectoryTest, EmptyTableFailsAtTheFirstStep) {
    model.setOutput({"S4"});
    // The cell text is refused, not read as zero, so the run ends without a single printed value.
    EXPECT_EQ(run(5), "\"\" is an invalid float");
    EXPECT_TRUE(model.output().empty());
}

TEST_F(TrajectoryTest, RefusedCellStopsAtTheStepThatReachesIt) {
    // R0 -> W1 -> S4 -> W1, and the fourth step walks W1's row past its first cell into a refused text.
    model.setAllRows(rowWith(6));
    model.setRow(6, {"0.5", "bad", "0", "0", "0", "0", "0", "0", "0.5"});
    // The draws 0.5, 0.1 and 0.9 give W1, S4 and W1, hence 1.25, 1.25 - 10 = -8.75 and -7.5. The
    // draw 0.7 passes the 0.5 in W1's row and meets the refused cell. Values printed before the
    // failure stay listed.
    model.scriptDraws({0.5, 0.1, 0.9, 0.7});
    EXPECT_EQ(run(10), "\"bad\" is an invalid float");
    EXPECT_EQ(model.output(), (std::vector<std::string>{"1.25", "-8.75", "-7.5"}));
    EXPECT_EQ(model.drawsLeft(), 0u);
}

TEST_F(TrajectoryTest, SuccessiveRunsContinueTheSequence) {
    model.setAllRows({"0.1", "0.1", "0.1", "0.1", "0.2", "0.1", "0.1", "0.1", "0.1"});
    EXPECT_EQ(run(50), kNoFailure);
    const std::vector<std::string> first = model.output();
    EXPECT_EQ(run(50), kNoFailure);
    // The second run takes up the generator where the first left it, so the same table gives
    // another path.
    EXPECT_NE(model.output(), first);

    // A second model with the same seed, bounds and rows must repeat the first run, so the result
    // depends on these inputs alone.
    ModelFixture again;
    again.setBounds(0.5, 2, 5, 8);
    again.seedRandom(12345);
    again.setAllRows({"0.1", "0.1", "0.1", "0.1", "0.2", "0.1", "0.1", "0.1", "0.1"});
    again.LiczbaObserwacji = 50;
    again.WyznaczTrajektorie();
    EXPECT_EQ(again.output(), first);
}

TEST_F(TrajectoryTest, ListingIsThePrintedTrajectory) {
    model.setAllRows({"0.1", "0.1", "0.1", "0.1", "0.2", "0.1", "0.1", "0.1", "0.1"});
    model.setDecimalSeparator(',');
    EXPECT_EQ(run(500), kNoFailure);
    ASSERT_EQ(model.output().size(), 500u);
    for (std::size_t i = 1; i <= 500; ++i) {
        // The list starts at step 1, so line i - 1 belongs to Trajektoria[i]. Both must use the
        // comma set above.
        EXPECT_EQ(model.output()[i - 1], printNumber(model.Trajektoria[i], ','));
    }
}

TEST_F(TrajectoryTest, OverflowingValuesPrintWithoutFailing) {
    // This bound makes the W4 increment 1e308. Two steps give 2e308, beyond the largest double of
    // about 1.8e308, so the value becomes infinite and the run carries on.
    model.W3Prawy = 1e308;
    model.setAllRows(rowWith(9));
    EXPECT_EQ(run(3), kNoFailure);
    EXPECT_EQ(model.output()[0], "1E308");
    EXPECT_EQ(model.output()[1], "Inf");
}

}  // namespace
}  // namespace markov
