#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/fan_simulation.h"
#include "model/markov_error.h"
#include "model/series_analysis.h"
#include "tests/model/model_fixture.h"

namespace markov {
namespace {

using testing::ModelFixture;

// Every row spreads over all nine states, so that the paths part at once and tie now and then.
const std::vector<std::string> kSpreadRow = {"0.05", "0.1", "0.15", "0.1", "0.2",
                                             "0.15", "0.1", "0.1",  "0.05"};

MemoryGrid spreadTable() {
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    for (int i = 1; i <= kStateCount; ++i) {
        for (int j = 1; j <= kStateCount; ++j)
            table.setCell(j, i, kSpreadRow[static_cast<std::size_t>(j - 1)]);
    }
    return table;
}

// The figures of a fan of `paths` paths from `seed`, `steps` of them, asking at most `limit` steps of
// each call; call c runs on threads[c % threads.size()] threads.
std::vector<FanStep> fanFigures(const CellGrid& table, std::int32_t paths, std::size_t steps,
                                const std::vector<int>& threads, std::uint32_t seed = 17,
                                std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    FanSimulation fan(table, '.', increments(kDefaultBounds), paths, seed);
    std::vector<FanStep> figures;
    for (std::size_t call = 0; figures.size() < steps; ++call)
        fan.advance(std::min(limit, steps - figures.size()), threads[call % threads.size()], figures);
    return figures;
}

// Bit for bit: what the batch command prints is the same text only if the doubles are the same.
bool sameFigures(const FanStep& a, const FanStep& b) {
    return std::memcmp(&a.mean, &b.mean, sizeof a.mean) == 0 &&
           std::memcmp(a.quantiles.data(), b.quantiles.data(), sizeof a.quantiles) == 0;
}

void expectSameFigures(const std::vector<FanStep>& got, const std::vector<FanStep>& want,
                       const std::string& name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t s = 0; s < want.size(); ++s)
        ASSERT_TRUE(sameFigures(got[s], want[s])) << name << ", step " << s + 1;
}

// The threads of this process by their ids, on Linux; elsewhere none, and the checks on them are left out.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
#ifdef __linux__
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ids.insert(entry.path().filename().string());
#endif
    return ids;
}

// The thread ids once `settled` holds for them, or after some seconds: a joined thread may still be
// listed for a moment after the join.
template <class Settled>
std::set<std::string> threadIdsOnce(Settled settled) {
    std::set<std::string> ids = threadIds();
    for (int tries = 0; !settled(ids) && tries < 10'000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ids = threadIds();
    }
    return ids;
}

std::set<std::string> threadIdsOnceThey(const std::set<std::string>& want) {
    return threadIdsOnce([&](const std::set<std::string>& ids) { return ids == want; });
}

// The thread ids once two looks a moment apart agree: the threads a test finds at its start, without
// one that an earlier test joined.
std::set<std::string> settledThreadIds() {
    std::set<std::string> ids = threadIds();
    for (int tries = 0; tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::set<std::string> again = threadIds();
        if (again == ids) break;
        ids = std::move(again);
    }
    return ids;
}

TEST(FanQuantiles, PositionsAreExactHundredthsOfARank) {
    struct Case {
        std::size_t paths;
        std::int32_t percent;
        std::size_t low;
        std::int32_t hundredths;
    };
    // 999 * 0.05 is 49.95 and h 0.95, where the doubles give 0.9500000000000028.
    const Case cases[] = {{1000, 5, 49, 95}, {1000, 95, 949, 5},   {1, 50, 0, 0},         {1, 95, 0, 0},
                          {4, 25, 0, 75},    {4, 75, 2, 25},       {7, 5, 0, 30},         {21, 5, 1, 0},
                          {21, 95, 19, 0},   {10000, 95, 9499, 5}, {10000, 50, 4999, 50}, {2, 100, 1, 0}};
    for (const Case& c : cases) {
        const QuantilePosition at = quantilePosition(c.paths, c.percent);
        EXPECT_EQ(at.low, c.low) << c.paths << " paths at " << c.percent << " %";
        EXPECT_EQ(at.hundredths, c.hundredths) << c.paths << " paths at " << c.percent << " %";
    }
}

