// markov-batch's commands for choosing the chain, end to end: bounds, order and compare on the DAX
// series and small fixtures, their forms, failures and usage.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

// The macro must expand to a string literal, since the path is built by literal concatenation.
// This constant has to stay above kDax: within one source file such globals are initialised in the
// order they are defined, and kDax reads the file through this path before main starts.
const std::string kDaxPath = MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt";
const std::string kDax = readFile(kDaxPath);

// Without a line feed, find gives npos and substr returns the whole text, so a one-line output
// with no line end still works and an empty text gives an empty line.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(BoundsCommand, QuantilesFillTheStatesAndFeedConvert) {
    const RunResult fromFile = runBatch({"bounds", kDaxPath});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.err, "");
    // Standard input, read once and kept, gives the same as the file read twice.
    EXPECT_EQ(runBatch({"bounds"}, kDax).out, fromFile.out);
    EXPECT_EQ(runBatch({"bounds", "--quantiles", "-"}, kDax).out, fromFile.out);

    const auto json = nlohmann::json::parse(runBatch({"bounds", "--json", kDaxPath}).out);
    EXPECT_EQ(json["method"], "quantiles");
    EXPECT_EQ(json["observations"], 1859);
    // About a ninth of the changes in each state, where the window's bounds put 63 % into S4 and W4.
    for (const auto& [symbol, share] : json["shares"].items()) {
        // A ninth is 0.111, about 207 of the 1859 changes. The range leaves room for quantiles
        // that cannot split the series evenly: from 168 to 241 changes in a state.
        EXPECT_GT(share.get<double>(), 0.09) << symbol;
        EXPECT_LT(share.get<double>(), 0.13) << symbol;
    }
    // The first line is what --bounds takes: convert with it gives the counts bounds announced.
    const RunResult converted = runBatch({"convert", "--bounds", firstLine(fromFile.out), kDaxPath});
    ASSERT_EQ(converted.status, 0) << converted.err;
    std::map<std::string, std::int64_t> seen;
    std::size_t at = 0;
    // Counts the converted lines by symbol. The walk relies on a line feed after the last line
    // too: end + 1 then equals the size and stops the loop, whereas npos + 1 would wrap to 0 and
    // start over.
    while (at < converted.out.size()) {
        const std::size_t end = converted.out.find('\n', at);
        ++seen[converted.out.substr(at, end - at)];
        at = end + 1;
    }
    for (const auto& [symbol, count] : json["counts"].items())
        EXPECT_EQ(seen[symbol], count.get<std::int64_t>()) << symbol;
    // No note of levels for changes that fill the states.
    EXPECT_EQ(converted.err, "");
}

TEST(BoundsCommand, MultiplesOfTheStandardDeviation) {
    const auto json = nlohmann::json::parse(runBatch({"bounds", "--sigma", "--json", kDaxPath}).out);
    EXPECT_EQ(json["method"], "sigma");
    EXPECT_EQ(json["multiples"], nlohmann::json::parse("[0.25, 1, 2, 3]"));
    const double sd = json["standard_deviation"].get<double>();
    EXPECT_NEAR(sd, 32.497257055969, 1e-9);  // R: sd(diff(EuStockMarkets[, "DAX"]))
    // The second multiple is 1, so this bound is the deviation itself and must match to the last
    // bit; 4 * sd below is exact too, because a power of two changes just the exponent. Both
    // checks need the JSON text to hold enough digits to read the same double back.
    EXPECT_EQ(json["bounds"][1].get<double>(), sd);
    // The multiples given, with either separator; `--sigma FILE` takes the default ones.
    const auto given =
        nlohmann::json::parse(runBatch({"bounds", "--sigma", "0.5,1,2,4", "--json", kDaxPath}).out);
    EXPECT_EQ(given["bounds"][3].get<double>(), 4 * sd);
    const RunResult comma = runBatch({"bounds", "--decimal-comma", "--sigma", "0,5;1;2;4", kDaxPath});
    ASSERT_EQ(comma.status, 0) << comma.err;
    // The comma is taken by the decimals, so the suggested list must use semicolons, the form
    // --bounds reads together with --decimal-comma.
    EXPECT_EQ(firstLine(comma.out).find(';') != std::string::npos, true) << comma.out;
    // The word after --sigma is a path in one run and "-" in the other; both must be read as the
    // input and not as a list of multiples.
    EXPECT_EQ(runBatch({"bounds", "--sigma", kDaxPath}).out, runBatch({"bounds", "--sigma", "-"}, kDax).out);
}

