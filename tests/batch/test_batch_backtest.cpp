/*
 * Runs the markov-batch backtest command as a separate process and checks its refusals, the table
 * it trains on, its JSON and text output, and how a seed repeats a run. Arguments usually pass
 * through quick into runBatch, which returns the exit status, standard output and standard error
 * for the tests to search or parse. One test also calls the library in this process and compares
 * its table with the one the estimate command prints. Expected numbers depend on the 1859 lines of
 * the DAX fixture and on the settings in quick, so they have to change together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/backtest_text.h"
#include "batch/byte_input.h"
#include "batch/table_text.h"
#include "batch_run.h"
#include "model/classification.h"

namespace {

using namespace markov::testing;

const std::string kDaxPath = MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt";

// A short, quick run on the DAX series.
std::vector<std::string> quick(std::vector<std::string> more) {
    // The caller's words follow these, with the input path last. Horizon 5, 50 paths and 40
    // origins reappear in the expected JSON and text below. Cases about --horizon, --origins or
    // --paths themselves spell out their whole command, so that no option is given twice.
    std::vector<std::string> arguments = {"backtest", "--horizon", "5", "--paths", "50", "--origins", "40"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST(BatchBacktestTest, RefusesWhatItCannotDoAndWritesNothing) {
    const TempDir dir;
    const std::string shortFile = dir.write("short.txt", "1\n-2\n3\n0.5\n");
    const std::string badFile = dir.write("bad.txt", "1\n-2\n3\nthree\n0.5\n1\n-1\n2\n");
    // Every state in turn, long enough for a horizon whose paths would not fit in memory.
    const char* cycled[] = {"-10", "-6", "-3", "-1", "0", "1", "3", "6", "10"};
    // Training on half of the 30,000 lines leaves 15,000, enough for a horizon of 14,000. The run
    // is therefore refused for its size, 14,000 steps times 10,000 paths or 140 million values,
    // and not for want of an origin.
    std::string cycle;
    for (int i = 0; i < 30'000; ++i)
        cycle += std::string(cycled[i % 9]) + "\n";
    const std::string longFile = dir.write("long.txt", cycle);
    // The message is a fragment to be found somewhere in standard error, so the wording around it
    // is free to change. Status 2 goes with a bad or missing option, 1 with a file or a size the
    // run cannot handle.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {"no horizon", {"backtest", "--seed", "1", kDaxPath}, 2, "--horizon"},
        {"horizon 0", {"backtest", "--horizon", "0", kDaxPath}, 2, "--horizon takes a whole number from 1"},
        {"fraction 0", quick({"--train-fraction", "0", kDaxPath}), 2,
         "--train-fraction takes a number between"},
        {"fraction 1", quick({"--train-fraction", "1", kDaxPath}), 2, "--train-fraction takes"},
        {"fraction 1.5", quick({"--train-fraction", "1.5", kDaxPath}), 2, "--train-fraction takes"},
        {"fraction text", quick({"--train-fraction", "half", kDaxPath}), 2, "--train-fraction takes"},
        {"fraction two commas", quick({"--train-fraction", "0,5,1", kDaxPath}), 2, "--train-fraction takes"},
        {"fraction point and comma", quick({"--train-fraction", "0.5,1", kDaxPath}), 2,
         "--train-fraction takes"},
        {"origins 0",
         {"backtest", "--horizon", "5", "--origins", "0", kDaxPath},
         2,
         "--origins takes every or"},
        {"origins text", {"backtest", "--horizon", "5", "--origins", "all", kDaxPath}, 2, "--origins takes"},
        {"loss 0", quick({"--loss", "0", kDaxPath}), 2, "--loss takes a positive number"},
        {"loss negative", quick({"--loss", "-5", kDaxPath}), 2, "--loss takes"},
        {"paths 0", {"backtest", "--horizon", "5", "--paths", "0", kDaxPath}, 2, "--paths takes"},
        {"seed too large", quick({"--seed", "4294967296", kDaxPath}), 2, "--seed takes"},
        {"increments", quick({"--increments", "medians", kDaxPath}), 2, "--increments"},
        {"too short", {"backtest", "--horizon", "2", "--seed", "1", shortFile}, 1, "no origin"},
        {"no number", {"backtest", "--horizon", "2", "--seed", "1", badFile}, 1, "line 4"},
        {"too many values",
         {"backtest", "--horizon", "14000", "--paths", "10000", "--seed", "1", longFile},
         1,
         "more values than a backtest holds"},
    };
    for (const auto& one : cases) {
        // The checks below do not stop the loop, so the trace tells which case a failure belongs
        // to.
        SCOPED_TRACE(one.name);
        const RunResult run = runBatch(one.arguments);
        EXPECT_EQ(run.status, one.status) << run.err;
        EXPECT_NE(run.err.find(one.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(BatchBacktestTest, TrainsOnTheTableEstimatePrintsForTheFirstLines) {
    // 1859 lines at 0.3: 557 train; the pair across the cut is no part of it.
    const TempDir dir;
    markov::batch::FileInput all(kDaxPath);
    const markov::batch::BacktestSeries series =
        markov::batch::readBacktestSeries(all, markov::kDefaultBounds, '.');
    // Fatal, because the cut rests on this length: 0.3 of 1859 is 557.7, rounded down to 557.
    ASSERT_EQ(series.values.size(), 1859u);
    std::string head;
    {
        const std::string text = readFile(kDaxPath);
        std::size_t at = 0;
        for (int line = 0; line < 557; ++line)
            at = text.find('\n', at) + 1;
        head = text.substr(0, at);
    }
    const RunResult estimate = runBatch({"estimate", dir.write("head.txt", head)});
    ASSERT_EQ(estimate.status, 0) << estimate.err;
    // The whole text is compared, so the layout has to agree as well as the numbers.
    EXPECT_EQ(markov::batch::tableText(markov::batch::estimateTraining(series, 557, '.')), estimate.out);
}

TEST(BatchBacktestTest, JsonHoldsEveryStepAndTheFall) {
    const RunResult exact = runBatch(quick({"--seed", "5", "--loss", "40", "--json", kDaxPath}));
    ASSERT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
    const nlohmann::json json = nlohmann::json::parse(exact.out);
    EXPECT_EQ(json["origins"], 40);
    EXPECT_EQ(json["horizon"], 5);
    // With no --train-fraction half the lines train: 1859 / 2 is 929.5, rounded down.
    EXPECT_EQ(json["training_lines"], 929);
    // Fatal, since the checks below index the fifth step.
    ASSERT_EQ(json["steps"].size(), 5u);
    for (const char* key : {"step", "inside_50", "inside_90", "pit_mean", "ks", "p_ks"})
        EXPECT_TRUE(json["steps"][4].contains(key)) << key;
    EXPECT_EQ(json["steps"][4]["step"], 5);
    // What falls inside the inner range also falls inside the outer one, so its share cannot be
    // larger.
    EXPECT_LE(json["steps"][4]["inside_50"].get<double>(), json["steps"][4]["inside_90"].get<double>());
    // The window's increments lie on a grid of 0.25: the fall is exact.
    EXPECT_EQ(json["fall"]["method"], "exact");
    EXPECT_TRUE(json["fall"]["standard_error"].is_null());

    // The same seed and loss with --increments mean and --summary: the steps shrink to the last
    // one, and the fall now comes from simulated paths, which gives it a standard error above
    // zero.
    const RunResult paths = runBatch(
        quick({"--seed", "5", "--loss", "40", "--increments", "mean", "--summary", "--json", kDaxPath}));
    ASSERT_EQ(paths.status, 0) << paths.err;
    const nlohmann::json fromPaths = nlohmann::json::parse(paths.out);
    ASSERT_EQ(fromPaths["steps"].size(), 1u);
    EXPECT_EQ(fromPaths["steps"][0]["step"], 5);
    EXPECT_EQ(fromPaths["fall"]["method"], "paths");
    EXPECT_GT(fromPaths["fall"]["standard_error"].get<double>(), 0.0);
    // What happened does not depend on the model.
    EXPECT_EQ(fromPaths["fall"]["observed"], json["fall"]["observed"]);

    // Without --loss the key is still there, but holds null.
    const RunResult none = runBatch(quick({"--seed", "5", "--json", kDaxPath}));
    EXPECT_TRUE(nlohmann::json::parse(none.out)["fall"].is_null());
}

TEST(BatchBacktestTest, TheSeedRepeatsARunAndTheClockSaysItsSeed) {
    const RunResult seeded = runBatch(quick({"--seed", "77", kDaxPath}));
    ASSERT_EQ(seeded.status, 0) << seeded.err;
    EXPECT_EQ(runBatch(quick({"--seed", "77", kDaxPath})).out, seeded.out);
    // Without this check a program that ignored its seed would pass the one above.
    EXPECT_NE(runBatch(quick({"--seed", "78", kDaxPath})).out, seeded.out);

    const RunResult clock = runBatch(quick({kDaxPath}));
    ASSERT_EQ(clock.status, 0) << clock.err;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It is fatal because the seed is cut out at a fixed offset next.
    ASSERT_EQ(clock.err.rfind("seed: ", 0), 0u) << clock.err;
    // The label takes six characters: in "seed: 77" and a newline, the newline is at 8, so 8 - 6 =
    // 2 characters are kept, "77".
    const std::string seed = clock.err.substr(6, clock.err.find('\n') - 6);
    EXPECT_EQ(runBatch(quick({"--seed", seed, kDaxPath})).out, clock.out);
}

TEST(BatchBacktestTest, TextHasAHeaderALinePerStepAndTheFall) {
    const RunResult run = runBatch(quick({"--seed", "1", "--loss", "40", "--decimal-comma", kDaxPath}));
    ASSERT_EQ(run.status, 0) << run.err;
    // The expected prefix runs on into the first step's row, so nothing may stand between the
    // column names and step 1.
    EXPECT_EQ(
        run.out.rfind("origins\t40\nhorizon\t5\npaths\t50\ntraining_lines\t929\n"
                      "step\tinside_50\tlow_50\thigh_50\tinside_90\tlow_90\thigh_90\tpit_mean\tks\tp_ks\n1\t",
                      0),
        0u)
        << run.out;
    EXPECT_NE(run.out.find("\n5\t"), std::string::npos);
    // The model's chance is matched only up to its decimal comma, which leaves its digits free but
    // holds it below 1.
    EXPECT_NE(run.out.find("fall\tloss\tmodel\tmethod\tstandard_error\tobserved\nfall\t40\t0,"),
              std::string::npos)
        << run.out;
    // One point anywhere in the output would mean a number that missed the --decimal-comma
    // setting.
    EXPECT_EQ(run.out.find('.'), std::string::npos) << run.out;
}

// A user of decimal commas types the fraction and the loss with one too.
TEST(BatchBacktestTest, FractionAndLossTakeACommaBeforeTheirDecimals) {
    const RunResult point =
        runBatch(quick({"--seed", "3", "--train-fraction", "0.6", "--loss", "40.5", kDaxPath}));
    ASSERT_EQ(point.status, 0) << point.err;
    const RunResult comma =
        runBatch(quick({"--seed", "3", "--train-fraction", "0,6", "--loss", "40,5", kDaxPath}));
    ASSERT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.out, point.out);
    // Equal outputs alone would also come from a fraction ignored both times. 0.6 of 1859 is
    // 1115.4, so 1115 lines train, where the default would give 929.
    EXPECT_NE(point.out.find("training_lines\t1115\n"), std::string::npos) << point.out;
}

}  // namespace
