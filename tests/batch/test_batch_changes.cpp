// markov-batch changes, run as the real executable: a real export against R, and hand-made files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/commands.h"
#include "batch/decimal_difference.h"
#include "batch/output.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

// The macro must be defined at compile time as a string literal. Held in a std::string, it lets +
// "/name.csv" build a path in the tests below.
const std::string kFixtures = MARKOV_FIXTURES_DIR;

// R's EuStockMarkets written by write.csv; the fixtures hold round(diff(x), 2) as R formats it.
TEST(ChangesTest, DifferencesOfARealExportEqualRsAsDecimals) {
    const std::string prices = kFixtures + "/EuStockMarkets.csv";
    // Each column is chosen once by its header name and once by its number, counted from 1, and
    // both must give the same bytes. The number is text here because it is passed on as a
    // command-line argument.
    for (const auto& [column, name] : {std::pair{"DAX", "1"}, std::pair{"FTSE", "4"}}) {
        // The fixture's name is built from the column's name, so a column added to the loop needs
        // a fixture named after it.
        const std::string expected = readFile(kFixtures + "/EuStockMarkets_" + column + "_diff.txt");
        for (const std::string& chosen : {std::string(column), std::string(name)}) {
            const RunResult result = runBatch({"changes", "--column", chosen, prices});
            EXPECT_EQ(result.status, 0) << result.err;
            // Status 0 alone would not show a clean run: notes such as "skipped 1 row without a
            // number" also come with status 0, on the error stream.
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, expected) << column << " as " << chosen;
        }
    }
}

using Case = ExactRun;

// Empty because a case carries its own arguments, input and expectations. Adding a case means
// adding a row to the table below, not a new test body.
class ChangesCaseTest : public ::testing::TestWithParam<Case> {};

// The table's arguments are those after the command's name.
TEST_P(ChangesCaseTest, GivesExactlyItsChangesMessageAndStatus) {
    // GetParam gives a const reference to the table's row, so the row is copied before the
    // command's name is put in front of its arguments.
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
             "line 4: column 3 (Close): the cell is NA (--skip-missing skips such rows).\n",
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
        Case{"AnEmptyLineIsNamed",
             {},
             "1\n2\n\n3\n",
             "1\n",
             "line 3: column 1: the line is empty (--skip-missing skips such rows).\n",
             1},
        Case{"AnEmptyCellSuggestsSkipping",
             {"--column", "2"},
             "a,1\nb,\nc,3\n",
             "",
             "line 2: column 2: the cell is empty (--skip-missing skips such rows).\n",
             1},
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
        // Longer than the 8 bytes tested at a time for line ends, with other controls that are none.
        Case{"ALongQuotedFieldCountsEachOfItsLineEnds",
             {"--column", "2"},
             "x,y\n\"a long name, with\nline ends\r\nand a lone\rCR\",1\n\"tab\tand \x01 are no line "
             "ends\",2\n"
             "z,NA\n",
             "1\n",
             "line 7: column 2 (y): the cell is NA (--skip-missing skips such rows).\n",
             1},
        // Past the first row only the first cell and the column's are kept: the hint reads the first.
        Case{"ALaterRowOfOneFieldNamesItsDelimiter",
             {"--column", "Close"},
             "Date,Close\n2024-01-02,5\n2024-01-03;6\n",
             "",
             "line 3: column 2 (Close): the row has no such column (the row holds ';': try --delimiter "
             "';').\n",
             1},
        Case{"ALaterRowOfOneFieldNamesItsDelimiterWithoutAHeader",
             {"--column", "2"},
             "2024-01-02,5\n2024-01-03,6\n2024-01-04;7\n",
             "1\n",
             "line 3: column 2: the row has no such column (the row holds ';': try --delimiter ';').\n",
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
             1},
        // --reverse, on standard input: the rows are held, then read bottom up.
        Case{"ReverseReadsTheRowsBottomUp", {"--reverse"}, "Close\n103\n101.5\n100\n", "1.5\n1.5\n", "", 0},
        Case{"ReverseNamesTheFilesOwnLine",
             {"--reverse"},
             "Close\n5\nNA\n3\n1\n",
             "2\n",
             "line 3: column 1 (Close): the cell is NA (--skip-missing skips such rows).\n",
             1},
        Case{"ReverseStopsAtTheLowestBadRow",
             {"--reverse"},
             "x\nabc\n3\n\n2\n1\n",
             "1\n",
             "line 4: column 1 (x): the line is empty (--skip-missing skips such rows).\n",
             1},
        Case{"ReverseStopsAtARowOfMoreFieldsThanTheHeader",
             {"--reverse", "--column", "b"},
             "a,b\n1,2\n3,4,5\n6,7\n8,10\n",
             "-3\n",
             "line 3: the row has 3 fields, the header 2.\n",
             1},
        Case{"ReverseChangePastTheLargestNumberNamesTheUpperRow",
             {"--reverse"},
             "1e308\n-1e308\n5\n",
             "-1E308\n",
             "line 1: column 1: the change from -1E308 to 1E308 is past the largest number.\n",
             1},
        Case{"ReverseWritesNothingBeforeAnOpenQuote",
             {"--reverse"},
             "x\n1\n2\n\"3\n4\n",
             "",
             "the quote opened at line 4 is not closed.\n",
             1},
        Case{"ReverseOfOneLevelIsSaid",
             {"--reverse", "--skip-missing"},
             "Close\nNA\n7\n",
             "",
             "skipped 1 row without a number\nmarkov-batch: no change to print: column 1 (Close) holds one "
             "level, "
             "and a change needs two\n",
             0},
        // --list-columns: the first row's names, as --column takes them.
        Case{"ListColumnsPrintsTheHeadersNames", {"--list-columns"}, kExport, "Date\nName\nClose\n", "", 0},
        Case{"ListColumnsPrintsNamesWholeAndUnquoted",
             {"--list-columns"},
             "\xef\xbb\xbf\"\", \" Close price \" ,\"a\"\"b\\c\",\"x\x1by\r\nz\",\"c,d\",\xc3\xa9t\xff," +
                 std::string(50, 'n') + "\r\n1,2,3,4,5,6,7\r\n",
             "\nClose price\na\"b\\c\nx\\x1by\\r\\nz\nc,d\n\xc3\xa9t\\xff\n" + std::string(50, 'n') + "\n",
             "",
             0},
        Case{"ListColumnsWithTheDelimiter",
             {"--list-columns", "--delimiter", ";", "--decimal-comma"},
             "Date;Close\r\n2024-01-02;100,1\r\n",
             "Date\nClose\n",
             "",
             0},
        Case{"ListColumnsReadsNoFurtherThanTheHeader",
             {"--list-columns", "--reverse", "--column", "9"},
             "a,b\n1,2,3\nNA\n\"open\n",
             "a\nb\n",
             "",
             0},
        Case{"ListColumnsOfAFirstRowOfNumbersFails",
             {"--list-columns"},
             "1,2,NA,\n3,4,5,6\n",
             "",
             "line 1: there is no header: the first row is numbers, not names; it has 4 columns: choose one "
             "by "
             "its number, --column 1 to 4.\n",
             1},
        Case{"ListColumnsUnderHeaderNoFails",
             {"--list-columns", "--header", "no"},
             "Close\n1\n",
             "",
             "line 1: there is no header (--header no); the first row has 1 column, which needs no "
             "--column.\n",
             1},
        Case{"ListColumnsOfNumbersUnderHeaderYes",
             {"--list-columns", "--header", "yes"},
             "1,2\n",
             "1\n2\n",
             "",
             0},
        Case{"ListColumnsOfAnEmptyFirstLineFails",
             {"--list-columns"},
             "\nClose\n",
             "",
             "line 1: there is no header: the line is empty.\n",
             1},
        Case{"ListColumnsOfAnEmptyFileFails",
             {"--list-columns"},
             "\xef\xbb\xbf",
             "",
             "there is no header: the file is empty.\n",
             1}),
    [](const auto& info) { return info.param.name; });

