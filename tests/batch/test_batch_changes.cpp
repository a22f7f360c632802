// markov-batch changes, run as the real executable: a real export against R, and hand-made files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/commands.h"
#include "batch/output.h"
#include "model/markov_error.h"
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
             "line 1: the header has no column named \"Open\"; its columns: \"Date\", \"Name\", \"Close\".\n",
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
             1},
        Case{"ADifferencePastTheLargestNumberFails",
             {},
             "Close\n1e308\n-1e308\n",
             "",
             "line 3: column 1 (Close): the change from 1E308 to -1E308 is past the largest number.\n",
             1},
        Case{"ALogChangeIsPrintedWhereItsQuotientIsPastTheDoubles",
             {"--log"},
             "1e-300\n1e300\n1e-300\n",
             printNumber(600 * std::log(10.0), '.') + "\n" + printNumber(-600 * std::log(10.0), '.') + "\n",
             "",
             0},
        Case{"APercentagePastTheLargestNumberFails",
             {"--percent"},
             "1\n2\n1e-300\n1e300\n",
             "100\n-100\n",
             "line 4: column 1: the change from 1E-300 to 1E300 is past the largest number.\n",
             1},
        Case{"ARowOfMoreFieldsThanTheHeaderFails",
             {"--column", "Close"},
             "Date,Close\n1,2\n3,4\n5,6,7\n",
             "2\n",
             "line 4: the row has 3 fields, the header 2.\n",
             1},
        Case{"AQuoteOpenAtTheEndFails",
             {},
             "x\n1\n2\n\"3\n4\n",
             "1\n",
             "the quote opened at line 4 is not closed.\n",
             1},
        Case{"AQuoteOpenBeforeTheColumnFails",
             {"--column", "2"},
             "x,y\n1,2\n\"3,4\n5,6\n",
             "",
             "the quote opened at line 3 is not closed.\n",
             1},
        Case{"AQuoteClosedOnALaterLineCountsItsLines",
             {"--column", "2"},
             "x,y\n\"a\nb\",1\nc,2\n\"d,3\n",
             "1\n",
             "the quote opened at line 5 is not closed.\n",
             1},
        Case{"TheMarkOfAUtf8FileIsNoPartOfTheFirstCell",
             {"--column", "1"},
             "\xef\xbb\xbf"
             "100\n101\n103\n",
             "1\n2\n",
             "",
             0},
        Case{"OnlyAHeaderIsSaid",
             {},
             "Close\r\n",
             "",
             "no change to print: column 1 (Close) holds no level\n",
             0},
        Case{"OneLevelIsSaid",
             {"--skip-missing"},
             "NA\n5\nNA\n",
             "",
             "skipped 2 rows without a number\nmarkov-batch: no change to print: column 1 holds one level, "
             "and a "
             "change needs two\n",
             0},
        Case{"AnEmptyFileIsSaid", {}, "", "", "no change to print: the file is empty\n", 0},
        Case{"ANameThatDiffersInCaseIsSuggested",
             {"--column", "close"},
             kExport,
             "",
             "line 1: the header has no column named \"close\" (did you mean --column \"Close\"?); its "
             "columns: "
             "\"Date\", \"Name\", \"Close\".\n",
             1},
        Case{"AListOfManyColumnsIsCut",
             {"--column", "z"},
             "a,b,c,d,e,f,g,h,i,j,k,l\n",
             "",
             "line 1: the header has no column named \"z\"; its columns: \"a\", \"b\", \"c\", \"d\", \"e\", "
             "\"f\", "
             "\"g\", \"h\", \"i\", \"j\" and 2 more.\n",
             1},
        Case{"SemicolonsInAHeaderSuggestTheDelimiter",
             {"--column", "Close"},
             "Date;Close\n1;2\n",
             "",
             "line 1: the header has no column named \"Close\"; its columns: \"Date;Close\" (the row holds "
             "';': try "
             "--delimiter ';').\n",
             1},
        Case{"SemicolonsInACellSuggestTheDelimiter",
             {},
             "a;1\nb;2\n",
             "",
             "line 2: column 1 (a;1): \"b;2\" is no number (the row holds ';': try --delimiter ';').\n",
             1},
        Case{"TabsInAShortRowSuggestTheDelimiter",
             {"--column", "2"},
             "a\t1\nb\t2\n",
             "",
             "line 1: column 2: the row has no such column (the row holds tabs: try --delimiter tab).\n",
             1},
        Case{"ADecimalCommaSuggestsTheOption",
             {"--delimiter", ";", "--column", "2"},
             "x;y\n1;1,5\n",
             "",
             "line 2: column 2 (y): \"1,5\" is no number (a decimal comma? try --decimal-comma).\n",
             1},
        Case{"NoHintWhereTheOptionWouldBeRefused",
             {"--column", "2"},
             "x,y\n1,\"1,5\"\n",
             "",
             "line 2: column 2 (y): \"1,5\" is no number.\n",
             1}),
    [](const auto& info) { return info.param.name; });

