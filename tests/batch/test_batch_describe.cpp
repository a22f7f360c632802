// markov-batch describe and simulate --paths, run as the real executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/chain_statistics.h"
#include "model/decimal_text.h"
#include "model/fan_simulation.h"
#include "model/number_text.h"
#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

// Keys in the order the program writes them.
using json = nlohmann::ordered_json;

// Read once during static initialisation, before a test runs, so the tests here pipe the same
// bytes to the program. The macro has to expand to a string literal, because the file name is
// joined to it by literal concatenation.
const std::string kExamples = readFile(MARKOV_EXAMPLES_DIR "/observations.txt");

// A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines. Empty lines in the
// middle are kept, and an empty text gives an empty vector, so tests can check the size to detect
// missing output.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An empty field at the start or in the middle is kept, so the heading of a table, which begins
// with a tab, yields an empty first field. One empty field after a final tab is dropped, as
// getline finds nothing left to read: "a\t" gives one field.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The ordered JSON type keeps the keys as they were read, so the comparisons of key lists below
// fail on a changed order as well as on a key added, renamed or lost. The checks of figures then
// pin one or two cells of each kind by hand-known values.
TEST(DescribeTest, JsonHasExactlyTheDocumentedKeys) {
    const RunResult result = runBatch({"describe", "--json"}, kExamples);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const json d = json::parse(result.out);
    std::vector<std::string> keys;
    for (const auto& item : d.items())
        keys.push_back(item.key());
    // The figures of mixing come after the others.
    const std::vector<std::string> mixingKeys = {"mixing_states", "slem",        "spectral_gap",
                                                 "mixing_time",   "mixing_note", "entropy_rate",
                                                 "kemeny",        "n_step"};
    // This has to stop the test when there are too few keys: the iterator arithmetic below would
    // step before the beginning, and the unsigned subtraction in the resize would wrap to a huge
    // size.
    ASSERT_GT(keys.size(), mixingKeys.size());
    EXPECT_EQ(std::vector(keys.end() - static_cast<std::ptrdiff_t>(mixingKeys.size()), keys.end()),
              mixingKeys);
    // With the tail already compared, it is cut off so that the rest can be compared as one list.
    // The two comparisons together cover the whole object, with no key left over between them.
    keys.resize(keys.size() - mixingKeys.size());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"states", "bounds", "increments", "observations", "counts",
                                        "successors", "probabilities", "level", "lower", "upper", "classes",
                                        "stationary", "drift", "recurrence", "first_passage_from_R0",
                                        "expected_sum", "independence", "second_order"}));
    // States run from S4 at index 0 over R0 at 4 to W4 at 8, and matrices are indexed [from][to].
    // So counts[0][3] is how often S1 follows S4, and successors[0] is how many lines follow an
    // S4: 2 of 3, the fraction checked further down.
    EXPECT_EQ(d["observations"], 400);
    EXPECT_EQ(d["states"][4], "R0");
    EXPECT_EQ(d["bounds"], json::parse("[0.5, 2, 5, 8]"));
    EXPECT_EQ(d["increments"][8], 10.0);
    EXPECT_EQ(d["counts"][0][3], 2);
    EXPECT_EQ(d["successors"][0], 3);
    EXPECT_EQ(d["level"], 0.95);
    EXPECT_EQ(d["expected_sum"]["steps"], 20);
    for (const char* test : {"independence", "second_order"}) {
        std::vector<std::string> testKeys;
        for (const auto& item : d[test].items())
            testKeys.push_back(item.key());
        EXPECT_EQ(testKeys,
                  (std::vector<std::string>{"pearson", "g2", "df", "p_pearson", "p_g2", "doubtful"}));
    }
    // An independence test on a table of 9 rows and 9 columns has (9 - 1) * (9 - 1) = 64 degrees
    // of freedom.
    EXPECT_EQ(d["independence"]["df"], 64);
    // The doubles behind the window's texts: S4 is followed by S1 in two of three cases.
    EXPECT_EQ(d["probabilities"][0][3].get<double>(), 2.0 / 3);
    EXPECT_EQ(d["classes"][0]["closed"], true);
    // A tolerance is used here, unlike for the exact 2.0 / 3 above: that one is a single division
    // of two counts, while a stationary share comes out of longer arithmetic whose last bits
    // depend on the order of the operations.
    EXPECT_NEAR(d["stationary"][4].get<double>(), 0.23828976262707924, 1e-12);
}