// A decimal comma as the delimiter too would cut every number in two.
TEST(ChangesTest, TheDecimalSeparatorAsTheDelimiterIsBadUsage) {
    // The first command leaves the delimiter at its default and the second names the comma
    // outright. Both must be refused, so the check has to look at the delimiter in effect and not
    // at whether the option was typed.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"changes", "--decimal-comma", "--column", "2"},
          std::vector<std::string>{"changes", "--decimal-comma", "--delimiter", ",", "--column", "2"}}) {
        const RunResult result = runBatch(arguments, "a,1,5\nb,2,25\n");
        // Status 2 stands for a command that cannot be run as typed, while a failure in the data
        // gives 1. The output must be empty, because the refusal comes before any row is turned
        // into a change.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // Only the advice is looked for, so the rest of the wording can change without breaking
        // this test.
        EXPECT_NE(result.err.find("--delimiter ';'"), std::string::npos) << result.err;
    }
}

using Options = batch::ChangesOptions;

// Sets the three fields that most tests vary and leaves the others at their defaults. Callers that
// need another kind of change, skipping, a decimal comma or reverse order set those fields on the
// returned object.
Options optionsOf(const std::string& column, Options::Header header, char delimiter = ',') {
    Options options;
    options.column = column;
    options.header = header;
    options.delimiter = delimiter;
    return options;
}

// What writeChanges writes and returns for `text` handed out `chunk` bytes at a time, or the failure it
// throws with what it wrote before.
struct Written {
    std::string out;
    // Assigned only when writeChanges returns. After a failure it holds nothing from the call, so
    // look at failure before reading it.
    batch::ChangesResult result;
    // Empty when the call succeeded. Only a MarkovError is kept here; an exception of another type
    // leaves outcomeOf and ends the test.
    std::optional<MarkovError> failure;
};

