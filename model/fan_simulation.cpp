#include "fan_simulation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

#include "extended_precision.h"
#include "markov_error.h"
#include "transition_rows.h"

namespace markov {

namespace {

constexpr std::array<double, 5> kLevels = {0.05, 0.25, 0.50, 0.75, 0.95};

// The first failure of a path in a block: the step (from 0 in the block) it failed at.
struct Failure {
    std::size_t step = 0;
    std::size_t path = 0;
    std::exception_ptr error;
};

// Mean and quantiles of one step's values, which it reorders.
FanStep summary(std::vector<double>& values) {
    Extended sum = 0;
    for (const double v : values)
        sum += v;
    FanStep figures;
    figures.mean = storedAsDouble(sum / static_cast<Extended>(values.size()));
    // Type 7: h = (n - 1) p, between order statistics floor(h) and floor(h) + 1. Each nth_element leaves
    // the larger values after its place, so the next order statistic is searched among them only.
    const std::size_t n = values.size();
    auto from = values.begin();
    std::size_t placed = 0;  // values before `from` are in their sorted places
    const auto orderStatistic = [&](std::size_t k) {
        if (k >= placed) {
            std::nth_element(from, values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
            from = values.begin() + static_cast<std::ptrdiff_t>(k) + 1;
            placed = k + 1;
        }
        return values[k];
    };
    for (std::size_t q = 0; q < kLevels.size(); ++q) {
        const double h = static_cast<double>(n - 1) * kLevels[q];
        const auto low = static_cast<std::size_t>(h);
        const double lowValue = orderStatistic(low);
        const double highValue = low + 1 < n ? orderStatistic(low + 1) : lowValue;
        figures.quantiles[q] = lowValue + (h - static_cast<double>(low)) * (highValue - lowValue);
    }
    return figures;
}

// Runs work(0..workers - 1), the first on this thread.
template <class Work>
void onAll(std::size_t workers, Work&& work) {
    std::vector<std::jthread> others;
    for (std::size_t w = 1; w < workers; ++w)
        others.emplace_back(work, w);
    work(0);
}

}  // namespace

FanSimulation::FanSimulation(const CellGrid& table, char separator, const Increments& increments,
                             std::int32_t paths, std::uint32_t seed) {
    const auto k = static_cast<std::size_t>(paths);
    paths_.reserve(k);
    for (std::size_t p = 0; p < k; ++p) {
        paths_.push_back(Path{TrajectoryWalk(table, separator, increments),
                              RandomDraws(seed + static_cast<std::uint32_t>(p))});
    }
}

std::size_t FanSimulation::advance(std::size_t limit, int threads, std::vector<FanStep>& out) {
    const std::size_t k = paths_.size();
    const std::size_t block = std::min(kBlockSteps, limit);
    if (k == 0 || block == 0) return 0;
    values_.resize(kBlockSteps * k);
    const std::size_t workers = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, k);
    std::vector<std::optional<Failure>> failures(workers);

    // Each worker walks its share of the paths through the block, each path all its steps at once.
    onAll(workers, [&](std::size_t w) {
        for (std::size_t p = k * w / workers; p < k * (w + 1) / workers; ++p) {
            for (std::size_t s = 0; s < block; ++s) {
                try {
                    values_[s * k + p] = paths_[p].walk.next(paths_[p].draws);
                } catch (const MarkovError& error) {
                    auto& first = failures[w];
                    if (!first || s < first->step) {
                        first = Failure{s, p,
                                        std::make_exception_ptr(MarkovError::atLine(
                                            paths_[p].walk.currentRow() + 1, error.message()))};
                    }
                    break;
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
    std::vector<std::vector<double>> scratch(workers, std::vector<double>(k));
    onAll(workers, [&](std::size_t w) {
        for (std::size_t s = w; s < good; s += workers) {
            std::copy_n(values_.begin() + static_cast<std::ptrdiff_t>(s * k), k, scratch[w].begin());
            out[first + s] = summary(scratch[w]);
        }
    });
    if (failed) std::rethrow_exception(failed->error);
    return good;
}

std::vector<double> expectedRunningSums(const CellGrid& table, char separator, const Increments& increments,
                                        std::int32_t steps) {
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
    share[kStateR0] = 1.0;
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
