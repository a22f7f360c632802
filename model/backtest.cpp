#include "model/backtest.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>
#include <thread>

#include "model/fan_simulation.h"
#include "model/markov_error.h"
#include "model/random_draws.h"
#include "model/trajectory_walk.h"
#include "model/transition_rows.h"

namespace markov {

std::int64_t trainingLineCount(std::int64_t lines, double fraction) {
    return static_cast<std::int64_t>(std::floor(fraction * static_cast<double>(lines)));
}

std::vector<std::int64_t> backtestOrigins(std::int64_t lines, std::int64_t training, std::int32_t horizon,
                                          std::int64_t wanted) {
    const std::int64_t first = training;
    const std::int64_t count = lines - horizon - first;
    std::vector<std::int64_t> origins;
    if (count <= 0) return origins;
    const std::int64_t taken = wanted <= 0 ? count : std::min(wanted, count);
    origins.reserve(static_cast<std::size_t>(taken));
    for (std::int64_t j = 0; j < taken; ++j)
        origins.push_back(first + j * count / taken);
    return origins;
}

void requireBacktestOrigin(std::int64_t lines, std::int64_t training, std::int32_t horizon) {
    if (lines - horizon - training <= 0) {
        throw MarkovError("no origin: of the " + std::to_string(lines) + " lines, " +
                          std::to_string(training) + " train the table and none after them has " +
                          std::to_string(horizon) + " more lines after it");
    }
}

std::optional<double> incrementGrid(const Increments& increments) {
    for (std::int64_t d = 1; d <= 1000; ++d) {
        std::int64_t common = 0;
        bool onGrid = true;
        for (std::int32_t s = 1; s <= kStateCount && onGrid; ++s) {
            const double scaled = increments[static_cast<std::size_t>(s)] * static_cast<double>(d);
            const double nearest = std::round(scaled);
            // Integers beyond 2^50 units would be no grid a walk's sums keep exactly.
            onGrid = std::isfinite(scaled) && std::abs(nearest) < 0x1p50 &&
                     std::abs(scaled - nearest) <= 1e-9 * std::max(1.0, std::abs(scaled));
            if (onGrid) common = std::gcd(common, static_cast<std::int64_t>(std::abs(nearest)));
        }
        if (onGrid) {
            if (common == 0) return std::nullopt;
            return static_cast<double>(common) / static_cast<double>(d);
        }
    }
    return std::nullopt;
}

std::array<std::array<double, kTableSize>, kTableSize> walkProbabilities(const CellGrid& table,
                                                                         char separator) {
    // As expectedRunningSums: the draws below a running sum s number ceil(s 2^32), s clamped to [0, 1].
    constexpr double kDraws = 4294967296.0;
    const auto below = [&](double s) {
        return std::isnan(s) ? kDraws : std::ceil(std::clamp(s, 0.0, 1.0) * kDraws);
    };
    TransitionRows rows(table, separator);
    std::array<std::array<double, kTableSize>, kTableSize> p{};
    for (std::int32_t state = 1; state <= kStateCount; ++state) {
        const std::int32_t row = rows.rowOf(symbolOfState(state));
        auto& to = p[static_cast<std::size_t>(state)];
        double taken = 0.0;
        try {
            for (std::int32_t column = 1; column <= kStateCount && taken < kDraws; ++column) {
                const double sum = rows.runningSum(row, column);
                const double reach = column == kStateCount ? kDraws : std::max(taken, below(sum));
                to[static_cast<std::size_t>(column)] = (reach - taken) / kDraws;
                taken = reach;
            }
        } catch (const MarkovError& error) {
            throw MarkovError::atLine(row + 1, error.message());
        }
    }
    return p;
}

std::optional<std::array<double, kTableSize>> exactFallProbabilities(
    const std::array<std::array<double, kTableSize>, kTableSize>& probabilities, const Increments& increments,
    double grid, std::int32_t horizon, double loss, const std::function<void(std::int32_t)>& afterStep) {
    constexpr auto kStates = static_cast<Eigen::Index>(kStateCount);
    std::array<std::int64_t, kTableSize> units{};
    std::int64_t maxDown = 0;
    for (std::size_t s = 1; s <= static_cast<std::size_t>(kStateCount); ++s) {
        units[s] = std::llround(increments[s] / grid);
        maxDown = std::max(maxDown, -units[s]);
    }
    std::array<double, kTableSize> fall{};
    // The sums at or below `floor` have fallen; the tolerance keeps a loss on the grid on it.
    const auto floorUnits = static_cast<std::int64_t>(std::floor(-loss / grid + 1e-9));
    // Cells floor + 1 .. floor + width: above them the remaining steps cannot reach the floor.
    const std::int64_t width = static_cast<std::int64_t>(horizon) * maxDown;
    const std::int64_t start = -floorUnits - 1;  // the cell of sum 0
    if (maxDown == 0 || start >= width) return fall;
    if (width > kMaxFallCells / kStateCount) return std::nullopt;

    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic> p(kStates, kStates);
    for (Eigen::Index from = 0; from < kStates; ++from)
        for (Eigen::Index to = 0; to < kStates; ++to)
            p(from, to) = probabilities[static_cast<std::size_t>(from + 1)][static_cast<std::size_t>(to + 1)];
    // f(s, i): the probability of a fall within the steps done so far from state s at cell i.
    Eigen::MatrixXd f = Eigen::MatrixXd::Zero(kStates, width);
    Eigen::MatrixXd moved(kStates, width);
    for (std::int32_t n = 0; n < horizon; ++n) {
        for (Eigen::Index to = 0; to < kStates; ++to) {
            const std::int64_t shift = units[static_cast<std::size_t>(to + 1)];
            for (Eigen::Index i = 0; i < width; ++i) {
                const std::int64_t j = i + shift;
                moved(to, i) = j < 0 ? 1.0 : j >= width ? 0.0 : f(to, j);
            }
        }
        f.noalias() = p * moved;
        if (afterStep) afterStep(n + 1);
    }
    for (Eigen::Index s = 0; s < kStates; ++s)
        fall[static_cast<std::size_t>(s + 1)] = f(s, start);
    return fall;
}

double kolmogorovSmirnovP(double d, std::int64_t n) {
    if (n <= 0 || !(d > 0.0)) return 1.0;
    const double root = std::sqrt(static_cast<double>(n));
    const double lambda = (root + 0.12 + 0.11 / root) * d;
    double q = 0.0;
    if (lambda < 1.18) {
        // 1 - sqrt(2 pi) / lambda sum exp(-(2k - 1)^2 pi^2 / (8 lambda^2)): a few terms suffice here.
        const double c = std::numbers::pi * std::numbers::pi / (8.0 * lambda * lambda);
        double sum = 0.0;
        for (int k = 1; k <= 6; ++k)
            sum += std::exp(-static_cast<double>((2 * k - 1) * (2 * k - 1)) * c);
        q = 1.0 - std::sqrt(2.0 * std::numbers::pi) / lambda * sum;
    } else {
        for (int k = 1; k <= 100; ++k) {
            const double term = std::exp(-2.0 * k * k * lambda * lambda);
            q += (k % 2 == 1 ? 2.0 : -2.0) * term;
            if (term < 1e-300) break;
        }
    }
    return std::clamp(q, 0.0, 1.0);
}

namespace {

// The figures of one origin: per step its PIT value and which bands held the real sum (bit 0: 50 %,
// bit 1: 90 %); the share of its paths that fell, and whether the real sum did.
struct OriginResult {
    std::vector<double> pit;
    std::vector<std::uint8_t> inside;
    double pathsFell = 0.0;
    bool fell = false;
};

// Where a real sum lies among the paths' values at one step: how many are below it and how many equal,
// the largest below and the smallest above. Enough to place it against any quantile: a quantile's two
// values at ranks low and low + 1 are each below, equal to or above the sum by their ranks, and the ones
// whose side alone does not settle it are the largest below or the smallest above.
struct Placement {
    std::size_t below = 0;
    std::size_t equal = 0;
    double largestBelow = -std::numeric_limits<double>::infinity();
    double smallestAbove = std::numeric_limits<double>::infinity();
};

Placement place(const double* values, std::size_t count, double real) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Without branches, in locals: the paths lie on either side of the sum at random, and a branch on
    // the side was mispredicted half the time.
    std::size_t below = 0;
    std::size_t equal = 0;
    double largestBelow = -kInfinity;
    double smallestAbove = kInfinity;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = values[i];
        const bool isBelow = x < real;
        const bool isEqual = x == real;
        below += isBelow ? 1 : 0;
        equal += isEqual ? 1 : 0;
        // A value neither below nor equal is above, as a value that is no number would be; min and max
        // leave such a value out.
        largestBelow = std::max(largestBelow, isBelow ? x : -kInfinity);
        smallestAbove = std::min(smallestAbove, isBelow || isEqual ? kInfinity : x);
    }
    return Placement{
        .below = below, .equal = equal, .largestBelow = largestBelow, .smallestAbove = smallestAbove};
}