// The order steps against the paths drawn one at a time and sorted; the doubles of the quantiles are
// interpolated between the same two values.
TEST(FanQuantiles, OrderStepsHoldTheValuesEachQuantileLiesBetween) {
    const MemoryGrid table = spreadTable();
    const Increments inc = increments(kDefaultBounds);
    constexpr std::size_t kSteps = FanSimulation::kBlockSteps + 5;
    constexpr std::uint32_t kSeed = 29;
    for (const std::int32_t paths : {1, 4, 37, 1000}) {
        std::vector<std::vector<double>> atStep(kSteps);
        for (std::int32_t k = 0; k < paths; ++k) {
            const std::vector<FanStep> alone =
                fanFigures(table, 1, kSteps, {1}, kSeed + static_cast<std::uint32_t>(k));
            for (std::size_t s = 0; s < kSteps; ++s)
                atStep[s].push_back(alone[s].quantiles[0]);
        }
        const std::vector<FanStep> figures = fanFigures(table, paths, kSteps, {3}, kSeed);
        for (const int threads : {1, 3}) {
            FanSimulation fan(table, '.', inc, paths, kSeed);
            std::vector<FanOrderStep> orders;
            while (orders.size() < kSteps)
                fan.advance(kSteps - orders.size(), threads, orders);
            for (std::size_t s = 0; s < kSteps; ++s) {
                std::vector<double> sorted = atStep[s];
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(orders[s].mean, figures[s].mean);
                for (std::size_t q = 0; q < kFanPercents.size(); ++q) {
                    const QuantilePosition at = quantilePosition(sorted.size(), kFanPercents[q]);
                    const double a = sorted[at.low];
                    const double b = sorted[std::min(at.low + 1, sorted.size() - 1)];
                    const std::string where = std::to_string(paths) + " paths, step " +
                                              std::to_string(s + 1) + ", quantile " + std::to_string(q);
                    ASSERT_EQ(orders[s].around[q][0], a) << where;
                    ASSERT_EQ(orders[s].around[q][1], b) << where;
                    ASSERT_EQ(figures[s].quantiles[q],
                              at.hundredths == 0 ? a : a + at.hundredths / 100.0 * (b - a))
                        << where;
                }
            }
        }
    }
}

TEST(FanThreads, AnyNumberOfThreadsGivesTheFiguresOfOne) {
    const MemoryGrid table = spreadTable();
    // Steps around the block's end; paths fewer than, as many as and more than the threads.
    for (const std::size_t steps :
         {std::size_t{1}, FanSimulation::kBlockSteps - 1, FanSimulation::kBlockSteps,
          FanSimulation::kBlockSteps + 1, 3 * FanSimulation::kBlockSteps + 7}) {
        for (const std::int32_t paths : {1, 2, 3, 7, 8, 9, 100}) {
            const std::vector<FanStep> one = fanFigures(table, paths, steps, {1});
            for (const int threads : {2, 3, 8, 16}) {
                expectSameFigures(fanFigures(table, paths, steps, {threads}), one,
                                  std::to_string(paths) + " paths, " + std::to_string(steps) + " steps, " +
                                      std::to_string(threads) + " threads");
            }
        }
    }
}

TEST(FanThreads, CallsOfOtherSizesAndThreadCountsGiveTheSameFigures) {
    const MemoryGrid table = spreadTable();
    const std::vector<FanStep> one = fanFigures(table, 50, 1000, {1});
    struct Case {
        std::vector<int> threads;
        std::size_t limit;
    };
    const Case cases[] = {{{4}, 100}, {{4}, 1}, {{1, 4, 3, 0, 8}, 256}, {{3, 5}, 77}};
    for (const Case& c : cases) {
        expectSameFigures(
            fanFigures(table, 50, 1000, c.threads, 17, c.limit), one,
            "limit " + std::to_string(c.limit) + ", " + std::to_string(c.threads.size()) + " thread counts");
    }
}

