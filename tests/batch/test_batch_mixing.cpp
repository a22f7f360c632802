// describe's figures of mixing and --n-step, run as the real executable, against plain long double
// computations from the counts it prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/batch_run.h"
#include "tests/model/chain_reference.h"

namespace markov::testing {
namespace {

using json = nlohmann::ordered_json;

const std::string kExamples = readFile(MARKOV_EXAMPLES_DIR "/observations.txt");
const std::string kDax = readFile(MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt");

// The walk's matrix from describe's own counts: each row's successors, the lines that are no symbol
// (successors beyond the nine columns) going to W4; zeros for a row without successors.
LongSquare walkOf(const json& d) {
    LongSquare p(kStateCount, std::vector<long double>(kStateCount, 0.0L));
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The total covers followers of both kinds, symbols and lines that are none, so dividing
        // by it gives shares of the whole row.
        const auto n = d["successors"][i].get<std::int64_t>();
        // Dividing by a total of 0 would fill the row with NaN; skipping it keeps the zeros.
        if (n == 0) continue;
        std::int64_t symbols = 0;
        for (std::size_t j = 0; j < p.size(); ++j) {
            const auto c = d["counts"][i][j].get<std::int64_t>();
            symbols += c;
            p[i][j] = static_cast<long double>(c) / n;
        }
        // The lines that are no symbol are the total less the nine columns. With 10 successors of
        // which 8 are symbols, 0.2 is added to what W4 already has, and the row sums to 1.
        p[i].back() += static_cast<long double>(n - symbols) / n;
    }
    return p;
}

// std::getline drops the line end, and a final newline gives no extra empty line, so an empty
// string here is a blank line of the text. sectionFromEnd relies on that to find where sections
// part.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines after the last blank line but `skip` sections from the end.
std::vector<std::string> sectionFromEnd(const std::string& text, int skip) {
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::vector<std::string>> sections(1);
    for (const std::string& line : lines) {
        if (line.empty()) {
            sections.emplace_back();
        } else {
            sections.back().push_back(line);
        }
    }
    // With three sections, a skip of 0 gives index 2, the last, and 1 gives index 1. The skip has
    // to be smaller than the number of sections, since the unsigned subtraction would wrap
    // otherwise.
    return sections[sections.size() - 1 - static_cast<std::size_t>(skip)];
}

struct Series {
    std::string name;
    std::string text;
    std::vector<std::string> options;
};

const std::vector<Series>& seriesCases() {
    // Built at the first call, when kExamples and kDax are already filled. The DAX text comes
    // three times, since other bounds sort the same numbers into other states and so give another
    // matrix.
    static const std::vector<Series> cases = {
        {"observations", kExamples, {}},
        {"DAX", kDax, {}},
        {"DAX by its quantiles", kDax, {"--bounds", "1.78,7.13,13.99,27.36"}},
        {"DAX coarse", kDax, {"--bounds", "5,15,30,60"}},
    };
    return cases;
}

// Every figure against the plain computation on the counts describe prints, the N-step table against
// stepped powers of the whole 9 x 9 matrix.
TEST(DescribeMixingTest, FiguresAgreeWithPlainComputation) {
    for (const Series& series : seriesCases()) {
        for (const std::int64_t steps : {std::int64_t{1}, std::int64_t{7}, std::int64_t{60}}) {
            SCOPED_TRACE(series.name + ", " + std::to_string(steps) + " steps");
            std::vector<std::string> arguments{"describe", "--json", "--n-step", std::to_string(steps)};
            arguments.insert(arguments.end(), series.options.begin(), series.options.end());
            const RunResult result = runBatch(arguments, series.text);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const json d = json::parse(result.out);
            const LongSquare p = walkOf(d);
            // States are numbered from 1 and the JSON's arrays from 0, hence the s - 1 here and
            // below. Comparing the symbols as an array also fixes their order.
            const std::vector<std::int32_t> states = reachedFromR0(p);
            std::vector<std::string> symbols;
            for (const std::int32_t s : states)
                symbols.push_back(d["states"][static_cast<std::size_t>(s - 1)].get<std::string>());
            EXPECT_EQ(d["mixing_states"], json(symbols));
            // The block keeps just the rows and columns of the reached states, so its position k
            // stands for states[k], as does pi's. The stationary check below goes back to the full
            // array by states[k] - 1.
            const LongSquare block = blockOf(p, states);
            const std::vector<long double> pi = stationaryByPowers(block);
            const auto slem = static_cast<double>(slemByPowers(block, pi));
            EXPECT_NEAR(d["slem"].get<double>(), slem, 1e-9);
            EXPECT_NEAR(d["spectral_gap"].get<double>(), 1 - slem, 1e-9);
            EXPECT_NEAR(d["kemeny"].get<double>(), static_cast<double>(kemenyByTrace(block, pi)), 1e-9);
            EXPECT_NEAR(d["entropy_rate"].get<double>(), static_cast<double>(entropyRateOf(block, pi)), 1e-9);
            EXPECT_EQ(d["mixing_time"], steppedMixingTime(block, pi, 1000));
            EXPECT_EQ(d["mixing_note"], nullptr);
            // The entropy rate's weights are the long run's.
            for (std::size_t k = 0; k < states.size(); ++k)
                EXPECT_NEAR(d["stationary"][static_cast<std::size_t>(states[k] - 1)].get<double>(),
                            static_cast<double>(pi[k]), 1e-12);

            const json& n = d["n_step"];
            EXPECT_EQ(n["steps"], steps);
            const LongSquare power = steppedPower(p, steps);
            for (std::size_t i = 0; i < power.size(); ++i) {
                // A row can be null, as MissingFiguresSayWhy shows, and indexing into null throws;
                // the fatal check stops before that.
                ASSERT_TRUE(n["table"][i].is_array()) << i;
                for (std::size_t j = 0; j < power.size(); ++j)
                    EXPECT_NEAR(n["table"][i][j].get<double>(), static_cast<double>(power[i][j]), 1e-12);
            }
            EXPECT_EQ(n["from_R0"], n["table"][kStateR0 - 1]);
        }
    }
}

// Counts merged from parts are the whole series' counts, so every figure is the same to the bit.
TEST(DescribeMixingTest, MergedCountsGiveTheSameFigures) {
    const TempDir dir;
    const std::vector<std::string> lines = linesOf(kDax);
    std::vector<std::string> arguments{"describe", "--json", "--n-step", "12", "--from-counts"};
    for (const std::size_t cut : {std::size_t{0}, std::size_t{613}, std::size_t{1200}}) {
        std::string part;
        const std::size_t end = cut == 1200 ? lines.size() : cut == 0 ? 613 : 1200;
        for (std::size_t k = cut; k < end; ++k)
            part += lines[k] + "\n";
        arguments.push_back(dir.write("part" + std::to_string(cut) + ".counts",
                                      runBatch({"estimate", "--counts"}, part).out));
    }
    const RunResult merged = runBatch(arguments);
    ASSERT_EQ(merged.status, 0) << merged.err;
    const json whole = json::parse(runBatch({"describe", "--json", "--n-step", "12"}, kDax).out);
    const json parts = json::parse(merged.out);
    for (const char* key :
         {"mixing_states", "slem", "spectral_gap", "mixing_time", "entropy_rate", "kemeny", "n_step"})
        EXPECT_EQ(parts[key], whole[key]) << key;
}

// The text form: the figures' lines after the tests, in the JSON's figures at --digits 17, and the N-step
// section with its row from R0 only when asked for.
TEST(DescribeMixingTest, TextFormHasOneLineEachFigure) {
    const json d = json::parse(runBatch({"describe", "--json", "--n-step", "3"}, kExamples).out);
    // Seventeen significant digits bring a double back from its text unchanged, which lets the two
    // forms be compared.
    const RunResult plain = runBatch({"describe", "--digits", "17"}, kExamples);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::string> figures = sectionFromEnd(plain.out, 0);
    ASSERT_EQ(figures.size(), 6u) << plain.out;
    EXPECT_EQ(figures[0], "mixing over\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4");
    // Checks the label and its tab, then reads what follows: for "slem" the number starts at
    // position 5. EXPECT is used since a fatal check returns no value, which a lambda giving a
    // double cannot do.
    const auto value = [](const std::string& line, const std::string& name) {
        EXPECT_EQ(line.substr(0, name.size() + 1), name + "\t");
        return std::stod(line.substr(name.size() + 1));
    };
    EXPECT_DOUBLE_EQ(value(figures[1], "slem"), d["slem"].get<double>());
    EXPECT_DOUBLE_EQ(value(figures[2], "spectral gap"), d["spectral_gap"].get<double>());
    EXPECT_EQ(figures[3], "mixing time\t" + std::to_string(d["mixing_time"].get<int>()));
    EXPECT_DOUBLE_EQ(value(figures[4], "entropy rate"), d["entropy_rate"].get<double>());
    EXPECT_DOUBLE_EQ(value(figures[5], "kemeny"), d["kemeny"].get<double>());

    const RunResult asked = runBatch({"describe", "--digits", "17", "--n-step", "3"}, kExamples);
    // With --n-step its section becomes the last, so the figures are one section up and have to be
    // the same lines as without it.
    EXPECT_EQ(sectionFromEnd(asked.out, 1), figures);
    const std::vector<std::string> table = sectionFromEnd(asked.out, 0);
    ASSERT_EQ(table.size(), 11u) << asked.out;
    EXPECT_EQ(table[0], "n-step 3\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4");
    // Rows 1 to 9 follow the state order, which puts R0 at row 5. The two lines differ in their
    // label, so they are compared from the first tab on.
    EXPECT_EQ(table[10].substr(table[10].find('\t')), table[5].substr(table[5].find('\t')));
    EXPECT_EQ(table[10].substr(0, 8), "from R0\t");
    EXPECT_DOUBLE_EQ(std::stod(table[1].substr(3)), d["n_step"]["table"][0][0].get<double>());
    EXPECT_EQ(d["n_step"]["steps"], 3);
    EXPECT_EQ(json::parse(runBatch({"describe", "--json"}, kExamples).out)["n_step"], nullptr);
}

// Walks whose figures are partly or wholly none say why, on standard error and in the text form, and
// the output stays whole.
TEST(DescribeMixingTest, MissingFiguresSayWhy) {
    struct Case {
        std::string name;
        std::string symbols;
        std::string noteHas;
        bool kemeny;  // whether Kemeny's constant exists
    };
    // In the cycle, R0 comes back after 3 steps or a multiple of 3. In the other walk R0 goes to
    // W1 or S1 and both lead back, so a return takes an even number of steps. Such walks never
    // settle and have no mixing time, yet in each of them every visited state can be reached from
    // every other, which is enough for Kemeny's constant.
    const std::vector<Case> cases = {
        {"cycle", "R0\nW1\nW2\nR0\nW1\nW2\nR0\n", "period 3", true},
        {"two sides", "R0\nW1\nR0\nS1\nR0\nW1\nR0\n", "period 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult text = runBatch({"describe", "--symbols"}, c.symbols);
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.err.find(kPrefix + "note: "), std::string::npos) << text.err;
        EXPECT_NE(text.err.find(c.noteHas), std::string::npos) << text.err;
        const std::vector<std::string> figures = sectionFromEnd(text.out, 0);
        ASSERT_EQ(figures.size(), 6u) << text.out;
        // The label, a tab, a dash and a tab are 14 characters; the reason follows as a third
        // field.
        EXPECT_EQ(figures[3].substr(0, 14), "mixing time\t-\t");
        EXPECT_NE(figures[3].find(c.noteHas), std::string::npos);
        // A periodic walk has other eigenvalues than 1 on the unit circle: for period 3, the other
        // two cube roots of 1.
        EXPECT_EQ(figures[1], "slem\t1");
        EXPECT_EQ(figures[5] == "kemeny\t-", !c.kemeny);
        const json d = json::parse(runBatch({"describe", "--symbols", "--json"}, c.symbols).out);
        EXPECT_EQ(d["mixing_time"], nullptr);
        EXPECT_NE(d["mixing_note"].get<std::string>().find(c.noteHas), std::string::npos);
        EXPECT_EQ(d["kemeny"].is_null(), !c.kemeny);
    }
    // W2 has no row: the long run's note speaks, once, and every figure is none.
    const RunResult rowless =
        runBatch({"describe", "--symbols", "--json", "--n-step", "2"}, "R0\nW1\nR0\nW2\n");
    ASSERT_EQ(rowless.status, 0) << rowless.err;
    EXPECT_EQ(linesOf(rowless.err).size(), 1u) << rowless.err;
    const json d = json::parse(rowless.out);
    for (const char* key : {"slem", "spectral_gap", "mixing_time", "entropy_rate", "kemeny"})
        EXPECT_EQ(d[key], nullptr) << key;
    // R0 goes to W2 in half of its steps, and W2 has no row for the second one, so R0's two-step
    // row is null. S4, row 0, was never seen and has no row at all.
    EXPECT_EQ(d["n_step"]["from_R0"], nullptr);
    EXPECT_EQ(d["n_step"]["table"][kStateR0 - 1], nullptr);
    EXPECT_EQ(d["n_step"]["table"][0], nullptr);
}

TEST(DescribeMixingTest, NStepZeroIsTheIdentity) {
    const json d = json::parse(runBatch({"describe", "--json", "--n-step", "0"}, kExamples).out);
    for (std::size_t i = 0; i < 9; ++i) {
        for (std::size_t j = 0; j < 9; ++j)
            EXPECT_EQ(d["n_step"]["table"][i][j], i == j ? 1.0 : 0.0);
    }
}

// The values lie just outside either end, are no whole number, or are forms a lenient parser might
// take, such as a hexadecimal prefix, a plus sign or digits past 64 bits.
TEST(DescribeMixingTest, NStepRefusesValuesOutOfRange) {
    for (const std::string value :
         {"-1", "1000001", "abc", "1.5", "", "0x10", "+3", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        const RunResult result = runBatch({"describe", "--n-step", value}, kExamples);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("--n-step takes a whole number from 0 to 1000000"), std::string::npos)
            << result.err;
    }
    EXPECT_EQ(runBatch({"describe", "--n-step", "1000000"}, kExamples).status, 0);
}

}  // namespace
}  // namespace markov::testing
