// markov-batch end to end: the real executable on small fixtures, against exact texts and against what the
// window's model does with the same input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "batch/table_text.h"
#include "model/state_alphabet.h"
#include "tests/batch/batch_run.h"
#include "tests/batch/window_reference.h"

namespace markov::testing {
namespace {

// 400 observations, their lines ended by CR LF. Tests below count on that number: the parts cut at
// 97, 250 and 400, and the line a failure is reported at after 2500 copies. Replacing the example
// file means going through those figures.
const std::string kExamples = readFile(MARKOV_EXAMPLES_DIR "/observations.txt");

// Every symbol once, each followed by the next, W4 by S4: a table of ones on the shifted diagonal.
const std::string kCycle = "-9\n-6\n-3\n-1\n0\n1\n3\n6\n9\n-9\n";
// A row is the state now, a column the state that follows, and the header starts with an empty
// cell. Tests cut and change rows of this text by their exact characters, so another spacing or
// number format here has to be carried into those calls too.
const std::string kCycleTable =
    "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\n"
    "S4\t0\t1\t0\t0\t0\t0\t0\t0\t0\n"
    "S3\t0\t0\t1\t0\t0\t0\t0\t0\t0\n"
    "S2\t0\t0\t0\t1\t0\t0\t0\t0\t0\n"
    "S1\t0\t0\t0\t0\t1\t0\t0\t0\t0\n"
    "R0\t0\t0\t0\t0\t0\t1\t0\t0\t0\n"
    "W1\t0\t0\t0\t0\t0\t0\t1\t0\t0\n"
    "W2\t0\t0\t0\t0\t0\t0\t0\t1\t0\n"
    "W3\t0\t0\t0\t0\t0\t0\t0\t0\t1\n"
    "W4\t1\t0\t0\t0\t0\t0\t0\t0\t0\n";
const std::string kEmptyTable =
    "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\n"
    "S4\t\t\t\t\t\t\t\t\t\nS3\t\t\t\t\t\t\t\t\t\nS2\t\t\t\t\t\t\t\t\t\n"
    "S1\t\t\t\t\t\t\t\t\t\nR0\t\t\t\t\t\t\t\t\t\nW1\t\t\t\t\t\t\t\t\t\n"
    "W2\t\t\t\t\t\t\t\t\t\nW3\t\t\t\t\t\t\t\t\t\nW4\t\t\t\t\t\t\t\t\t\n";
// Every row's whole mass in W4: each step adds W4's increment, whatever the draws.
const std::string kAllW4Table =
    "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\n"
    "S4\t0\t0\t0\t0\t0\t0\t0\t0\t1\nS3\t0\t0\t0\t0\t0\t0\t0\t0\t1\nS2\t0\t0\t0\t0\t0\t0\t0\t0\t1\n"
    "S1\t0\t0\t0\t0\t0\t0\t0\t0\t1\nR0\t0\t0\t0\t0\t0\t0\t0\t0\t1\nW1\t0\t0\t0\t0\t0\t0\t0\t0\t1\n"
    "W2\t0\t0\t0\t0\t0\t0\t0\t0\t1\nW3\t0\t0\t0\t0\t0\t0\t0\t0\t1\nW4\t0\t0\t0\t0\t0\t0\t0\t0\t1\n";

// The message line of a failure: the prefix, the message, the line end; nothing for no failure.
std::string messageLine(const std::string& message) {
    // The empty case lets a run without failure be compared through the same call. The full stop
    // is not added here, so callers pass it as part of the message.
    return message.empty() ? "" : kPrefix + message + "\n";
}

// `text` with its first `from` replaced; a fixture that lacks it is a fault of the test.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces the first occurrence alone, so `from` has to be long enough to mean one place. The
    // throw matters for kPartialTable as well: it is built before main, where an exception that
    // nobody catches ends the whole test program instead of failing one test.
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
    text.replace(at, from.size(), to);
    return text;
}

// `to` may be longer than one character, as for CR LF, or empty, which deletes the character:
// taking the LF out of CR LF leaves lines ended by CR alone.
std::string replacedAll(const std::string& text, char from, const std::string& to) {
    std::string result;
    for (const char c : text)
        result += c == from ? to : std::string(1, c);
    return result;
}

using Case = ExactRun;

class ExactRunTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExactRunTest, GivesExactlyItsOutputMessageAndStatus) {
    expectExactRun(GetParam());
}

// The table a failed estimation leaves in the window: W2 never occurs, rows S4..W1 are written, the
// estimation stops at W2's first cell.
const std::string kPartialTable = [] {
    std::string table = kCycleTable;
    table = replaced(table, "W1\t0\t0\t0\t0\t0\t0\t1\t0\t0\n", "W1\t0\t0\t0\t0\t0\t0\t0\t1\t0\n");
    table = replaced(table, "W2\t0\t0\t0\t0\t0\t0\t0\t1\t0\n", "W2\t\t\t\t\t\t\t\t\t\n");
    table = replaced(table, "W3\t0\t0\t0\t0\t0\t0\t0\t0\t1\n", "W3\t\t\t\t\t\t\t\t\t\n");
    return replaced(table, "W4\t1\t0\t0\t0\t0\t0\t0\t0\t0\n", "W4\t\t\t\t\t\t\t\t\t\n");
}();

// A refused --steps as bad usage gives it: the message, then simulate's usage alone.
std::string simulateUsage(const std::string& message) {
    // Like the other messages expected in the table below, this leaves out the program's prefix
    // and keeps the final line end.
    return message +
           "\nUsage: markov-batch simulate [OPTIONS] [TABLE]\nRun 'markov-batch --help' for more.\n";
}

// What simulate says for an input that is no table at all, `source` being the file's path or standard
// input.
std::string notATable(const std::string& source) {
    return "line 1: " + source +
           " is not a table (10 tab-separated lines as `estimate` prints): make one with `markov-batch "
           "estimate`.\n";
}

// The estimation's failure as markov-batch gives it: which symbol has no successor.
std::string noSuccessor(const std::string& symbol) {
    // The first part is the window's own message for the failed division; the symbol after it is
    // the program's addition. The window comparison below checks the two parts separately.
    return "Invalid floating point operation: " + symbol +
           " is never followed by another line, so its row cannot be estimated.\n";
}