struct Refusal {
    std::vector<std::string> arguments;
    std::string input;
    // 1 for input or values that fail while the command runs, 2 for bad usage. The multiples show
    // where the two part: "1,2" has the wrong number of them and gives 2, while "3,2,1,0" has four
    // and is refused with 1.
    int status;
    std::string message;  // the start of standard error
};

TEST(ChooseCommands, FailuresAndBadUsage) {
    const std::vector<Refusal> refusals = {
        {{"bounds"}, "", 1, "markov-batch: there is no observation to take bounds from."},
        {{"bounds"}, "1.5\nx\n", 1, "markov-batch: line 2: "},
        {{"bounds", "--sigma"}, "1.5\n", 1, "markov-batch: the standard deviation needs at least two"},
        {{"bounds", "--sigma", "1,2", kDaxPath}, "", 2, "markov-batch: --sigma takes four multiples"},
        {{"bounds", "--sigma", "3,2,1,0", kDaxPath}, "", 1, "markov-batch: the multiples of the standard"},
        {{"bounds", "--quantiles", "--sigma", kDaxPath}, "", 2, "markov-batch: "},
        {{"order", "--max-order", "5"}, "", 2, "markov-batch: --max-order takes a whole number from 1 to 4"},
        {{"order", "--symbols", "--bounds", "1,2,3,4"}, "", 2, "markov-batch: "},
        {{"order"}, "1\nabc\n", 1, "markov-batch: line 2: "},
        {{"compare", kDaxPath}, "", 2, "markov-batch: compare takes two or more series"},
        {{"compare", "--split", "2", kDaxPath, kDaxPath}, "", 2, "markov-batch: --split cuts one series"},
        {{"compare", "--split", "1", kDaxPath}, "", 2, "markov-batch: --split takes a whole number from 2"},
        {{"compare", "-", "-"}, "", 2, "markov-batch: standard input (-) can be read once only"},
        {{"compare", kDaxPath, "no such file"}, "", 1, "markov-batch: Unable to open file"},
        {{"compare"}, "", 2, "markov-batch: "},
        {{"describe", "--monte-carlo", "0", kDaxPath},
         "",
         2,
         "markov-batch: --monte-carlo takes a whole number from 1 to 10000000, not \"0\""},
        {{"order", "--seed", "3", kDaxPath}, "", 2, "markov-batch: --seed requires --monte-carlo"},
        {{"compare", "--split", "2", "--monte-carlo", "10", "--seed", "-1", kDaxPath},
         "",
         2,
         "markov-batch: --seed takes a whole number from 0 to 18446744073709551615, not \"-1\""},
    };
    for (const Refusal& r : refusals) {
        const RunResult run = runBatch(r.arguments, r.input);
        std::string line;
        for (const auto& a : r.arguments)
            line += a + " ";
        EXPECT_EQ(run.status, r.status) << line << run.err;
        // rfind from position 0 can match at the start alone, so this tests for a prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(run.err.rfind(r.message, 0), 0U) << line << run.err;
        EXPECT_EQ(run.out, "") << line;
        // Bad usage shows the command's own usage only.
        if (r.status == 2) {
            EXPECT_NE(
                run.err.find("Usage: markov-batch " + (r.arguments.empty() ? std::string() : r.arguments[0])),
                std::string::npos)
                << run.err;
        }
    }
}