// Calls the function inside the test process instead of starting the executable. That makes
// thousands of calls affordable, lets the test choose where the input is cut into chunks, and
// gives access to the returned counts and to the error's line and message separately. The calls
// share one file and its position, so they must run one after another.
Written outcomeOf(const std::string& text, const batch::ChangesOptions& options,
                  std::size_t chunk = 1 << 16) {
    // One file for every call, each call's output after the last's: Windows' tmpfile gives out after some
    // thousands of files.
    static std::FILE* const file = std::tmpfile();
    // The static is initialised once, so if the file could not be made, every later call throws
    // here too instead of using a null pointer.
    if (file == nullptr) throw std::runtime_error("no temporary file");
    // The end of the file is where this call's output will begin. The offset is remembered because
    // the earlier calls' output stays in the file and must not be read back as this call's.
    std::fseek(file, 0, SEEK_END);
    const long start = std::ftell(file);
    Written written;
    {
        // The writer works on the descriptor beneath the FILE and not through the FILE's own
        // buffer. The inner block ends the writer's life before the file is read through the FILE
        // again.
        batch::Output out(fileno(file));
        batch::TextInput input(text, chunk);
        try {
            // When this throws, the assignment does not take place, but what was handed to the
            // writer before the failure is still there to be flushed.
            written.result = batch::writeChanges(input, options, out);
        } catch (const MarkovError& error) {
            written.failure = error;
        }
        // Stands after the try block so that it runs on both paths. Without it, changes still
        // buffered when a failure is thrown would be missing from the text, and the tests
        // comparing what was written before a failure would compare too little.
        out.flush();
    }
    // Going back to the remembered offset makes the FILE read what went in through the descriptor.
    // This call's output is the last in the file, so reading to the end takes exactly that output.
    std::fseek(file, start, SEEK_SET);
    // An int, not a char: fgetc returns EOF outside the range of byte values, and a char could not
    // tell it from the byte 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        written.out += static_cast<char>(c);
    return written;
}

// outcomeOf where a failure is thrown.
Written changesOf(const std::string& text, const batch::ChangesOptions& options,
                  std::size_t chunk = 1 << 16) {
    // For tests in which a failure is either unexpected or meant to be caught. An unexpected one
    // leaves the test body as an exception, which the test framework reports as a failed test, so
    // no caller can go on with a result that was not filled in.
    Written written = outcomeOf(text, options, chunk);
    if (written.failure) throw *written.failure;
    return written;
}

// The mark comes in the first chunks, whole or cut anywhere, under every header mode and delimiter.
TEST(ChangesTest, AFileWithAMarkGivesTheChangesOfTheFileWithout) {
    for (const char delimiter : {',', ';', '\t'}) {
        // A one-character string, because "Close" + delimiter with a plain char would move the
        // pointer to the literal instead of joining text.
        const std::string d(1, delimiter);
        // The four texts also cover the line ends: CR LF, LF, a lone CR, and a last row with no
        // line end at all. Under Header::Yes the row of 100 is taken as the header although it is
        // a number, which leaves 101 and 103 and the single change 2. Without a header the three
        // levels give 1 and 2.
        for (const auto& [header, text] :
             {std::pair{Options::Header::Auto,
                        "Close" + d + "x\r\n100" + d + "a\r\n101" + d + "b\r\n103" + d + "c\r\n"},
              std::pair{Options::Header::Auto, "100" + d + "a\n101" + d + "b\n103" + d + "c\n"},
              std::pair{Options::Header::Yes, "100" + d + "a\r101" + d + "b\r103" + d + "c\r"},
              std::pair{Options::Header::No, "100" + d + "a\n101" + d + "b\n103" + d + "c"}}) {
            // Column 1 is the one the mark touches. A mark left on it would turn the level 100
            // into text, or become part of the name Close, whereas a test of column 2 could pass
            // without noticing.
            const Options options = optionsOf("1", header, delimiter);
            const Written without = changesOf(text, options);
            // Guards the comparison below: two empty outputs would be equal and prove nothing.
            ASSERT_FALSE(without.out.empty()) << text;
            // The mark is three bytes long. Chunks of 1 and 2 cut it, 3 ends exactly behind it, 4
            // brings one byte of the first cell along with it, and 65536 holds the whole text.
            for (const std::size_t chunk : {1, 2, 3, 4, 1 << 16}) {
                const Written with = changesOf("\xef\xbb\xbf" + text, options, chunk);
                EXPECT_EQ(with.out, without.out) << text << " in chunks of " << chunk;
                EXPECT_EQ(with.result.written, without.result.written);
            }
        }
    }
    // Only a first mark is one: a later one is a cell's, and part of a cut mark is no mark.
    const Options byName = optionsOf("Close", Options::Header::Auto);
    // The literal is broken after the mark because a hex escape takes every hex digit that
    // follows, and the C of Close is one. Joined in the source, \xbfC would be read as a single
    // escape too large for a char. Here the mark is dropped, the name matches, and 3 - 1 gives 2.
    EXPECT_EQ(changesOf("\xef\xbb\xbf"
                        "Close\n1\n3\n",
                        byName, 1)
                  .out,
              "2\n");
    // The first mark is dropped and the second stays as the beginning of the header's name, so the
    // file has no column called exactly Close and the lookup by name fails.
    EXPECT_THROW(changesOf("\xef\xbb\xbf\xef\xbb\xbf"
                           "Close\n1\n3\n",
                           byName),
                 MarkovError);
    // Two bytes of a mark followed by C are ordinary text. Fed one byte at a time, the reader sees
    // two matching bytes before the third differs, and it must give both back to the cell. The
    // name is then not Close and the lookup fails.
    EXPECT_THROW(changesOf("\xef\xbb"
                           "Close\n1\n3\n",
                           byName, 1),
                 MarkovError);
    // Here the input ends inside the mark. The two bytes must not be lost at the end of the file:
    // they form the only cell, which is taken as a header, and the note shows them escaped as its
    // name. With no row beneath there is no level, which is a note and not a failure.
    EXPECT_EQ(changesOf("\xef\xbb", Options{}, 1).result.noChange,
              "no change to print: column 1 (\\xef\\xbb) holds no level");
}