// The value at `rank` of the sorted paths as far as the placement knows it: the real sum itself for an
// equal one, the largest below or smallest above for the ranks next to it, else an infinity on its side.
double valueAt(const Placement& at, std::size_t rank, double real) {
    if (rank < at.below) {
        return rank + 1 == at.below ? at.largestBelow : -std::numeric_limits<double>::infinity();
    }
    if (rank < at.below + at.equal) return real;
    return rank == at.below + at.equal ? at.smallestAbove : std::numeric_limits<double>::infinity();
}

// -1, 0 or 1 as R's type 7 quantile at `percent` of the paths lies below, at or above the real sum: the
// double a + h (b - a) of its position, a where h = 0 or a = b.
int sideOfQuantile(const Placement& at, std::size_t paths, std::int32_t percent, double real) {
    const QuantilePosition position = quantilePosition(paths, percent);
    const double a = valueAt(at, position.low, real);
    const double b = valueAt(at, std::min(position.low + 1, paths - 1), real);
    // Both on one side, the quantile is too; an infinity there stands for a value not kept.
    if (b < real) return -1;
    if (a > real) return 1;
    const double q = position.hundredths == 0 || a == b ? a : a + position.hundredths / 100.0 * (b - a);
    return q < real ? -1 : q > real ? 1 : 0;
}

}  // namespace

