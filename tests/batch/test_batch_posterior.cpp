// describe --posterior run as the real executable: its keys and lines, the same figures for a seed
// however the input is counted or the draws shared, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

using json = nlohmann::ordered_json;

// The path is kept beside the text because a run can take the file as an argument or the text as
// its input.
const std::string kDaxPath = MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt";
const std::string kDax = readFile(kDaxPath);

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PosteriorTest, JsonHoldsEachFigureAsDescribeDoes) {
    const RunResult result =
        runBatch({"describe", "--json", "--posterior", "200", "--seed", "5", "--level", "0.9"}, kDax);
    ASSERT_EQ(result.status, 0) << result.err;
    // A seed given on the command line is not reported, so standard error stays empty; the clock
    // seed's test below has the other case.
    EXPECT_EQ(result.err, "");
    const json d = json::parse(result.out);
    const json& p = d["posterior"];
    // ordered_json keeps the keys as they stand in the text, so the comparison covers their order
    // as well.
    std::vector<std::string> keys;
    for (const auto& [key, value] : p.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"draws", "prior", "seed", "level", "with_long_run", "stationary",
                                        "drift", "recurrence", "first_passage_from_R0", "expected_sum"}));
    EXPECT_EQ(p["draws"], 200);
    // The command names no prior, so this is the default.
    EXPECT_EQ(p["prior"], 0.5);
    EXPECT_EQ(p["seed"], 5);
    EXPECT_EQ(p["level"], 0.9);
    EXPECT_EQ(p["with_long_run"], 200);
    for (const char* figure : {"stationary", "recurrence", "first_passage_from_R0"}) {
        SCOPED_TRACE(figure);
        for (const char* part : {"mean", "lower", "upper", "draws"})
            ASSERT_EQ(p[figure][part].size(), 9u) << part;
        for (std::size_t s = 0; s < 9; ++s) {
            EXPECT_LE(p[figure]["lower"][s].get<double>(), p[figure]["mean"][s].get<double>());
            EXPECT_LE(p[figure]["mean"][s].get<double>(), p[figure]["upper"][s].get<double>());
        }
    }
    // The DAX's 1,859 changes pin the drift down well enough that the estimate lies inside.
    for (const char* figure : {"drift", "expected_sum"}) {
        SCOPED_TRACE(figure);
        EXPECT_EQ(p[figure]["draws"], 200);
        // Comparing with a std::string compares characters, where two char pointers would compare
        // addresses. describe's own drift is a bare number, its expected sum an object with a
        // mean.
        const double estimate = figure == std::string("drift") ? d["drift"].get<double>()
                                                               : d["expected_sum"]["mean"].get<double>();
        EXPECT_LT(p[figure]["lower"].get<double>(), estimate);
        EXPECT_GT(p[figure]["upper"].get<double>(), estimate);
    }
}

TEST(PosteriorTest, TextSectionFollowsTheLongRun) {
    const RunResult result = runBatch({"describe", "--posterior", "50", "--seed", "5", "--steps", "7"}, kDax);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    // Finds the first line that starts with the head and a tab, or gives the number of lines if
    // there is none. The tab keeps "posterior" from matching "posterior drift mean".
    const auto at = [&](const std::string& head) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].rfind(head + "\t", 0) == 0) return k;
        }
        return lines.size();
    };
    EXPECT_LT(at("expected sum after 7 steps"), at("posterior"));
    EXPECT_LT(at("posterior"), at("test"));
    EXPECT_EQ(lines[at("posterior")],
              "posterior\tdraws\t50\tprior\t0.5\tseed\t5\tlevel\t0.95\twith long run\t50");
    // An index below the number of lines means that the line was found.
    for (const char* head :
         {"posterior stationary mean", "posterior recurrence upper", "posterior first passage from R0 lower",
          "posterior drift mean", "posterior expected sum after 7 steps upper"})
        EXPECT_LT(at(head), lines.size()) << head;
}