// A bound belongs to the state nearer zero: 0.5 is R0 and 0.51 is W1, 8 is W3 and 8.01 is W4. A
// failing convert keeps the symbols before the bad line, while a failing estimate prints no table.
// Thirds are cut after 14 decimals, not rounded. W4 adds 10 with the last bound at 8 and 10.5 with
// it at 8.5. Byte escapes end their literal before a digit follows, because a hexadecimal escape
// would otherwise take the digit in.
INSTANTIATE_TEST_SUITE_P(
    Commands, ExactRunTest,
    ::testing::Values(
        Case{"ConvertCycle", {"convert"}, kCycle, "S4\nS3\nS2\nS1\nR0\nW1\nW2\nW3\nW4\nS4\n", "", 0},
        Case{"ConvertBoundsBelongToTheStateNearerZero",
             {"convert", "-"},
             "0.5\n0.51\n2\n8\n8.01\n-0.5\n-0.51\n-8\n-9\n0\n",
             "R0\nW1\nW1\nW3\nW4\nR0\nS1\nS3\nS4\nR0\n",
             "",
             0},
        Case{"ConvertOwnBounds",
             {"convert", "--bounds", "1,2,3,4"},
             "1\n1.5\n-4\n4.5\n",
             "R0\nW1\nS3\nW4\n",
             "",
             0},
        Case{"ConvertLineEndsAndSpaces",
             {"convert"},
             "\xEF\xBB\xBF"
             "1\r\n 9 \r-3\r\n",
             "W1\nW4\nS2\n",
             "",
             0},
        Case{"ConvertDecimalComma",
             {"convert", "--decimal-comma", "--bounds", "0,5;2;5;8"},
             "0,6\n-0,6\n0.6\n",
             "W1\nS1\nW1\n",
             "",
             0},
        Case{"ConvertCommaRefusedWithoutTheOption",
             {"convert"},
             "0.6\n0,6\n",
             "W1\n",
             "line 2: \"0,6\" is an invalid float.\n",
             1},
        Case{"ConvertKeepsSymbolsBeforeABadLine",
             {"convert"},
             "1\nx\n3\n",
             "W1\n",
             "line 2: \"x\" is an invalid float.\n",
             1},
        Case{"ConvertEmptyLineBeforeTheFinalOne",
             {"convert"},
             "1\r\n2\r\n\r\n",
             "W1\nW1\n",
             "line 3: \"\" is an invalid float.\n",
             1},
        Case{"ConvertQuotesTheLineAsTheWindowHoldsIt",
             {"convert"},
             "1\n\xFF"
             "2 \n",
             "W1\n",
             "line 2: \"?2 \" is an invalid float.\n",
             1},
        Case{"ConvertKeepsAByteOrderMarkInsideTheFile",
             {"convert"},
             "1\n\xEF\xBB\xBF"
             "2\n",
             "W1\n",
             "line 2: \"\xEF\xBB\xBF"
             "2\" is an invalid float.\n",
             1},
        Case{"ConvertOverflow", {"convert"}, "1e400\n", "", "line 1: Floating point overflow.\n", 1},
        Case{"ConvertOverlongLine",
             {"convert"},
             "3\n" + std::string(70000, '1') + "\n",
             "W2\n",
             "line 2: a line of more than 65536 bytes is an invalid float.\n",
             1},
        Case{"ConvertBadBoundBeforeAnySymbol",
             {"convert", "--bounds", "0.5,x,5,8"},
             "1\n",
             "",
             "\"x\" is an invalid float.\n",
             1},
        Case{"EstimateCycle", {"estimate"}, kCycle, kCycleTable, "", 0},
        Case{
            "EstimateThirdsAreCut",
            {"estimate", "--symbols"},
            "S4\nS3\nS2\nS1\nR0\nW1\nR0\nS1\nR0\nW2\nW3\nW4\nS4\n",
            replaced(replaced(kCycleTable, "R0\t0\t0\t0\t0\t0\t1\t0\t0\t0\n",
                              "R0\t0\t0\t0\t0.33333333333333\t0\t0.33333333333333\t0.33333333333333\t0\t0\n"),
                     "W1\t0\t0\t0\t0\t0\t0\t1\t0\t0\n", "W1\t0\t0\t0\t0\t1\t0\t0\t0\t0\n"),
            "",
            0},
        Case{"EstimateWithoutS4PrintsNoTable",
             {"estimate", "--symbols"},
             "R0\nW1\nR0\nS1\nR0\nR0\n",
             "",
             noSuccessor("S4"),
             1},
        Case{"EstimateNamesTheFirstSymbolWithoutSuccessor",
             {"estimate"},
             "-9\n-6\n-3\n-1\n0\n1\n6\n9\n-9\n",
             "",
             noSuccessor("W2"),
             1},
        Case{"EstimateBadLineWritesNoTable",
             {"estimate"},
             "1\n2\nabc\n",
             "",
             "line 3: \"abc\" is an invalid float.\n",
             1},
        Case{"SimulateStopsInTheRowAFailedEstimationLeftEmpty",
             {"simulate", "--steps", "5", "--seed", "1"},
             kPartialTable,
             "1.25\n7.75\n",  // R0 to W1 to W3, whose row is empty
             "line 9: \"\" is an invalid float.\n",
             1},
        Case{"SimulateAddsW4sIncrement",
             {"simulate", "--steps", "3", "--seed", "1"},
             kAllW4Table,
             "10\n20\n30\n",
             "",
             0},
        Case{"SimulateOwnBoundsAndComma",
             {"simulate", "--seed", "1", "--steps", "3", "--decimal-comma", "--bounds", "0,5;2;5;8,5"},
             kAllW4Table,
             "10,5\n21\n31,5\n",
             "",
             0},
        Case{"SimulateZeroSteps", {"simulate", "--seed", "1", "--steps", "0"}, kAllW4Table, "", "", 0},
        Case{"SimulateOnAFailedEstimationsTable",
             {"simulate", "--seed", "1", "--steps", "5"},
             kEmptyTable,
             "",
             "line 6: \"\" is an invalid float.\n",
             1},
        Case{"SimulateKeepsPointsBeforeABadCell",
             {"simulate", "--seed", "1", "--steps", "5"},
             replaced(replaced(kAllW4Table, "R0\t0\t0\t0\t0\t0\t0\t0\t0\t1\n",
                               "R0\t0\t0\t0\t0\t0\t1\t0\t0\t0\n"),
                      "W1\t0\t0\t0\t0\t0\t0\t0\t0\t1\n", "W1\tx\t0\t0\t0\t0\t0\t0\t0\t1\n"),
             "1.25\n",
             "line 7: \"x\" is an invalid float.\n",
             1},
        Case{"SimulateWindowsLengthText",
             {"simulate", "--seed", "1", "--steps", "$3"},
             kAllW4Table,
             "10\n20\n30\n",
             "",
             0},
        Case{"SimulateBadLength",
             {"simulate", "--seed", "1", "--steps", "12.0"},
             kAllW4Table,
             "",
             simulateUsage("--steps takes a whole number from 0 to 2147483647, not \"12.0\""),
             2},
        Case{"SimulateReadsTheLengthBeforeTheTable",
             {"simulate", "--seed", "1", "--steps", "x", "/nonexistent/table.txt"},
             "",
             "",
             simulateUsage("--steps takes a whole number from 0 to 2147483647, not \"x\""),
             2},
        Case{"SimulateNegativeLength",
             {"simulate", "--seed", "1", "--steps", "-1"},
             kAllW4Table,
             "",
             simulateUsage("--steps takes a whole number from 0 to 2147483647, not \"-1\""),
             2},
        Case{"SimulatePastedTableWithoutFinalLineEnd",
             {"simulate", "--seed", "1", "--steps", "2"},
             kAllW4Table.substr(0, kAllW4Table.size() - 1),
             "10\n20\n",
             "",
             0},
        Case{"SimulateTableWithCrLf",
             {"simulate", "--seed", "1", "--steps", "1"},
             replacedAll(kAllW4Table, '\n', "\r\n"),
             "10\n",
             "",
             0},
        Case{"SimulateTableWithWrongHeaders",
             {"simulate", "--seed", "1", "--steps", "1"},
             replaced(kAllW4Table, "\tR0\t", "\tr0\t"),
             "",
             "line 1: the header line is an empty cell, then S4 S3 S2 S1 R0 W1 W2 W3 W4.\n",
             1},
        Case{"SimulateTableWithAShortLine",
             {"simulate", "--seed", "1", "--steps", "1"},
             replaced(kAllW4Table, "S2\t0\t0\t0\t0\t0\t0\t0\t0\t1\n", "S2\t0\t0\t0\t0\t0\t0\t0\t0\n"),
             "",
             "line 4: a table line has 10 cells separated by tabs, this one has 9.\n",
             1},
        Case{"SimulateTableWithRowsSwapped",
             {"simulate", "--seed", "1", "--steps", "1"},
             replaced(kAllW4Table, "S3\t0\t0", "S2\t0\t0"),
             "",
             "line 3: this line of the table starts with S3.\n",
             1},
        Case{"SimulateTableCutShort",
             {"simulate", "--seed", "1", "--steps", "1"},
             kAllW4Table.substr(0, kAllW4Table.find("\nS1\t") + 1),
             "",
             "line 5: the table is cut short: it needs 10 lines, a header line and one line per symbol.\n",
             1},
        Case{"SimulateTableWithMore",
             {"simulate", "--seed", "1", "--steps", "1"},
             kAllW4Table + "\nextra\n",
             "",
             "line 11: the table ends after 10 lines, a header line and one line per symbol.\n",
             1},
        Case{"SimulateTableWithOnlyItsHeader",
             {"simulate", "--seed", "1", "--steps", "1"},
             kAllW4Table.substr(0, kAllW4Table.find('\n') + 1),
             "",
             "line 2: the table is cut short: it needs 10 lines, a header line and one line per symbol.\n",
             1},
        // Files that are no table at all are told so, and what to do, rather than what a table line
        // lacks.
        Case{"SimulateOnObservations",
             {"simulate", "--seed", "1", "--steps", "1"},
             kCycle,
             "",
             notATable("standard input"),
             1},
        Case{"SimulateOnCounts",
             {"simulate", "--seed", "1", "--steps", "1", "--paths", "2"},
             "markov-batch counts 2\nlines\t10\nfirst\tS4\tS3\nlast\tW4\tS4\n",
             "",
             notATable("standard input"),
             1},
        Case{"SimulateOnAShortFile",
             {"simulate", "--seed", "1", "--steps", "1"},
             "1\n2\n",
             "",
             notATable("standard input"),
             1},
        Case{"SimulateOnNothing",
             {"simulate", "--seed", "1", "--steps", "1"},
             "",
             "",
             notATable("standard input"),
             1},
        Case{"SimulateOnEmptyLines",
             {"simulate", "--seed", "1", "--steps", "1"},
             "\n\n\n",
             "",
             notATable("standard input"),
             1},
        Case{"SimulateOnSpacesForTabs",
             {"simulate", "--seed", "1", "--steps", "1"},
             replacedAll(kAllW4Table, '\t', "    "),
             "",
             notATable("standard input"),
             1}));

