#include "model/fan_simulation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "model/extended_precision.h"
#include "model/markov_error.h"
#include "model/transition_rows.h"

namespace markov {

namespace {

// The first failure of a path in a block: the step (from 0 in the block) it failed at.
struct Failure {
    std::size_t step = 0;
    std::size_t path = 0;
    std::exception_ptr error;
};

// The summaries of consecutive steps of the same paths: their mean and quantiles. A path moves by at
// most `reach` in a step, so every order statistic does too; after the first step each is sought only
// among the values within reach of where it was, few once the paths have spread, and the values outside
// are only counted. Where the counts show that a window misses its order statistic, the step is
// searched in full, so the figures are always those of a full search.
class StepSummaries {
  public:
    StepSummaries(double reach, std::size_t n) : reach_(reach), scratch_(n) {
        for (std::size_t q = 0; q < kFanPercents.size(); ++q) {
            positions_[q] = quantilePosition(n, kFanPercents[q]);
            const std::size_t low = positions_[q].low;
            for (const std::size_t k : {low, low + 1}) {
                if (k < n && (ranks_.empty() || ranks_.back() < k)) ranks_.push_back(k);
            }
        }
        statistics_.resize(ranks_.size());
    }

    // The summary of the next step, whose values are one per path.
    template <class Step>
    void next(const double* values, Step& figures) {
        const std::size_t n = scratch_.size();
        Extended sum = 0;
        for (std::size_t p = 0; p < n; ++p)
            sum += values[p];
        figures.mean = storedAsDouble(sum / static_cast<Extended>(n));
        if (!(known_ && searchNear(values))) searchAll(values);
        known_ = true;
        for (std::size_t q = 0; q < kFanPercents.size(); ++q) {
            const std::size_t low = positions_[q].low;
            const double lowValue = statistic(low);
            const double highValue = low + 1 < n ? statistic(low + 1) : lowValue;
            fill(figures, q, lowValue, highValue);
        }
    }

  private:
    void fill(FanStep& figures, std::size_t q, double a, double b) const {
        const std::int32_t hundredths = positions_[q].hundredths;
        // As R forms it: a alone where h is 0 or the values equal, so that infinities stay themselves.
        figures.quantiles[q] = hundredths == 0 || a == b ? a : a + hundredths / 100.0 * (b - a);
    }
    static void fill(FanOrderStep& figures, std::size_t q, double a, double b) { figures.around[q] = {a, b}; }

    double statistic(std::size_t rank) const {
        const auto it = std::lower_bound(ranks_.begin(), ranks_.end(), rank);
        return statistics_[static_cast<std::size_t>(it - ranks_.begin())];
    }

    // The order statistics of `sorted[from, to)` at `ranks_[first, last)`, each rank less `offset`; each
    // nth_element leaves the larger values after its place, so the next is searched among them only.
    void place(std::vector<double>& values, std::size_t to, std::size_t offset, std::size_t first,
               std::size_t last) {
        std::size_t from = 0;
        for (std::size_t r = first; r < last; ++r) {
            const std::size_t k = ranks_[r] - offset;
            if (k >= from) {
                std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                                 values.begin() + static_cast<std::ptrdiff_t>(k),
                                 values.begin() + static_cast<std::ptrdiff_t>(to));
                from = k + 1;
            }
            statistics_[r] = values[k];
        }
    }

    void searchAll(const double* values) {
        std::copy_n(values, scratch_.size(), scratch_.begin());
        place(scratch_, scratch_.size(), 0, 0, ranks_.size());
    }

    // False when a window misses its order statistic.
    bool searchNear(const double* values) {
        if (!std::isfinite(reach_)) return false;
        const std::size_t n = scratch_.size();
        std::size_t first = 0;
        while (first < ranks_.size()) {
            // Ranks whose windows overlap are sought in one.
            const auto margin = [&](double x) { return reach_ + 1e-9 * (std::abs(x) + reach_); };
            const double lo = statistics_[first] - margin(statistics_[first]);
            std::size_t last = first + 1;
            double hi = statistics_[first] + margin(statistics_[first]);
            while (last < ranks_.size() && statistics_[last] - margin(statistics_[last]) <= hi) {
                hi = std::max(hi, statistics_[last] + margin(statistics_[last]));
                ++last;
            }
            std::size_t below = 0;
            std::size_t inside = 0;
            for (std::size_t p = 0; p < n; ++p) {
                const double x = values[p];
                below += x < lo ? 1 : 0;
                scratch_[inside] = x;
                inside += x >= lo && x <= hi ? 1 : 0;
            }
            if (!(below <= ranks_[first] && ranks_[last - 1] < below + inside)) return false;
            place(scratch_, inside, below, first, last);
            first = last;
        }
        return true;
    }

