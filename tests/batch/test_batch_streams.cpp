// The streaming pieces of markov-batch against the window's plain ones: the line reader against loading
// a whole file, the merged counts against one pass, the estimates from counts against the window's
// estimation, and the counts text read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <utility>

#include "batch/commands.h"
#include "batch/counts_text.h"
#include "batch/line_reader.h"
#include "model/classification.h"
#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/state_alphabet.h"
#include "model/transition_counts.h"
#include "tests/batch/window_reference.h"

namespace markov::testing {
namespace {

using batch::LineReader;
using batch::TextInput;

struct ReadLines {
    std::vector<std::string> texts;  // each line as the window holds it
    std::vector<bool> overlong;
};

ReadLines readAllLines(const std::string& bytes, std::size_t chunk, std::size_t block, std::size_t maxLine) {
    TextInput input(bytes, chunk);
    LineReader reader(input, true, block, maxLine);
    ReadLines lines;
    std::string_view line;
    while (reader.next(line)) {
        EXPECT_EQ(reader.lineNumber(), static_cast<std::int64_t>(lines.texts.size() + 1));
        lines.texts.push_back(batch::windowText(line));
        lines.overlong.push_back(reader.overlong());
    }
    EXPECT_FALSE(reader.next(line));  // the end stays the end
    // The loop over every line gives the same lines, marks and numbers.
    TextInput again(bytes, chunk);
    LineReader each(again, true, block, maxLine);
    ReadLines eachLines;
    each.forEachLine([&](std::string_view text) {
        EXPECT_EQ(each.lineNumber(), static_cast<std::int64_t>(eachLines.texts.size() + 1));
        eachLines.texts.push_back(batch::windowText(text));
        eachLines.overlong.push_back(each.overlong());
    });
    EXPECT_EQ(eachLines.texts, lines.texts);
    EXPECT_EQ(eachLines.overlong, lines.overlong);
    return lines;
}

std::vector<std::string> windowLineTexts(const std::string& bytes) {
    const MemoryLines lines = windowLines(bytes);
    std::vector<std::string> texts;
    for (std::size_t p = 0; p < lines.count(); ++p)
        texts.emplace_back(lines.line(p));
    return texts;
}

// Reads in blocks and chunks of every small size, so that each line end, CR LF pair, byte-order mark and
// UTF-8 sequence falls across a boundary somewhere.
void expectWindowLines(const std::string& bytes) {
    const std::vector<std::string> expected = windowLineTexts(bytes);
    for (const std::size_t block : {1, 2, 3, 5, 8, 13, 1 << 20}) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
            const ReadLines lines = readAllLines(bytes, chunk, block, LineReader::kMaxLineBytes);
            EXPECT_EQ(lines.texts, expected) << "block " << block << ", chunk " << chunk;
        }
    }
}

TEST(LineReaderTest, LinesAreTheWindowsLinesOfTheLoadedFile) {
    for (const std::string& bytes : {std::string(""),
                                     std::string("\n"),
                                     std::string("\r"),
                                     std::string("\r\n"),
                                     std::string("1"),
                                     std::string("1\n2"),
                                     std::string("1\n2\n"),
                                     std::string("1\n2\n\n"),
                                     std::string("1\r\n2\r\n\r\n"),
                                     std::string("1\r2\r"),
                                     std::string("1\r\r\n2"),
                                     std::string("1\n\r2"),
                                     std::string("\r\r\n\n\r"),
                                     std::string("\xEF\xBB\xBF"),
                                     std::string("\xEF\xBB\xBF"
                                                 "1\n"),
                                     std::string("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                 "1"),
                                     std::string("1\n\xEF\xBB\xBF"
                                                 "2\n"),
                                     std::string("\xEF\xBB"),
                                     std::string("\xEF\xBB\n"),
                                     std::string("a\xFF"
                                                 "b\n\xC3\xA9\xE2\x82\n\xF0\x9F\x98\x80\r"),
                                     std::string("\x00\n\t\x0B\x0C\n", 7),
                                     std::string("1\t2\n 3 \r\n")}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        expectWindowLines(bytes);
    }
}

TEST(LineReaderTest, RandomBytesGiveTheWindowsLines) {
    std::mt19937 random(2024);
    constexpr char kAlphabet[] = "01.-e \t\r\n\r\n\xEF\xBB\xBF\xC3\xA9\xFF\x80";
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        for (std::size_t n = length(random); n > 0; --n)
            bytes.push_back(alphabet[pick(random)]);
        SCOPED_TRACE(::testing::PrintToString(bytes));
        expectWindowLines(bytes);
    }
}