// Each option is checked by a figure it must move: --steps by the steps echoed in the expected
// sum, --level by the width of an interval, --bounds by an increment. The last check is the
// opposite, that the counts do not move.
TEST(DescribeTest, OptionsChangeTheirFigures) {
    const json narrow =
        json::parse(runBatch({"describe", "--json", "--level", "0.5", "--steps", "7"}, kExamples).out);
    const json wide = json::parse(runBatch({"describe", "--json", "--level", "0.99"}, kExamples).out);
    EXPECT_EQ(narrow["level"], 0.5);
    EXPECT_EQ(narrow["expected_sum"]["steps"], 7);
    // A higher level asks for a wider interval around the same estimate, so its lower bound must
    // lie further down. Only the direction is checked here, not the bounds' values.
    EXPECT_LT(wide["lower"][4][4].get<double>(), narrow["lower"][4][4].get<double>());
    // Symbols take the increments from --bounds.
    const std::string symbols = runBatch({"convert"}, kExamples).out;
    const json fromSymbols =
        json::parse(runBatch({"describe", "--json", "--symbols", "--bounds", "1,2,3,4"}, symbols).out);
    EXPECT_EQ(fromSymbols["increments"][8], 6.0);
    // The symbols were made by convert under its default bounds, so they count the same pairs as
    // the raw observations do. The bounds given to describe alter the increments attached to the
    // symbols, never which symbol follows which.
    EXPECT_EQ(fromSymbols["counts"], json::parse(runBatch({"describe", "--json"}, kExamples).out)["counts"]);
}

// Counting a text in three pieces and merging the counts must give what counting it whole gives,
// byte for byte. The pairs and triples that straddle a cut are in no single piece, so the merge
// has to recover them from what each counts file keeps about its ends.
TEST(DescribeTest, CountsOfPartsGiveEveryFigureOfTheWhole) {
    const TempDir dir;
    const std::vector<std::string> lines = linesOf(kExamples);
    const std::string whole = runBatch({"describe"}, kExamples).out;
    // Without this, a program that failed on both ways of counting would compare one empty output
    // with another and pass.
    ASSERT_FALSE(whole.empty());
    for (const auto& cuts : {std::vector<std::size_t>{1, 2}, std::vector<std::size_t>{2, 3},
                             std::vector<std::size_t>{137, 138}, std::vector<std::size_t>{50, 300}}) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (const std::size_t to : {cuts[0], cuts[1], lines.size()}) {
            std::string part;
            for (std::size_t k = from; k < to; ++k)
                part += lines[k] + "\n";
            const std::string name = "part" + std::to_string(parts.size());
            parts.push_back(dir.write(name + ".counts", runBatch({"estimate", "--counts"}, part).out));
            from = to;
        }
        // The parts are passed in the order of the text. The order matters, since the last line of
        // one file is taken as directly followed by the first line of the next.
        std::vector<std::string> arguments{"describe", "--from-counts"};
        arguments.insert(arguments.end(), parts.begin(), parts.end());
        EXPECT_EQ(runBatch(arguments).out, whole) << cuts[0] << " " << cuts[1];
    }
}