    double reach_;
    std::array<QuantilePosition, kFanPercents.size()> positions_{};
    std::vector<std::size_t> ranks_;  // the order statistics the quantiles need, ascending
    std::vector<double> statistics_;  // their values at the last step
    std::vector<double> scratch_;
    bool known_ = false;
};

}  // namespace

QuantilePosition quantilePosition(std::size_t paths, std::int32_t percent) {
    // In hundredths of a rank, exactly: the double of (paths - 1) p holds h only roughly (999 * 0.05
    // gives h = 0.9500000000000028).
    const std::size_t at =
        (paths == 0 ? 0 : paths - 1) * static_cast<std::size_t>(std::clamp(percent, 0, 100));
    return QuantilePosition{.low = at / 100, .hundredths = static_cast<std::int32_t>(at % 100)};
}

// Runs one piece of work at a time as work(0..count() - 1): index 0 on the caller's thread, the others
// on threads started with the pool, which wait between pieces and are joined when the pool ends.
class FanSimulation::Workers {
  public:
    using Work = std::function<void(std::size_t)>;

    explicit Workers(std::size_t count) : errors_(count) {
        threads_.reserve(count - 1);
        for (std::size_t w = 1; w < count; ++w)
            threads_.emplace_back([this, w] { serve(w); });
    }
    ~Workers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    std::size_t count() const { return errors_.size(); }

    // Returns once every call of `work` has: then the exception of the lowest index that threw, if any,
    // is rethrown, so that none is lost and no thread still touches what `work` uses.
    void run(const Work& work) {
        {
            const std::lock_guard lock(mutex_);
            work_ = &work;
            running_.store(threads_.size());
            round_.fetch_add(1);
        }
        start_.notify_all();
        errors_[0] = callCatching(work, 0);
        if (!spinUntil([&] { return running_.load() == 0; })) {
            std::unique_lock lock(mutex_);
            finished_.wait(lock, [&] { return running_.load() == 0; });
        }
        for (std::exception_ptr& error : errors_) {
            if (error) std::rethrow_exception(std::exchange(error, nullptr));
        }
    }

