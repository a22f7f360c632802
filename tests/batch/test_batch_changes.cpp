// markov-batch changes, run as the real executable: a real export against R, and hand-made files.
#include <gtest/gtest.h>

#include <cmath>

#include "model/number_text.h"
#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

const std::string kFixtures = MARKOV_FIXTURES_DIR;

// R's EuStockMarkets written by write.csv; the fixtures hold round(diff(x), 2) as R formats it.
TEST(ChangesTest, DifferencesOfARealExportEqualRsAsDecimals) {
    const std::string prices = kFixtures + "/EuStockMarkets.csv";
    for (const auto& [column, name] : {std::pair{"DAX", "1"}, std::pair{"FTSE", "4"}}) {
        const std::string expected = readFile(kFixtures + "/EuStockMarkets_" + column + "_diff.txt");
        for (const std::string& chosen : {std::string(column), std::string(name)}) {
            const RunResult result = runBatch({"changes", "--column", chosen, prices});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, expected) << column << " as " << chosen;
        }
    }
}

using Case = ExactRun;

class ChangesCaseTest : public ::testing::TestWithParam<Case> {};

// The table's arguments are those after the command's name.
TEST_P(ChangesCaseTest, GivesExactlyItsChangesMessageAndStatus) {
    Case c = GetParam();
    c.arguments.insert(c.arguments.begin(), "changes");
    expectExactRun(c);
}

// A broker's export: a header, quoted fields with the delimiter inside, CR LF, and a missing close.
const std::string kExport =
    "Date,Name,Close\r\n"
    "2024-01-02,\"Acme, Inc.\",100.10\r\n"
    "2024-01-03,\"Acme, Inc.\",100.30\r\n"
    "2024-01-04,\"Acme \"\"A\"\"\",NA\r\n"
    "2024-01-05,\"Acme, Inc.\",99.9\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ChangesCaseTest,
    ::testing::Values(
        Case{"OneNumberPerLine", {}, "0.3\n0.1\n0.1\n-2\n", "-0.2\n0\n-2.1\n", "", 0},
        Case{"ExactWhereDoublesAreNot", {}, "1628.75\n1613.63\n0.1\n0.3\n", "-15.12\n-1613.53\n0.2\n", "", 0},
        Case{"EighteenDigitsStayExact",
             {},
             "123456789012345678\n-123456789012345678\n0.00000000000000001\n",
             "-246913578024691356\n123456789012345678.00000000000000001\n",
             "",
             0},
        Case{"ExponentsGoThroughDoubles", {}, "1613.63\n1e3\n", "-613.63\n", "", 0},
        Case{"HeaderFoundByItsName",
             {"--column", "Close"},
             kExport,
             "0.2\n",
             "line 4: column 3 (Close): the cell is NA.\n",
             1},
        Case{"SkippingTakesTheNextFromTheLastValueRead",
             {"--column", "Close", "--skip-missing"},
             kExport,
             "0.2\n-0.4\n",
             "skipped 1 row without a number\n",
             0},
        Case{"AutoHeaderByNumber",
             {"--column", "3", "--skip-missing"},
             kExport,
             "0.2\n-0.4\n",
             "skipped 1 row without a number\n",
             0},
        Case{"NoHeaderSaysTheNameIsNoNumber",
             {"--column", "3", "--header", "no"},
             kExport,
             "",
             "line 1: column 3: \"Close\" is no number.\n",
             1},
        Case{"SemicolonsAndDecimalCommas",
             {"--delimiter", ";", "--decimal-comma", "--column", "2"},
             "a;1,5\nb;2,25\n",
             "0,75\n",
             "",
             0},
        Case{"Tabs", {"--delimiter", "tab", "--column", "2"}, "a\t1\nb\t4\n", "3\n", "", 0},
        Case{"AnEmptyLineIsNamed", {}, "1\n2\n\n3\n", "1\n", "line 3: column 1: the line is empty.\n", 1},
        Case{"AShortRowIsNamed",
             {"--column", "2"},
             "a,1\nb\nc,3\n",
             "",
             "line 2: column 2: the row has no such column.\n",
             1},
        Case{"SeveralColumnsNeedAChoice",
             {},
             "1,2\n3,4\n",
             "",
             "line 1: the file has 2 columns: choose one with --column N or --column NAME.\n",
             1},
        Case{"AMissingName",
             {"--column", "Open"},
             kExport,
             "",
             "line 1: the header has no column named \"Open\".\n",
             1},
        Case{"LogOfALevelAtOrBelowZero",
             {"--log"},
             "1\n2\n0\n",
             printNumber(std::log(2.0), '.') + "\n",
             "line 3: column 1: a level of 0 has no logarithm.\n",
             1},
        Case{"Percent",
             {"--percent"},
             "200\n250\n0\n5\n",
             "25\n-100\n",
             "line 4: column 1: a change from a level of 0 has no percentage.\n",
             1}),
    [](const auto& info) { return info.param.name; });

TEST(ChangesTest, BadUsageStartsWithTheProgramsName) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"changes", "--delimiter", "ab"},
          std::vector<std::string>{"changes", "--log", "--percent"},
          std::vector<std::string>{"changes", "--header", "maybe"}}) {
        const RunResult result = runBatch(arguments, "1\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(kPrefix, 0), 0u) << result.err;
    }
}

// The path of the README: a price file to changes, changes to the statistics.
TEST(ChangesTest, ChangesGoStraightIntoTheOtherCommands) {
    const std::string changes =
        runBatch({"changes", "--column", "DAX", kFixtures + "/EuStockMarkets.csv"}).out;
    const RunResult described = runBatch({"describe"}, changes);
    EXPECT_EQ(described.status, 0) << described.err;
    EXPECT_NE(described.out.find("observations\t1859\n"), std::string::npos);
}

}  // namespace
}  // namespace markov::testing