// A counts file whose triples do not add up to its pairs gives no second-order test: it is refused, at a
// line of the file.
TEST(DescribeTest, CountsWhoseTriplesDoNotAddUpAreRefused) {
    // Two edits break the file in different ways. In the first the triples vanish altogether; in
    // the second their grand total stays right and only the split among the pairs is wrong, so
    // comparing totals alone would not notice it.
    const TempDir dir;
    const std::vector<std::string> lines =
        linesOf(countsVersion2(runBatch({"estimate", "--counts"}, kExamples).out));
    ASSERT_EQ(lines.size(), 97u);
    // Triple row a, b (from 0) is line 17 + 9 a + b; the pairs a, b are column b + 1 of line 7 + a.
    const auto pairCount = [&](std::size_t a, std::size_t b) { return fieldsOf(lines[6 + a])[b + 1]; };
    // Returns the row with its counts set to 0. The first two fields name the pair of states and
    // must survive, or the file would be refused for a malformed row and not for its sums.
    const auto zeroRow = [&](std::size_t row) {
        std::vector<std::string> fields = fieldsOf(lines[16 + row]);
        std::fill(fields.begin() + 2, fields.end(), "0");
        std::string line = fields[0];
        for (std::size_t k = 1; k < fields.size(); ++k)
            line += "\t" + fields[k];
        return line;
    };
    std::vector<std::string> zeroed = lines;
    for (std::size_t row = 0; row < 81; ++row)
        zeroed[16 + row] = zeroRow(row);
    // The first row of triples with a count moved to the first row whose pair is never counted.
    std::vector<std::string> moved = lines;
    // A row that zeroing leaves unchanged holds no count, so the loop stops at the first row with
    // a triple in it.
    std::size_t from = 0;
    while (zeroRow(from) == lines[16 + from])
        ++from;
    std::size_t to = 0;
    while (pairCount(to / 9, to % 9) != "0")
        ++to;
    ASSERT_LT(to, 81u);
    // The first 6 characters are the two state names with their tabs, as in "S4\tS3\t". The target
    // row keeps its own names and takes over the counts. Both rows are read from the unedited
    // lines, so the order of these two assignments does not matter.
    moved[16 + to] = lines[16 + to].substr(0, 6) + lines[16 + from].substr(6);
    moved[16 + from] = zeroRow(from);
    for (const auto& [name, edited] : {std::pair{"zeroed", zeroed}, std::pair{"moved", moved}}) {
        std::string text;
        for (const std::string& line : edited)
            text += line + "\n";
        const std::string path = dir.write(std::string(name) + ".counts", text);
        for (const char* command : {"describe", "estimate"}) {
            // Status 1 marks bad input, where a bad command line gives 2. The empty output shows
            // that the sums are checked before anything is printed, and estimate must refuse the
            // file just as describe does. Only the file and the word "line" are fixed in the
            // message, not the number.
            const RunResult result = runBatch({command, "--from-counts", path});
            EXPECT_EQ(result.status, 1) << name << " " << command;
            EXPECT_EQ(result.out, "") << name << " " << command;
            EXPECT_EQ(result.err.rfind("markov-batch: " + path + ": line ", 0), 0u) << result.err;
        }
    }
}

// From R0, W1, R0, S4 the walk can step from R0 to S4 and then has no row to go on with, so
// nothing about its long run is defined. That is a property of the data and not a failure: the
// status stays 0 and the reason goes to the error stream as a note.
TEST(DescribeTest, LongRunFiguresAreNullWithANoteWhereTheWalkMeetsNoRow) {
    // S4 only at the end.
    const RunResult end = runBatch({"describe", "--json", "--symbols"}, "R0\nW1\nR0\nS4\n");
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(
        end.err,
        "markov-batch: note: the walk from R0 can reach S4, which no line ever follows, so the long-run "
        "figures are null\n");
    const json d = json::parse(end.out);
    for (const char* key : {"stationary", "drift", "recurrence", "first_passage_from_R0"})
        EXPECT_TRUE(d[key].is_null()) << key;
    // Nulls sit at different depths. The expected sum remains an object, with only its mean null.
    // A row without successors is null as a whole in the probabilities, but in the lower bounds it
    // remains an array of null cells. Readers of the JSON have to allow for both.
    EXPECT_TRUE(d["expected_sum"]["mean"].is_null());
    EXPECT_TRUE(d["probabilities"][0].is_null());
    EXPECT_TRUE(d["lower"][0][0].is_null());
    // A line that is no symbol sends the walk to W4, which has no row; the text form says "-".
    const RunResult other = runBatch({"describe", "--symbols"}, "R0\nx\nR0\nR0\n");
    EXPECT_NE(other.err.find("reach W4"), std::string::npos) << other.err;
    EXPECT_NE(other.out.find("drift\t-\n"), std::string::npos);
}

