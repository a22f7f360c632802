// Counts version 3 and what reads it: the runs of five lines and the exact sums of each state, merged from
// parts as one run gives them, and order, compare and describe --increments over such counts;
// simulate --increments.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/counts_text.h"
#include "model/markov_error.h"
#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

// MARKOV_FIXTURES_DIR has to expand to a string literal, because it is joined to the file name by
// literal concatenation.
const std::string kDaxPath = MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt";
// Read once, before the tests run. It must stay below kDaxPath: globals of one source file are
// initialised in the order written, and the read needs the finished path.
const std::string kDax = readFile(kDaxPath);

// Every symbol once, each followed by the next, W4 by S4.
const std::string kCycle = "-9\n-6\n-3\n-1\n0\n1\n3\n6\n9\n-9\n";

// Splits at newlines and drops them. A closing newline adds no empty last line, while an empty
// line in the middle is kept, so "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Takes the half-open range from `from` up to but not including `to`, so neighbouring ranges that
// share a cut neither lose nor repeat a line. A `to` past the end stops at the last line, and an
// empty range gives "".
std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < lines.size(); ++i)
        text += lines[i] + "\n";
    return text;
}

// Runs the tool with `input` and hands back its output. The check is an EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value; after a failure the caller goes on
// with whatever was printed.
std::string counted(const std::vector<std::string>& arguments, const std::string& input) {
    const RunResult result = runBatch(arguments, input);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// A series of changes with up to six decimals and heavy tails, whose sums no double holds exactly.
std::string heavySeries(std::size_t n, unsigned seed) {
    // The fixed seed makes every call in a run give the same text. No expected figure is stored
    // for this series: the tests compare results of the tool with each other.
    std::mt19937_64 random(seed);
    std::student_t_distribution<double> change(3.0);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        char buffer[64];
        // The number of decimals goes round from 0 to 6 with the line index, so addends with
        // different last places meet in the sum of one state.
        std::snprintf(buffer, sizeof buffer, "%.*f\n", static_cast<int>(i % 7), 3.0 * change(random));
        text += buffer;
    }
    return text;
}

// Writes counts, reads them and writes them again for each length from 0 to 12, once as numbers
// and once as symbols. The second text must equal the first byte for byte.
TEST(CountsVersion3, ReadBackAsWrittenForSeriesOfEveryShortLength) {
    // Lengths around the four lines kept at each end, numbers and symbols with lines that are none.
    const std::vector<std::string> numbers = linesOf(kCycle + "2\n-0.25\n");
    // Must hold at least as many entries as `numbers`, 12 here, since the loop below takes its
    // lengths from `numbers` for both kinds.
    const std::vector<std::string> symbols = {"S4", "x",  "R0", "W1", "",   "W4",
                                              "R0", "S1", "S1", "W2", "W2", "-"};
    for (std::size_t n = 0; n <= numbers.size(); ++n) {
        for (const bool ofSymbols : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (ofSymbols ? " symbols" : " numbers"));
            std::vector<std::string> arguments{"estimate", "--counts"};
            if (ofSymbols) arguments.push_back("--symbols");
            const std::string text = counted(arguments, joined(ofSymbols ? symbols : numbers, 0, n));
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            // It is an ASSERT because reading a text of another kind would make the checks below
            // pointless.
            ASSERT_EQ(text.rfind("markov-batch counts 3\n", 0), 0u);
            const batch::CountsFile file = batch::readCounts(text, '.');
            // Has to stop the test when it fails, since `runs` is dereferenced further down.
            ASSERT_TRUE(file.runs.has_value());
            // Sums belong to numbers alone; counts of symbols come back with none.
            EXPECT_EQ(file.sums.has_value(), !ofSymbols);
            EXPECT_EQ(batch::countsText(file, '.'), text);
            // Lines that are no symbol, such as "x" or the empty one, still count towards the
            // length, so the runs must account for all n lines.
            EXPECT_EQ(file.runs->lines(), static_cast<std::int64_t>(n));
        }
    }
}