// Tables read from a file are named by their path in the message for one that is none.
TEST(TableFileTest, AFileThatIsNoTableIsNamed) {
    const TempDir dir;
    const std::string counts = dir.write("counts.txt", runBatch({"estimate", "--counts"}, kExamples).out);
    const std::string observations = dir.write("observations.txt", kExamples);
    // Far above the table's limit of 1 MiB: the first line tells what it is.
    std::string many;
    // Whole copies are added until the text passes 2 MiB, twice the table's limit. size_t{2} makes
    // the shift run in the type it is compared with.
    while (many.size() <= (std::size_t{2} << 20))
        many += kExamples;
    const std::string big = dir.write("big.txt", many);
    for (const std::string& file : {counts, observations, big}) {
        // The files are tried with one path and with several, because both forms of the command
        // must recognise them and give the same message.
        for (const std::vector<std::string>& fan :
             {std::vector<std::string>{}, std::vector<std::string>{"--paths", "3"}}) {
            std::vector<std::string> arguments{"simulate", "--steps", "5", "--seed", "1", file};
            arguments.insert(arguments.end(), fan.begin(), fan.end());
            const RunResult result = runBatch(arguments);
            EXPECT_EQ(result.err, kPrefix + notATable(file)) << file;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.status, 1);
        }
    }
    // A long file that starts as a table is still told it is too long.
    const std::string longTable =
        dir.write("long.txt", kAllW4Table + std::string(std::size_t{2} << 20, '\n'));
    // The table itself is valid and 2 MiB of line feeds follow it, so the refusal must come from
    // the length and not from the content.
    EXPECT_EQ(runBatch({"simulate", "--steps", "1", "--seed", "1", longTable}).err,
              messageLine("the table is longer than 1048576 bytes; it has 10 short lines."));
    // The same table from the file gives what it gives through standard input.
    const std::string table = dir.write("table.txt", kCycleTable);
    // 40 steps take the cycle round more than four times, so the rows of the table are all read in
    // both runs.
    EXPECT_EQ(runBatch({"simulate", "--steps", "40", "--seed", "3", table}).out,
              runBatch({"simulate", "--steps", "40", "--seed", "3"}, kCycleTable).out);
}

// Bad usage: the usage text on standard error, nothing on standard output, status 2.
class UsageTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageTest, PrintsTheUsageAndExitsWithTwo) {
    // The input is a series that convert and estimate would accept, so a command that ran in spite
    // of its bad arguments would print something and fail the check on the output.
    const RunResult result = runBatch(GetParam(), kCycle);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The usage of the command named, or of convert among all when none is.
    const std::string command =
        GetParam().empty() || GetParam()[0] == "frobnicate" ? "convert" : GetParam()[0];
    EXPECT_NE(result.err.find("Usage: markov-batch " + command), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("markov-batch: ", 0), 0u) << result.err;
}

// The bounds are refused with three values and with five, on either side of the four needed.
// 4294967296 is one more than the largest seed that a single path takes, which the simulation test
// below uses, and simulate alone lacks its --steps.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsageTest,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"frobnicate"},
                      std::vector<std::string>{"convert", "--frobnicate"},
                      std::vector<std::string>{"convert", "a", "b"},
                      std::vector<std::string>{"convert", "--bounds", "1,2,3"},
                      std::vector<std::string>{"convert", "--bounds", "1,2,3,4,5"},
                      std::vector<std::string>{"convert", "--bounds"},
                      std::vector<std::string>{"estimate", "--symbols", "--bounds", "1,2,3,4"},
                      std::vector<std::string>{"estimate", "--from-counts", "a", "--symbols"},
                      std::vector<std::string>{"estimate", "--from-counts"},
                      std::vector<std::string>{"estimate", "--jobs", "0"},
                      std::vector<std::string>{"simulate"},
                      std::vector<std::string>{"simulate", "--steps", "3", "--seed", "-1"},
                      std::vector<std::string>{"simulate", "--steps", "3", "--seed", "4294967296"},
                      std::vector<std::string>{"simulate", "--steps", "3", "--seed", "7x"}));

TEST(SeedTest, SeedsAreDecimalWhateverTheirLeadingZeros) {
    // In the cycle table each state has a single successor, so this checks that the seed is
    // accepted in its different spellings and that the output stays the same.
    const RunResult ten = runBatch({"simulate", "--steps", "50", "--seed", "10"}, kCycleTable);
    ASSERT_EQ(ten.status, 0);
    EXPECT_EQ(runBatch({"simulate", "--steps", "50", "--seed", "010"}, kCycleTable).out, ten.out);
    EXPECT_EQ(runBatch({"simulate", "--steps", "50", "--seed", "0"}, kCycleTable).status, 0);
    // Forms that a lenient number parser would let through: a hexadecimal prefix, a plus sign, a
    // leading space and an empty text.
    for (const char* bad : {"0x10", "+1", " 1", ""})
        EXPECT_EQ(runBatch({"simulate", "--steps", "5", "--seed", bad}, kCycleTable).status, 2) << bad;
}

// `count` lines of `line`, each with its line end.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int k = 0; k < count; ++k)
        text += line + "\n";
    return text;
}

// The note on standard error for a series that looks like levels, `percent` of it in S4 or W4.
std::string levelsNote(const std::string& percent) {
    // The prefix is part of the result, unlike in simulateUsage or notATable, so this compares
    // directly with standard error. `percent` is text because the share is printed as a whole
    // number, rounded down.
    return kPrefix + "note: " + percent +
           " % of the observations fall into S4 or W4: the file may hold levels (prices) rather than "
           "changes; "
           "`markov-batch changes` makes changes of a column of levels, and `markov-batch bounds` suggests "
           "bounds that fill the nine states\n";
}

// Prices as a file of levels holds them: every one of them above W3's bound, so all W4.
const std::string kLevels = [] {
    // 30 prices, from 1000.5 to 1029.5. That is above the 20 observations the note needs, and it
    // is the number of W4 lines that a test below expects.
    std::string text;
    for (int price = 1000; price < 1030; ++price)
        text += std::to_string(price) + ".5\n";
    return text;
}();

struct NoteCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string percent;  // in the note; empty for no note
    int status;
};