// Both ends of the level's range are excluded, so 0 and 1 are refused like the values beyond them.
// The message is searched for its fixed part only, since the rest quotes the value given.
TEST(DescribeTest, BadOptionsAreRefused) {
    for (const char* level : {"0", "1", "1.5", "-0.2", "abc", ""}) {
        const RunResult result = runBatch({"describe", "--level", level}, kExamples);
        EXPECT_EQ(result.status, 2) << level;
        EXPECT_NE(result.err.find("--level takes a number between 0 and 1"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const RunResult steps = runBatch({"describe", "--steps", "-3"}, kExamples);
    EXPECT_EQ(steps.status, 2);
    EXPECT_EQ(
        steps.err.rfind("markov-batch: --steps takes a whole number from 0 to 2147483647, not \"-3\"\n", 0),
        0U)
        << steps.err;
    // Counts already made and symbols to be counted are two different inputs, so asking for both
    // is bad usage.
    EXPECT_EQ(runBatch({"describe", "--from-counts", "x", "--symbols"}).status, 2);
}

// The cells of the text form's line that starts with `name` (the name itself dropped), the first such line
// after the line that starts with `section`.
std::vector<std::string> cellsOf(const std::string& text, const std::string& section,
                                 const std::string& name) {
    // The second search starts at the section's line itself, not after it, because some sections
    // are a single line that carries its own cells: "bounds" is looked up as both section and
    // name. If the section is missing, the second search starts at the end and the result is
    // empty.
    const std::vector<std::string> lines = linesOf(text);
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(section + "\t", 0) == 0; });
    it = std::find_if(it, lines.end(),
                      [&](const std::string& line) { return line.rfind(name + "\t", 0) == 0; });
    if (it == lines.end()) return {};
    std::vector<std::string> cells = fieldsOf(*it);
    cells.erase(cells.begin());
    return cells;
}

// The JSON form gives the doubles at full precision, so it serves as the reference: each cell of
// the text form must equal what the number printers make of the same double. Names repeat between
// sections, which is why each row gives its section too.
TEST(DescribeTest, DigitsSetTheSignificantDigitsOfEveryNumber) {
    const json d = json::parse(runBatch({"describe", "--json"}, kExamples).out);
    struct Row {
        const char* section;
        const char* name;
        json values;
    };
    // The indices follow the order of the states: 3 is S1, 4 is R0 and 5 is W1. The drift is a
    // single number, wrapped in an array so that the loop below can treat it like the rows.
    const Row rows[] = {
        {"bounds", "bounds", d["bounds"]},
        {"long run", "stationary", d["stationary"]},
        {"long run", "recurrence", d["recurrence"]},
        {"lower", "R0", d["lower"][4]},
        {"upper", "S1", d["upper"][3]},
        {"probabilities", "W1", d["probabilities"][5]},
        {"long run", "drift", json::array({d["drift"]})},
    };
    // 0 stands for leaving --digits out, which is not a value the option takes; 1 and 17 are the
    // ends of its range.
    for (const int digits : {0, 1, 3, 17}) {
        std::vector<std::string> arguments{"describe"};
        if (digits != 0) arguments.insert(arguments.end(), {"--digits", std::to_string(digits)});
        for (const char separator : {'.', ','}) {
            std::vector<std::string> withSeparator = arguments;
            if (separator == ',') withSeparator.push_back("--decimal-comma");
            const RunResult text = runBatch(withSeparator, kExamples);
            ASSERT_EQ(text.status, 0) << text.err;
            for (const Row& row : rows) {
                const std::vector<std::string> cells = cellsOf(text.out, row.section, row.name);
                ASSERT_EQ(cells.size(), row.values.size()) << row.section << " " << row.name;
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    const double x = row.values[k].get<double>();
                    // 0: the window's texts, as before; otherwise that many digits, 17 of them every bit.
                    EXPECT_EQ(cells[k], digits == 0 ? printNumber(x, separator)
                                                    : printSignificant(x, digits, separator))
                        << row.name << " " << k << " with " << digits << " digits";
                    // 17 significant digits are enough to tell any two doubles apart, so reading
                    // the text back must give exactly the same value. With fewer digits this does
                    // not hold in general.
                    if (digits == 17) {
                        EXPECT_EQ(parseNumber(cells[k], separator), x) << cells[k];
                    }
                }
            }
            // Counts stay whole numbers.
            EXPECT_EQ(cellsOf(text.out, "counts", "R0")[9], "94");
        }
    }
    // The share is 0.23828976..., whose fifth significant digit is 8, so four digits round up to
    // 0.2383 where cutting off would give 0.2382.
    EXPECT_EQ(cellsOf(runBatch({"describe", "--digits", "4"}, kExamples).out, "long run", "stationary")[4],
              "0.2383");
}

