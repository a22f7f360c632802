/*
 * Estimates how uncertain a chain's long-run figures are by sampling: random transition tables are
 * drawn from the counts, the long run of each is solved, and its figures are flattened into one
 * row of doubles. Threads fill separate stretches of a shared vector of rows; once they have
 * joined, the vector is reduced column by column to means and quantiles. A row depends on the seed
 * and its own index, not on the thread that computes it. NaN marks a figure that a draw lacks, and
 * the summaries skip it.
 */
#include "model/posterior.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "model/draw_seed.h"
#include "model/markov_error.h"

namespace markov {

namespace {

std::size_t index(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

// The figures of one draw in a row: stationary 1..9, drift, recurrence 1..9, first passage 1..9 and the
// expected sum; NaN where a figure is none.
constexpr std::size_t kStationary = 0;
// Blocks follow one another: 0 + 9 = 9, 9 + 1 = 10, 10 + 9 = 19, 19 + 9 = 28. State s sits at its
// block's offset + s - 1, so the recurrence of state 3 is at 12.
constexpr std::size_t kDrift = 9;
constexpr std::size_t kRecurrence = 10;
constexpr std::size_t kFirstPassage = 19;
constexpr std::size_t kExpectedSum = 28;
constexpr std::size_t kFigures = 29;
using DrawFigures = std::array<double, kFigures>;

DrawFigures figuresOf(const std::optional<LongRun>& run) {
    DrawFigures f;
    f.fill(std::numeric_limits<double>::quiet_NaN());
    if (!run) return f;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        const std::size_t k = index(s) - 1;
        f[kStationary + k] = run->stationary[index(s)];
        if (run->recurrence[index(s)]) f[kRecurrence + k] = *run->recurrence[index(s)];
        if (run->firstPassageFromR0[index(s)]) f[kFirstPassage + k] = *run->firstPassageFromR0[index(s)];
    }
    f[kDrift] = run->drift;
    f[kExpectedSum] = run->expectedSum;
    return f;
}

PosteriorFigure summarise(const std::vector<DrawFigures>& all, std::size_t figure, double level) {
    std::vector<double> values;
    values.reserve(all.size());
    double sum = 0.0;
    for (const DrawFigures& f : all) {
        if (std::isnan(f[figure])) continue;
        values.push_back(f[figure]);
        sum += f[figure];
    }
    PosteriorFigure result;
    result.draws = static_cast<std::int64_t>(values.size());
    // quantileType7 needs at least one value; without any, the optionals stay empty.
    if (values.empty()) return result;
    result.mean = sum / static_cast<double>(values.size());
    std::sort(values.begin(), values.end());
    // A level of 0.95 takes the quantiles at 0.025 and 0.975.
    result.lower = quantileType7(values, (1.0 - level) / 2.0);
    result.upper = quantileType7(values, 1.0 - (1.0 - level) / 2.0);
    return result;
}

}  // namespace

PosteriorDraws::PosteriorDraws(std::uint64_t seed, std::int64_t draw) : generator_(drawSeed(seed, draw)) {}

// One accepted point yields two variates and the second waits for the next call, so the uniforms a
// call consumes depend on the calls before it.
double PosteriorDraws::normal() {
    if (spareNormal_) {
        const double x = *spareNormal_;
        spareNormal_.reset();
        return x;
    }
    for (;;) {
        const double u = 2.0 * uniform() - 1.0;
        const double v = 2.0 * uniform() - 1.0;
        const double s = u * u + v * v;
        // Keeps points inside the unit circle; s = 0 would divide by zero and take the logarithm
        // of 0.
        if (s >= 1.0 || s == 0.0) continue;
        const double factor = std::sqrt(-2.0 * std::log(s) / s);
        spareNormal_ = v * factor;
        return u * factor;
    }
}

double PosteriorDraws::gamma(double shape) {
    if (shape < 1.0) {
        // 1 - U is in (0, 1], so the power never takes the logarithm of 0.
        const double boost = std::pow(1.0 - uniform(), 1.0 / shape);
        // Recurses once at most, since shape + 1 is at least 1. The uniform above is drawn first;
        // swapping the two would change the variates of a seed.
        return gamma(shape + 1.0) * boost;
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x = 0.0;
        double v = 0.0;
        // The acceptance test below takes log(v), so v must be positive.
        do {
            x = normal();
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = uniform();
        const double x2 = x * x;
        // A cheap bound that usually accepts without computing a logarithm.
        if (u < 1.0 - 0.0331 * x2 * x2) return d * v;
        if (u > 0.0 && std::log(u) < 0.5 * x2 + d * (1.0 - v + std::log(v))) return d * v;
    }
}

WalkTable posteriorTable(const TransitionCounts& counts, double prior, std::uint64_t seed,
                         std::int64_t draw) {
    PosteriorDraws source(seed, draw);
    WalkTable table{};
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        if (counts.singles(i) == 0) continue;
        std::array<double, kTableSize> g{};
        double sum = 0.0;
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            // Independent gamma variates divided by their sum form a Dirichlet draw. With a prior
            // of 0.5, a count of 3 gives shape 3.5 and an unseen successor 0.5.
            g[index(j)] = source.gamma(static_cast<double>(counts.successors(i, j)) + prior);
            sum += g[index(j)];
        }
        double other = 0.0;
        if (counts.successors(i, 0) > 0)
            other = source.gamma(static_cast<double>(counts.successors(i, 0)) + prior);
        // Joins the divisor before the division, so the row still sums to 1 once this share is
        // added to the last column.
        sum += other;
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            table[index(i)][index(j)] = g[index(j)] / sum;
        table[index(i)][index(kStateCount)] += other / sum;
    }
    return table;
}