TEST(OrderCommand, TheTableAndItsPick) {
    const RunResult text = runBatch({"order", kDaxPath});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(firstLine(text.out), "symbols\t1859");
    const auto json = nlohmann::json::parse(runBatch({"order", "--json", "--max-order", "2", kDaxPath}).out);
    // --max-order 2 gives three entries, for orders 0, 1 and 2, so an index in this array is the
    // order itself.
    ASSERT_EQ(json["orders"].size(), 3U);
    // Order 0 has no lower order to be tested against, so its test values are null rather than a
    // number that could be read as a result.
    EXPECT_TRUE(json["orders"][0]["p"].is_null());
    EXPECT_TRUE(json["orders"][0]["doubtful"].is_null());
    // 1,859 changes spread over 81 and 729 cells: the chi-squared approximation is doubtful.
    EXPECT_EQ(json["orders"][1]["doubtful"], true);
    // Orders 1 and 2 test what describe tests.
    const auto described = nlohmann::json::parse(runBatch({"describe", "--json", kDaxPath}).out);
    // The statistics are floating point sums and may differ by rounding, which EXPECT_DOUBLE_EQ
    // allows up to four units in the last place; the degrees of freedom are whole and must be
    // equal.
    EXPECT_DOUBLE_EQ(json["orders"][1]["g2"].get<double>(), described["independence"]["g2"].get<double>());
    EXPECT_EQ(json["orders"][1]["df"], described["independence"]["df"]);
    EXPECT_DOUBLE_EQ(json["orders"][2]["g2"].get<double>(), described["second_order"]["g2"].get<double>());
    // Symbols read as convert writes them give the same.
    const std::string symbols = runBatch({"convert", kDaxPath}).out;
    EXPECT_EQ(runBatch({"order", "--symbols", "--json", "--max-order", "2"}, symbols).out,
              runBatch({"order", "--json", "--max-order", "2", kDaxPath}).out);
    // A strict cycle: each symbol settles the next, and order 1 is chosen.
    std::string cycle;
    // 300 rounds of R0, W1, S1. Looking two symbols back tells nothing that one does not, so a
    // higher order has no gain to show, while order 0 misses the cycle altogether.
    for (int i = 0; i < 900; ++i)
        cycle += std::string(i % 3 == 0 ? "R0" : i % 3 == 1 ? "W1" : "S1") + "\n";
    EXPECT_EQ(nlohmann::json::parse(runBatch({"order", "--symbols", "--json"}, cycle).out)["chosen"], 1);
}

TEST(CompareCommand, PeriodsAgainstEachOther) {
    const TempDir dir;
    // A series against itself: nothing differs.
    const auto same = nlohmann::json::parse(runBatch({"compare", "--json", kDaxPath, kDaxPath}).out);
    // Equal rows must cancel exactly, hence no tolerance for the statistic, while the p-value gets
    // a small one. The positive df below shows that the zero comes from a real comparison and not
    // from a lack of cells.
    EXPECT_EQ(same["g2"].get<double>(), 0.0);
    EXPECT_NEAR(same["p_g2"].get<double>(), 1.0, 1e-12);
    EXPECT_GT(same["df"].get<std::int64_t>(), 0);
    // The halves by --split 2, against the same halves as two files: equal, the pair across the cut in
    // neither.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < kDax.size()) {
        const std::size_t end = kDax.find('\n', at);
        lines.push_back(kDax.substr(at, end - at + 1));
        at = end + 1;
    }
    std::string a;
    std::string b;
    // Integer division puts the odd line in the later half: 1859 lines give 929 and 930. --split
    // must cut at the same place for the outputs to agree.
    for (std::size_t i = 0; i < lines.size(); ++i)
        (i < lines.size() / 2 ? a : b) += lines[i];
    const std::string pathA = dir.write("a.txt", a);
    const std::string pathB = dir.write("b.txt", b);
    const RunResult split = runBatch({"compare", "--split", "2", kDaxPath});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, runBatch({"compare", pathA, pathB}).out);
    EXPECT_EQ(runBatch({"compare", "--split", "2", "-"}, kDax).out, split.out);
    const auto json = nlohmann::json::parse(runBatch({"compare", "--json", "--split", "2", kDaxPath}).out);
    EXPECT_EQ(json["df"], 70);
    EXPECT_TRUE(json["doubtful"].is_boolean());
    EXPECT_EQ(json["rows"][0]["state"], "S4");  // the row that differs most comes first
    EXPECT_EQ(split.out.rfind("statistic\tvalue\tdf\tp\nG2\t", 0), 0U) << split.out;
}