// The cells of a test line are the two statistics, the degrees of freedom, the two p-values and
// the verdict on the approximation, so the p-values are cells 3 and 4. At three digits 2.29945E-1
// rounds to 2.30E-1 and is written 2.3E-1: trailing zeros are dropped.
TEST(DescribeTest, PValuesAreAllInExponentForm) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> independence;
    };
    // Pearson's p and G2's, one below 1e-5 and one above, written alike.
    const Case cases[] = {{{}, {"6.53269863664162E-6", "2.29945081268188E-1"}},
                          {{"--digits", "3"}, {"6.53E-6", "2.3E-1"}},
                          {{"--digits", "3", "--decimal-comma"}, {"6,53E-6", "2,3E-1"}}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"describe"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const std::string text = runBatch(arguments, kExamples).out;
        const std::vector<std::string> independence = cellsOf(text, "test", "independence");
        // Then the approximation: 400 lines leave many expected counts below 5.
        ASSERT_EQ(independence.size(), 6u) << text;
        EXPECT_EQ(std::vector<std::string>(independence.begin() + 3, independence.begin() + 5),
                  c.independence);
        EXPECT_EQ(independence[5], "doubtful");
        const std::vector<std::string> second = cellsOf(text, "test", "second order");
        ASSERT_EQ(second.size(), 6u);
        for (std::size_t k = 3; k < 5; ++k)
            EXPECT_NE(second[k].find('E'), std::string::npos) << second[k];
    }
    // A p-value below the smallest double says so; JSON keeps the double 0.
    std::string alternating;
    // Strict alternation is perfect dependence: for 99,999 pairs in a 2 by 2 table Pearson's
    // statistic is about 99,999. The p-value is then far below 4.9E-324, the smallest positive
    // double, and underflows to 0.
    for (int k = 0; k < 50000; ++k)
        alternating += "S4\nW4\n";
    const std::vector<std::string> tiny =
        cellsOf(runBatch({"describe", "--symbols"}, alternating).out, "test", "independence");
    ASSERT_EQ(tiny.size(), 6u);
    EXPECT_EQ(tiny[3], "<4.9E-324");
    EXPECT_EQ(tiny[5], "fair");  // 100,000 lines in four cells
    EXPECT_EQ(
        json::parse(
            runBatch({"describe", "--symbols", "--json"}, alternating).out)["independence"]["p_pearson"],
        0.0);
}

// An estimate must never fall outside its own interval. The risky places are estimates of exactly
// 0 or 1, where a bound coincides with the estimate and one rounding error would push it past, and
// levels so extreme that the normal quantile degenerates.
TEST(DescribeTest, IntervalsHoldTheirEstimateAtEveryLevel) {
    // Six R0: R0 follows R0 in 5 of 5, whose upper bound is 1 exactly.
    const RunResult sure =
        runBatch({"describe", "--symbols", "--level", "0.5", "--json"}, "R0\nR0\nR0\nR0\nR0\nR0\n");
    ASSERT_EQ(sure.status, 0) << sure.err;
    const json d = json::parse(sure.out);
    // For 5 of 5 the upper Wilson bound is (1 + z²/n) / (1 + z²/n), which is 1, and for 0 of 5 the
    // lower bound is 0. Equality is asked for, as a result such as 0.9999999999999999 would lie
    // below the estimate.
    EXPECT_EQ(d["upper"][4][4].get<double>(), 1.0);
    EXPECT_EQ(d["lower"][4][3].get<double>(), 0.0);
    // Levels at both ends of what --level takes: finite bounds around every estimate, none an overflow.
    for (const char* level : {"0.9999999999999999", "0.99999999999999994", "1e-300", "4.9e-324"}) {
        // The first two levels both read as the largest double below 1. Adding 1 and halving would
        // round to exactly 1, whose normal quantile is infinite. The last two are so small that
        // the same sum gives 0.5 and a quantile of 0.
        const RunResult result = runBatch({"describe", "--json", "--level", level}, kExamples);
        ASSERT_EQ(result.status, 0) << level << ": " << result.err;
        const json e = json::parse(result.out);
        for (std::size_t i = 0; i < 9; ++i) {
            if (e["probabilities"][i].is_null()) continue;
            for (std::size_t j = 0; j < 9; ++j) {
                const double p = e["probabilities"][i][j].get<double>();
                // JSON has no infinity or NaN, so a bound that overflowed could not appear as a
                // number. The check also has to come before the reads below, which throw on a
                // null.
                ASSERT_TRUE(e["lower"][i][j].is_number() && e["upper"][i][j].is_number()) << level;
                EXPECT_LE(e["lower"][i][j].get<double>(), p) << level << " " << i << " " << j;
                EXPECT_GE(e["upper"][i][j].get<double>(), p) << level << " " << i << " " << j;
            }
        }
    }
}