// The message a cell of `text` in a file without a header gets.
std::string messageFor(const std::string& text) {
    // Header::No makes the very first row data. Otherwise a cell that is no number could be taken
    // for a header, and no message about it would come. The line end is added here, so callers
    // pass the bare cell.
    try {
        changesOf(text + "\n", optionsOf("", Options::Header::No));
    } catch (const MarkovError& error) {
        return error.message();
    }
    // Returned as text rather than raised, so that the caller's comparison fails and shows which
    // cell was accepted.
    return "no failure";
}

TEST(ChangesTest, AMessageShowsACellShortAndEscaped) {
    const std::string forty(40, 'x');
    // Forty-one letters of two bytes each, 82 bytes in all. The cut falls after 40 characters, not
    // 40 bytes, so 80 bytes are expected ahead of the ellipsis. A cut by bytes would stop after 20
    // letters.
    const std::string accents = [] {
        std::string text;
        for (int k = 0; k < 41; ++k)
            text += "\xc3\xa9";
        return text;
    }();
    // Each pair is a cell and how it is shown. Quotes around a field go, while a quote or
    // backslash inside is escaped. Control characters, the mark and a direction override become
    // escapes, and bytes that are no valid UTF-8 are escaped one by one, but valid letters stay.
    // Forty characters are shown whole; a forty-first is replaced by an ellipsis. The string with
    // a zero byte is given its length, since construction from a plain literal would stop at the
    // zero. The ten-million-character cell must still give a short message.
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
    // Kept out of the table because a tab also brings a hint about the delimiter, so this message
    // does not end the way the loop expects.
    EXPECT_EQ(messageFor("a\tb"),
              "column 1: \"a\\tb\" is no number (the row holds tabs: try --delimiter tab)");
}

// A header's name and a --column name are shown as cells are.
TEST(ChangesTest, NamesInMessagesAreShownAsCells) {
    const std::string longName(1000, 'n');
    try {
        // The escape character is character 1001 of the name, far behind the cut at 40, so the
        // message shows neither it nor an escape for it. Header::Yes makes the first row the
        // header, and the x below it causes the failure whose message carries the name.
        changesOf(longName + "\x1b\nx\n", optionsOf("1", Options::Header::Yes));
        // Reached only when nothing was thrown. Without this line a call that wrongly succeeds
        // would skip the catch block, and the test would pass.
        ADD_FAILURE() << "no failure";
    } catch (const MarkovError& error) {
        EXPECT_EQ(error.message(), "column 1 (" + std::string(40, 'n') + "\xe2\x80\xa6): \"x\" is no number");
    }
    try {
        // The same limit applied to a name from the command line: the tab behind the thousand
        // letters is cut off too. The header's own names are then listed after it.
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
    // Each entry pairs a command with the message it must give, and the next command adds the
    // option that the message advised. The messages omit the program's name and the line end,
    // which the loop adds.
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
        // The whole error stream is compared, not searched, so a further note or a second message
        // would fail the test.
        EXPECT_EQ(result.err, kPrefix + message + "\n");
    }
    const RunResult result =
        runBatch({"changes", "--column", "Close", "--delimiter", ";", "--decimal-comma", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // --decimal-comma governs the output as well as the input: the changes are printed with
    // commas.
    EXPECT_EQ(result.out, "0,2\n-0,4\n1,1\n");
}

TEST(ChangesTest, BadUsageStartsWithTheProgramsName) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"changes", "--delimiter", "ab"},
          std::vector<std::string>{"changes", "--log", "--percent"},
          std::vector<std::string>{"changes", "--header", "maybe"}}) {
        // The input is a valid level, so the refusal can come only from the options: a delimiter
        // of two characters, two kinds of change at once, and an unknown header mode.
        const RunResult result = runBatch(arguments, "1\n");
        EXPECT_EQ(result.status, 2);
        // rfind with start position 0 can match only at the very beginning, so this tests that the
        // message starts with the prefix and leaves the rest of its text open.
        EXPECT_EQ(result.err.rfind(kPrefix, 0), 0u) << result.err;
    }
}

// The path of the README: a price file to changes, changes to the statistics.
TEST(ChangesTest, ChangesGoStraightIntoTheOtherCommands) {
    // The status of this first run is not checked here. If it failed or stopped early, the count
    // of observations below would differ.
    const std::string changes =
        runBatch({"changes", "--column", "DAX", kFixtures + "/EuStockMarkets.csv"}).out;
    const RunResult described = runBatch({"describe"}, changes);
    EXPECT_EQ(described.status, 0) << described.err;
    // Each level but the first gives one change, so 1860 prices become 1859 observations. The line
    // end in the searched text keeps a longer number that begins with the same digits from
    // matching.
    EXPECT_NE(described.out.find("observations\t1859\n"), std::string::npos);
}

// A file of `levels`, top down, each row "d<k>,<level>" (the delimiter and decimal separator of
// `options`) under the header "Date,Close" when `header`.
std::string fileOf(const std::vector<std::string>& levels, bool header, const Options& options,
                   const std::string& lineEnd, bool mark) {
    const std::string d(1, options.delimiter);
    std::string text = mark ? "\xef\xbb\xbf" : "";
    if (header) text += "Date" + d + "Close" + lineEnd;
    // The row label follows the position in the file being built, so a series and its reverse both
    // start with d0. The label differs between the two files for the same level, which does no
    // harm because the tests read only the second column.
    for (std::size_t k = 0; k < levels.size(); ++k) {
        std::string level = levels[k];
        // Levels are written with a point in the tests and changed here to the separator wanted:
        // 2.5 becomes 2,5, while NA, an empty level and 1e300 stay as they are. The delimiter must
        // differ from the separator, or the changed level would fall into two fields.
        std::replace(level.begin(), level.end(), '.', options.separator);
        text += "d" + std::to_string(k) + d + level + lineEnd;
    }
    return text;
}