// GoogleTest finds this by argument lookup and prints the name when a case fails; without it the
// struct would be shown as raw bytes.
void PrintTo(const NoteCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameterised cases run under the name Commands/LevelsNoteTest, so the plain tests called
// LevelsNoteTest below form a suite of their own and do not use this class.
class LevelsNoteTest : public ::testing::TestWithParam<NoteCase> {};

// The note comes beside the output, which it leaves as it is, with the exit status.
TEST_P(LevelsNoteTest, NotesASeriesMostlyInS4AndW4) {
    const NoteCase& c = GetParam();
    const RunResult result = runBatch(c.arguments, c.input);
    // Searched by a phrase from the middle of the note, so a note with another percentage is found
    // as well. Where one is expected it must come first on standard error, and the second search
    // starts one character further on to catch a repeat.
    const std::size_t note = result.err.find("fall into S4 or W4");
    if (c.percent.empty()) {
        EXPECT_EQ(note, std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err.rfind(levelsNote(c.percent), 0), 0u) << result.err;
        EXPECT_EQ(result.err.find("fall into S4 or W4", note + 1), std::string::npos) << "noted twice";
    }
    EXPECT_EQ(result.status, c.status) << result.err;
}

// The share must be above 95 % and the observations at least 20. 20 of 21 is 95.2 % and is noted
// as 95, while 19 of 20 is exactly 95 % and is not; 20 values out of 20 are noted, 19 out of 19
// are not. With the bounds 100, 500, 1000 and 5000 the prices fall into W3, so nothing is said. A
// conversion that fails before the end gives its failure without the note.
INSTANTIATE_TEST_SUITE_P(
    Commands, LevelsNoteTest,
    ::testing::Values(NoteCase{"ConvertLevels", {"convert"}, kLevels, "100", 0},
                      // Levels leave S4 without a successor: the note tells why the estimation fails.
                      NoteCase{"EstimateLevels", {"estimate"}, kLevels, "100", 1},
                      NoteCase{"EstimateLevelsCounts", {"estimate", "--counts"}, kLevels, "100", 0},
                      NoteCase{"DescribeLevels", {"describe"}, kLevels, "100", 0},
                      NoteCase{"NegativeLevels", {"convert"}, repeated("-2500", 25), "100", 0},
                      NoteCase{
                          "BothEnds", {"convert"}, repeated("-20", 12) + repeated("20", 12) + "0\n", "96", 0},
                      // The share rounded down: 193 of 200 is 96.5 %.
                      NoteCase{"EstimateThatSucceeds", {"estimate"}, kCycle + repeated("9", 190), "96", 0},
                      NoteCase{"JustAbove", {"convert"}, repeated("9", 20) + "0\n", "95", 0},
                      NoteCase{"ExactlyTheShareIsNoNote", {"convert"}, repeated("9", 19) + "0\n", "", 0},
                      NoteCase{"TwentyObservations", {"convert"}, repeated("9", 20), "100", 0},
                      NoteCase{"TooFewToSay", {"convert"}, repeated("9", 19), "", 0},
                      NoteCase{"OwnBounds", {"convert", "--bounds", "100,500,1000,5000"}, kLevels, "", 0},
                      NoteCase{"Changes", {"describe"}, kExamples, "", 0},
                      NoteCase{"SymbolsAreNoNumbers", {"estimate", "--symbols"}, repeated("W4", 30), "", 1},
                      NoteCase{"DescribeSymbols", {"describe", "--symbols"}, repeated("W4", 30), "", 0},
                      NoteCase{"ConvertFailsBeforeTheEnd", {"convert"}, kLevels + "x\n", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LevelsNoteTest, ConvertsOutputIsUnchanged) {
    const RunResult result = runBatch({"convert"}, kLevels);
    EXPECT_EQ(result.out, repeated("W4", 30));
    EXPECT_EQ(result.err, levelsNote("100"));
}

// Counts files of numbers say it too; the parts' observations are added up before the floor is applied.
TEST(LevelsNoteTest, CountsOfNumbersSayItToo) {
    const TempDir dir;
    // Runs the program and stores what it prints under `name`, returning the path to hand to
    // --from-counts.
    const auto countsFile = [&](const std::string& name, const std::vector<std::string>& arguments,
                                const std::string& input) {
        return dir.write(name, runBatch(arguments, input).out);
    };
    // 12 observations in W4 and 8 in S4: each part stays below the floor of 20, and together they
    // just reach it.
    const std::string first = countsFile("first", {"estimate", "--counts"}, repeated("9", 12));
    const std::string second = countsFile("second", {"estimate", "--counts"}, repeated("-9", 8));
    const std::string symbols =
        countsFile("symbols", {"estimate", "--counts", "--symbols"}, repeated("W4", 30));
    // The note comes first and the failure after it. S4 follows itself in the second part, so its
    // row can be estimated, and S3 is the first symbol without a successor.
    EXPECT_EQ(runBatch({"estimate", "--from-counts", first, second}).err,
              levelsNote("100") + kPrefix + noSuccessor("S3"));
    EXPECT_EQ(runBatch({"estimate", "--counts", "--from-counts", first, second}).err, levelsNote("100"));
    EXPECT_EQ(runBatch({"describe", "--from-counts", first, second}).err.rfind(levelsNote("100"), 0), 0u);
    // One part alone is below the floor.
    EXPECT_EQ(runBatch({"estimate", "--counts", "--from-counts", first}).err, "");
    // 30 lines of W4 would be noted if they were numbers. The counts file keeps the knowledge that
    // they were symbols, so merging must stay silent about levels.
    const RunResult symbolsMerged = runBatch({"describe", "--from-counts", symbols});
    EXPECT_EQ(symbolsMerged.err.find("fall into S4 or W4"), std::string::npos) << symbolsMerged.err;
}

TEST(HelpTest, HelpAndVersionSucceed) {
    const RunResult help = runBatch({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part :
         {"convert", "estimate", "simulate", "--from-counts", "Counts format", "--seed", "Failures"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const RunResult commandHelp = runBatch({"estimate", "--help"});
    EXPECT_EQ(commandHelp.status, 0);
    EXPECT_NE(commandHelp.out.find("--symbols"), std::string::npos);
    const RunResult version = runBatch({"--version"});
    EXPECT_EQ(version.status, 0);
    // MARKOV_VERSION is a string literal joined at compile time, so the program and this test have
    // to be built with the same value.
    EXPECT_EQ(version.out, "markov-batch " MARKOV_VERSION "\n");
}

TEST(FileTest, UnreadableFilesGiveTheLoadMessage) {
    const TempDir dir;
    const std::string missing = (dir.path() / "missing.txt").string();
    // The second name is a folder that exists. It must be refused with the same message as a
    // missing file, and not be read as an empty series.
    for (const std::string& name : {missing, dir.path().string()}) {
        for (const char* command : {"convert", "estimate"}) {
            const RunResult result = runBatch({command, name});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, messageLine("Unable to open file \"" + name + "\"."));
        }
    }
    // A name that looks like an option is a file after "--".
    dir.write("-1", kCycle);
    // The third argument is the folder the program runs in, which the relative name "-1" needs.
    // Without "--" the name would be taken for an option.
    const RunResult dashed = runBatch({"convert", "--", "-1"}, "", dir.path().string());
    EXPECT_EQ(dashed.out, "S4\nS3\nS2\nS1\nR0\nW1\nW2\nW3\nW4\nS4\n");
    EXPECT_EQ(dashed.status, 0);
}

// Output that cannot be written is a failure too, not a silent success.
TEST(FileTest, UnwritableOutputIsAFailure) {
    if (fullDevice().empty()) GTEST_SKIP() << "this system has no device that is always full";
    for (const char* command : {"convert", "estimate"}) {
        // The result is a few short lines, so a program that buffers its output may not meet the
        // full device before the last flush. The status has to take that late failure into
        // account.
        const RunResult full = runBatch({command}, kCycle, "", fullDevice());
        EXPECT_EQ(full.err, messageLine("Unable to write the output."));
        EXPECT_EQ(full.status, 1);
    }
}

TEST(HelpTest, HelpAndVersionToAFullDiskFail) {
    if (fullDevice().empty()) GTEST_SKIP() << "this system has no device that is always full";
    // Help and version texts are printed without any series being read, so their writes need the
    // same check as a command's result. The vector type is spelled out because the nested braces
    // alone do not tell the loop what they hold.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"estimate", "--help"}, {"simulate", "--help"}}) {
        const RunResult full = runBatch(arguments, "", "", fullDevice());
        EXPECT_EQ(full.err, messageLine("Unable to write the output.")) << arguments[0];
        EXPECT_EQ(full.status, 1) << arguments[0];
    }
}

// The names in a folder, sorted: what a run left there.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    // A directory iterator gives the entries in no fixed order, so they are sorted before tests
    // compare them with a list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Ten thousand numbers whose symbols fill more than one block of output before a line fails.
const std::string kLongThenBad = [] {
    std::string text;
    for (int k = 0; k < 30000; ++k)
        text += k % 2 == 0 ? "1.5\n" : "-3\n";
    return text + "abc\n";
}();

// What an --output run is given: the command line without --output, and standard input.
struct OutputCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> withOutput(std::vector<std::string> arguments, const std::string& file) {
    // The option goes right after the command's name, so `arguments` must hold at least that name.
    // The vector is taken by value, which leaves the test's parameter as it was for the plain run.
    arguments.insert(arguments.begin() + 1, {"--output", file});
    return arguments;
}

// Longer than every result below, so that a result written over it without truncation shows.
const std::string kOldContents = std::string(300, 'x') + "\n";

class OutputSuccessTest : public ::testing::TestWithParam<OutputCase> {};

// The file gets exactly what standard output gets, replaces what it held, and has a new file's mode.
TEST_P(OutputSuccessTest, FileHoldsTheStandardOutputResult) {
    const RunResult plain = runBatch(GetParam().arguments, GetParam().input);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // An empty result would make the comparison of the file pass for a command that wrote nothing.
    ASSERT_FALSE(plain.out.empty());
    const TempDir dir;
    const std::string file = dir.write("result.txt", kOldContents);
    const RunResult written = runBatch(withOutput(GetParam().arguments, file), GetParam().input);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    // The same messages, the unseeded run's seed aside.
    const auto withoutDigits = [](std::string text) {
        std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
        return text;
    };
    EXPECT_EQ(withoutDigits(written.err), withoutDigits(plain.err));
    EXPECT_EQ(readFile(file), plain.out);
    // The old file is the one name left, so a temporary file must have been renamed over it or
    // removed.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"result.txt"});
    // The fresh file is made after the folder was listed, or it would show up there. It shows
    // which mode a newly created file gets under the current settings; a result that kept the
    // tighter mode of a temporary file would differ.
    const std::string fresh = dir.write("fresh", "");
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::status(fresh).permissions());
}

// The unseeded simulation uses the table that leads to W4 from every row, so its two runs agree
// though their seeds differ. The seeded ones can use a table with more states.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, OutputSuccessTest,
    ::testing::Values(
        OutputCase{"Convert", {"convert"}, kCycle},
        OutputCase{"Changes", {"changes", "--column", "Close"}, "Date,Close\nmon,10\ntue,12.5\nwed,11\n"},
        OutputCase{"Estimate", {"estimate"}, kCycle},
        OutputCase{"EstimateCounts", {"estimate", "--counts"}, kCycle},
        OutputCase{"Describe", {"describe"}, kExamples},
        OutputCase{"DescribeJson", {"describe", "--json"}, kExamples},
        OutputCase{"Simulate", {"simulate", "--steps", "30", "--seed", "7"}, kCycleTable},
        OutputCase{"SimulateUnseeded", {"simulate", "--steps", "30"}, kAllW4Table},
        OutputCase{"SimulateFan", {"simulate", "--steps", "12", "--seed", "7", "--paths", "9"}, kCycleTable}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that fails, also after some of its output went out: the old file stays, no temporary is left.
struct OutputFailureCase {
    // The command line and input, kept without --output as in the success cases, so that the same
    // helper can add it.
    OutputCase run;
    std::string err;
    int status;
};

void PrintTo(const OutputFailureCase& c, std::ostream* os) {
    *os << c.run.name;
}

class OutputFailureTest : public ::testing::TestWithParam<OutputFailureCase> {};

TEST_P(OutputFailureTest, OldFileStaysAndNoTemporaryIsLeft) {
    const OutputFailureCase& c = GetParam();
    const TempDir dir;
    const std::string file = dir.write("result.txt", kOldContents);
    const RunResult failed = runBatch(withOutput(c.run.arguments, file), c.run.input);
    EXPECT_EQ(failed.status, c.status);
    EXPECT_EQ(failed.out, "");
    // `err` is the start of the message without the prefix; a shorter text in a case leaves the
    // rest of the wording open.
    EXPECT_EQ(failed.err.rfind(kPrefix + c.err, 0), 0u) << failed.err;
    // The long old contents show a file opened for writing too early: truncation would shorten
    // them, and partial output would replace their start.
    EXPECT_EQ(readFile(file), kOldContents);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"result.txt"});
}

// The first two cases fail after more output than a small buffer holds, so part of the result has
// already been written. The bad cell is in S2's row: the walk from R0 passes W1, W2, W3, W4, S4
// and S3 and reaches it after seven points, far before the 100000 steps asked for.
INSTANTIATE_TEST_SUITE_P(
    Commands, OutputFailureTest,
    ::testing::Values(
        OutputFailureCase{
            {"ConvertHalfWay", {"convert"}, kLongThenBad}, "line 30001: \"abc\" is an invalid float.\n", 1},
        OutputFailureCase{{"ChangesHalfWay", {"changes"}, "Close\n" + kLongThenBad}, "line 30002: ", 1},
        OutputFailureCase{
            {"EstimateNoSuccessor", {"estimate"}, "1\n"}, "Invalid floating point operation", 1},
        OutputFailureCase{{"DescribeBadLevel", {"describe", "--level", "2"}, kCycle}, "--level", 2},
        OutputFailureCase{{"SimulateBadCell",
                           {"simulate", "--steps", "100000", "--seed", "1"},
                           replaced(kCycleTable, "S2\t0\t0\t0\t1", "S2\t0\t0\t0\tx")},
                          "line 4: ",
                          1}),
    [](const auto& info) { return std::string(info.param.run.name); });

TEST(OutputFileTest, MissingFolderIsAClearFailure) {
    const TempDir dir;
    const std::string folder = (dir.path() / "missing").string();
    const std::string file = folder + "/result.txt";
    const RunResult result = runBatch({"convert", "--output", file}, kCycle);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, messageLine("Unable to create file \"" + file + "\": the folder \"" + folder +
                                      "\" does not exist."));
    // The missing folder is not created on the way, and nothing is left beside it.
    EXPECT_TRUE(namesIn(dir.path()).empty());
    // A folder's own name takes no result either.
    const RunResult intoFolder = runBatch({"convert", "--output", dir.path().string()}, kCycle);
    EXPECT_EQ(intoFolder.status, 1);
    EXPECT_EQ(intoFolder.err,
              messageLine("Unable to create file \"" + dir.path().string() + "\": it is a folder."));
}

// The file is replaced only once the input is read: a command may write over its own input.
TEST(OutputFileTest, ResultMayReplaceItsOwnInput) {
    const TempDir dir;
    const std::string file = dir.write("series.txt", kCycle);
    // The first `file` belongs to --output, the second is the series to read. Opening the result
    // in place at the start would empty the input before it was read.
    const RunResult result = runBatch({"convert", "--output", file, file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(file), "S4\nS3\nS2\nS1\nR0\nW1\nW2\nW3\nW4\nS4\n");
}

#ifndef _WIN32
// Stopped during a long simulation, once part of its output is in the temporary file: the program ends
// by the signal, the old file stays, the temporary file is gone.
TEST(OutputFileTest, SignalDuringALongSimulationLeavesTheOldFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const TempDir inputs;
        const std::string table = inputs.write("table.txt", kCycleTable);
        const std::string in = inputs.write("stdin", "");
        // The result gets a folder apart from the inputs and the captured streams, so whatever
        // appears here beside result.txt is the temporary file.
        const TempDir dir;
        const std::string file = dir.write("result.txt", kOldContents);
        // 2000000000 steps are just inside the limit of 2147483647 and take far longer than the
        // test waits, so the program is still writing when the signal comes.
        RunningBatch run({"simulate", "--steps", "2000000000", "--seed", "1", "--output", file, table}, in,
                         (inputs.path() / "stdout").string(), (inputs.path() / "stderr").string());
        bool writing = false;
        // Looks every 10 ms, for about 20 seconds at most, until a second file in the folder holds
        // some bytes. Stopping earlier could hit the program before it had any output to clean up,
        // and the test would show nothing.
        for (int wait = 0; wait < 2000 && !writing; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                writing = writing || (entry.path().filename() != "result.txt" && entry.file_size() > 0);
        }
        ASSERT_TRUE(writing) << "the temporary file never got output";
        // stop gives back the signal that ended the program. An ordinary exit after the cleanup
        // would not do: the caller has to see that the run was interrupted.
        EXPECT_EQ(run.stop(signal), signal);
        EXPECT_EQ(readFile(file), kOldContents);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"result.txt"});
        EXPECT_EQ(readFile(inputs.path() / "stdout"), "");
    }
}
#endif