// The values simulate --steps N --seed S prints, one line per step.
std::vector<double> trajectory(const std::string& table, std::int32_t steps, std::uint32_t seed) {
    // Without --paths the program prints bare numbers and no heading, so element k is the running
    // sum after step k + 1. A failed run prints fewer lines and gives a shorter vector.
    std::vector<double> values;
    for (const std::string& line : linesOf(
             runBatch({"simulate", "--steps", std::to_string(steps), "--seed", std::to_string(seed)}, table)
                 .out))
        values.push_back(parseNumber(line, '.'));
    return values;
}

// Type 7's quantile at `percent` % as the fan prints it: exact between its two order statistics.
std::string quantile7(std::vector<double> values, std::int32_t percent, char separator = '.') {
    // The values are taken by copy because they are sorted here. For 20 values at 95 % the
    // position is 19 * 0.95 = 18.05: element 18, and 5 hundredths of the way to element 19. The
    // clamp serves a single value, which has no next element and is its own quantile.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const QuantilePosition at = quantilePosition(n, percent);
    return printInterpolation(values[at.low], values[std::min(at.low + 1, n - 1)], at.hundredths, separator);
}

// A fan is defined as the paths that separate runs would draw, path k with the seed plus k. So the
// test rebuilds each step's line from single runs and compares the texts, which ties the fan's
// seeds, mean and quantiles to the plain simulation.
TEST(FanTest, EachStepSummarisesThePathsThatSimulateDrawsAlone) {
    const std::string table = runBatch({"estimate"}, kExamples).out;
    constexpr std::int32_t kSteps = 30;
    constexpr std::uint32_t kSeed = 4294967294u;  // the paths' seeds wrap past 2^32
    for (const std::int32_t paths : {1, 4, 7, 20}) {
        const RunResult fan = runBatch({"simulate", "--paths", std::to_string(paths), "--steps",
                                        std::to_string(kSteps), "--seed", std::to_string(kSeed)},
                                       table);
        ASSERT_EQ(fan.status, 0) << fan.err;
        const std::vector<std::string> lines = linesOf(fan.out);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSteps) + 1);
        EXPECT_EQ(lines[0], "step\tmean\tp5\tp25\tp50\tp75\tp95");
        std::vector<std::vector<double>> values;
        // Unsigned addition wraps: with four paths the seeds are 4294967294, 4294967295, 0 and 1.
        // The fan has to wrap in the same way, or its third path would differ from the one drawn
        // here.
        for (std::int32_t k = 0; k < paths; ++k)
            values.push_back(trajectory(table, kSteps, kSeed + static_cast<std::uint32_t>(k)));
        for (std::size_t s = 0; s < static_cast<std::size_t>(kSteps); ++s) {
            std::vector<double> atStep;
            long double sum = 0;
            for (const auto& path : values) {
                atStep.push_back(path[s]);
                sum += path[s];
            }
            // The expected fields follow the heading: the step counted from 1, the mean, then the
            // quantiles in the order of the percents. The sum is kept in long double so that
            // adding up the paths costs no digit of the printed mean.
            std::vector<std::string> expected{std::to_string(s + 1),
                                              printNumber(static_cast<double>(sum / paths), '.')};
            for (const std::int32_t percent : kFanPercents)
                expected.push_back(quantile7(atStep, percent));
            EXPECT_EQ(fieldsOf(lines[s + 1]), expected) << paths << " paths, step " << s + 1;
        }
    }
}