TEST(CountsVersion3, PartsMergedGiveOneRunsFiguresBitForBit) {
    const std::string series = heavySeries(3000, 7);
    const std::vector<std::string> lines = linesOf(series);
    const TempDir dir;
    // One job over the undivided series is the reference that every way of cutting is held
    // against.
    const std::string whole = counted({"estimate", "--counts", "--jobs", "1"}, series);
    const std::string wholeFile = dir.write("whole.txt", series);
    const std::string describe = counted({"describe", "--json", "--increments", "mean", wholeFile}, "");
    const std::string order = counted({"order", "--json", wholeFile}, "");
    // Cuts inside the first and last four lines, and three parts, one of them empty.
    const std::vector<std::vector<std::size_t>> cutsList = {{1},    {3},    {4},    {5},       {1500},
                                                            {2996}, {2999}, {7, 7}, {2, 1001}, {1000, 2000}};
    for (const std::vector<std::size_t>& cuts : cutsList) {
        SCOPED_TRACE(std::to_string(cuts.front()) + " and " + std::to_string(cuts.back()));
        std::vector<std::string> arguments{"--from-counts"};
        std::size_t from = 0;
        // One pass more than there are cuts: the last part runs from the last cut to the end of
        // the series.
        for (std::size_t k = 0; k <= cuts.size(); ++k) {
            const std::size_t to = k < cuts.size() ? cuts[k] : lines.size();
            // The parts are listed in the order of the series, because the runs across a cut are
            // made of the last lines of one part and the first of the next.
            arguments.push_back(dir.write("part" + std::to_string(k),
                                          counted({"estimate", "--counts"}, joined(lines, from, to))));
            from = to;
        }
        std::vector<std::string> estimate{"estimate", "--counts"};
        estimate.insert(estimate.end(), arguments.begin(), arguments.end());
        // The whole text is compared, with the sums in their exact hexadecimal form, so even a
        // rounding in the last bit while merging would show.
        EXPECT_EQ(counted(estimate, ""), whole);
        std::vector<std::string> described{"describe", "--json", "--increments", "mean"};
        described.insert(described.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(counted(described, ""), describe);
        std::vector<std::string> ordered{"order", "--json"};
        ordered.insert(ordered.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(counted(ordered, ""), order);
    }
    // Counted in parts at once, on a file of some megabytes.
    std::string big;
    // 200 copies of 3000 lines make 600000. Each copy ends in a newline, so the last line of one
    // never runs into the first of the next.
    for (int i = 0; i < 200; ++i)
        big += series;
    const std::string bigFile = dir.write("big.txt", big);
    const std::string one = counted({"estimate", "--counts", "--jobs", "1", bigFile}, "");
    for (const char* jobs : {"2", "3", "8"})
        EXPECT_EQ(counted({"estimate", "--counts", "--jobs", jobs, bigFile}, ""), one) << jobs;
    EXPECT_EQ(counted({"order", "--jobs", "3", bigFile}, ""), counted({"order", "--jobs", "1", bigFile}, ""));
}

// The lines of the cycle's counts with `edits` (line number from 1, new text) applied.
std::string editedCycle(const std::vector<std::pair<std::size_t, std::string>>& edits, bool symbols = false) {
    // The counts are made afresh by the tool on each call, so a case differs from a valid text
    // only in its edits. For symbols the numbers first go through convert.
    std::vector<std::string> lines =
        linesOf(counted(symbols ? std::vector<std::string>{"estimate", "--counts", "--symbols"}
                                : std::vector<std::string>{"estimate", "--counts"},
                        symbols ? counted({"convert"}, kCycle) : kCycle));
    for (const auto& [line, text] : edits) {
        // A number past the end appends one line, whatever the size of the gap. Edits are applied
        // in turn, so a later one sees the lines added before it.
        if (line > lines.size()) {
            lines.push_back(text);
        } else {
            lines[line - 1] = text;
        }
    }
    return joined(lines, 0, lines.size());
}

TEST(CountsVersion3, MalformedTextsAreRefusedAtTheirLine) {
    // The cycle's counts: runs on lines 100 to 105, S4 R0 ... on line 100.
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        std::string message;
    };
    // The sums that the cycle itself has. -9 occurs twice, so S4 has -18, written -0x9p1 for -9
    // times 2; S3 has -6, which is -0x3p1.
    const std::string sums = "sums\t-0x9p1\t-0x3p1\t-0x3p0\t-0x1p0\t0\t0x1p0\t0x3p0\t0x3p1\t0x9p0";
    const std::vector<Case> cases = {
        {"two first symbols", editedCycle({{3, "first\tS4\tS3"}}), 3, "expected four symbols or \"-\""},
        {"a line past the series", editedCycle({{2, "lines\t3"}, {3, "first\tS4\tS3\tS2\tS1"}}), 3,
         "a series of 3 lines has no line 4"},
        {"ends that disagree on a line of both",
         editedCycle({{2, "lines\t5"}, {3, "first\tS4\tS3\tS2\tS1"}, {4, "last\tS2\tS2\tS2\tS1"}}), 4,
         "line 2 of 5 is among both the first and the last four, with two states"},
        {"eight sums", editedCycle({{98, "sums\t0\t0\t0\t0\t0\t0\t0\t0"}}), 98,
         "expected nine exact sums or \"-\""},
        {"a decimal sum",
         editedCycle({{98, "sums\t-18\t-0x3p1\t-0x3p0\t-0x1p0\t0\t0x1p0\t0x3p0\t0x3p1\t0x9p0"}}), 98,
         "expected the exact sum of S4 as a hexadecimal number such as 0x19p-1"},
        {"numbers without sums", editedCycle({{98, "sums\t-"}}), 98, "numbers have nine sums"},
        {"symbols with sums", editedCycle({{98, sums}}, true), 98, "symbols have no sums: expected \"-\""},
        {"a mean outside its state",
         editedCycle({{98, "sums\t-0x9p0\t-0x3p1\t-0x3p0\t-0x1p0\t0\t0x1p0\t0x3p0\t0x3p1\t0x9p0"}}), 98,
         "the sum of S4 gives a mean outside S4's bounds"},
        {"a runs count that is no count", editedCycle({{99, "runs\tsix"}}), 99, "expected a count of lines"},
        {"a run too few", editedCycle({{99, "runs\t7"}}), 106, "the counts are cut short"},
        {"a run too many", editedCycle({{99, "runs\t5"}}), 105, "the counts end after 104 lines"},
        {"four symbols", editedCycle({{100, "S4\tS3\tS2\tS1\t1"}}), 100,
         "expected five symbols or \"-\" and a count"},
        {"a count of 0", editedCycle({{100, "S4\tS3\tS2\tS1\tR0\t0"}}), 100,
         "expected a count of at least 1"},
        {"runs out of order", editedCycle({{100, "S3\tS2\tS1\tR0\tW1\t1"}, {101, "S4\tS3\tS2\tS1\tR0\t1"}}),
         101, "the runs are written in the order of their states, each once"},
        {"runs that add up to too many", editedCycle({{100, "S4\tS3\tS2\tS1\tR0\t2"}}), 99,
         "the runs of five lines add up to 7, where a series of 10 lines has 6"},
        {"runs that do not chain", editedCycle({{100, "S4\tS3\tS2\tS1\tW1\t1"}}), 99,
         "the runs of five lines do not chain into one series"},
        // The runs of S4 S3 S2 S1 W1 R0 W2 W3 W4 S4: one series, of the same ends, but not the cycle's.
        {"runs of another series",
         editedCycle({{100, "S4\tS3\tS2\tS1\tW1\t1"},
                      {101, "S3\tS2\tS1\tW1\tR0\t1"},
                      {102, "S2\tS1\tW1\tR0\tW2\t1"},
                      {103, "S1\tW1\tR0\tW2\tW3\t1"},
                      {104, "R0\tW2\tW3\tW4\tS4\t1"},
                      {105, "W1\tR0\tW2\tW3\tW4\t1"}}),
         99, "the runs of five lines disagree with the successors of S1 on line 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text that is read without an exception is a failure too, hence the ADD_FAILURE after
        // the call. An exception of another type is not caught here and fails the test through
        // gtest.
        try {
            batch::readCounts(c.text, '.');
            ADD_FAILURE() << "read";
        } catch (const MarkovError& error) {
            EXPECT_EQ(error.line(), static_cast<std::int64_t>(c.line));
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Covers the three forms of the option for describe: mean, nine given values, and midpoints, which
// must print what describe prints without the option.
TEST(IncrementsOption, DescribeStepsByTheStatesMeans) {
    // R0 holds 0.25 and -0.5, W1 1 and 2, S2 -4: their means, the others their midpoints.
    const std::string series = "0.25\n1\n-4\n-0.5\n2\n0.25\n";
    const auto json = nlohmann::json::parse(counted({"describe", "--json", "--increments", "mean"}, series));
    // 0.25 stands in the series twice, so R0 sums to 0.25 - 0.5 + 0.25 = 0 and its mean is 0. W1
    // gives (1 + 2) / 2 = 1.5 and S2 its single -4. The other six keep their midpoints. These
    // values are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(json["increments"], nlohmann::json::parse("[-10, -6.5, -4, -1.25, 0, 1.5, 3.5, 6.5, 10]"));
    // The drift is the long-run shares times these.
    double drift = 0.0;
    // Both arrays list the nine states in the same order, S4 to W4, so equal indices belong
    // together.
    for (std::size_t s = 0; s < 9; ++s)
        drift += json["stationary"][s].get<double>() * json["increments"][s].get<double>();
    // A small tolerance, since the same products added in another order may round differently.
    EXPECT_NEAR(json["drift"].get<double>(), drift, 1e-15);
    // Nine values given are taken as they are, with the decimal comma too.
    const auto given = nlohmann::json::parse(counted(
        {"describe", "--json", "--decimal-comma", "--increments", "-4;-3;-2;-1;0,5;1;2;3;4"}, series));
    // With the decimal comma the values are separated by semicolons, which leaves "0,5" to be read
    // as one number, 0.5.
    EXPECT_EQ(given["increments"], nlohmann::json::parse("[-4, -3, -2, -1, 0.5, 1, 2, 3, 4]"));
    EXPECT_EQ(counted({"describe", "--increments", "midpoints"}, series), counted({"describe"}, series));
}

// Walks twice from the same seed, once by midpoints and once by the steps 1 to 9, and checks that
// both go through the same states.
TEST(IncrementsOption, SimulateStepsByTheNineValues) {
    const std::string table = counted({"estimate"}, kDax);
    const std::string plain = counted({"simulate", "--steps", "200", "--seed", "5"}, table);
    const std::string numbered =
        counted({"simulate", "--steps", "200", "--seed", "5", "--increments", "1,2,3,4,5,6,7,8,9"}, table);
    // The same draws: each step of the numbered walk names the state the plain walk went to.
    const double midpoints[] = {-10, -6.5, -3.5, -1.25, 0, 1.25, 3.5, 6.5, 10};
    const std::vector<std::string> a = linesOf(plain);
    const std::vector<std::string> b = linesOf(numbered);
    // Both sizes are asserted because the loop indexes `b` by the length of `a`, and the fan check
    // below reads b[199].
    ASSERT_EQ(a.size(), 200u);
    ASSERT_EQ(b.size(), 200u);
    // The output holds positions, not steps. Both walks start from 0, so the first line is itself
    // the first step.
    double lastA = 0.0;
    double lastB = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double stepA = std::stod(a[i]) - lastA;
        // The difference of two positions gives back the state number: going from 12 to 17 is a
        // step of 5, state R0, whose midpoint is 0. Rounding removes what parsing and subtracting
        // add.
        const auto state = static_cast<std::size_t>(std::lround(std::stod(b[i]) - lastB));
        // Guards the index below: 0 would wrap round in state - 1, and a negative step, turned
        // into a huge unsigned number, is stopped by the upper limit.
        ASSERT_GE(state, 1u);
        ASSERT_LE(state, 9u);
        EXPECT_NEAR(stepA, midpoints[state - 1], 1e-6) << i;
        lastA = std::stod(a[i]);
        lastB = std::stod(b[i]);
    }
    // A fan of one path is that walk.
    const std::vector<std::string> fan = linesOf(counted(
        {"simulate", "--steps", "200", "--seed", "5", "--paths", "1", "--increments", "1,2,3,4,5,6,7,8,9"},
        table));
    // 201 lines: one ahead of the 200 steps, so index 200 is the line of the last step.
    ASSERT_EQ(fan.size(), 201u);
    // "200\t" is four characters long, so searching from position 4 finds the tab after the first
    // value. What is compared is the step number and that value, not the columns behind it.
    EXPECT_EQ(fan[200].substr(0, fan[200].find('\t', 4)), "200\t" + b[199]);
}

// The same two counts files are used in two ways: order merges them into one series, while compare
// keeps each as a series of its own. Below that come the calls that must be refused.
TEST(FromCounts, OrderAndCompareReadCountsAsTheSeries) {
    const TempDir dir;
    const std::vector<std::string> lines = linesOf(kDax);
    const std::string first = dir.write("first.txt", joined(lines, 0, 900));
    const std::string second = dir.write("second.txt", joined(lines, 900, lines.size()));
    const std::string firstCounts = dir.write("first.counts", counted({"estimate", "--counts", first}, ""));
    const std::string secondCounts =
        dir.write("second.counts", counted({"estimate", "--counts", second}, ""));
    const std::string bounds = "10,25,50,80";
    EXPECT_EQ(counted({"order", "--from-counts", firstCounts, secondCounts}, ""),
              counted({"order", kDaxPath}, ""));
    EXPECT_EQ(counted({"compare", "--json", "--from-counts", firstCounts, secondCounts}, ""),
              counted({"compare", "--json", first, second}, ""));

    // A call to be refused. An empty `err` leaves the message unchecked and tests the status
    // alone.
    struct Bad {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
        // In these cases 1 means that the contents of the files do not suit the request, and 2
        // that the command line itself is wrong.
        int status;
    };
    const std::string version2 = dir.write("old.counts", countsVersion2(readFile(firstCounts)));
    // Taken from the same series as `secondCounts` but classified by other bounds, so the bounds
    // are what sets it against the first file.
    const std::string otherBounds =
        dir.write("other.counts", counted({"estimate", "--counts", "--bounds", bounds, second}, ""));
    // The first part turned into symbols and counted as such: its counts have runs but no sums, so
    // a mean cannot be formed.
    const std::string symbols = dir.write(
        "symbols.counts", counted({"estimate", "--counts", "--symbols"}, counted({"convert", first}, "")));
    const std::vector<Bad> cases = {
        {"order of version 2",
         {"order", "--from-counts", version2},
         "the counts files hold no runs of five lines: count them again with this version's estimate "
         "--counts.",
         1},
        {"means of version 2",
         {"describe", "--increments", "mean", "--from-counts", version2},
         "the counts files hold no sums of the observations: count them again with this version's estimate "
         "--counts.",
         1},
        {"means of symbols",
         {"describe", "--increments", "mean", "--from-counts", symbols},
         "--increments mean takes the means of numbers: the counts are of symbols.",
         1},
        {"compare of other bounds",
         {"compare", "--from-counts", firstCounts, otherBounds},
         otherBounds + ": line 5: its series was classified with other bounds than that of " + firstCounts +
             ".",
         1},
        {"compare of one counts file",
         {"compare", "--from-counts", firstCounts},
         "compare takes two or more counts files, one per series",
         2},
        {"means of symbol lines",
         {"describe", "--symbols", "--increments", "mean", first},
         "--increments mean takes the means of numbers: symbols carry none",
         2},
        {"eight increments",
         {"describe", "--increments", "1,2,3,4,5,6,7,8", first},
         "--increments takes mean, midpoints or nine numbers V1,...,V9 for S4 to W4 (with --decimal-comma "
         "separated by ';'), not \"1,2,3,4,5,6,7,8\"",
         2},
        {"means for simulate",
         {"simulate", "--steps", "3", "--seed", "1", "--increments", "mean", first},
         "a table carries no means: give simulate the nine values that describe --increments mean prints as "
         "its "
         "increments",
         2},
        {"counts and a series",
         {"compare", "--from-counts", firstCounts, secondCounts, "--split", "2"},
         "",
         2},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        const RunResult result = runBatch(bad.arguments);
        EXPECT_EQ(result.status, bad.status);
        // A refused call must print nothing to its output, so no partial result can be taken for a
        // whole one.
        EXPECT_EQ(result.out, "");
        if (!bad.err.empty()) {
            // Only the first line of the error text is compared. If there is no newline, find
            // returns npos and substr takes the whole text.
            EXPECT_EQ(result.err.substr(0, result.err.find('\n')), kPrefix + bad.err);
        }
    }
}

}  // namespace
}  // namespace markov::testing