// The window's lines of a text, each with an LF after it.
std::vector<std::string> linesOf(const std::string& text) {
    // The LF is added to a last line that had none as well, so line.size() - 1 is the length of
    // the line's own text whatever ended it in the input.
    const MemoryLines lines = windowLines(text);
    std::vector<std::string> result;
    for (std::size_t p = 0; p < lines.count(); ++p)
        result.push_back(std::string(lines.line(p)) + "\n");
    return result;
}

// Joins the lines from `begin` up to but not including `end`, which may not exceed their number.
// Equal positions give an empty text, which the tests use for an empty part.
std::string joined(const std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t k = begin; k < end; ++k)
        text += lines[k];
    return text;
}

// The cells of an estimate output: ten lines of ten tab-separated cells.
std::vector<std::vector<std::string>> cellsOf(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : linesOf(table)) {
        std::vector<std::string> cells;
        std::string cell;
        // The LF that linesOf added is cut off first, or it would end up in the last cell.
        for (const char c : line.substr(0, line.size() - 1)) {
            if (c == '\t') {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell.push_back(c);
            }
        }
        // The last cell has no tab after it and is added here, also when it is empty: nine tabs
        // make ten cells. The tab that starts the header line gives the empty cell in its corner.
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

void expectTableEqualsWindow(const std::string& output, const MemoryGrid& window) {
    const auto rows = cellsOf(output);
    // In a helper like this ASSERT leaves just the helper, and the test goes on. It is needed
    // before the loop, which would otherwise read past the end of a short table.
    ASSERT_EQ(rows.size(), 10u);
    for (int row = 0; row < 10; ++row) {
        ASSERT_EQ(rows[static_cast<std::size_t>(row)].size(), 10u) << row;
        // The window's grid takes the column first, the parsed text the row. Row 0 and column 0
        // are compared too, so the headers have to match as well as the probabilities.
        for (int column = 0; column < 10; ++column)
            EXPECT_EQ(rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
                      window.cell(column, row))
                << "cell [" << column << ", " << row << "]";
    }
}

// Inputs the window and the program must treat alike, with the bounds and separator to use.
struct WindowCase {
    // The bounds stay text, as they are typed in the window, because their reading with the chosen
    // decimal separator is part of what is compared.
    const char* name;
    std::string bytes;
    std::array<std::string, 4> bounds;
    char separator;
};

// The case that fails in the middle has no 3 and so no W2, and its estimation stops at that row;
// the one that fails at once has W1 alone and stops at S4. The bounds 3, 1, 5, 2 are out of order
// on purpose: whatever the window makes of them, the program must do the same.
std::vector<WindowCase> windowCases() {
    return {{"Examples", kExamples, {"0.5", "2", "5", "8"}, '.'},
            {"ExamplesNarrowBounds", kExamples, {"0.1", "0.5", "1", "1.5"}, '.'},
            {"ExamplesCommaCrLf",
             [] {
                 // Turns the examples into a file with decimal commas: the LF of linesOf is
                 // dropped, the points become commas, and CR LF is put at the end of each line.
                 std::string text;
                 for (const std::string& line : linesOf(kExamples))
                     text += replacedAll(line.substr(0, line.size() - 1), '.', ",") + "\r\n";
                 return text;
             }(),
             {"0,5", "2", "5", "8"},
             ','},
            {"FailsInTheMiddle", "-9\n-6\n-3\n-1\n0\n1\n6\n9\n-9\n", {"0.5", "2", "5", "8"}, '.'},
            {"FailsAtOnce", "1\n2\n", {"0.5", "2", "5", "8"}, '.'},
            {"UnorderedBounds", kExamples, {"3", "1", "5", "2"}, '.'}};
}

std::vector<std::string> boundsArguments(const WindowCase& c) {
    // The list separator has to differ from the decimal separator, or "0,5" would be split into
    // two bounds.
    const char between = c.separator == ',' ? ';' : ',';
    std::vector<std::string> arguments{
        "--bounds", c.bounds[0] + between + c.bounds[1] + between + c.bounds[2] + between + c.bounds[3]};
    if (c.separator == ',') arguments.push_back("--decimal-comma");
    return arguments;
}

TEST(WindowEquivalenceTest, ConvertAndEstimateGiveTheWindowsTexts) {
    for (const WindowCase& c : windowCases()) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string file = dir.write("series.txt", c.bytes);
        const std::vector<std::string> options = boundsArguments(c);

        // The command stands first so that the estimate run below can replace that one word and
        // keep the options and the file.
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(file);
        const RunResult converted = runBatch(arguments);
        // The second argument tells the reference whether to estimate as well. Conversion and
        // estimation are run apart, so a failure can be traced to the one or the other.
        const WindowOutcome conversion = windowRun(c.bytes, false, c.bounds, c.separator);
        std::string symbols;
        for (const std::string& line : conversion.lines)
            symbols += line + "\n";
        EXPECT_EQ(converted.out, symbols);
        EXPECT_EQ(converted.status, 0);

        arguments[0] = "estimate";
        const RunResult estimated = runBatch(arguments);
        const WindowOutcome estimation = windowRun(c.bytes, true, c.bounds, c.separator);
        if (estimation.failure.empty()) {
            expectTableEqualsWindow(estimated.out, estimation.table);
            EXPECT_EQ(estimated.err, "");
        } else if (!conversion.failure.empty()) {
            // A conversion failure comes with its line.
            EXPECT_EQ(estimated.out, "");
            EXPECT_EQ(estimated.err, messageLine("line " + std::to_string(conversion.lines.size() + 1) +
                                                 ": " + estimation.failure + "."));
        } else {
            // The estimation's own names the row the window's stopped at, and prints no table.
            int row = 1;
            // Rows before the failure are filled and the failing one is still empty, so the first
            // empty cell in column 1 marks it. Row 0 is the header, hence the start at 1, and the
            // symbol's name is read from column 0.
            while (!estimation.table.cell(1, row).empty())
                ++row;
            EXPECT_EQ(estimated.out, "");
            EXPECT_EQ(estimation.failure, "Invalid floating point operation");
            EXPECT_EQ(estimated.err, kPrefix + noSuccessor(estimation.table.cell(0, row)));
        }
        EXPECT_EQ(estimated.status, estimation.failure.empty() ? 0 : 1);

        // The symbols piped back in give the same table.
        std::vector<std::string> symbolArguments{"estimate", "--symbols"};
        // --bounds is bad usage together with --symbols and is left out. The decimal comma still
        // matters, because it decides how the probabilities are printed.
        if (c.separator == ',') symbolArguments.push_back("--decimal-comma");
        const RunResult piped = runBatch(symbolArguments, converted.out);
        EXPECT_EQ(piped.out, estimated.out);
        EXPECT_EQ(piped.err, estimated.err);
        EXPECT_EQ(piped.status, estimated.status);
    }
}