TEST(LineReaderTest, LinesPastTheLimitComeEmptyAndMarked) {
    // Limit 4: a line of 4 bytes is kept, one of 5 is not, also when it spans blocks or ends in CR.
    const std::string bytes = "1234\n12345\r\n1\n123456789012\r1234";
    const std::vector<std::string> texts = {"1234", "", "1", "", "1234"};
    const std::vector<bool> overlong = {false, true, false, true, false};
    for (const std::size_t block : {1, 2, 3, 7, 100}) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{100}}) {
            const ReadLines lines = readAllLines(bytes, chunk, block, 4);
            EXPECT_EQ(lines.texts, texts) << block << " " << chunk;
            EXPECT_EQ(lines.overlong, overlong) << block << " " << chunk;
        }
    }
}

// A random series of lines: mostly symbols, sometimes a line that is none.
std::vector<std::string> randomSymbolLines(std::mt19937& random, std::size_t n) {
    std::uniform_int_distribution<int> state(0, 9);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < n; ++k) {
        const int s = state(random);
        lines.push_back(s == 0 ? (k % 2 == 0 ? "" : "1.5") : std::string(symbolOfState(s)));
    }
    return lines;
}

TransitionCounts countsOf(const std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
    TransitionCounts counts;
    for (std::size_t k = begin; k < end; ++k)
        counts.add(stateOfLine(lines[k]));
    return counts;
}

void expectSameCounts(const TransitionCounts& a, const TransitionCounts& b) {
    EXPECT_EQ(a.lines(), b.lines());
    EXPECT_EQ(a.first(), b.first());
    EXPECT_EQ(a.second(), b.second());
    EXPECT_EQ(a.beforeLast(), b.beforeLast());
    EXPECT_EQ(a.last(), b.last());
    for (std::int32_t from = 1; from <= 9; ++from)
        for (std::int32_t to = 0; to <= 9; ++to)
            EXPECT_EQ(a.successors(from, to), b.successors(from, to)) << from << " " << to;
    for (std::int32_t x = 1; x <= 9; ++x)
        for (std::int32_t y = 1; y <= 9; ++y)
            for (std::int32_t z = 1; z <= 9; ++z)
                EXPECT_EQ(a.triples(x, y, z), b.triples(x, y, z)) << x << " " << y << " " << z;
}

// Triples and end states counted the plain way, position by position.
void expectTriplesOf(const std::vector<std::string>& lines, const TransitionCounts& counts) {
    const auto at = [&](std::size_t k) { return k < lines.size() ? stateOfLine(lines[k]) : 0; };
    EXPECT_EQ(counts.first(), at(0));
    EXPECT_EQ(counts.second(), at(1));
    EXPECT_EQ(counts.beforeLast(), lines.size() >= 2 ? at(lines.size() - 2) : 0);
    for (std::int32_t x = 1; x <= 9; ++x)
        for (std::int32_t y = 1; y <= 9; ++y)
            for (std::int32_t z = 1; z <= 9; ++z) {
                std::int64_t n = 0;
                for (std::size_t k = 0; k + 2 < lines.size(); ++k)
                    n += at(k) == x && at(k + 1) == y && at(k + 2) == z;
                EXPECT_EQ(counts.triples(x, y, z), n) << x << " " << y << " " << z;
            }
}

TEST(TransitionCountsTest, PartsCutAnywhereMergeIntoTheWhole) {
    std::mt19937 random(7);
    for (const std::size_t n : {0, 1, 2, 3, 30}) {
        const std::vector<std::string> lines = randomSymbolLines(random, n);
        const TransitionCounts whole = countsOf(lines, 0, n);
        expectTriplesOf(lines, whole);
        for (std::size_t cut = 0; cut <= n; ++cut) {
            for (std::size_t second = cut; second <= n; ++second) {
                TransitionCounts merged = countsOf(lines, 0, cut);
                merged.append(countsOf(lines, cut, second));
                merged.append(countsOf(lines, second, n));
                expectSameCounts(merged, whole);
            }
        }
    }
}