// a - b as the decimals were written before: digits peeled one by one off a 128-bit magnitude.
std::string plainDecimalDifference(const batch::Decimal& a, const batch::Decimal& b, char separator) {
    // 64 bits are too few here. Two decimals of 18 digits whose scales are 18 apart give a
    // difference below 2 * 10^36, which fits easily under the 128-bit limit of about 1.7 * 10^38.
    // The __extension__ keeps strict compilers from warning about the non-standard type.
    __extension__ typedef __int128 Wide;
    // Powers are multiplied out in integers, since std::pow works in doubles and would lose digits
    // for the large ones.
    const auto power = [](int n) {
        Wide p = 1;
        for (int k = 0; k < n; ++k)
            p *= 10;
        return p;
    };
    // Both numbers are brought to the finer of the two scales before subtracting. For 0.5 (digits
    // 5, scale 1) and 0.50 (digits 50, scale 2) the common scale is 2, and 5 * 10 - 50 * 1 is 0.
    const int scale = std::max(a.scale, b.scale);
    const Wide difference = static_cast<Wide>(a.digits) * power(scale - a.scale) -
                            static_cast<Wide>(b.digits) * power(scale - b.scale);
    Wide magnitude = difference < 0 ? -difference : difference;
    std::string fraction;
    // Runs exactly scale times, even when the magnitude has already reached 0, so zeros right
    // behind the point are kept: digits 1 at scale 18 give seventeen zeros and then 1. The lowest
    // digit comes off first, so each goes in at the front.
    for (int k = 0; k < scale; ++k) {
        fraction.insert(fraction.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    // Zeros at the end of the fraction are dropped, and it may become empty. 1.00 - 1.00 leaves
    // "00", then nothing, and the result is "0" with no separator.
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string whole;
    // The body runs at least once, so a whole part of zero is written as "0". A loop that tested
    // first would give ".2" for 0.2.
    do {
        whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign is taken from the difference, because the whole part alone may be 0: -0.5 - (-0.4)
    // gives whole "0" and fraction "1", and must read -0.1. A difference of zero is not below zero
    // and gets no minus.
    std::string text = difference < 0 ? "-" + whole : whole;
    if (!fraction.empty()) text += separator + fraction;
    return text;
}

// The formatter against the plain one: at every scale, near zero, and past 64 bits, where two 18-digit
// decimals of far scales meet.
TEST(DecimalDifferenceTest, WritesWhatThePlainDigitByDigitFormGives) {
    // Eighteen nines, the largest magnitude the pairs below use, and small enough for a 64-bit
    // integer.
    constexpr std::int64_t kLargest = 999999999999999999;
    // The fixed pairs aim at the edges: zero, one unit at scale 18, equal values at the same and
    // at different scales, and a whole part that is zero under a minus sign. 162875 and 161363 at
    // scale 2 give 15.12. The largest number minus the negative largest at scale 18 gives eighteen
    // nines on each side of the point, which is the longest kind of result.
    std::vector<std::pair<batch::Decimal, batch::Decimal>> pairs = {
        {{0, 0}, {0, 0}},
        {{162875, 2}, {161363, 2}},
        {{1, 18}, {0, 0}},
        {{-1, 18}, {1, 0}},
        {{kLargest, 0}, {-kLargest, 18}},
        {{-kLargest, 0}, {kLargest, 18}},
        {{kLargest, 0}, {-kLargest, 0}},
        {{100, 2}, {100, 2}},
        {{1000000, 3}, {1, 3}},
        {{5, 1}, {50, 2}},
        {{-5, 1}, {-4, 1}},
    };
    // The seed is fixed, so a pair that fails comes back on the next run of the same build.
    std::mt19937_64 random(3);
    for (int k = 0; k < 100000; ++k) {
        // Draws 0 to 18 digits, so the value stays within eighteen nines, and a scale from 0 to
        // 18. No digits at all gives zero, and leading zeros give shorter numbers. These are the
        // ranges the 128-bit arithmetic of the plain form relies on.
        const auto decimal = [&] {
            const int digits = static_cast<int>(random() % 19);
            std::int64_t value = 0;
            for (int d = 0; d < digits; ++d)
                value = value * 10 + static_cast<std::int64_t>(random() % 10);
            return batch::Decimal{.digits = random() % 2 == 0 ? value : -value,
                                  .scale = static_cast<int>(random() % 19)};
        };
        pairs.emplace_back(decimal(), decimal());
    }
    for (const auto& [a, b] : pairs) {
        for (const char separator : {'.', ','}) {
            // The buffer has exactly the declared greatest length, and the returned length is
            // checked against it before the text is read. The string is made from pointer and
            // length, without counting on a terminating zero.
            char text[batch::kMostDecimalDifferenceLength];
            const std::size_t length = batch::writeDecimalDifference(text, a, b, separator);
            ASSERT_LE(length, sizeof text);
            ASSERT_EQ(std::string(text, length), plainDecimalDifference(a, b, separator))
                << a.digits << "e-" << a.scale << " - " << b.digits << "e-" << b.scale;
        }
    }
}

// Whether parseNumber reads `text`.
bool parseNumberReads(const std::string& text, char separator) {
    try {
        // The value is dropped: only whether the call throws matters. An exception other than
        // MarkovError is not taken as "unreadable" and goes through to the test.
        parseNumber(text, separator);
        return true;
    } catch (const MarkovError&) {
        return false;
    }
}

// Every short text of number characters and others: a cell is a level, and skipped otherwise, exactly
// when parseNumber reads it, though most are judged without it.
TEST(ChangesTest, ACellIsALevelExactlyWhenParseNumberReadsIt) {
    // Eight characters, so lengths 1 to 4 give 8 + 64 + 512 + 4096 = 4680 texts. They include
    // signs and exponents in wrong places, spaces at either end and both separators.
    const std::string alphabet = "1.,e+- x";
    // Texts the short ones cannot reach: values near and beyond both ends of the double range,
    // more digits than an exact decimal holds, and the hexadecimal, infinity and not-a-number
    // spellings that C's own number parsing accepts.
    std::vector<std::string> texts = {"1e400",   "-1e400", "1.79769313486232E308",
                                      "1.8e308", "1e-400", "12345678901234567890",
                                      "0x1p3",   "inf",    "nan",
                                      "NA",      "1,5.3"};
    // Starts with the empty text, so the first round gives the single characters and each later
    // round puts every character behind every text of the round before.
    std::vector<std::string> shorter = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : shorter) {
            for (const char c : alphabet)
                longer.push_back(text + c);
        }
        // The copy into the full list must come before the move on the next line, which leaves
        // longer without dependable contents.
        texts.insert(texts.end(), longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    for (const char separator : {'.', ','}) {
        // With ';' as the delimiter a comma in the text stays inside its cell for either
        // separator. Header::No keeps the first row as data.
        Options options = optionsOf("2", Options::Header::No, ';');
        // With skipping on, a cell that is no number raises the count of skipped rows instead of
        // ending the run, and that count is what the test reads.
        options.skipMissing = true;
        options.separator = separator;
        for (const std::string& text : texts) {
            // The text stands between two good levels, so the count can be only 0 or 1 and depends
            // on this cell alone. None of the texts holds a quote, a line end or a ';', so each
            // remains one cell.
            const Written written = outcomeOf("a;1\nb;" + text + "\nc;2\n", options);
            ASSERT_FALSE(written.failure) << text << ": " << written.failure->message();
            const bool level = parseNumberReads(text, separator);
            EXPECT_EQ(written.result.skipped, level ? 0 : 1) << "\"" << text << "\" with " << separator;
        }
    }
}

// A level's double is parseNumber's, as far as a change's 15 digits show, whether it comes from the exact
// decimal or not: plain decimals of every length up to 18 digits and past it.
TEST(ChangesTest, ALevelIsTheDoubleParseNumberGivesIt) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so it has to be
    // rounded as parseNumber rounds it. The same digits with a point inside test the division by a
    // power of ten, and the one of 19 digits is past the exact decimals. The random texts below
    // neither begin nor end with a point, nor carry a sign, so those forms are listed here.
    std::vector<std::string> texts = {"9007199254740993",
                                      "9007199254740992",
                                      "90071992547409.93",
                                      "0.000000000000000001",
                                      "123456789012345678",
                                      "1234567890123456789",
                                      ".5",
                                      "5.",
                                      "+7.25"};
    std::mt19937_64 random(5);
    for (int k = 0; k < 20000; ++k) {
        const int digits = 1 + static_cast<int>(random() % 20);
        std::string text;
        // Runs from 0 to digits inclusive. At 0 the point is left out by the condition below, and
        // at digits the loop ends before reaching it, so both ends give a whole number.
        const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    // A kind of change together with its plain formula. Lambdas that capture nothing convert to
    // the function pointer.
    struct Way {
        Options::Change change;
        double (*of)(double before, double now);
    };
    for (const Way& way :
         {Way{Options::Change::Log, [](double before, double now) { return std::log(now / before); }},
          Way{Options::Change::Percent,
              [](double before, double now) { return 100.0 * (now / before - 1.0); }}}) {
        Options options = optionsOf("1", Options::Header::No);
        options.change = way.change;
        for (const std::string& text : texts) {
            const double now = parseNumber(text, '.');
            // A drawn text may be nothing but zeros, and a level of 0 has no logarithm. Such texts
            // are passed over for the percentages too.
            if (!(now > 0)) continue;
            const Written result = changesOf("3\n" + text + "\n", options);
            // The first level is 3 in every file, so the one change expected is the formula
            // applied to 3 and the text's value. Comparing printed text rather than doubles lets
            // the last bits differ, as long as the printed digits agree.
            EXPECT_EQ(result.out, printNumber(way.of(3.0, now), '.') + "\n") << text;
        }
    }
}

// --reverse on a file newest first gives what the file in time order gives: the same changes, the same
// skipped rows and notes, and a failure at the same row (its own line in each file), with the same changes
// written before it; cut into chunks anywhere.
TEST(ChangesReverseTest, AFileNewestFirstGivesTheChangesOfItsRowsInTimeOrder) {
    // The series are an ordinary run; gaps and a word among the levels; a zero and a negative,
    // which end logarithms and percentages; a jump whose quotient is past the doubles; one level
    // beside a gap; and no rows at all.
    const std::vector<std::vector<std::string>> series = {
        {"100.10", "100.30", "99.9", "101", "103.25", "0.1", "0.3"},
        {"5", "NA", "7", "", "6.5", "abc", "8", "NA"},
        {"2", "4", "0", "1", "-3", "5"},
        {"1e-300", "1e300", "2.5"},
        {"NA", "42"},
        {},
    };
    // One way of running the command. The delimiter and separator serve both to build the file and
    // to read it, so the two cannot disagree.
    struct Variant {
        const char* name;
        Options::Change change;
        bool skipMissing;
        char delimiter;
        char separator;
    };
    const std::vector<Variant> variants = {
        {"differences", Options::Change::Difference, false, ',', '.'},
        {"skipping", Options::Change::Difference, true, ',', '.'},
        {"log", Options::Change::Log, false, ',', '.'},
        {"log skipping", Options::Change::Log, true, ',', '.'},
        {"percent", Options::Change::Percent, false, ',', '.'},
        {"percent skipping", Options::Change::Percent, true, ',', '.'},
        {"semicolons and decimal commas", Options::Change::Difference, true, ';', ','},
    };
    // Record whether the series produced at least one run with changes and at least one failure.
    // Without them an edit to the series could leave one branch of the comparison untested while
    // everything passes.
    bool succeeded = false;
    bool failed = false;
    for (const std::vector<std::string>& levels : series) {
        std::vector<std::string> newestFirst(levels.rbegin(), levels.rend());
        for (const Variant& variant : variants) {
            for (const bool header : {true, false}) {
                for (const auto& [lineEnd, mark] :
                     {std::pair{"\n", false}, std::pair{"\r\n", false}, std::pair{"\r\n", true}}) {
                    Options options =
                        optionsOf(header ? "Close" : "2", Options::Header::Auto, variant.delimiter);
                    options.change = variant.change;
                    options.skipMissing = variant.skipMissing;
                    options.separator = variant.separator;
                    // Must be computed before reverse is switched on below, because both runs use
                    // the same options object. That object is made anew in each round of the loop,
                    // so reverse does not carry over.
                    const Written inTimeOrder =
                        outcomeOf(fileOf(levels, header, options, lineEnd, mark), options);
                    const std::string file = fileOf(newestFirst, header, options, lineEnd, mark);
                    options.reverse = true;
                    const std::int64_t headerLines = header ? 1 : 0;
                    // A chunk of one byte cuts between any two bytes, 7 puts the cuts at shifting
                    // places in the rows, and 65536 takes each of these files whole.
                    for (const std::size_t chunk : {1, 7, 1 << 16}) {
                        const Written reversed = outcomeOf(file, options, chunk);
                        const std::string where = std::string(variant.name) + (header ? ", header" : "") +
                                                  (mark ? ", mark" : "") + ", chunks of " +
                                                  std::to_string(chunk) + ":\n" + file;
                        EXPECT_EQ(reversed.out, inTimeOrder.out) << where;
                        // An ASSERT, not an EXPECT: the branch below reads the failure of both
                        // runs, and going on with only one present would read an empty optional.
                        ASSERT_EQ(reversed.failure.has_value(), inTimeOrder.failure.has_value()) << where;
                        if (inTimeOrder.failure) {
                            failed = true;
                            EXPECT_EQ(reversed.failure->message(), inTimeOrder.failure->message()) << where;
                            const std::int64_t row = inTimeOrder.failure->line() - headerLines;
                            EXPECT_EQ(reversed.failure->line(),
                                      headerLines + static_cast<std::int64_t>(levels.size()) + 1 - row)
                                << where;
                        } else {
                            // A run that wrote nothing does not count, or the empty series alone
                            // would satisfy the check at the end.
                            succeeded = succeeded || !inTimeOrder.out.empty();
                            // The result's fields are compared only in this branch, because a run
                            // that failed has not filled them in.
                            EXPECT_EQ(reversed.result.written, inTimeOrder.result.written) << where;
                            EXPECT_EQ(reversed.result.skipped, inTimeOrder.result.skipped) << where;
                            EXPECT_EQ(reversed.result.noChange, inTimeOrder.result.noChange) << where;
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(succeeded && failed) << "the series no longer try both ends";
}

// The real command, on a file and on standard input: the changes of the file with its rows reversed.
TEST(ChangesReverseTest, TheCommandReadsAFileOrStandardInputBottomUp) {
    const std::string prices = kFixtures + "/EuStockMarkets.csv";
    const std::string text = readFile(prices);
    // The header, then the rows in the other order.
    std::vector<std::string> lines;
    // Starts behind the header's line end. Each line is then cut out together with its own line
    // end, so the pieces can be joined in another order without running together. This relies on
    // every row being a single line and on the file ending with a line end, since text after the
    // last one is not collected.
    std::size_t begin = text.find('\n') + 1;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin + 1));
    std::string newestFirst = text.substr(0, text.find('\n') + 1);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        newestFirst += *line;
    const TempDir dir;
    // The space in the file's name checks that the path reaches the command as one argument.
    const std::string file = dir.write("newest first.csv", newestFirst);
    // The same fixture that the export in its own order is held to: reading the reversed file
    // bottom up must restore the original order exactly.
    const std::string expected = readFile(kFixtures + "/EuStockMarkets_FTSE_diff.txt");
    // The first command gets a path and no input, the second names standard input with "-", and
    // the third gives no file at all. The third also puts --reverse after the column, so the order
    // of the options must not matter.
    for (const auto& [arguments, input] :
         {std::pair{std::vector<std::string>{"changes", "--reverse", "--column", "FTSE", file},
                    std::string()},
          std::pair{std::vector<std::string>{"changes", "--reverse", "--column", "FTSE", "-"}, newestFirst},
          std::pair{std::vector<std::string>{"changes", "--column", "FTSE", "--reverse"}, newestFirst}}) {
        const RunResult result = runBatch(arguments, input);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, expected);
    }
}

// One step of a user's session: the command typed, and what it gives.
struct Step {
    std::vector<std::string> arguments;
    std::string out;
    // One or more whole lines, each with its line end. Empty means that nothing at all may be
    // written to the error stream.
    std::string err;  // without the program's name, which every message starts with
    int status;
};

// Runs the steps in order, with no input given, so every step has to name its file. A mismatch
// does not stop the walk, and the later steps are still checked.
void walk(const std::vector<Step>& session) {
    for (const Step& step : session) {
        const RunResult result = runBatch(step.arguments);
        // Added to each failure so that the report shows which step of the session went wrong.
        std::string typed;
        for (const std::string& argument : step.arguments)
            typed += " " + argument;
        EXPECT_EQ(result.out, step.out) << typed;
        // The prefix is put in front only when a message is expected. Added to an empty
        // expectation, it would demand the program's name from a silent run.
        EXPECT_EQ(result.err, step.err.empty() ? "" : kPrefix + step.err) << typed;
        EXPECT_EQ(result.status, step.status) << typed;
    }
}

// R's write.csv: a quoted header whose first name is empty, quoted row names, NA for a missing close.
// Each first try says what to type next; the changes are 100.3 - 100.1, 99.9 - 100.3, 101 - 99.9.
TEST(ChangesSessionTest, AnExportOfRsWriteCsv) {
    const std::string file = kFixtures + "/r_write_csv.csv";
    const std::string byName = "line 4: column 3 (Close): the cell is NA (--skip-missing skips such rows).\n";
    // The listing begins with an empty line, which is the empty first name. When skipping, the
    // change after the gap is taken from the last close read, 99.9 - 100.3 = -0.4, so three
    // changes come from four closes and one gap. Choosing column 3 by number must give the same as
    // choosing Close by name.
    walk({
        {{"changes", file},
         "",
         "line 1: the file has 3 columns: choose one with --column N or --column NAME.\n",
         1},
        {{"changes", "--list-columns", file}, "\nDate\nClose\n", "", 0},
        {{"changes", "--column", "close", file},
         "",
         "line 1: the header has no column named \"close\" (did you mean --column \"Close\"?); its columns: "
         "\"\", \"Date\", \"Close\".\n",
         1},
        {{"changes", "--column", "Close", file}, "0.2\n", byName, 1},
        {{"changes", "--column", "Close", "--skip-missing", file},
         "0.2\n-0.4\n1.1\n",
         "skipped 1 row without a number\n",
         0},
        {{"changes", "--column", "3", "--skip-missing", file},
         "0.2\n-0.4\n1.1\n",
         "skipped 1 row without a number\n",
         0},
    });
}

// A spreadsheet's export under a comma locale, newest row first: a mark, ';', decimal commas, CR LF and a
// day without a close. Read in time order the closes are 100,1 100,3 99,9 (gap) 101 102,15.
TEST(ChangesSessionTest, ASpreadsheetExportNewestFirst) {
    const std::string file = kFixtures + "/spreadsheet_newest_first.csv";
    walk({
        {{"changes", "--column", "Close", file},
         "",
         "line 1: the header has no column named \"Close\"; its columns: \"Date;Close\" (the row holds ';': "
         "try "
         "--delimiter ';').\n",
         1},
        {{"changes", "--list-columns", "--delimiter", ";", file}, "Date\nClose\n", "", 0},
        {{"changes", "--column", "Close", "--delimiter", ";", file},
         "",
         "line 2: column 2 (Close): \"102,15\" is no number (a decimal comma? try --decimal-comma).\n",
         1},
        {{"changes", "--column", "Close", "--delimiter", ";", "--decimal-comma", file},
         "-1,15\n",
         "line 4: column 2 (Close): the cell is empty (--skip-missing skips such rows).\n",
         1},
        // Newest first, the changes come out backwards and negated: nothing in the file says so, the dates
        // do.
        {{"changes", "--column", "Close", "--delimiter", ";", "--decimal-comma", "--skip-missing", file},
         "-1,15\n-1,1\n0,4\n-0,2\n",
         "skipped 1 row without a number\n",
         0},
        {{"changes", "--column", "Close", "--delimiter", ";", "--decimal-comma", "--reverse", file},
         "0,2\n-0,4\n",
         "line 4: column 2 (Close): the cell is empty (--skip-missing skips such rows).\n",
         1},
        {{"changes", "--column", "Close", "--delimiter", ";", "--decimal-comma", "--reverse",
          "--skip-missing", file},
         "0,2\n-0,4\n1,1\n1,15\n",
         "skipped 1 row without a number\n",
         0},
    });
}

}  // namespace
}  // namespace markov::testing