TEST(WindowEquivalenceTest, SymbolInputCountsOtherLinesAsTheWindowDoes) {
    // Lines that are no symbol (a value, an empty line, a lower-case symbol, trailing space) are
    // successors in the denominator but in no column.
    std::string symbols;
    // Each state has one round in which k % 3 == round, and there the value 1.25 follows it. State
    // 2, for example, is followed by state 3 in rounds 0 and 1 and by 1.25 in round 2: three
    // successors, two of them in a column, so the cell is two thirds and the row does not add up
    // to one.
    for (int round = 0; round < 3; ++round) {
        for (int k = 1; k <= 9; ++k)
            symbols += std::string(symbolOfState(k)) + "\n" + (k % 3 == round ? "1.25\n" : "") +
                       (k == 4 ? "\nr0\nW1 \n" : "");
    }
    // Ends with a CR LF, a CR alone and a last line without an end, so that the forms of line end
    // meet in one input.
    symbols += "S4\r\nS4\rR0";
    const RunResult result = runBatch({"estimate", "--symbols"}, symbols);
    // The last argument tells the reference that the lines are symbols already; the bounds are
    // then not needed to classify anything.
    const WindowOutcome window = windowRun(symbols, true, {"0.5", "2", "5", "8"}, '.', true);
    ASSERT_TRUE(window.failure.empty()) << window.failure;
    expectTableEqualsWindow(result.out, window.table);
    EXPECT_EQ(result.status, 0);
}