TEST(TransitionCountsTest, EstimatesEqualTheWindowsEstimationOfTheSameLines) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Short series leave symbols without successors; long ones fill the table.
        const std::vector<std::string> lines = randomSymbolLines(random, round % 2 == 0 ? 12 : 400);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        for (const char separator : {'.', ','}) {
            const WindowOutcome window = windowRun(text, true, {"0.5", "2", "5", "8"}, separator, true);
            MemoryGrid table = MemoryGrid::withSymbolHeaders();
            std::string failure;
            try {
                countsOf(lines, 0, lines.size()).writeEstimates(table, separator);
            } catch (const MarkovError& error) {
                failure = error.message();
            }
            EXPECT_EQ(failure, window.failure);
            for (int row = 0; row < 10; ++row)
                for (int column = 0; column < 10; ++column)
                    EXPECT_EQ(table.cell(column, row), window.table.cell(column, row))
                        << column << " " << row;
        }
    }
}

TEST(TransitionCountsTest, SumsPastInt64FailAndLeaveTheCountsAlone) {
    std::array<std::array<std::int64_t, 10>, 10> big{};
    big[5][5] = std::numeric_limits<std::int64_t>::max();
    TransitionCounts counts = TransitionCounts::restore(
        std::numeric_limits<std::int64_t>::max(), {.first = 5, .second = 5, .beforeLast = 5, .last = 5}, big);
    TransitionCounts more = countsOf({"R0", "R0"}, 0, 2);
    EXPECT_THROW(counts.append(more), MarkovError);
    EXPECT_EQ(counts.successors(5, 5), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(counts.lines(), std::numeric_limits<std::int64_t>::max());
}

TEST(CountsTextTest, WrittenCountsReadBackTheSame) {
    std::mt19937 random(3);
    for (const std::size_t n : {0, 1, 2, 50}) {
        for (const char separator : {'.', ','}) {
            batch::CountsFile file;
            file.counts = countsOf(randomSymbolLines(random, n), 0, n);
            if (n % 2 == 0) file.bounds = Bounds{.r0 = 0.25, .w1 = 1.5, .w2 = 1e-7, .w3 = 123456789.125};
            const batch::CountsFile back = batch::readCounts(batch::countsText(file, separator), separator);
            expectSameCounts(back.counts, file.counts);
            EXPECT_EQ(back.bounds, file.bounds);
        }
    }
}

constexpr std::size_t kAllLines = std::numeric_limits<std::size_t>::max();

// A counts text with some of its lines replaced, then cut after `keep` lines, then `more` lines after it;
// refused at `failingLine` with `message`.
struct CountsEdit {
    const char* name;
    std::vector<std::pair<std::size_t, std::string>> lines;  // line number (from 1), its new text
    std::size_t failingLine;
    std::string message;
    std::size_t keep = kAllLines;
    std::vector<std::string> more = {};
};

// A row of counts after its `symbols` (one for a successor row, two for a triple row): `columns` counts,
// all 0 but the one at `column` (from 0), which is `count`.
std::string countsRow(std::initializer_list<std::string_view> symbols, std::size_t columns,
                      std::size_t column, std::string_view count) {
    std::string line;
    for (const std::string_view symbol : symbols)
        line += (line.empty() ? "" : "\t") + std::string(symbol);
    for (std::size_t k = 0; k < columns; ++k)
        line += "\t" + std::string(k == column ? count : "0");
    return line;
}

// `good` with the lines of `edit`, refused as it says.
void expectRefused(const std::string& good, const CountsEdit& edit) {
    std::vector<std::string> lines;
    forEachLine(good, [&](std::string_view line) { lines.emplace_back(line); });
    for (const auto& [number, text] : edit.lines)
        lines.at(number - 1) = text;
    lines.resize(std::min(lines.size(), edit.keep));
    lines.insert(lines.end(), edit.more.begin(), edit.more.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    try {
        batch::readCounts(text, '.');
        ADD_FAILURE() << edit.name << " was read";
    } catch (const MarkovError& error) {
        EXPECT_EQ(error.kind(), FailureKind::AtLine) << edit.name;
        EXPECT_EQ(error.line(), static_cast<std::int64_t>(edit.failingLine)) << edit.name;
        EXPECT_EQ(error.message(), edit.message) << edit.name;
    }
}

// Each line of the format refused at its number with its message; where a text has two faults, the one
// the reader meets first, so that the checks of what a series can have come between the rows they need
// and the lines after them.
TEST(CountsTextTest, MalformedTextsAreRefusedAtTheirLine) {
    // R0, W1, R0 under the default bounds: R0 followed by W1 on line 11, W1 by R0 on line 12, the triple
    // R0, W1, R0 on line 58.
    const std::vector<std::string> series{"R0", "W1", "R0"};
    const std::string good =
        batch::countsText({.counts = countsOf(series, 0, 3), .bounds = kDefaultBounds}, '.');
    ASSERT_EQ(batch::countsText(batch::readCounts(good, '.'), '.'), good);
    constexpr std::string_view kPastInt64 = "9223372036854775808";
    constexpr std::string_view kInt64Max = "9223372036854775807";
    const std::vector<CountsEdit> edits = {
        {"another version",
         {{1, "markov-batch counts 1"}},
         1,
         "expected \"markov-batch counts 2\" or \"markov-batch counts 3\""},
        {"a misspelt key", {{2, "line\t3"}}, 2, "expected \"lines\" and a tab"},
        {"a key without a tab", {{2, "lines 3"}}, 2, "expected \"lines\" and a tab"},
        {"a key alone", {{2, "lines"}}, 2, "expected \"lines\" and a tab"},
        {"a negative count of lines", {{2, "lines\t-3"}}, 2, "expected a count of lines"},
        {"a signed count of lines", {{2, "lines\t+3"}}, 2, "expected a count of lines"},
        {"lines past int64", {{2, "lines\t" + std::string(kPastInt64)}}, 2, "expected a count of lines"},
        {"one first symbol", {{3, "first\tR0"}}, 3, "expected two symbols or \"-\""},
        {"a first that is no symbol", {{3, "first\tR0\tX1"}}, 3, "expected one of the nine symbols or \"-\""},
        {"three last symbols", {{4, "last\tW1\tR0\tR0"}}, 4, "expected two symbols or \"-\""},
        {"a symbol in lower case", {{4, "last\tw1\tR0"}}, 4, "expected one of the nine symbols or \"-\""},
        {"three bounds", {{5, "bounds\t0.5\t2\t5"}}, 5, "expected four bounds R0, W1, W2, W3 or \"-\""},
        {"two dashes for bounds", {{5, "bounds\t-\t-"}}, 5, "expected four bounds R0, W1, W2, W3 or \"-\""},
        {"a bound that is no number", {{5, "bounds\t0.5\tx\t5\t8"}}, 5, "\"x\" is an invalid float"},
        {"two bounds that are none", {{5, "bounds\t0.5\ta\tb\t8"}}, 5, "\"a\" is an invalid float"},
        {"a decimal comma under a point", {{5, "bounds\t0,5\t2\t5\t8"}}, 5, "\"0,5\" is an invalid float"},
        {"a bound past the doubles", {{5, "bounds\t1e400\t2\t5\t8"}}, 5, "Floating point overflow"},
        {"column headers without other",
         {{6, "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4"}},
         6,
         "expected the column headers S4 to W4 and \"other\""},
        {"successor rows out of order",
         {{7, countsRow({"S3"}, 10, 0, "0")}},
         7,
         "expected S4 and ten counts"},
        {"a successor row of nine counts",
         {{11, countsRow({"R0"}, 9, 5, "1")}},
         11,
         "expected R0 and ten counts"},
        {"a negative successor count", {{11, countsRow({"R0"}, 10, 5, "-1")}}, 11, "expected ten counts"},
        {"successor counts past int64",
         {{7, countsRow({"S4"}, 10, 0, kInt64Max)}, {8, countsRow({"S3"}, 10, 0, "1")}},
         8,
         "the counts are too large"},
        {"more successors than lines",
         {{2, "lines\t2"}},
         2,
         "more successors are counted than the lines can have"},
        {"an empty series with a first line",
         {{2, "lines\t0"}, {11, countsRow({"R0"}, 10, 0, "0")}, {12, countsRow({"W1"}, 10, 0, "0")}},
         3,
         "an empty series has no first or last line"},
        {"one line with a second",
         {{2, "lines\t1"}, {11, countsRow({"R0"}, 10, 0, "0")}, {12, countsRow({"W1"}, 10, 0, "0")}},
         3,
         "a series of fewer than two lines has no second line"},
        {"one line ending elsewhere",
         {{2, "lines\t1"},
          {3, "first\tR0\t-"},
          {4, "last\t-\tW1"},
          {11, countsRow({"R0"}, 10, 0, "0")},
          {12, countsRow({"W1"}, 10, 0, "0")}},
         4,
         "a series of one line ends with its first line"},
        {"two lines ending elsewhere",
         {{2, "lines\t2"}, {4, "last\tR0\tR0"}, {12, countsRow({"W1"}, 10, 0, "0")}},
         4,
         "a series of two lines ends with its first two"},
        {"triple headers without their empty cell",
         {{16, "triples\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4"}},
         16,
         "expected the headers of the triples, S4 to W4"},
        {"triple rows out of order",
         {{17, countsRow({"S3", "S4"}, 9, 0, "0")}},
         17,
         "expected S4, S4 and nine counts"},
        {"a triple count that is no number",
         {{58, countsRow({"R0", "W1"}, 9, 4, "x")}},
         58,
         "expected nine counts"},
        {"triple counts past int64",
         {{17, countsRow({"S4", "S4"}, 9, 0, kInt64Max)}, {18, countsRow({"S4", "S3"}, 9, 0, "1")}},
         18,
         "the counts are too large"},
        {"more triples than lines",
         {{58, countsRow({"R0", "W1"}, 9, 4, "2")}},
         2,
         "more triples are counted than the lines can have"},
        // Two faults each: the earlier check wins.
        {"too many successors and bad triple headers",
         {{2, "lines\t2"}, {16, "triples"}},
         2,
         "more successors are counted than the lines can have"},
        {"bad bounds and one line ending elsewhere",
         {{2, "lines\t1"}, {5, "bounds\tx\t2\t5\t8"}},
         5,
         "\"x\" is an invalid float"},
        {"a bad heading and cut short",
         {{1, "markov-batch counts"}},
         1,
         "expected \"markov-batch counts 2\" or \"markov-batch counts 3\"",
         60},
        {"nothing", {}, 1, "expected \"markov-batch counts 2\" or \"markov-batch counts 3\"", 0},
        {"cut short", {}, 61, "the counts are cut short", 60},
        {"one line more", {}, 98, "the counts end after 97 lines", kAllLines, {"lines\t3"}},
        {"an empty line after the last", {}, 98, "the counts end after 97 lines", kAllLines, {""}},
    };
    for (const CountsEdit& edit : edits)
        expectRefused(good, edit);
}

// Counts that every line reads well but that no series has: pairs, triples and ends that do not add up.
TEST(CountsTextTest, CountsThatContradictThemselvesAreRefusedAtTheirLine) {
    // S4 R0 "" W2 R0 W1 W1 as symbols: rows S4 on line 7, S1 on 10, R0 on 11, W1 on 12, W2 on 13; triples
    // S4, R0 on line 21, S1, S1 on 47, R0, W1 on 58, W1, W1 on 67, W2, R0 on 75. Columns S4 0, S1 3, R0 4,
    // W1 5, other 9.
    const std::vector<std::string> series{"S4", "R0", "", "W2", "R0", "W1", "W1"};
    const std::string good =
        batch::countsText({.counts = countsOf(series, 0, series.size()), .bounds = {}}, '.');
    ASSERT_EQ(batch::countsText(batch::readCounts(good, '.'), '.'), good);
    const std::string noTriples = countsRow({"R0", "W1"}, 9, 0, "0");
    const std::vector<CountsEdit> edits = {
        {"every triple zeroed",
         {{58, noTriples}, {75, countsRow({"W2", "R0"}, 9, 0, "0")}},
         75,
         "the pairs ending in R0 that no triple goes on from are more than the lines that are none after R0"},
        {"a triple moved to a pair never counted",
         {{58, noTriples}, {17, countsRow({"S4", "S4"}, 9, 0, "1")}},
         17,
         "the triples S4, S4, * are more than the pairs S4, S4 followed by a line"},
        {"a triple moved after the last pair",
         {{58, noTriples}, {67, countsRow({"W1", "W1"}, 9, 4, "1")}},
         67,
         "the triples W1, W1, * are more than the pairs W1, W1 followed by a line"},
        {"a triple into a pair its triples use up",
         {{21, countsRow({"S4", "R0"}, 9, 5, "1")}},
         75,
         "the triples *, R0, W1 are more than the pairs R0, W1 after a line"},
        {"a symbol after symbols more often than it stands",
         {{12, countsRow({"W1"}, 10, 4, "1")}},
         11,
         "R0 follows symbols more often than it stands after the first line"},
        {"more lines that are none after symbols than lines",
         {{2, "lines\t6"}},
         2,
         "symbols are followed by more lines that are none than the series has after its first line"},
        {"first two lines that are no pair",
         {{3, "first\tS4\tS4"}},
         3,
         "the first two lines, S4, S4, are no pair counted"},
        {"last two lines that are no pair",
         {{4, "last\tW2\tW1"}},
         4,
         "the last two lines, W2, W1, are no pair counted"},
        {"pairs that no walk through the series meets",
         {{2, "lines\t9"}, {10, countsRow({"S1"}, 10, 3, "2")}, {47, countsRow({"S1", "S1"}, 9, 3, "2")}},
         10,
         "the pairs of S1 are cut off from the rest of the series"},
        // The pair checks come before the triples: a file with both faults is refused at the pairs.
        {"a pair and a triple moved",
         {{12, countsRow({"W1"}, 10, 4, "1")}, {17, countsRow({"S4", "S4"}, 9, 0, "1")}},
         11,
         "R0 follows symbols more often than it stands after the first line"},
    };
    for (const CountsEdit& edit : edits)
        expectRefused(good, edit);

    // R0 W1 R0 and a line that is none: it follows no symbol, so it stands after itself alone.
    const std::vector<std::string> three{"R0", "W1", "R0"};
    expectRefused(batch::countsText({.counts = countsOf(three, 0, three.size()), .bounds = {}}, '.'),
                  {"a line that is none apart",
                   {{2, "lines\t4"}},
                   2,
                   "the lines that are none are cut off from the rest of the series"});

    // R0 W1 "" W1 said to end as it starts: the pair R0, W1 would be counted twice.
    const std::vector<std::string> ends{"R0", "W1", "", "W1"};
    expectRefused(batch::countsText({.counts = countsOf(ends, 0, ends.size()), .bounds = {}}, '.'),
                  {"alike ends counted once",
                   {{4, "last\tR0\tW1"}},
                   4,
                   "the last two lines, R0, W1, and the first two are one pair counted"});
}

// Every counts text markov-batch writes reads back, whatever the series and however it was cut into parts:
// the checks above refuse no series, of symbols alone, of lines that are none, or of both mixed.
TEST(CountsTextTest, CountsOfAnySeriesAndOfItsPartsReadBack) {
    std::mt19937 random(29);
    for (const double none : {0.0, 0.1, 0.5, 0.95}) {
        for (int round = 0; round < 300; ++round) {
            const std::size_t n = round < 200 ? static_cast<std::size_t>(round % 12) : 40 + random() % 400;
            std::bernoulli_distribution isNone(none);
            std::uniform_int_distribution<int> symbol(1, 9);
            // Few symbols make the same pairs and triples meet often.
            const int symbols = 1 + round % 9;
            std::vector<std::string> lines;
            for (std::size_t k = 0; k < n; ++k)
                lines.emplace_back(isNone(random) ? "" : symbolOfState(1 + symbol(random) % symbols));
            std::uniform_int_distribution<std::size_t> at(0, n);
            std::size_t cuts[2] = {at(random), at(random)};
            std::sort(std::begin(cuts), std::end(cuts));
            TransitionCounts merged = countsOf(lines, 0, cuts[0]);
            merged.append(countsOf(lines, cuts[0], cuts[1]));
            merged.append(countsOf(lines, cuts[1], n));
            for (const TransitionCounts& counts : {countsOf(lines, 0, n), merged}) {
                const std::string text = batch::countsText({.counts = counts, .bounds = {}}, '.');
                try {
                    EXPECT_EQ(batch::countsText(batch::readCounts(text, '.'), '.'), text);
                } catch (const MarkovError& error) {
                    ADD_FAILURE() << "line " << error.line() << ": " << error.message() << "\n" << text;
                }
            }
        }
    }
}

}  // namespace
}  // namespace markov::testing