TEST(FanTest, QuantilesOfAFanSmallEnoughToCheckByHand) {
    // Every path climbs by W4's increment: 10, 20, 30, ... on every path, whatever the draws.
    std::string allW4 = "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\n";
    // Each row puts its whole probability on W4, so the walk goes there on the first step and
    // stays, whatever state it starts from.
    for (const char* symbol : {"S4", "S3", "S2", "S1", "R0", "W1", "W2", "W3", "W4"})
        allW4 += std::string(symbol) + "\t0\t0\t0\t0\t0\t0\t0\t0\t1\n";
    const RunResult fan = runBatch({"simulate", "--paths", "5", "--steps", "2", "--seed", "1"}, allW4);
    EXPECT_EQ(fan.out,
              "step\tmean\tp5\tp25\tp50\tp75\tp95\n1\t10\t10\t10\t10\t10\t10\n2\t20\t20\t20\t20\t20\t20\n");
    // Half the mass to W4, half to S4: after one step the values are -10 or 10; with four paths of seeds
    // 3..6 the hand count of each is what the quantiles interpolate between.
    std::string split = "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\n";
    for (const char* symbol : {"S4", "S3", "S2", "S1", "R0", "W1", "W2", "W3", "W4"})
        split += std::string(symbol) + "\t0.5\t0\t0\t0\t0\t0\t0\t0\t0.5\n";
    std::vector<double> first;
    for (std::uint32_t seed = 3; seed <= 6; ++seed)
        first.push_back(trajectory(split, 1, seed)[0]);
    const std::vector<std::string> lines =
        linesOf(runBatch({"simulate", "--paths", "4", "--steps", "1", "--seed", "3"}, split).out);
    ASSERT_EQ(lines.size(), 2u);
    std::sort(first.begin(), first.end());
    // Type 7 with n = 4: p25 at h = 0.75 between the first two values, p75 at h = 2.25.
    const std::vector<std::string> fields = fieldsOf(lines[1]);
    // With sorted values -10, 10, 10, 10, for example, p25 is -10 + 0.75 * 20 = 5. The fields are
    // step, mean, p5, p25, p50, p75 and p95, so index 3 is p25 and index 5 is p75.
    EXPECT_EQ(fields[3], printNumber(first[0] + 0.75 * (first[1] - first[0]), '.'));
    EXPECT_EQ(fields[5], printNumber(first[2] + 0.25 * (first[3] - first[2]), '.'));
}

// The default bounds' increments are quarters, so every running sum is one and every quantile a whole
// number of 1/400 (h in hundredths): exact, it has at most four decimals. The doubles printed
// 47.3124999999999 at step 103 below, and 2.50000000000001 and the like elsewhere.
TEST(FanTest, QuantilesAreExactDecimalsInBothSeparators) {
    const std::string table = runBatch({"estimate"}, kExamples).out;
    const RunResult fan = runBatch({"simulate", "--paths", "1000", "--steps", "300", "--seed", "7"}, table);
    ASSERT_EQ(fan.status, 0) << fan.err;
    const std::vector<std::string> lines = linesOf(fan.out);
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(fieldsOf(lines[103])[6], "47.3125");
    for (std::size_t s = 1; s < lines.size(); ++s) {
        const std::vector<std::string> fields = fieldsOf(lines[s]);
        ASSERT_EQ(fields.size(), 7u) << lines[s];
        // Starts at field 2 to leave out the step and the mean. A mean of 1000 sums of quarters is
        // a multiple of 1/4000 and may need more decimals than a quantile.
        for (std::size_t f = 2; f < fields.size(); ++f) {
            const std::string& text = fields[f];
            const std::size_t point = text.find('.');
            EXPECT_TRUE(point == std::string::npos || text.size() - point - 1 <= 4)
                << "step " << s << ": " << text;
            // The text as a whole number of ten-thousandths, a multiple of 25.
            std::string digits = text;
            // Dropping the point and padding to four decimals turns the text into ten-thousandths:
            // 47.3125 becomes 473125, which is 25 * 18925, and 47.5 becomes 475000. A whole number
            // gets four zeros. A minus sign stays in front and does not affect the remainder test.
            if (point != std::string::npos) {
                digits.erase(point, 1);
                digits.append(4 - (text.size() - point - 1), '0');
            } else {
                digits.append(4, '0');
            }
            EXPECT_EQ(std::stoll(digits) % 25, 0) << "step " << s << ": " << text;
        }
    }
    std::string withCommas = fan.out;
    // Each pass rewrites one line, from its line end to the next, starting after the heading. One
    // character replaces another, so the positions found stay valid. The fields are separated by
    // tabs, so a comma can only be a decimal separator.
    for (std::size_t s = withCommas.find('\n'); s != std::string::npos; s = withCommas.find('\n', s + 1)) {
        // The mean keeps its 15 digits, printed by the number texts with the same separator.
        const std::size_t end = withCommas.find('\n', s + 1);
        std::replace(withCommas.begin() + static_cast<std::ptrdiff_t>(s),
                     end == std::string::npos ? withCommas.end()
                                              : withCommas.begin() + static_cast<std::ptrdiff_t>(end),
                     '.', ',');
    }
    EXPECT_EQ(
        runBatch({"simulate", "--paths", "1000", "--steps", "300", "--seed", "7", "--decimal-comma"}, table)
            .out,
        withCommas);
}