// A decimal comma as the delimiter too would cut every number in two.
TEST(ChangesTest, TheDecimalSeparatorAsTheDelimiterIsBadUsage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"changes", "--decimal-comma", "--column", "2"},
          std::vector<std::string>{"changes", "--decimal-comma", "--delimiter", ",", "--column", "2"}}) {
        const RunResult result = runBatch(arguments, "a,1,5\nb,2,25\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("--delimiter ';'"), std::string::npos) << result.err;
    }
}

using Options = batch::ChangesOptions;

Options optionsOf(const std::string& column, Options::Header header, char delimiter = ',') {
    Options options;
    options.column = column;
    options.header = header;
    options.delimiter = delimiter;
    return options;
}

// What writeChanges writes and returns for `text` handed out `chunk` bytes at a time.
struct Written {
    std::string out;
    batch::ChangesResult result;
};

Written changesOf(const std::string& text, const batch::ChangesOptions& options,
                  std::size_t chunk = 1 << 16) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("no temporary file");
    Written written;
    {
        batch::Output out(fileno(file));
        batch::TextInput input(text, chunk);
        written.result = batch::writeChanges(input, options, out);
        out.flush();
    }
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        written.out += static_cast<char>(c);
    std::fclose(file);
    return written;
}

// The mark comes in the first chunks, whole or cut anywhere, under every header mode and delimiter.
TEST(ChangesTest, AFileWithAMarkGivesTheChangesOfTheFileWithout) {
    for (const char delimiter : {',', ';', '\t'}) {
        const std::string d(1, delimiter);
        for (const auto& [header, text] :
             {std::pair{Options::Header::Auto,
                        "Close" + d + "x\r\n100" + d + "a\r\n101" + d + "b\r\n103" + d + "c\r\n"},
              std::pair{Options::Header::Auto, "100" + d + "a\n101" + d + "b\n103" + d + "c\n"},
              std::pair{Options::Header::Yes, "100" + d + "a\r101" + d + "b\r103" + d + "c\r"},
              std::pair{Options::Header::No, "100" + d + "a\n101" + d + "b\n103" + d + "c"}}) {
            const Options options = optionsOf("1", header, delimiter);
            const Written without = changesOf(text, options);
            ASSERT_FALSE(without.out.empty()) << text;
            for (const std::size_t chunk : {1, 2, 3, 4, 1 << 16}) {
                const Written with = changesOf("\xef\xbb\xbf" + text, options, chunk);
                EXPECT_EQ(with.out, without.out) << text << " in chunks of " << chunk;
                EXPECT_EQ(with.result.written, without.result.written);
            }
        }
    }
    // Only a first mark is one: a later one is a cell's, and part of a cut mark is no mark.
    const Options byName = optionsOf("Close", Options::Header::Auto);
    EXPECT_EQ(changesOf("\xef\xbb\xbf"
                        "Close\n1\n3\n",
                        byName, 1)
                  .out,
              "2\n");
    EXPECT_THROW(changesOf("\xef\xbb\xbf\xef\xbb\xbf"
                           "Close\n1\n3\n",
                           byName),
                 MarkovError);
    EXPECT_THROW(changesOf("\xef\xbb"
                           "Close\n1\n3\n",
                           byName, 1),
                 MarkovError);
    EXPECT_EQ(changesOf("\xef\xbb", Options{}, 1).result.noChange,
              "no change to print: column 1 (\\xef\\xbb) holds no level");
}