namespace markov::testing {
namespace {

TEST(CountsMergeLineTest, TheLineOfTheCountThatDoesNotFitIsNamed) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    SuccessorCounts big{};
    big[3][2] = kMax / 2 + 1;  // S2 followed by S3: line 9 of a counts text
    const TransitionCounts part =
        TransitionCounts::restore(kMax / 2 + 2, {.first = 3, .second = 3, .beforeLast = 3, .last = 3}, big);
    EXPECT_EQ(batch::lineThatOverflows(part, part), 9u);
    TransitionCounts merged = part;
    EXPECT_THROW(merged.append(part), MarkovError);

    // The pair across the cut is the one more that does not fit: S2 then S3.
    SuccessorCounts almost{};
    almost[3][2] = kMax / 2;  // with one more, the two add up to kMax exactly
    const TransitionCounts last =
        TransitionCounts::restore(2, {.first = 2, .second = 3, .beforeLast = 2, .last = 3}, big);
    const TransitionCounts next = TransitionCounts::restore(
        kMax / 2 + 1, {.first = 2, .second = 2, .beforeLast = 2, .last = 2}, almost);
    EXPECT_EQ(batch::lineThatOverflows(last, next), 9u);
    EXPECT_EQ(batch::lineThatOverflows(next, next), 2u);  // the lines' count overflows first there
    const TransitionCounts small = TransitionCounts::restore(
        2, {.first = 3, .second = 2, .beforeLast = 3, .last = 2}, SuccessorCounts{});
    EXPECT_EQ(batch::lineThatOverflows(small, small), 0u);
}

}  // namespace
}  // namespace markov::testing