// Few paths walk longer blocks; a fan across the end of its own block, on any number of threads, gives the
// figures of one thread, and a call never appends more than a block.
TEST(FanThreads, BlocksSizedByThePathsGiveTheFiguresOfOne) {
    const MemoryGrid table = spreadTable();
    const Increments inc = increments(kDefaultBounds);
    EXPECT_EQ(FanSimulation::blockStepsFor(10'000), FanSimulation::kBlockSteps);
    EXPECT_GT(FanSimulation::blockStepsFor(100), FanSimulation::kBlockSteps);
    for (const std::int32_t paths : {1, 37, 100, 1000}) {
        const std::size_t block = FanSimulation::blockStepsFor(paths);
        EXPECT_LE(block * static_cast<std::size_t>(paths),
                  std::max<std::size_t>(block, std::size_t{1} << 20));
        EXPECT_EQ(block % FanSimulation::kBlockSteps, 0u);
        const std::size_t steps = block + 3;
        const std::vector<FanStep> one = fanFigures(table, paths, steps, {1});
        expectSameFigures(fanFigures(table, paths, steps, {3}), one, std::to_string(paths) + " paths");
        FanSimulation fan(table, '.', inc, paths, 5);
        std::vector<FanStep> figures;
        EXPECT_EQ(fan.advance(steps, 2, figures), block);
        EXPECT_EQ(fan.advance(steps - block, 2, figures), steps - block);
    }
}

TEST(FanThreads, StartOnceAndEndWithTheFan) {
    const std::set<std::string> before = settledThreadIds();
    if (before.empty()) GTEST_SKIP() << "no thread list on this system";
    const MemoryGrid table = spreadTable();
    std::vector<FanStep> figures;
    {
        FanSimulation fan(table, '.', increments(kDefaultBounds), 9, 1);
        fan.advance(1000, 4, figures);
        const std::set<std::string> working = threadIds();
        EXPECT_EQ(working.size(), before.size() + 3);
        for (int block = 0; block < 5; ++block)
            fan.advance(1000, 4, figures);
        EXPECT_EQ(threadIds(), working) << "the threads of the first block are those of the others";
        // Another count replaces the threads: the old ones end.
        fan.advance(1000, 2, figures);
        const auto oneMore = [&](const std::set<std::string>& ids) {
            return ids.size() == before.size() + 1;
        };
        EXPECT_EQ(threadIdsOnce(oneMore).size(), before.size() + 1);
    }
    EXPECT_EQ(threadIdsOnceThey(before), before);
    EXPECT_EQ(figures.size(), 7 * std::min<std::size_t>(1000, FanSimulation::blockStepsFor(9)));
}

TEST(FanThreads, ACancelledAnalysisStopsMidFanAndJoinsItsThreads) {
    const std::set<std::string> before = settledThreadIds();
    const MemoryGrid table = spreadTable();
    AnalysisRequest request;
    request.table = table;
    request.steps = std::to_string(kMaxFanSteps);
    request.paths = 100;
    request.threads = 4;
    AnalysisProgress progress;
    // Two blocks in, far from the end of the fan.
    std::jthread canceller([&](std::stop_token stop) {
        while (!stop.stop_requested() &&
               progress.done.load() < 2 + 2 * static_cast<std::int64_t>(FanSimulation::blockStepsFor(100)))
            std::this_thread::yield();
        progress.cancel = true;
    });
    EXPECT_THROW(analyseSeries(request, progress), AnalysisCancelled);
    EXPECT_LT(progress.done.load(), progress.total.load());
    canceller.request_stop();
    canceller.join();
    if (!before.empty()) {
        EXPECT_EQ(threadIdsOnceThey(before), before);
    }
}

// The steps a fan appends before it fails and its failure as the user reads it, or no message when it
// does not fail within `steps`.
struct PathEnd {
    std::size_t steps = 0;
    std::string message;
};

PathEnd endOf(FanSimulation& fan, int threads, std::size_t steps, std::vector<FanStep>& figures) {
    try {
        while (figures.size() < steps)
            fan.advance(steps - figures.size(), threads, figures);
    } catch (const MarkovError&) {
        // As the user reads it: its line too.
        return {figures.size(), userMessage(std::current_exception())};
    }
    return {figures.size(), ""};
}

TEST(FanThreads, AFailureOfSomePathsIsThatOfTheFirstAfterTheStepsBefore) {
    const std::set<std::string> before = settledThreadIds();
    constexpr std::int32_t kPaths = 37;
    constexpr std::size_t kCap = 100'000;
    constexpr std::uint32_t kSeed = 3;
    // From R0 a path now and then falls into S4 or S3, whose rows hold a cell the parser refuses; the
    // message's line (2 or 3) and cell tell which. Rare: the first failure lies blocks in; common: most
    // threads fail in the first block; even: every path fails at its second step, the first path's
    // failure the one reported.
    for (const char* odds : {"0.00002", "0.001", "0.5"}) {
        ModelFixture model;
        model.setRow(1, {"bad S4", "0", "0", "0", "1", "0", "0", "0", "0"});
        model.setRow(2, {"0", "bad S3", "0", "0", "1", "0", "0", "0", "0"});
        model.setRow(5, {odds, odds, "0", "0", "1", "0", "0", "0", "0"});
        const Increments inc = increments(kDefaultBounds);

        PathEnd first{kCap, ""};
        for (std::int32_t k = 0; k < kPaths; ++k) {
            FanSimulation one(model.StringGrid2, '.', inc, 1, kSeed + static_cast<std::uint32_t>(k));
            std::vector<FanStep> figures;
            const PathEnd end = endOf(one, 1, kCap, figures);
            if (!end.message.empty() && end.steps < first.steps) first = end;
        }
        ASSERT_FALSE(first.message.empty()) << odds;

        std::vector<FanStep> alone;
        {
            FanSimulation fan(model.StringGrid2, '.', inc, kPaths, kSeed);
            const PathEnd end = endOf(fan, 1, kCap, alone);
            EXPECT_EQ(end.steps, first.steps) << odds;
            EXPECT_EQ(end.message, first.message) << odds;
        }
        for (const int threads : {2, 4, 8}) {
            std::vector<FanStep> figures;
            FanSimulation fan(model.StringGrid2, '.', inc, kPaths, kSeed);
            const PathEnd end = endOf(fan, threads, kCap, figures);
            EXPECT_EQ(end.steps, first.steps) << odds << ", " << threads << " threads";
            EXPECT_EQ(end.message, first.message) << odds << ", " << threads << " threads";
            expectSameFigures(figures, alone,
                              std::string(odds) + ", " + std::to_string(threads) + " threads");
        }
    }
    if (!before.empty()) {
        EXPECT_EQ(threadIdsOnceThey(before), before);
    }
}

}  // namespace
}  // namespace markov