TEST(MonteCarloOption, PValuesFromDrawnTablesRepeatBySeed) {
    const TempDir dir;
    const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        std::size_t at = 0;
        while (at < kDax.size()) {
            const std::size_t end = kDax.find('\n', at);
            all.push_back(kDax.substr(at, end - at));
            at = end + 1;
        }
        return all;
    }();
    std::string first;
    std::string second;
    for (std::size_t i = 0; i < lines.size(); ++i)
        (i < 1000 ? first : second) += lines[i] + "\n";
    const std::string firstCounts = dir.write("a.counts", runBatch({"estimate", "--counts"}, first).out);
    const std::string secondCounts = dir.write("b.counts", runBatch({"estimate", "--counts"}, second).out);
    // The same data twice: as a series, and as counts made from its two parts. The options for
    // draws and seed are left out, because the loop also runs fromFile without them.
    struct Case {
        std::vector<std::string> fromFile;
        std::vector<std::string> fromCounts;
    };
    // describe and order read the two counts files as consecutive parts of one series, so they are
    // set against the whole file; compare reads them as two series, so it is set against the parts
    // as separate files.
    const std::vector<Case> cases = {
        {{"describe", "--json", kDaxPath},
         {"describe", "--json", "--from-counts", firstCounts, secondCounts}},
        {{"order", "--json", kDaxPath}, {"order", "--json", "--from-counts", firstCounts, secondCounts}},
        {{"compare", "--json", dir.write("a", first), dir.write("b", second)},
         {"compare", "--json", "--from-counts", firstCounts, secondCounts}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromFile.front());
        std::vector<std::string> seeded = c.fromFile;
        for (const char* a : {"--monte-carlo", "300", "--seed", "12"})
            seeded.push_back(a);
        const RunResult run = runBatch(seeded);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Counts merged from parts draw the same tables.
        std::vector<std::string> merged = c.fromCounts;
        for (const char* a : {"--monte-carlo", "300", "--seed", "12"})
            merged.push_back(a);
        EXPECT_EQ(runBatch(merged).out, run.out);
        // Without a seed the clock's is said, and repeats the run.
        std::vector<std::string> clocked = c.fromFile;
        clocked.push_back("--monte-carlo");
        clocked.push_back("300");
        const RunResult unseeded = runBatch(clocked);
        ASSERT_EQ(unseeded.err.rfind("seed: ", 0), 0U) << unseeded.err;
        clocked.push_back("--seed");
        // The message is "seed: ", the number and a line feed. With seed 12 it has nine
        // characters, and substr(6, 2) leaves "12".
        clocked.push_back(unseeded.err.substr(6, unseeded.err.size() - 7));
        EXPECT_EQ(runBatch(clocked).out, unseeded.out);

        // Each p-value (1 + reaching draws) / (draws + 1); the chi-squared keys stay as they were.
        const auto json = nlohmann::json::parse(run.out);
        const auto plain = nlohmann::json::parse(runBatch(c.fromFile).out);
        std::vector<nlohmann::json> simulated;
        // The keys tell the commands apart: independence comes from describe, orders from order,
        // and the remaining case is compare. The branches bring the results to one shape for the
        // checks below.
        if (json.contains("independence")) {
            simulated = {json["independence"]["monte_carlo"], json["second_order"]["monte_carlo"]};
            EXPECT_EQ(json["independence"]["p_g2"], plain["independence"]["p_g2"]);
        } else if (json.contains("orders")) {
            EXPECT_EQ(json["monte_carlo"]["draws"], 300);
            EXPECT_EQ(json["monte_carlo"]["seed"], 12);
            EXPECT_TRUE(json["orders"][0]["monte_carlo_p"].is_null());
            // order gives the draws and the seed once for the table and one p-value per order, so
            // objects like those of the other commands are built here, without p_pearson. Order 0
            // has no p-value, hence the start at 1.
            for (std::size_t k = 1; k < json["orders"].size(); ++k)
                simulated.push_back(
                    {{"p_g2", json["orders"][k]["monte_carlo_p"]}, {"draws", 300}, {"seed", 12}});
        } else {
            simulated = {json["monte_carlo"]};
            EXPECT_EQ(json["p_g2"], plain["p_g2"]);
        }
        for (const nlohmann::json& mc : simulated) {
            EXPECT_EQ(mc["draws"], 300);
            EXPECT_EQ(mc["seed"], 12);
            for (const char* key : {"p_g2", "p_pearson"}) {
                if (!mc.contains(key)) continue;
                // Undoes the formula: with 5 draws reaching the statistic, p is 6 / 301, and 6 /
                // 301 * 301 - 1 gives back 5. The result must be a whole number from 0 to 300 but
                // for rounding, hence the tolerance.
                const double reaching = mc[key].get<double>() * 301 - 1;
                EXPECT_NEAR(reaching, std::round(reaching), 1e-9) << key;
                EXPECT_GE(reaching, -1e-9);
                EXPECT_LE(reaching, 300 + 1e-9);
            }
        }
    }
}

TEST(ChooseCommands, HelpOfEachCommand) {
    for (const std::string command : {"bounds", "order", "compare"}) {
        const RunResult help = runBatch({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: markov-batch " + command, 0), 0U) << help.out;
        EXPECT_EQ(help.out.find("Counts format"), std::string::npos) << command;  // its own help only
    }
    const std::string all = runBatch({"--help"}).out;
    // The line feeds on both sides ask for the name on a line of its own; the name inside a
    // sentence would not do.
    for (const std::string command : {"bounds", "order", "compare"})
        EXPECT_NE(all.find("\n" + command + "\n"), std::string::npos) << command;
}

}  // namespace
}  // namespace markov::testing