double quantileType7(const std::vector<double>& sorted, double p) {
    // Five values at p = 0.025 give h = 0.1: the first value plus a tenth of the gap to the
    // second.
    const double h = static_cast<double>(sorted.size() - 1) * p;
    const double below = std::floor(h);
    const auto k = static_cast<std::size_t>(below);
    if (k + 1 >= sorted.size()) return sorted.back();
    return sorted[k] + (h - below) * (sorted[k + 1] - sorted[k]);
}

PosteriorLongRun posteriorLongRun(const TransitionCounts& counts, const Increments& increments,
                                  std::int64_t steps, std::int64_t draws, double prior, std::uint64_t seed,
                                  double level, int threads) {
    if (draws < 1 || draws > kMostPosteriorDraws)
        throw MarkovError("the posterior takes from 1 to " + std::to_string(kMostPosteriorDraws) + " draws");
    // Negated comparisons so that NaN is refused too.
    if (!(prior > 0.0) || !std::isfinite(prior)) throw MarkovError("the prior must be a positive number");
    if (!(level > 0.0 && level < 1.0)) throw MarkovError("the level must lie between 0 and 1");
    std::vector<DrawFigures> all(static_cast<std::size_t>(draws));
    const auto work = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t d = from; d < to; ++d)
            all[static_cast<std::size_t>(d)] =
                figuresOf(longRunOfTable(posteriorTable(counts, prior, seed, d), increments, steps));
    };
    // At least one thread and no more than there are draws, so no part is empty.
    const std::int64_t parts = std::clamp<std::int64_t>(threads, 1, draws);
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
    {
        // Leaving this block joins the threads, which must happen before the rows and failures are
        // read.
        std::vector<std::jthread> pool;
        for (std::int64_t t = 0; t < parts; ++t) {
            pool.emplace_back([&, t] {
                try {
                    // Ten draws in three parts split as 0..3, 3..6 and 6..10, upper ends excluded.
                    work(draws * t / parts, draws * (t + 1) / parts);
                } catch (...) {
                    // An exception leaving a thread's function would end the program, so it is
                    // carried to the caller's thread.
                    failures[static_cast<std::size_t>(t)] = std::current_exception();
                }
            });
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }

    PosteriorLongRun result;
    result.draws = draws;
    result.prior = prior;
    result.seed = seed;
    result.level = level;
    // figuresOf sets the drift whenever a long run exists, so NaN there marks a draw without one.
    result.withLongRun = static_cast<std::int64_t>(
        std::count_if(all.begin(), all.end(), [](const DrawFigures& f) { return !std::isnan(f[kDrift]); }));
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        const std::size_t k = index(s) - 1;
        result.stationary[index(s)] = summarise(all, kStationary + k, level);
        result.recurrence[index(s)] = summarise(all, kRecurrence + k, level);
        result.firstPassageFromR0[index(s)] = summarise(all, kFirstPassage + k, level);
    }
    result.drift = summarise(all, kDrift, level);
    result.expectedSum = summarise(all, kExpectedSum, level);
    return result;
}

}  // namespace markov