// The message a cell of `text` in a file without a header gets.
std::string messageFor(const std::string& text) {
    try {
        changesOf(text + "\n", optionsOf("", Options::Header::No));
    } catch (const MarkovError& error) {
        return error.message();
    }
    return "no failure";
}

TEST(ChangesTest, AMessageShowsACellShortAndEscaped) {
    const std::string forty(40, 'x');
    const std::string accents = [] {
        std::string text;
        for (int k = 0; k < 41; ++k)
            text += "\xc3\xa9";
        return text;
    }();
    for (const auto& [cell, shown] : {
             std::pair{std::string("a\0b", 3), std::string("a\\0b")},
             std::pair{std::string("ab\x1b[31mc\x7f"), std::string("ab\\x1b[31mc\\x7f")},
             std::pair{std::string("\"1\r\n2\""), std::string("1\\r\\n2")},
             std::pair{std::string("a\xff\xc3 \xed\xa0\x80"), std::string("a\\xff\\xc3 \\xed\\xa0\\x80")},
             std::pair{std::string("x\xef\xbb\xbfy\xe2\x80\xaez\xc2\x9b"),
                       std::string("x\\ufeffy\\u202ez\\x9b")},
             std::pair{std::string("a\\0\"b"), std::string("a\\\\0\\\"b")},
             std::pair{forty, forty},
             std::pair{forty + "y", forty + "\xe2\x80\xa6"},
             std::pair{accents, accents.substr(0, 80) + "\xe2\x80\xa6"},
             std::pair{std::string(10'000'000, 'z'), std::string(40, 'z') + "\xe2\x80\xa6"},
         }) {
        EXPECT_EQ(messageFor(cell), "column 1: \"" + shown + "\" is no number") << shown;
    }
    EXPECT_EQ(messageFor("a\tb"),
              "column 1: \"a\\tb\" is no number (the row holds tabs: try --delimiter tab)");
}

// A header's name and a --column name are shown as cells are.
TEST(ChangesTest, NamesInMessagesAreShownAsCells) {
    const std::string longName(1000, 'n');
    try {
        changesOf(longName + "\x1b\nx\n", optionsOf("1", Options::Header::Yes));
        ADD_FAILURE() << "no failure";
    } catch (const MarkovError& error) {
        EXPECT_EQ(error.message(), "column 1 (" + std::string(40, 'n') + "\xe2\x80\xa6): \"x\" is no number");
    }
    try {
        changesOf("Close\n1\n", optionsOf(longName + "\t", Options::Header::Auto));
        ADD_FAILURE() << "no failure";
    } catch (const MarkovError& error) {
        EXPECT_EQ(error.message(), "the header has no column named \"" + std::string(40, 'n') +
                                       "\xe2\x80\xa6\"; its columns: \"Close\"");
    }
}

// A spreadsheet's export under a comma locale (a mark, ';', decimal commas, CR LF): each failure on the
// way says what to add, and the last command gives the changes.
TEST(ChangesTest, ASpreadsheetExportNeedsNoGuess) {
    const std::string file = kFixtures + "/spreadsheet_semicolons.csv";
    const std::vector<std::pair<std::vector<std::string>, std::string>> session = {
        {{"changes", "--column", "Close", file},
         "line 1: the header has no column named \"Close\"; its columns: \"Date;Close\" (the row holds ';': "
         "try "
         "--delimiter ';')."},
        {{"changes", "--column", "Close", "--delimiter", ";", file},
         "line 2: column 2 (Close): \"100,10\" is no number (a decimal comma? try --decimal-comma)."},
    };
    for (const auto& [arguments, message] : session) {
        const RunResult result = runBatch(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kPrefix + message + "\n");
    }
    const RunResult result =
        runBatch({"changes", "--column", "Close", "--delimiter", ";", "--decimal-comma", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "0,2\n-0,4\n1,1\n");
}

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