TEST(PosteriorTest, ASeedGivesOneResultHoweverTheInputIsCountedOrTheDrawsShared) {
    const std::vector<std::string> options{"describe", "--json", "--posterior", "300", "--seed", "99"};
    // Copies the shared options and adds to them, so the runs below differ just in how the input
    // arrives and the threads in use.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // The file counted by one job is the reference the other runs are compared with, byte for
    // byte.
    const RunResult whole = runBatch(with({kDaxPath, "--jobs", "1"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(runBatch(with({kDaxPath, "--jobs", "4"})).out, whole.out);
    EXPECT_EQ(runBatch(with({}), kDax).out, whole.out);

    const TempDir dir;
    const std::vector<std::string> lines = linesOf(kDax);
    std::vector<std::string> parts{"--from-counts"};
    for (const auto& [from, to] :
         {std::pair<std::size_t, std::size_t>{0, 700}, {700, 701}, {701, lines.size()}}) {
        std::string part;
        for (std::size_t k = from; k < to; ++k)
            part += lines[k] + "\n";
        parts.push_back(dir.write("part" + std::to_string(from) + ".counts",
                                  runBatch({"estimate", "--counts"}, part).out));
    }
    EXPECT_EQ(runBatch(with(parts)).out, whole.out);

#ifndef _WIN32
    // One core: the draws on one thread instead of all of them.
    if (std::filesystem::exists("/usr/bin/taskset")) {
        // taskset takes its own options first, then the program, then the program's arguments; -c
        // 0 holds it to processor 0.
        std::vector<std::string> pinned{"-c", "0", MARKOV_BATCH_EXE};
        const std::vector<std::string> rest = with({kDaxPath});
        pinned.insert(pinned.end(), rest.begin(), rest.end());
        EXPECT_EQ(runProgram("/usr/bin/taskset", pinned).out, whole.out);
    }
#endif
    // A different seed has to change the output; a program that ignored the seed would pass the
    // checks above.
    EXPECT_NE(runBatch({"describe", "--json", "--posterior", "300", "--seed", "100", kDaxPath}).out,
              whole.out);
}

TEST(PosteriorTest, AClockSeedIsWrittenOnceSoThatTheRunCanBeRepeated) {
    // --posterior and --monte-carlo both need random numbers, yet one seed has to cover both.
    const RunResult first =
        runBatch({"describe", "--json", "--posterior", "20", "--monte-carlo", "20"}, kDax);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.err.rfind("seed: ", 0), 0u) << first.err;
    ASSERT_EQ(first.err.find('\n'), first.err.size() - 1) << first.err;
    // The text is "seed: ", 6 characters, then the number and a newline. For the seed 42 it is 9
    // characters long, and 2 are taken from position 6.
    const std::string seed = first.err.substr(6, first.err.size() - 7);
    const RunResult again =
        runBatch({"describe", "--json", "--posterior", "20", "--monte-carlo", "20", "--seed", seed}, kDax);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, "");
}

// The estimate's walk never meets S4, but the prior gives every drawn row a way to it.
TEST(PosteriorTest, DrawsThatReachAStateWithoutARowAreLeftOutWithANote) {
    // Just R0 and W1 have rows here, and these lead to no other state, so the estimate has a
    // drift.
    const RunResult result = runBatch({"describe", "--json", "--symbols", "--posterior", "20", "--seed", "1"},
                                      "R0\nW1\nR0\nR0\nW1\nR0\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const json d = json::parse(result.out);
    EXPECT_FALSE(d["drift"].is_null());
    // Each drawn row can lead to the seven states without a row, so none of the 20 draws has a
    // long run, and even R0, at index 4, has no figure.
    EXPECT_EQ(d["posterior"]["with_long_run"], 0);
    EXPECT_EQ(d["posterior"]["drift"]["draws"], 0);
    EXPECT_TRUE(d["posterior"]["drift"]["mean"].is_null());
    EXPECT_TRUE(d["posterior"]["stationary"]["upper"][4].is_null());
    EXPECT_NE(result.err.find("20 of 20 posterior draws can reach S4, S3, S2, S1, W2, W3, W4"),
              std::string::npos)
        << result.err;
}

TEST(PosteriorTest, BadUsageNamesTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        std::string option;
    };
    // --prior and --seed also come without --posterior, once each: with no draws to apply to, they
    // are refused instead of being ignored.
    const std::vector<Case> cases = {
        {{"--posterior", "0"}, "--posterior"},
        {{"--posterior", "1000001"}, "--posterior"},
        {{"--posterior", "x"}, "--posterior"},
        {{"--posterior", "10", "--prior", "0"}, "--prior"},
        {{"--posterior", "10", "--prior", "-1"}, "--prior"},
        {{"--posterior", "10", "--prior", "x"}, "--prior"},
        {{"--posterior", "10", "--prior", "inf"}, "--prior"},
        {{"--prior", "1"}, "--prior"},
        {{"--seed", "3"}, "--seed"},
        {{"--posterior", "10", "--seed", "-1"}, "--seed"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"describe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = runBatch(arguments, kDax);
        // Each case has two arguments or more, so index 2 exists behind "describe".
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.option), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace markov::testing