namespace markov::testing {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that changes after it is opened, before it is read: what is read is of neither version, so a
// failure that names it, for a file read to its end, counted in one pass or counted in parts; an unchanged
// file reads as it is.
TEST(FileInputTest, AFileThatChangesWhileItIsReadFails) {
    const fs::path path =
        fs::temp_directory_path() / ("markov-changing-" + std::to_string(std::random_device()()));
    // Over 3 MiB, so that three jobs read three parts.
    std::mt19937 random(5);
    const std::vector<std::string> lines = randomSymbolLines(random, 1'300'000);
    std::string series;
    for (const std::string& line : lines)
        series += line + "\n";
    ASSERT_GT(series.size(), std::size_t{3} << 20);
    const TransitionCounts whole = countsOf(lines, 0, lines.size());
    const auto later = [&] {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"cut short", [&] { fs::resize_file(path, series.size() / 2); }},
        {"emptied", [&] { fs::resize_file(path, 0); }},
        {"grown", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "R0\nW1\n"; }},
        {"rewritten to its size",
         [&] {
             writeBytes(path, std::string(series.size(), '\n'));
             later();
         }},
        {"touched", later},
    };
    const std::vector<std::pair<std::string, std::function<void(batch::FileInput&)>>> readers = {
        {"read whole",
         [&](batch::FileInput& input) {
             // Compared as a whole: a diff of two texts of a million lines each would not fit in memory.
             const std::string text = batch::readAll(input, series.size() * 2, "long");
             EXPECT_EQ(text.size(), series.size());
             EXPECT_TRUE(text == series);
         }},
        {"counted in one pass",
         [&](batch::FileInput& input) {
             expectSameCounts(batch::countFile(input, std::nullopt, '.', 1), whole);
         }},
        {"counted in three parts",
         [&](batch::FileInput& input) {
             expectSameCounts(batch::countFile(input, std::nullopt, '.', 3), whole);
         }},
    };
    for (const auto& [change, make] : changes) {
        for (const auto& [reader, read] : readers) {
            SCOPED_TRACE(change + ", " + reader);
            writeBytes(path, series);
            batch::FileInput input(path.string());
            make();
            try {
                read(input);
                EXPECT_EQ(change, "nothing");
            } catch (const MarkovError&) {
                EXPECT_NE(change, "nothing");
                EXPECT_EQ(userMessage(std::current_exception()),
                          path.string() + ": the file changed while it was read.");
            }
        }
    }
    fs::remove(path);
}

}  // namespace
}  // namespace markov::testing