TEST(WindowEquivalenceTest, FailuresAtALineMatchTheWindowsConversion) {
    // Among them are an empty line, an exponent without digits, a letter of two bytes, a space
    // inside a number and a byte order mark that is not at the start of the file. The literal is
    // split after the mark because the digit 1 would otherwise be read as part of the escape.
    for (const std::string& bad :
         {std::string("x"), std::string(""), std::string("1e"), std::string("\xC3\xA9"), std::string("1 000"),
          std::string("\xEF\xBB\xBF"
                      "1"),
          std::string("--1")}) {
        const std::string bytes = "0.3\n-4\n" + bad + "\n7\n";
        const RunResult result = runBatch({"convert"}, bytes);
        const WindowOutcome window = windowRun(bytes, false);
        ASSERT_FALSE(window.failure.empty());
        EXPECT_EQ(result.err, messageLine("line " + std::to_string(window.lines.size() + 1) + ": " +
                                          window.failure + "."));
        EXPECT_EQ(result.out, "R0\nS2\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(SimulationEquivalenceTest, SeededRunDrawsTheWindowsTrajectory) {
    const std::string table = runBatch({"estimate"}, kExamples).out;
    ASSERT_FALSE(table.empty());
    MemoryGrid grid = windowRun(kExamples, true).table;
    // The range ends are both here: 0, and 4294967295, the largest 32-bit value. Text for text
    // equality over 2000 steps needs the same generator, the same number of draws per step and the
    // same rounding when printed.
    for (const std::uint32_t seed : {0u, 1u, 7u, 5489u, 4294967295u}) {
        const RunResult result =
            runBatch({"simulate", "--steps", "2000", "--seed", std::to_string(seed)}, table);
        const WindowOutcome window = windowSimulate(grid, 2000, seed);
        ASSERT_TRUE(window.failure.empty());
        EXPECT_EQ(linesOf(result.out).size(), 2000u);
        std::string expected;
        for (const std::string& line : window.lines)
            expected += line + "\n";
        EXPECT_EQ(result.out, expected) << seed;
        EXPECT_EQ(result.status, 0);
    }
    // Other bounds change the increments, a comma the printed values; the draws stay the window's.
    const std::string commaTable = runBatch({"estimate", "--decimal-comma"}, kExamples).out;
    // The separator between the bounds becomes a semicolon, and the table has to be printed with
    // decimal commas as well, since simulate reads its cells with the same setting.
    const RunResult comma =
        runBatch({"simulate", "--steps", "500", "--seed", "3", "--decimal-comma", "--bounds", "0,25;1;2,5;4"},
                 commaTable);
    const WindowOutcome window = windowSimulate(windowRun(kExamples, true, {"0.5", "2", "5", "8"}, ',').table,
                                                500, 3, {"0,25", "1", "2,5", "4"}, ',');
    std::string expected;
    for (const std::string& line : window.lines)
        expected += line + "\n";
    EXPECT_EQ(comma.out, expected);
    // Without a seed the clock seeds the generator; the run is as long as asked.
    const RunResult first = runBatch({"simulate", "--steps", "50"}, table);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(linesOf(first.out).size(), 50u);
}

TEST(SimulationEquivalenceTest, FailingCellStopsWhereTheWindowStops) {
    // W3 only ends the series, so the estimation stops at its row; nothing leads into W4, whose row is
    // empty too. The walk fails when it first steps into W3, as the window's does.
    const std::string series = "9\n-9\n-6\n-3\n-1\n0\n1\n3\n0\n-9\n6\n";
    // The series reads W4, S4, S3, S2, S1, R0, W1, W2, R0, S4, W3. From R0 the walk goes to W1 or
    // S4, and from S4 to S3 or W3, with a half each, so it comes by the way into W3 again and
    // again.
    const RunResult estimated = runBatch({"estimate"}, series);
    ASSERT_EQ(estimated.status, 1);
    const MemoryGrid grid = windowRun(series, true).table;
    // A failed estimate prints no table, so the half-filled one is taken from the reference and
    // written out as text for simulate.
    const RunResult result =
        runBatch({"simulate", "--steps", "10000", "--seed", "11"}, batch::tableText(grid));
    const WindowOutcome window = windowSimulate(grid, 10000, 11);
    // The comparison needs a walk that does fail. 10000 steps leave it ample chance to step into
    // W3 with this seed, and the check guards that if the seed or the series is changed.
    ASSERT_FALSE(window.failure.empty());
    std::string expected;
    for (const std::string& line : window.lines)
        expected += line + "\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, messageLine("line 9: " + window.failure + "."));
    EXPECT_EQ(result.status, 1);
}

class CountsMergeTest : public ::testing::Test {
  protected:
    // The table, or with --counts the counts, of the files merged in order.
    RunResult merged(const std::vector<std::string>& files, bool counts = false) {
        // The order of `files` is the order of the series. It matters because the last lines of
        // one part are followed by the first lines of the next.
        std::vector<std::string> arguments{"estimate", "--from-counts"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        if (counts) arguments.push_back("--counts");
        return runBatch(arguments);
    }
    std::string countsFile(const std::string& name, const std::string& text, bool symbols = false) {
        std::vector<std::string> arguments{"estimate", "--counts"};
        if (symbols) arguments.push_back("--symbols");
        const RunResult result = runBatch(arguments, text);
        // A failed run is reported here, at its cause, rather than later as a merge that does not
        // understand the file. Calling this twice with one name replaces the earlier file, which
        // the loop over the cuts relies on.
        EXPECT_EQ(result.status, 0) << result.err;
        return dir.write(name, result.out);
    }
    // GoogleTest makes a new fixture object for each test, so the tests do not see one another's
    // files.
    TempDir dir;
};

TEST_F(CountsMergeTest, TwoPartsCutAtAnyLineGiveTheWholeSeriesTable) {
    // A stretch of the examples and then every symbol, so that the table is full.
    const std::vector<std::string> lines = linesOf(joined(linesOf(kExamples), 0, 60) + kCycle);
    // 60 lines of the examples and the 10 of the cycle make 70. The cycle gives every symbol a
    // successor, without which the estimation would fail.
    const std::size_t n = lines.size();
    const std::string whole = joined(lines, 0, n);
    const RunResult one = runBatch({"estimate"}, whole);
    const RunResult oneCounts = runBatch({"estimate", "--counts"}, whole);
    ASSERT_EQ(one.status, 0);
    // Both ends are included, so the 71 cuts cover an empty first part and an empty second one.
    // The step across the cut is counted in neither part; the merge has to add it from the first
    // and last lines that the counts files carry.
    for (std::size_t cut = 0; cut <= n; ++cut) {
        const std::string first = countsFile("first", joined(lines, 0, cut));
        const std::string second = countsFile("second", joined(lines, cut, n));
        const RunResult table = merged({first, second});
        EXPECT_EQ(table.out, one.out) << cut;
        EXPECT_EQ(table.status, 0) << cut;
        EXPECT_EQ(merged({first, second}, true).out, oneCounts.out) << cut;
    }
}

TEST_F(CountsMergeTest, ManyPartsOfMixedKindsMergeInOrder) {
    const std::vector<std::string> lines = linesOf(kExamples);
    // convert gives one symbol per observation, so the same positions cut the symbols and the
    // numbers at the same places in the series.
    const std::string symbols = runBatch({"convert"}, kExamples).out;
    const std::vector<std::string> symbolLines = linesOf(symbols);
    // Numbers, then an empty part, then symbols, then numbers with a CR LF line end.
    const std::vector<std::string> files = {
        countsFile("a", joined(lines, 0, 97)), countsFile("b", ""),
        countsFile("c", joined(symbolLines, 97, 250), true),
        countsFile("d", replacedAll(joined(lines, 250, 400), '\n', "\r\n"))};
    EXPECT_EQ(merged(files).out, runBatch({"estimate"}, kExamples).out);
    // Merged counts merge again.
    const std::string front = dir.write("front", merged({files[0], files[1]}, true).out);
    const std::string back = dir.write("back", merged({files[2], files[3]}, true).out);
    // Symbols carry no sums, so counts merged with them are version 2's.
    EXPECT_EQ(merged({front, back}, true).out,
              countsVersion2(runBatch({"estimate", "--counts"}, kExamples).out));
}

TEST_F(CountsMergeTest, MergeFailuresNameTheFile) {
    // Version 2, whose lines both versions share: its own lines are tested below.
    const std::string good = dir.write("good", countsVersion2(readFile(countsFile("good", kCycle))));
    // The helper for counts files takes no bounds, so this file is made by hand. The data are the
    // same as in the good file; the bounds alone make them unfit to be added.
    const std::string other = [&] {
        const RunResult result = runBatch({"estimate", "--counts", "--bounds", "1,2,3,4"}, kCycle);
        return dir.write("other", result.out);
    }();
    const std::string goodText = readFile(good);
    struct Bad {
        std::string file;
        std::string message;
    };
    const std::vector<Bad> cases = {
        {other,
         other + ": line 5: its numbers were classified with other bounds than those of " + good + "."},
        {dir.write("table", kCycleTable),
         (dir.path() / "table").string() +
             ": line 1: expected \"markov-batch counts 2\" or \"markov-batch counts 3\"."},
        {dir.write("cut", goodText.substr(0, 60)),
         (dir.path() / "cut").string() + ": line 6: the counts are cut short."},
        {dir.write("negative", replaced(goodText, "S4\t0\t1", "S4\t0\t-1")),
         (dir.path() / "negative").string() + ": line 7: expected ten counts."},
        {dir.write("toomany", replaced(goodText, "lines\t10", "lines\t2")),
         (dir.path() / "toomany").string() +
             ": line 2: more successors are counted than the lines can have."},
        {dir.write("huge", replaced(goodText, "S4\t0\t1", "S4\t0\t9223372036854775807")),
         (dir.path() / "huge").string() + ": line 8: the counts are too large."},
        // Its counts fit alone, but its number of lines does not when added to the good file's: the cycle,
        // then lines that are none up to int64's largest count.
        {dir.write("overflow", replaced(replaced(replaced(goodText, "S4\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0",
                                                          "S4\t0\t1\t0\t0\t0\t0\t0\t0\t0\t1"),
                                                 "last\tW4\tS4", "last\t-\t-"),
                                        "lines\t10", "lines\t9223372036854775807")),
         (dir.path() / "overflow").string() +
             ": line 2: The counts are too large to add to those of the files before it."},
        {(dir.path() / "missing").string(),
         "Unable to open file \"" + (dir.path() / "missing").string() + "\"."}};
    for (const Bad& bad : cases) {
        // The good file comes first, so the message must name the second one and count lines
        // within it.
        const RunResult result = merged({good, bad.file});
        EXPECT_EQ(result.err, messageLine(bad.message));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
}

// About 6 MB: parts of at least 1 MiB each.
std::string bigSeries() {
    // 2500 copies of 400 lines make a million observations. The size matters as much as the
    // number: a shorter series would be counted as one part, whatever --jobs asks for.
    std::string big;
    for (int k = 0; k < 2500; ++k)
        big += kExamples;
    return big;
}

TEST(JobsTest, PartsCountedAtOnceGiveTheOnePassResult) {
    const std::string big = bigSeries();
    const TempDir dir;
    const std::string file = dir.write("big.txt", big);
    const RunResult one = runBatch({"estimate", "--counts", file});
    ASSERT_EQ(one.status, 0);
    // About 6 MB cannot be cut into seven parts of at least 1 MiB, so the last run also covers
    // more jobs than parts. The counts must not depend on where the cuts fall.
    for (const char* jobs : {"2", "3", "7"})
        EXPECT_EQ(runBatch({"estimate", "--counts", "--jobs", jobs, file}).out, one.out) << jobs;

    // A failure in a late part is reported at its line in the whole file.
    const std::string bad = dir.write("bad.txt", big + "1\n2\nnope\n3\n");
    const RunResult failed = runBatch({"estimate", "--jobs", "3", bad});
    // A worker sees lines numbered from the start of its own part, so the lines before it have to
    // be added. A million lines of examples, then 1 and 2, put the bad one at 1000003.
    EXPECT_EQ(failed.err,
              messageLine("line " + std::to_string(2500 * 400 + 3) + ": \"nope\" is an invalid float."));
    EXPECT_EQ(failed.status, 1);
    // The examples end lines with CR LF; lines ended by CR alone have no LF to cut at: one part, the same
    // counts.
    const std::string cr = dir.write("cr.txt", replacedAll(big, '\n', ""));
    EXPECT_EQ(runBatch({"estimate", "--counts", "--jobs", "2", cr}).out, one.out);
}

// Standard input is read from where it stands, here after a first line the shell took.
TEST(JobsTest, StandardInputIsReadFromWhereItStands) {
    if (posixShell().empty()) GTEST_SKIP() << "this system has no POSIX shell to take the first line";
    const std::string big = bigSeries();
    // In `sh -c` the word after the script becomes $0, here the program's path, which therefore
    // needs no quoting inside the script. read takes the first line and leaves the rest, and exec
    // puts the program in the shell's place with the same standard input, already past that line.
    // Splitting the file by its size from offset 0 would count the first line again.
    const RunResult rest = runProgram(
        posixShell(), {"-c", "read -r first; exec \"$0\" estimate --counts --jobs 2", MARKOV_BATCH_EXE}, big);
    // The expected counts come from the same text without its first line, read in one pass.
    EXPECT_EQ(rest.out, runBatch({"estimate", "--counts"}, big.substr(big.find('\n') + 1)).out);
}

}  // namespace
}  // namespace markov::testing
