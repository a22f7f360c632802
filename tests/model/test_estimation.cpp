/*
 * Tests the two counters over a model's output list and the command that turns their counts into a
 * 9 by 9 table of transition probabilities. A test loads lines with setOutput, runs a counter or
 * the command, and reads StringGrid2, whose cells are addressed column first, with the symbols as
 * headers in row 0 and column 0. A line counts as a predecessor only when another line follows it.
 * The command goes row by row and fails at the first row whose symbol has no successor, keeping
 * what it wrote before. The last test holds it against a reference built from the counters.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "tests/model/failure.h"
#include "tests/model/model_fixture.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::ModelFixture;

// The empty first line is a predecessor too: it adds one transition, from the empty text to the
// first symbol, and changes no count between symbols.
std::vector<std::string> withLeadingEmpty(std::vector<std::string> symbols) {
    symbols.insert(symbols.begin(), "");
    return symbols;
}

// The six lines make five transitions: empty to R0, R0 to W1, W1 to R0, R0 to R0 and R0 to W1.
// Three of them start at R0 and one at W1. Texts must match in case as well, so "r0" counts
// nothing.
TEST(CounterTest, OnlyPositionsWithASuccessorCount) {
    ModelFixture model;
    model.setOutput(withLeadingEmpty({"R0", "W1", "R0", "R0", "W1"}));
    EXPECT_EQ(model.ZbadajLiczbeWystapienSymbolu("R0"), 3);
    EXPECT_EQ(model.ZbadajLiczbeWystapienSymbolu("W1"), 1);  // the last line is no predecessor
    EXPECT_EQ(model.ZbadajLiczbeWystapienSymbolu("S4"), 0);
    EXPECT_EQ(model.ZbadajLiczbeWystapienSymbolu("r0"), 0);
    EXPECT_EQ(model.ZbadajLiczbeWystapienSymbolu(""), 1);
    EXPECT_EQ(model.ZbadajLiczbeWystapienDwochSymboli("R0", "W1"), 2);
    EXPECT_EQ(model.ZbadajLiczbeWystapienDwochSymboli("R0", "R0"), 1);
    EXPECT_EQ(model.ZbadajLiczbeWystapienDwochSymboli("W1", "R0"), 1);
    EXPECT_EQ(model.ZbadajLiczbeWystapienDwochSymboli("W1", "W1"), 0);
    EXPECT_EQ(model.ZbadajLiczbeWystapienDwochSymboli("", "R0"), 1);
}

// Neither list holds a transition: one has no line, and the only line of the other has no
// successor.
TEST(CounterTest, ShortListsCountNothing) {
    ModelFixture model;
    for (const auto& lines : {std::vector<std::string>{}, std::vector<std::string>{"R0"}}) {
        model.setOutput(lines);
        EXPECT_EQ(model.ZbadajLiczbeWystapienSymbolu("R0"), 0);
        EXPECT_EQ(model.ZbadajLiczbeWystapienDwochSymboli("R0", "R0"), 0);
    }
}

class EstimationTest : public ::testing::Test {
  protected:
    // One known text in every body cell lets a test tell the cells the command wrote from those it
    // never reached.
    void fillBody(const std::string& text) { model.setAllRows(std::vector<std::string>(kStateCount, text)); }
    std::string failure() {
        return failureOf([&] { model.EstymujPrawdopodobienstwa(); });
    }
    ModelFixture model;
};

// S4 heads row 1 and is not in the list, so the very first quotient has a zero denominator and the
// command fails before it writes a cell.
TEST_F(EstimationTest, MissingFirstRowSymbolLeavesTheBodyUnchanged) {
    model.setOutput(withLeadingEmpty({"R0", "W1", "R0", "R0", "W1"}));
    fillBody("old");
    EXPECT_EQ(failure(), "Invalid floating point operation");
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j)
            EXPECT_EQ(model.StringGrid2.cell(j, i), "old");
}

TEST_F(EstimationTest, EveryStateSeenFillsAllCellsWithRowsSummingToOne) {
    // Each symbol is followed by three different ones, once each, so every row has three thirds.
    std::vector<std::string> lines{""};
    // Neighbouring pairs join up as well: round 0 lists states 1, 2, 2, 3, 3, 4, so state 2 is
    // followed by itself and by state 3. What the test rests on is that every state has a
    // successor, so that no row stops the command.
    for (int round = 0; round < 3; ++round)
        for (int k = 1; k <= kStateCount; ++k) {
            lines.emplace_back(symbolOfState(k));
            lines.emplace_back(symbolOfState((k + round) % kStateCount + 1));
        }
    model.setOutput(lines);
    model.EstymujPrawdopodobienstwa();
    for (int i = 1; i <= 9; ++i) {
        long double sum = 0;
        for (int j = 1; j <= 9; ++j) {
            const std::string cell = model.StringGrid2.cell(j, i);
            ASSERT_FALSE(cell.empty()) << j << "," << i;
            const double p = parseNumber(cell, '.');
            EXPECT_GE(p, 0.0);
            EXPECT_LE(p, 1.0);
            sum += p;
        }
        // The cells are rounded texts, so a row need not sum to exactly one: three cells of
        // 0.33333333333333 give 0.99999999999999, which is 1e-14 short.
        EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-13) << "row " << i;
    }
}

TEST_F(EstimationTest, PrintsQuotientsWithThePrinter) {
    model.setOutput(
        withLeadingEmpty({"S4", "S3", "S2", "S1", "R0", "W1", "W2", "W3", "W4", "R0", "S4", "R0", "R0"}));
    model.EstymujPrawdopodobienstwa();
    // Each entry is column, row, text. R0 in row 5 stands four times in the list, but the last one
    // has no successor; the other three go to W1, S4 and R0, hence the thirds.
    const std::vector<std::tuple<int, int, std::string>> cells = {
        {2, 1, "0.5"},
        {5, 1, "0.5"},
        {1, 1, "0"},  // S4 -> S3 once, -> R0 once
        {3, 2, "1"},
        {4, 3, "1"},
        {5, 4, "1"},  // certain moves print without a decimal part
        {1, 5, "0.33333333333333"},
        {5, 5, "0.33333333333333"},
        {6, 5, "0.33333333333333"},
        {4, 5, "0"},
        {5, 9, "1"},
        {9, 9, "0"}};
    for (const auto& [j, i, text] : cells)
        EXPECT_EQ(model.StringGrid2.cell(j, i), text) << j << "," << i;
}

TEST_F(EstimationTest, StopsAtTheFirstRowWithoutSuccessorKeepingEarlierRows) {
    // S4, S3 and S2 have successors; S1 appears only as the last line.
    model.setOutput(withLeadingEmpty({"S4", "S3", "S2", "S4", "S1"}));
    fillBody("old");
    EXPECT_EQ(failure(), "Invalid floating point operation");
    EXPECT_EQ(model.StringGrid2.cell(2, 1), "0.5");  // S4 -> S3 and S4 -> S1
    EXPECT_EQ(model.StringGrid2.cell(4, 1), "0.5");
    EXPECT_EQ(model.StringGrid2.cell(3, 2), "1");  // S3 -> S2
    EXPECT_EQ(model.StringGrid2.cell(1, 3), "1");  // S2 -> S4
    // The last column of row 3 is written, so the row was completed before row 4 failed.
    EXPECT_EQ(model.StringGrid2.cell(9, 3), "0");
    // Row 4 belongs to S1, whose only occurrence has no successor. The symbols of rows 5 to 9 are
    // not in the list at all, but the command has already ended by then.
    for (int i = 4; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j)
            EXPECT_EQ(model.StringGrid2.cell(j, i), "old") << j << "," << i;
}

TEST_F(EstimationTest, TrajectoryValuesInsteadOfSymbolsFailAtTheFirstCell) {
    // The predecessors here are "10" and "20", so the count for S4 is zero.
    model.setOutput({"10", "20", "30"});
    fillBody("old");
    EXPECT_EQ(failure(), "Invalid floating point operation");
    EXPECT_EQ(model.StringGrid2.cell(1, 1), "old");
}

TEST_F(EstimationTest, NonSymbolSuccessorsCountOnlyInTheDenominator) {
    std::vector<std::string> lines{""};
    // Each symbol gets "10" as a successor, which keeps every denominator above zero. The closing
    // pair gives R0 a second transition, to itself. As "10" has no column, rows may sum to less
    // than one: 0 for S4 and 0.5 for R0.
    for (int k = 1; k <= 9; ++k) {
        lines.emplace_back(symbolOfState(k));
        lines.emplace_back("10");
    }
    lines.emplace_back("R0");
    lines.emplace_back("R0");
    model.setOutput(lines);
    model.EstymujPrawdopodobienstwa();
    EXPECT_EQ(model.StringGrid2.cell(5, 5), "0.5");  // R0 -> R0 once of two
    EXPECT_EQ(model.StringGrid2.cell(1, 1), "0");    // S4 -> "10": no column
}

// The command counts everything in one pass; this reference does what the counters define, cell by cell,
// so the two must write the same texts and stop at the same cell for any list and any headers.
struct Outcome {
    // The body row by row, read after the run even when it failed, so that a partly filled table
    // is compared too.
    std::vector<std::string> cells;
    std::string failure;
};

std::vector<std::string> bodyCells(const ModelFixture& model) {
    std::vector<std::string> cells;
    for (int i = 1; i <= kStateCount; ++i)
        for (int j = 1; j <= kStateCount; ++j)
            cells.push_back(model.StringGrid2.cell(j, i));
    return cells;
}

Outcome referenceEstimation(ModelFixture& model) {
    Outcome outcome;
    outcome.failure = failureOf([&] {
        for (int i = 1; i <= kStateCount; ++i)
            for (int j = 1; j <= kStateCount; ++j) {
                // The headers are read from the grid and not taken from symbolOfState, so changed
                // or repeated headers are counted as they stand.
                const std::string a = model.StringGrid2.cell(0, i);
                const std::string b = model.StringGrid2.cell(j, 0);
                const std::int32_t pairs = model.ZbadajLiczbeWystapienDwochSymboli(a, b);
                const std::int32_t singles = model.ZbadajLiczbeWystapienSymbolu(a);
                // Thrown before setCell, so the failing cell keeps its old text. Without this
                // check 0 / 0 in floating point would give a NaN and no exception.
                if (singles == 0) throw MarkovError("Invalid floating point operation");
                model.StringGrid2.setCell(
                    j, i, printNumber(static_cast<double>(static_cast<long double>(pairs) / singles), '.'));
            }
    });
    outcome.cells = bodyCells(model);
    return outcome;
}

Outcome commandEstimation(ModelFixture& model) {
    Outcome outcome;
    outcome.failure = failureOf([&] { model.EstymujPrawdopodobienstwa(); });
    outcome.cells = bodyCells(model);
    return outcome;
}

TEST(EstimationEquivalenceTest, OnePassMatchesCellByCellScans) {
    const std::vector<std::string> texts = {"S4", "S3", "S2", "S1",  "R0", "W1", "W2",  "W3",
                                            "W4", "",   "r0", "R0 ", "W",  "10", "S44", "\t"};
    std::mt19937 random(20261216);
    // The remainder is used in place of a standard distribution, whose results differ between
    // libraries; this way the seed gives the same rounds everywhere.
    const auto pick = [&](std::size_t size) { return static_cast<std::size_t>(random() % size); };
    for (int round = 0; round < 300; ++round) {
        ModelFixture command;
        ModelFixture reference;
        // Mostly the standard headers; sometimes duplicated, empty or odd ones, as a hand-edited table might.
        for (int k = 1; k <= kStateCount; ++k) {
            std::string row(symbolOfState(k));
            std::string column(symbolOfState(k));
            // A third of the rounds change row headers, another third column headers, each header
            // with a chance of one in four. A repeated row header must give two equal rows, and
            // one that is no predecessor must stop the command at its row.
            if (round % 3 == 1 && pick(4) == 0) row = texts[pick(texts.size())];
            if (round % 3 == 2 && pick(4) == 0) column = texts[pick(texts.size())];
            for (ModelFixture* model : {&command, &reference}) {
                model->StringGrid2.setCell(0, k, row);
                model->StringGrid2.setCell(k, 0, column);
            }
        }
        // Every tenth round has 0 to 3 lines, at most two transitions, which cannot serve nine
        // different row symbols; so the early stop is tested as well as full tables.
        const std::size_t length = pick(round % 10 == 0 ? 4 : 400);
        // `texts` starts with the symbols: every other round lists symbols alone.
        const std::size_t alphabet = round % 2 == 0 ? kSymbols.size() : texts.size();
        std::vector<std::string> lines;
        for (std::size_t p = 0; p < length; ++p)
            lines.push_back(texts[pick(alphabet)]);
        command.setOutput(lines);
        reference.setOutput(lines);

        const Outcome expected = referenceEstimation(reference);
        const Outcome actual = commandEstimation(command);
        ASSERT_EQ(actual.failure, expected.failure) << "round " << round;
        // Both grids started equal, so equal cells also show that the two runs stopped at the same
        // place.
        ASSERT_EQ(actual.cells, expected.cells) << "round " << round;
    }
}

}  // namespace
}  // namespace markov