// Three failures at three moments: a bad option before the input counts for anything, a table that
// is refused as a whole with nothing printed, and a bad cell found only when a path needs it,
// after output has begun.
TEST(FanTest, FailuresAndBadUsage) {
    const RunResult none = runBatch({"simulate", "--paths", "0", "--steps", "5"}, "");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--paths"), std::string::npos) << none.err;
    // A malformed table.
    const RunResult bad =
        runBatch({"simulate", "--paths", "3", "--steps", "5", "--seed", "1"}, "not a table\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(
        bad.err,
        "markov-batch: line 1: standard input is not a table (10 tab-separated lines as `estimate` prints): "
        "make one with `markov-batch estimate`.\n");
    EXPECT_EQ(bad.out, "");
    // A cell that a path reaches fails the fan at that step, with the lines of the steps before.
    std::string table = "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\n";
    for (const char* symbol : {"S4", "S3", "S2", "S1", "R0", "W1", "W2", "W3", "W4"})
        table += std::string(symbol) +
                 (std::string(symbol) == "W4" ? "\tx\t\t\t\t\t\t\t\t\n" : "\t0\t0\t0\t0\t0\t0\t0\t0\t1\n");
    const RunResult reached = runBatch({"simulate", "--paths", "3", "--steps", "5", "--seed", "1"}, table);
    EXPECT_EQ(reached.status, 1);
    EXPECT_EQ(reached.out, "step\tmean\tp5\tp25\tp50\tp75\tp95\n1\t10\t10\t10\t10\t10\t10\n");
    EXPECT_EQ(reached.err, "markov-batch: line 10: \"x\" is an invalid float.\n");
}

// Runs without --seed, takes the seed the program reports and repeats the run with it, for a
// single path and for a fan. The repeated run must print the same values and write nothing to the
// error stream, as a seed given by the user is not reported back.
TEST(FanTest, AClockSeedIsWrittenSoThatTheRunCanBeRepeated) {
    const std::string table = runBatch({"estimate"}, kExamples).out;
    for (const std::vector<std::string>& fan :
         {std::vector<std::string>{}, std::vector<std::string>{"--paths", "3"}}) {
        std::vector<std::string> arguments{"simulate", "--steps", "40"};
        arguments.insert(arguments.end(), fan.begin(), fan.end());
        const RunResult first = runBatch(arguments, table);
        ASSERT_EQ(first.err.rfind("seed: ", 0), 0u) << first.err;
        // The text is "seed: ", the number and a line end, so 6 characters go in front and 1
        // behind: "seed: 123\n" has 10 characters and leaves 3. The assertion above makes sure the
        // prefix is there before it is cut off.
        const std::string seed = first.err.substr(6, first.err.size() - 7);
        arguments.insert(arguments.end(), {"--seed", seed});
        const RunResult again = runBatch(arguments, table);
        EXPECT_EQ(again.out, first.out);
        EXPECT_EQ(again.err, "");
    }
}

}  // namespace
}  // namespace markov::testing
