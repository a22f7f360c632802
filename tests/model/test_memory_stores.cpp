/*
 * Checks the rule by which text is cut into lines and the two in-memory stores built on text cells
 * and lines. The same table of texts goes through splitLines and through a MemoryLines, so both
 * must follow one rule. Later tests change a list by appending and clearing, and compare its text
 * form with its lines after each change. The grid test covers headers, single cells and indices
 * outside the grid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/memory_stores.h"

namespace markov {
namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, FollowsTheLineRule) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitLines(c.text), c.lines);
    const MemoryLines list(c.text);
    // Asserted, not just expected, because the loop below reads the list at each index of the
    // expected lines.
    ASSERT_EQ(list.count(), c.lines.size());
    for (std::size_t p = 0; p < c.lines.size(); ++p)
        EXPECT_EQ(list.line(p), c.lines[p]) << p;
}

// A break ends a line and does not separate two: "1\n2\n" has two lines, "\n" has one empty line,
// and text after the last break is a line too.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"CrLfEnded", "1.5\r\n2\r\n0\r\n", {"1.5", "2", "0"}},
                      SplitCase{"NoFinalBreak", "1.5\r\n2\r\n0", {"1.5", "2", "0"}},
                      SplitCase{"ExtraFinalBreak", "1.5\r\n2\r\n0\r\n\r\n", {"1.5", "2", "0", ""}},
                      SplitCase{"LoneLf", "1\n2\n", {"1", "2"}}, SplitCase{"LoneCr", "1\r2\r", {"1", "2"}},
                      SplitCase{"MixedBreaks", "1\r\n2\n3\r4", {"1", "2", "3", "4"}},
                      SplitCase{"LfCrIsTwoBreaks", "1\n\r2", {"1", "", "2"}},
                      SplitCase{"OneEmptyLine", "\n", {""}},
                      SplitCase{"OnlyBreaks", "\r\n\r\n\n", {"", "", ""}},
                      SplitCase{"KeepsSpaces", " 7 \n\t", {" 7 ", "\t"}}),
    [](const auto& info) { return info.param.name; });

TEST(MemoryLinesTest, AppendClearAndText) {
    MemoryLines list("a\nb");
    list.append("");
    list.append("S4");
    ASSERT_EQ(list.count(), 4u);
    EXPECT_EQ(list.line(2), "");
    EXPECT_EQ(list.line(3), "S4");
    // Each line is written with an LF after it, including the last, whatever breaks the original
    // text had.
    EXPECT_EQ(list.text(), "a\nb\n\nS4\n");
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.text(), "");
    list.append("x");
    EXPECT_EQ(list.line(0), "x");
}

// The whole text splits into exactly the lines, also after appends and a clear.
TEST(MemoryLinesTest, WholeTextSplitsIntoTheLines) {
    const auto linesOf = [](const LineList& list) {
        std::vector<std::string> lines;
        for (std::size_t p = 0; p < list.count(); ++p)
            lines.emplace_back(list.line(p));
        return lines;
    };
    // Texts with and without a final break are both needed: an append must not run on into an
    // unfinished last line. The text with "-1\r\r\n" holds an empty line, since the CR is one
    // break and the CR LF another.
    for (const char* text : {"", "1", "1\n", "2.5\r\n-1\r\r\n300.125\n7", "\n\n"}) {
        MemoryLines list(text);
        // The comparison comes before the append, so the rounds see the original text, then an
        // added empty line, then an added "S4".
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(list.wholeText().has_value());
            EXPECT_EQ(splitLines(*list.wholeText()), linesOf(list)) << text << " " << round;
            list.append(round == 0 ? "" : "S4");
        }
        list.clear();
        EXPECT_EQ(splitLines(*list.wholeText()), std::vector<std::string>{});
    }
}

TEST(MemoryGridTest, HeadersAndBounds) {
    // Row 0 and column 0 carry the symbols, with S4 at index 1, R0 at 5 and W4 at 9, so the cells
    // for values start at (1, 1).
    MemoryGrid grid = MemoryGrid::withSymbolHeaders();
    EXPECT_EQ(grid.cell(0, 0), "");
    EXPECT_EQ(grid.cell(1, 0), "S4");
    EXPECT_EQ(grid.cell(0, 5), "R0");
    EXPECT_EQ(grid.cell(9, 0), "W4");
    EXPECT_EQ(grid.cell(5, 5), "");
    grid.setCell(3, 4, "0.25");
    EXPECT_EQ(grid.cell(3, 4), "0.25");
    EXPECT_EQ(grid.cell(4, 3), "");
    // Writes outside the grid are dropped and reads there give an empty text, for a negative index
    // as well as one past the end.
    grid.setCell(MemoryGrid::kSize, 0, "x");
    grid.setCell(-1, 2, "x");
    EXPECT_EQ(grid.cell(MemoryGrid::kSize, 0), "");
    EXPECT_EQ(grid.cell(-1, 2), "");
}

}  // namespace
}  // namespace markov
