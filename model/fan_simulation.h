#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/classification.h"
#include "model/random_draws.h"
#include "model/text_store.h"
#include "model/trajectory_walk.h"

namespace markov {

// Most paths a fan takes: each holds its walk and its generator.
inline constexpr std::int32_t kMaxFanPaths = 10'000;

// The quantiles a fan gives, in percent.
inline constexpr std::array<std::int32_t, 5> kFanPercents = {5, 25, 50, 75, 95};

// Where R's type 7 puts the quantile at `percent` % (0 to 100) of `paths` (at least 1) sorted values:
// (paths - 1) percent / 100 = low + hundredths / 100 exactly, between the values of ranks low and
// low + 1 (from 0).
struct QuantilePosition {
    std::size_t low = 0;
    std::int32_t hundredths = 0;
};
QuantilePosition quantilePosition(std::size_t paths, std::int32_t percent);

// One step of a fan: the paths' mean and their 5, 25, 50, 75 and 95 % quantiles (R's type 7), each the
// double of a + h (b - a) at its position, a where h = 0 or a = b.
struct FanStep {
    double mean = 0.0;
    std::array<double, 5> quantiles{};
};

// One step of a fan as the values its quantiles interpolate between: the mean as in FanStep and, for
// each quantile, the values at ranks low and low + 1 of its position (a twice at the last rank).
struct FanOrderStep {
    double mean = 0.0;
    std::array<std::array<double, 2>, 5> around{};
};

// Many trajectories of the walk the trajectory command makes, from the same table, path k drawn with the
// seed seed + k (mod 2^32) as the trajectory with that seed alone, every path from `start` (R0 unless
// told) at 0. The paths advance together, a block of
// steps at a time, so memory grows with the paths, not the steps; the caller can stop or report
// progress between blocks. The threads of advance() start at its first call and wait between calls
// until the fan ends, so a fan of many blocks starts them once. `table` must outlive the fan and stay
// unchanged.
class FanSimulation {
  public:
    // Steps the paths advance in one call of advance() at the least: the values of a block are kept, one
    // per path and step.
    static constexpr std::size_t kBlockSteps = 256;
    // The steps of a block of `paths` paths: more than kBlockSteps for few paths, so that the waits that
    // end a block's walk and its summaries stay a small part of its work, with at most about 2^20 values
    // (8 MB) held.
    static std::size_t blockStepsFor(std::int32_t paths);

    FanSimulation(const CellGrid& table, char separator, const Increments& increments, std::int32_t paths,
                  std::uint32_t seed, std::int32_t start = kStateR0);
    // Stops and joins the threads.
    ~FanSimulation();

    // Advances every path by up to blockSteps() steps (fewer when `limit` is smaller), on `threads`
    // threads, and appends the summary of each step to `out`. A cell the parser refuses stops the fan
    // at the first step where a path reaches it: the steps before it are appended, then that path's
    // MarkovError at its line of the table is thrown. Any other exception of a thread is thrown here once
    // every thread has ended its part of the block. Returns the number of steps appended. A call with another
    // number of threads than the one before replaces the threads.
    std::size_t advance(std::size_t limit, int threads, std::vector<FanStep>& out);
    // advance() for steps as the values their quantiles lie between, for an exact text of them.
    std::size_t advance(std::size_t limit, int threads, std::vector<FanOrderStep>& out);

    std::int32_t paths() const { return static_cast<std::int32_t>(paths_.size()); }
    std::size_t blockSteps() const { return blockSteps_; }

    // Runs work(part, begin, end) over parts() consecutive parts of [0, count) at once on the threads
    // advance() last used (one part on the caller's thread before the first advance), so that what the
    // caller makes of a block's figures, such as their text, runs beside it too. Returns once every part is
    // done, then throws the exception of the lowest part that threw.
    void runInParts(std::size_t count,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& work);
    std::size_t parts() const;

  private:
    class Workers;
    template <class Step>
    std::size_t advanceInto(std::size_t limit, int threads, std::vector<Step>& out);
    struct Path {
        TrajectoryWalk walk;
        RandomDraws draws;
    };
    std::vector<Path> paths_;
    std::unique_ptr<double[]> values_;  // [step in block][path], blockSteps_ of each path
    std::size_t blockSteps_ = kBlockSteps;
    double reach_ = 0.0;  // the largest move of a step
    std::unique_ptr<Workers> workers_;
};

// The exact expected running sum E[S_n], n = 0..steps, of the walk that the table gives (S_0 = 0, from
// `start`, R0 unless told), with the probabilities the walk draws by: a column's share of [0, 1) between the
// running sums. Rows are read as the walk reads them; a cell the parser refuses in a row that the walk
// reaches with a positive probability throws its MarkovError at its line of the table.
std::vector<double> expectedRunningSums(const CellGrid& table, char separator, const Increments& increments,
                                        std::int32_t steps, std::int32_t start = kStateR0);

}  // namespace markov