  private:
    static std::exception_ptr callCatching(const Work& work, std::size_t w) {
        try {
            work(w);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Spins a while for `done`, true once it holds: a block's pieces of work follow each other within
    // microseconds, and a thread put to sleep between them takes far longer than that to wake.
    template <class Done>
    static bool spinUntil(const Done& done) {
        for (int i = 0; i < kSpins; ++i) {
            if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        return done();
    }

    void serve(std::size_t w) {
        std::uint64_t seen = 0;
        for (;;) {
            spinUntil([&] { return round_.load() != seen; });
            const Work* work = nullptr;
            {
                std::unique_lock lock(mutex_);
                start_.wait(lock, [&] { return stopping_ || round_.load() != seen; });
                if (stopping_) return;
                seen = round_.load();
                work = work_;
            }
            errors_[w] = callCatching(*work, w);
            // The notice under the lock, so that the caller cannot end the pool between the count and it.
            if (running_.fetch_sub(1) == 1) {
                const std::lock_guard lock(mutex_);
                finished_.notify_one();
            }
        }
    }

    // Pause instructions: a few microseconds to a hundred, by the processor.
    static constexpr int kSpins = 2000;

    std::mutex mutex_;
    // A flag and a plain condition variable rather than jthread's stop token: the Windows build's
    // condition_variable_any wait on a stop token hung (seen under wine).
    std::condition_variable start_;
    std::condition_variable finished_;
    const Work* work_ = nullptr;
    bool stopping_ = false;
    std::atomic<std::uint64_t> round_{0};     // pieces of work given, so that a thread runs each once
    std::atomic<std::size_t> running_{0};     // threads not yet done with the current piece
    std::vector<std::exception_ptr> errors_;  // [index]: what the current piece threw there
    std::vector<std::thread> threads_;
};

FanSimulation::FanSimulation(const CellGrid& table, char separator, const Increments& increments,
                             std::int32_t paths, std::uint32_t seed, std::int32_t start) {
    for (std::int32_t state = 1; state <= kStateCount; ++state) {
        const double move = std::abs(increments[static_cast<std::size_t>(state)]);
        // A move that is no number gives no bound: every step is then searched in full.
        reach_ = std::isnan(move) ? HUGE_VAL : std::max(reach_, move);
    }
    const auto k = static_cast<std::size_t>(paths);
    // The rows parsed once for every path: each walk otherwise parses the table at its first steps.
    TrajectoryWalk walk(table, separator, increments, start);
    walk.learnRows();
    blockSteps_ = blockStepsFor(paths);
    paths_.reserve(k);
    for (std::size_t p = 0; p < k; ++p)
        paths_.push_back(Path{walk, RandomDraws(seed + static_cast<std::uint32_t>(p))});
}

FanSimulation::~FanSimulation() = default;

std::size_t FanSimulation::blockStepsFor(std::int32_t paths) {
    // 100 paths of 256 steps walked in about 0.1 ms a thread, as long as the three waits of their block.
    constexpr std::size_t kBlockValues = std::size_t{1} << 20;
    constexpr std::size_t kMostBlockSteps = 32 * kBlockSteps;
    const std::size_t k = static_cast<std::size_t>(std::max(paths, 1));
    return std::clamp(kBlockValues / k / kBlockSteps * kBlockSteps, kBlockSteps, kMostBlockSteps);
}

std::size_t FanSimulation::parts() const {
    return workers_ ? workers_->count() : 1;
}

void FanSimulation::runInParts(std::size_t count,
                               const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
    const std::size_t n = parts();
    if (n == 1) return work(0, 0, count);
    workers_->run([&](std::size_t w) { work(w, count * w / n, count * (w + 1) / n); });
}

std::size_t FanSimulation::advance(std::size_t limit, int threads, std::vector<FanStep>& out) {
    return advanceInto(limit, threads, out);
}

std::size_t FanSimulation::advance(std::size_t limit, int threads, std::vector<FanOrderStep>& out) {
    return advanceInto(limit, threads, out);
}

namespace {
// Runs of paths each worker takes on average in a block: enough for the fast ones to take a slow one's
// share, few enough that the shared count is seldom touched.
constexpr std::size_t kRunsPerWorker = 4;
// The first step of a run of summaries is searched in full, several times the cost of one near the
// step before: fewer and longer runs.
constexpr std::size_t kStepRunsPerWorker = 2;
constexpr std::size_t kMinStepRun = 16;
}  // namespace

template <class Step>
std::size_t FanSimulation::advanceInto(std::size_t limit, int threads, std::vector<Step>& out) {
    const std::size_t k = paths_.size();
    const std::size_t block = std::min(blockSteps_, limit);
    if (k == 0 || block == 0) return 0;
    // Left unset, so that the pages are first touched by the workers' walks, side by side, rather than
    // zeroed here on one thread (20 MB at the most paths).
    if (!values_) values_ = std::make_unique_for_overwrite<double[]>(blockSteps_ * k);
    const std::size_t workers = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, k);
    if (!workers_ || workers_->count() != workers) {
        workers_.reset();
        workers_ = std::make_unique<Workers>(workers);
    }
    std::vector<std::optional<Failure>> failures(workers);

    // The workers take the paths through the block in small runs from a shared count, so that a thread
    // slowed by the rest of the machine holds the others up by one run at most; each path all its steps
    // at once.
    const std::size_t pathRun = std::max<std::size_t>(1, k / (workers * kRunsPerWorker));
    std::atomic<std::size_t> nextPath{0};
    workers_->run([&](std::size_t w) {
        for (std::size_t p = nextPath.fetch_add(pathRun), end = std::min(k, p + pathRun); p < k;
             p = nextPath.fetch_add(pathRun), end = std::min(k, p + pathRun)) {
            for (; p < end; ++p) {
                for (std::size_t s = 0; s < block; ++s) {
                    try {
                        values_[s * k + p] = paths_[p].walk.next(paths_[p].draws);
                    } catch (const MarkovError& error) {
                        auto& first = failures[w];
                        if (!first || s < first->step || (s == first->step && p < first->path)) {
                            first = Failure{s, p,
                                            std::make_exception_ptr(MarkovError::atLine(
                                                paths_[p].walk.currentRow() + 1, error.message()))};
                        }
                        break;
                    }
                }
            }
        }
    });
    std::optional<Failure> failed;
    for (const auto& f : failures) {
        if (f && (!failed || f->step < failed->step || (f->step == failed->step && f->path < failed->path)))
            failed = f;
    }
    const std::size_t good = failed ? failed->step : block;
    const std::size_t first = out.size();
    out.resize(first + good);
    // The workers summarise runs of consecutive steps taken from a shared count, each step after the
    // first of a run near the one before.
    const std::size_t stepRun = std::max<std::size_t>(kMinStepRun, good / (workers * kStepRunsPerWorker));
    std::atomic<std::size_t> nextStep{0};
    workers_->run([&](std::size_t) {
        std::optional<StepSummaries> summaries;
        for (std::size_t s = nextStep.fetch_add(stepRun); s < good; s = nextStep.fetch_add(stepRun)) {
            summaries.emplace(reach_, k);
            for (const std::size_t end = std::min(good, s + stepRun); s < end; ++s)
                summaries->next(values_.get() + s * k, out[first + s]);
        }
    });
    if (failed) std::rethrow_exception(failed->error);
    return good;
}

std::vector<double> expectedRunningSums(const CellGrid& table, char separator, const Increments& increments,
                                        std::int32_t steps, std::int32_t start) {
    constexpr auto kStates = static_cast<std::size_t>(kStateCount);
    // A draw is k / 2^32 for k in [0, 2^32); the walk takes the first column whose running sum s exceeds
    // it, so the draws below s number ceil(s 2^32) (s clamped to [0, 1]), exactly.
    constexpr double kDraws = 4294967296.0;
    const auto below = [&](double s) {
        // A sum that is no number stops the walk at its column for every draw.
        return std::isnan(s) ? kDraws : std::ceil(std::clamp(s, 0.0, 1.0) * kDraws);
    };

    TransitionRows rows(table, separator);
    std::array<std::array<double, kTableSize>, kTableSize> p{};
    std::array<std::exception_ptr, kTableSize> failure{};
    for (std::int32_t state = 1; state <= kStateCount; ++state) {
        const std::int32_t row = rows.rowOf(symbolOfState(state));
        auto& to = p[static_cast<std::size_t>(state)];
        double taken = 0.0;  // draws that chose a column before this one
        try {
            // The walk reads a column only when some draw gets past the columns before it.
            for (std::int32_t column = 1; column <= kStateCount && taken < kDraws; ++column) {
                const double sum = rows.runningSum(row, column);
                const double reach = column == kStateCount ? kDraws : std::max(taken, below(sum));
                to[static_cast<std::size_t>(column)] = (reach - taken) / kDraws;
                taken = reach;
            }
        } catch (const MarkovError& error) {
            failure[static_cast<std::size_t>(state)] =
                std::make_exception_ptr(MarkovError::atLine(row + 1, error.message()));
        }
    }

    std::vector<double> sums(static_cast<std::size_t>(std::max(steps, 0)) + 1, 0.0);
    std::array<double, kTableSize> share{};
    share[static_cast<std::size_t>(start)] = 1.0;
    double sum = 0.0;
    for (std::size_t n = 1; n < sums.size(); ++n) {
        std::array<double, kTableSize> next{};
        for (std::size_t from = 1; from <= kStates; ++from) {
            if (share[from] == 0.0) continue;
            if (failure[from]) std::rethrow_exception(failure[from]);
            for (std::size_t to = 1; to <= kStates; ++to)
                next[to] += share[from] * p[from][to];
        }
        share = next;
        for (std::size_t s = 1; s <= kStates; ++s)
            sum += share[s] * increments[s];
        sums[n] = sum;
    }
    return sums;
}

}  // namespace markov
