#include <gtest/gtest.h>

#include "memory_stores.h"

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
    ASSERT_EQ(list.count(), c.lines.size());
    for (std::size_t p = 0; p < c.lines.size(); ++p)
        EXPECT_EQ(list.line(p), c.lines[p]) << p;
}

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
    EXPECT_EQ(list.text(), "a\nb\n\nS4\n");
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.text(), "");
    list.append("x");
    EXPECT_EQ(list.line(0), "x");
}

// The lines a reader may look `bytes` past: exactly those whose view has that many bytes of the text after
// it.
TEST(MemoryLinesTest, LinesFollowedByReadableBytes) {
    for (const char* text :
         {"", "1", "1\n", "2.5\n-1\n\n300.125\n7\n", "a\nbb\nccc\ndddd\neeeee\nffffff\n"}) {
        const MemoryLines list(text);
        const std::string_view all = list.text();
        for (const std::size_t bytes : {0u, 1u, 2u, 5u, 16u, 40u}) {
            std::size_t expected = 0;
            while (expected < list.count()) {
                const std::string_view line = list.line(expected);
                if (static_cast<std::size_t>(all.data() + all.size() - (line.data() + line.size())) < bytes)
                    break;
                ++expected;
            }
            EXPECT_EQ(list.linesFollowedBy(bytes), expected) << text << " " << bytes;
        }
    }
}

TEST(MemoryGridTest, HeadersAndBounds) {
    MemoryGrid grid = MemoryGrid::withSymbolHeaders();
    EXPECT_EQ(grid.cell(0, 0), "");
    EXPECT_EQ(grid.cell(1, 0), "S4");
    EXPECT_EQ(grid.cell(0, 5), "R0");
    EXPECT_EQ(grid.cell(9, 0), "W4");
    EXPECT_EQ(grid.cell(5, 5), "");
    grid.setCell(3, 4, "0.25");
    EXPECT_EQ(grid.cell(3, 4), "0.25");
    EXPECT_EQ(grid.cell(4, 3), "");
    grid.setCell(MemoryGrid::kSize, 0, "x");
    grid.setCell(-1, 2, "x");
    EXPECT_EQ(grid.cell(MemoryGrid::kSize, 0), "");
    EXPECT_EQ(grid.cell(-1, 2), "");
}

}  // namespace
}  // namespace markov