Backtest runBacktest(const CellGrid& table, char separator, const Increments& increments,
                     const std::vector<double>& values, const std::vector<std::int32_t>& states,
                     const BacktestOptions& options) {
    const auto lines = static_cast<std::int64_t>(values.size());
    const std::int32_t horizon = options.horizon;
    const std::int32_t paths = options.paths;
    Backtest result;
    result.trainingLines = trainingLineCount(lines, options.trainFraction);
    result.horizon = horizon;
    result.paths = paths;
    const std::vector<std::int64_t> origins =
        backtestOrigins(lines, result.trainingLines, horizon, options.origins);
    requireBacktestOrigin(lines, result.trainingLines, horizon);
    result.origins = static_cast<std::int64_t>(origins.size());
    const auto steps = static_cast<std::size_t>(horizon);
    const auto k = static_cast<std::size_t>(paths);
    const double loss = options.loss.value_or(0.0);
    // Each thread holds one origin's paths whole: K H doubles.
    if (k * steps > kMaxBacktestValues) {
        throw MarkovError(std::to_string(paths) + " paths of " + std::to_string(horizon) +
                          " steps are more values than a backtest holds at once (" +
                          std::to_string(kMaxBacktestValues) + ")");
    }
    std::vector<OriginResult> figures(origins.size());

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::size_t failedOrigin = origins.size();
    std::exception_ptr failure;
    const auto work = [&] {
        TrajectoryWalk walk(table, separator, increments);
        std::vector<double> sums(k * steps);  // [step][path]
        std::size_t o = 0;
        try {
            for (o = next++; o < origins.size() && !failed; o = next++) {
                const auto t = static_cast<std::size_t>(origins[o]);
                RandomDraws draws(options.seed + static_cast<std::uint32_t>(o));
                OriginResult& mine = figures[o];
                std::size_t pathsFell = 0;
                for (std::size_t path = 0; path < k; ++path) {
                    walk.restart(states[t]);
                    bool fell = false;
                    for (std::size_t j = 0; j < steps; ++j) {
                        const double x = walk.next(draws);
                        sums[j * k + path] = x;
                        fell = fell || x <= -loss;
                    }
                    pathsFell += fell ? 1 : 0;
                }
                mine.pathsFell = static_cast<double>(pathsFell) / static_cast<double>(k);
                mine.pit.resize(steps);
                mine.inside.resize(steps);
                double real = 0.0;
                for (std::size_t j = 0; j < steps; ++j) {
                    real += values[t + 1 + j];
                    mine.fell = mine.fell || real <= -loss;
                    const Placement at = place(sums.data() + j * k, k, real);
                    mine.pit[j] = (static_cast<double>(at.below) + 0.5 * static_cast<double>(at.equal)) /
                                  static_cast<double>(k);
                    const bool in50 =
                        sideOfQuantile(at, k, 25, real) <= 0 && sideOfQuantile(at, k, 75, real) >= 0;
                    const bool in90 =
                        sideOfQuantile(at, k, 5, real) <= 0 && sideOfQuantile(at, k, 95, real) >= 0;
                    mine.inside[j] = static_cast<std::uint8_t>((in50 ? 1 : 0) | (in90 ? 2 : 0));
                }
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            failed = true;
            // The failure of the first origin that failed, whichever thread met it first.
            if (!failure || o < failedOrigin) {
                failure = std::current_exception();
                failedOrigin = o;
            }
        }
    };
    // Threads beyond what the memory of their paths allows would only take turns at it.
    const auto memoryThreads = static_cast<int>(std::max<std::size_t>(1, kMaxBacktestValues / (k * steps)));
    const int threads =
        std::max(1, std::min({options.threads, static_cast<int>(origins.size()), memoryThreads}));
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (failure) std::rethrow_exception(failure);

    const auto count = static_cast<double>(origins.size());
    std::vector<double> pits(origins.size());
    for (std::size_t j = 0; j < steps; ++j) {
        BacktestStep step;
        step.step = static_cast<std::int32_t>(j + 1);
        double pitSum = 0.0;
        for (std::size_t o = 0; o < origins.size(); ++o) {
            const OriginResult& one = figures[o];
            step.inside50 += one.inside[j] & 1;
            step.inside90 += (one.inside[j] >> 1) & 1;
            pits[o] = one.pit[j];
            pitSum += one.pit[j];
        }
        step.pitMean = pitSum / count;
        std::sort(pits.begin(), pits.end());
        double d = 0.0;
        for (std::size_t i = 0; i < pits.size(); ++i) {
            d = std::max(d, static_cast<double>(i + 1) / count - pits[i]);
            d = std::max(d, pits[i] - static_cast<double>(i) / count);
        }
        step.ks = d;
        step.pKs = kolmogorovSmirnovP(d, result.origins);
        result.steps.push_back(step);
    }

    if (options.loss) {
        BacktestFall fall;
        fall.loss = loss;
        for (const OriginResult& one : figures)
            fall.fell += one.fell ? 1 : 0;
        fall.observed = static_cast<double>(fall.fell) / count;
        std::optional<std::array<double, kTableSize>> exact;
        if (const std::optional<double> grid = incrementGrid(increments))
            exact =
                exactFallProbabilities(walkProbabilities(table, separator), increments, *grid, horizon, loss);
        double sum = 0.0;
        double variance = 0.0;
        for (std::size_t o = 0; o < origins.size(); ++o) {
            if (exact) {
                sum += (*exact)[static_cast<std::size_t>(states[static_cast<std::size_t>(origins[o])])];
            } else {
                const double p = figures[o].pathsFell;
                sum += p;
                variance += p * (1.0 - p) / static_cast<double>(k);
            }
        }
        fall.model = sum / count;
        fall.exact = exact.has_value();
        fall.standardError = exact ? 0.0 : std::sqrt(variance) / count;
        result.fall = fall;
    }
    return result;
}

}  // namespace markov
