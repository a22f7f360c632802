#include "fan.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "extended_precision.h"
#include "markov_error.h"
#include "memory_stores.h"
#include "number_text.h"
#include "random_draws.h"
#include "table_text.h"
#include "trajectory_walk.h"

namespace markov::batch {

namespace {

// Steps the paths advance between two writes: the values of a block are kept, one per path and step.
constexpr std::size_t kBlockSteps = 256;
constexpr std::array<double, 5> kLevels = {0.05, 0.25, 0.50, 0.75, 0.95};

// One path: its walk and its generator.
struct Path {
    TrajectoryWalk walk;
    RandomDraws draws;
};

// The first failure of a path in a block: the step (from 0 in the block) it failed at.
struct Failure {
    std::size_t step = 0;
    std::size_t path = 0;
    std::exception_ptr error;
};

// Mean and quantiles of one step's values, which it reorders.
std::array<double, 6> summary(std::vector<double>& values) {
    Extended sum = 0;
    for (const double v : values)
        sum += v;
    std::array<double, 6> figures{};
    figures[0] = storedAsDouble(sum / static_cast<Extended>(values.size()));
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
        figures[q + 1] = lowValue + (h - static_cast<double>(low)) * (highValue - lowValue);
    }
    return figures;
}

}  // namespace

void simulateFan(std::int32_t steps, std::int32_t paths, ByteInput& tableInput, std::uint32_t seed,
                 const Bounds& bounds, char separator, int threads, Output& out) {
    const MemoryGrid table = readTableFrom(tableInput);
    const Increments inc = increments(bounds);
    const auto k = static_cast<std::size_t>(paths);
    std::vector<Path> fan;
    fan.reserve(k);
    for (std::size_t p = 0; p < k; ++p)
        fan.push_back(
            Path{TrajectoryWalk(table, separator, inc), RandomDraws(seed + static_cast<std::uint32_t>(p))});

    out.write("step\tmean\tp5\tp25\tp50\tp75\tp95\n");
    const std::size_t workers = std::clamp<std::size_t>(static_cast<std::size_t>(threads), 1, k);
    std::vector<double> values(kBlockSteps * k);  // [step in block][path]
    std::vector<std::optional<Failure>> failures(workers);
    std::vector<std::vector<double>> scratch(workers, std::vector<double>(k));
    std::vector<std::array<double, 6>> figures(kBlockSteps);

    const auto total = static_cast<std::size_t>(steps);
    for (std::size_t begin = 0; begin < total; begin += kBlockSteps) {
        const std::size_t block = std::min(kBlockSteps, total - begin);
        // Each worker walks its share of the paths through the block, each path all its steps at once.
        const auto walk = [&](std::size_t w) {
            for (std::size_t p = k * w / workers; p < k * (w + 1) / workers; ++p) {
                for (std::size_t s = 0; s < block; ++s) {
                    try {
                        values[s * k + p] = fan[p].walk.next(fan[p].draws);
                    } catch (const MarkovError& error) {
                        auto& first = failures[w];
                        if (!first || s < first->step) {
                            first = Failure{s, p,
                                            std::make_exception_ptr(MarkovError::atLine(
                                                fan[p].walk.currentRow() + 1, error.message()))};
                        }
                        break;
                    }
                }
            }
        };
        const auto summarise = [&](std::size_t w, std::size_t upTo) {
            for (std::size_t s = w; s < upTo; s += workers) {
                std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(s * k), k, scratch[w].begin());
                figures[s] = summary(scratch[w]);
            }
        };
        const auto onAll = [&](auto&& work) {
            std::vector<std::jthread> others;
            for (std::size_t w = 1; w < workers; ++w)
                others.emplace_back(work, w);
            work(0);
        };
        onAll(walk);
        std::optional<Failure> failed;
        for (const auto& f : failures) {
            if (f &&
                (!failed || f->step < failed->step || (f->step == failed->step && f->path < failed->path)))
                failed = f;
        }
        const std::size_t good = failed ? failed->step : block;
        onAll([&](std::size_t w) { summarise(w, good); });
        for (std::size_t s = 0; s < good; ++s) {
            out.writeWith((kMaxNumberTextLength + 1) * 7 + 12, [&](char* line) {
                const std::string number = std::to_string(begin + s + 1);
                std::copy(number.begin(), number.end(), line);
                std::size_t length = number.size();
                for (const double x : figures[s]) {
                    line[length++] = '\t';
                    length += printNumberTo(line + length, x, separator);
                }
                line[length++] = '\n';
                return length;
            });
        }
        if (failed) std::rethrow_exception(failed->error);
    }
}

}  // namespace markov::batch
