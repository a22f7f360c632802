#include "model/monte_carlo.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <exception>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "model/draw_seed.h"
#include "model/markov_error.h"

namespace markov {

namespace {

// Counts a double holds exactly, so that the sums and the samplers' arguments are exact.
constexpr std::int64_t kLargestTotal = std::int64_t{1} << 53;

// Below this variance a hypergeometric draw searches outwards from the mode, which takes about 1.6
// standard deviations of steps; above it the ratio of uniforms, whose cost does not grow. Both cost
// about the same here.
constexpr double kSearchVariance = 400.0;

// The draws of one Monte Carlo draw: uniforms in [0, 1) from the top 53 bits of MT19937-64, which every
// standard library computes alike, unlike its distributions.
class Uniforms {
  public:
    Uniforms(std::uint64_t seed, std::int64_t draw) : generator_(drawSeed(seed, draw)) {}
    double operator()() { return static_cast<double>(generator_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 generator_;
};

// ln(n!) - ln(sqrt(2 pi n) (n / e)^n) for a whole n >= 1 (Loader's Stirling error): a table up to 15,
// else the series, whose next term is below 1e-16 there.
double stirlingError(double n) {
    static const std::array<double, 16> kSmall = [] {
        std::array<double, 16> table{};
        double lnFactorial = 0.0;
        for (int k = 1; k < 16; ++k) {
            const double x = k;
            lnFactorial += std::log(x);
            table[static_cast<std::size_t>(k)] =
                lnFactorial - (x + 0.5) * std::log(x) + x - 0.5 * std::log(2.0 * std::numbers::pi);
        }
        return table;
    }();
    if (n < 16) return kSmall[static_cast<std::size_t>(n)];
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    const double r = 1.0 / n;
    const double rr = r * r;
    if (n > 500) return r * (s0 - s1 * rr);
    if (n > 80) return r * (s0 - rr * (s1 - s2 * rr));
    if (n > 35) return r * (s0 - rr * (s1 - rr * (s2 - s3 * rr)));
    return r * (s0 - rr * (s1 - rr * (s2 - rr * (s3 - s4 * rr))));
}

// x ln(x / m) + m - x without its cancellation near x = m (Loader's deviance).
double deviance(double x, double m) {
    if (x == 0) return m;
    if (std::abs(x - m) < 0.1 * (x + m)) {
        double v = (x - m) / (x + m);
        double sum = (x - m) * v;
        double term = 2.0 * x * v;
        v *= v;
        // |v| < 0.1, so each term is below a hundredth of the one before: sixteen are past 1e-32.
        static constexpr auto kOdd = [] {
            std::array<double, 17> reciprocals{};
            for (std::size_t j = 1; j < reciprocals.size(); ++j)
                reciprocals[j] = 1.0 / static_cast<double>(2 * j + 1);
            return reciprocals;
        }();
        for (std::size_t j = 1; j < kOdd.size(); ++j) {
            term *= v;
            const double next = sum + term * kOdd[j];
            if (next == sum) break;
            sum = next;
        }
        return sum;
    }
    return x * std::log(x / m) + m - x;
}

// ln of the binomial probability of x of n at p (q = 1 - p, both positive), to a few units of 1e-16
// absolute for any n a double holds, as R's dbinom_raw.
double logBinomial(double x, double n, double p, double q) {
    if (x == 0) return n == 0 ? 0.0 : (p < 0.1 ? -deviance(n, n * q) - n * p : n * std::log(q));
    if (x == n) return q < 0.1 ? -deviance(n, n * p) - n * q : n * std::log(p);
    const double lc = stirlingError(n) - stirlingError(x) - stirlingError(n - x) - deviance(x, n * p) -
                      deviance(n - x, n * q);
    // ln(2 pi x (n - x) / n): the product rounds by a few units of 1e-16, as the sum of logarithms would.
    return lc - 0.5 * std::log(2.0 * std::numbers::pi * x * ((n - x) / n));
}

// The good ones among `sample` drawn without replacement from `total` of which `good` are good, for
// 0 < sample <= good <= total / 2, so that the support is 0..sample.
class Hypergeometric {
  public:
    Hypergeometric(double total, double good, double sample)
        : total_(total), good_(good), sample_(sample), p_(sample / total), q_((total - sample) / total) {
        mode_ = std::min(sample, std::floor((sample + 1) * (good + 1) / (total + 2)));
        // The quotient may round across a whole number; the probabilities' ratio settles it.
        while (mode_ < sample_ && up(mode_) > 1.0)
            ++mode_;
        while (mode_ > 0 && up(mode_ - 1) < 1.0)
            --mode_;
        variance_ = sample * (good / total) * ((total - good) / total) * ((total - sample) / (total - 1));
    }

    double operator()(Uniforms& uniform) const {
        return variance_ < kSearchVariance ? searchFromMode(uniform) : ratioOfUniforms(uniform);
    }

  private:
    // f(x + 1) / f(x) and f(x - 1) / f(x).
    double up(double x) const {
        return (good_ - x) / (x + 1) * ((sample_ - x) / (total_ - good_ - sample_ + x + 1));
    }
    double down(double x) const {
        return x / (good_ - x + 1) * ((total_ - good_ - sample_ + x) / (sample_ - x + 1));
    }
    // ln f(x) + ln C(total, sample) p^sample q^(total - sample), which cancels in any ratio.
    double logWeight(double x) const {
        return logBinomial(x, good_, p_, q_) + logBinomial(sample_ - x, total_ - good_, p_, q_);
    }

    // Inversion, the cells taken from the mode outwards in turn; a uniform that the rounded
    // probabilities do not exhaust is drawn again.
    double searchFromMode(Uniforms& uniform) const {
        const double atMode = std::exp(logWeight(mode_) - logBinomial(sample_, total_, p_, q_));
        for (;;) {
            double u = uniform() - atMode;
            if (u < 0) return mode_;
            double above = mode_, below = mode_;
            double fAbove = atMode, fBelow = atMode;
            while ((above < sample_ && fAbove > 0) || (below > 0 && fBelow > 0)) {
                if (above < sample_) {
                    fAbove *= up(above);
                    ++above;
                    u -= fAbove;
                    if (u < 0) return above;
                }
                if (below > 0) {
                    fBelow *= down(below);
                    --below;
                    u -= fBelow;
                    if (u < 0) return below;
                }
            }
        }
    }

    // Stadlober's ratio of uniforms under a table mountain centred on the mean (HRUA): about 1.3
    // pairs of uniforms a draw at any size, with squeezes that spare most logarithms.
    double ratioOfUniforms(Uniforms& uniform) const {
        constexpr double d1 = 1.7155277699214135;  // 2 sqrt(2 / e)
        constexpr double d2 = 0.8989161620588988;  // 3 - 2 sqrt(3 / e)
        const double centre = sample_ * good_ / total_ + 0.5;
        const double width = d1 * std::sqrt(variance_ + 0.5) + d2;
        const double atMode = logWeight(mode_);
        for (;;) {
            const double u = uniform();
            const double v = uniform();
            if (u == 0) continue;
            const double x = centre + width * (v - 0.5) / u;
            if (x < 0 || x >= sample_ + 1) continue;
            const double k = std::floor(x);
            const double t = logWeight(k) - atMode;
            if (u * (4.0 - u) - 3.0 <= t) return k;
            if (u * (u - t) >= 1.0) continue;
            if (2.0 * std::log(u) <= t) return k;
        }
    }

    double total_;
    double good_;
    double sample_;
    double p_;
    double q_;
    double mode_ = 0.0;
    double variance_ = 0.0;
};

// The good ones among `sample` drawn without replacement from `total` of which `good` are good.
std::int64_t drawHypergeometric(std::int64_t total, std::int64_t good, std::int64_t sample,
                                Uniforms& uniform) {
    // The law is that of the bad ones' complement, of the good ones left behind, and symmetric in good
    // and sample: reduced to sample <= good <= total / 2.
    const bool badInstead = good > total - good;
    const bool leftInstead = sample > total - sample;
    const std::int64_t fewer = std::min(good, total - good);
    const std::int64_t drawn = std::min(sample, total - sample);
    const std::int64_t small = std::min(fewer, drawn);
    const std::int64_t large = std::max(fewer, drawn);
    std::int64_t x = 0;
    if (small > 0) {
        const Hypergeometric law(static_cast<double>(total), static_cast<double>(large),
                                 static_cast<double>(small));
        x = static_cast<std::int64_t>(law(uniform));
    }
    if (leftInstead) x = fewer - x;
    if (badInstead) x = sample - x;
    return x;
}

// A stratum with a degree of freedom, its empty rows and columns dropped, and the expected counts of its
// cells as contingencyTest computes them.
struct Stratum {
    std::vector<std::size_t> rowsKept;
    std::vector<std::size_t> columnsKept;
    std::vector<std::int64_t> rowSums;
    std::vector<std::int64_t> columnSums;
    std::vector<std::int64_t> observed;  // row by row
    std::vector<double> expected;
};

struct Statistics {
    double pearson = 0.0;
    double g2 = 0.0;
};

// The stratum of `table`, or none when it has no degree of freedom; throws for what no table holds.
std::optional<Stratum> stratumOf(const CountTable& table) {
    const std::size_t width = table.empty() ? 0 : table.front().size();
    std::vector<std::int64_t> columnSums(width, 0);
    std::vector<std::int64_t> rowSums;
    std::int64_t total = 0;
    for (const auto& row : table) {
        if (row.size() != width) throw MarkovError("The rows of a contingency table differ in length");
        std::int64_t sum = 0;
        for (std::size_t c = 0; c < width; ++c) {
            if (row[c] < 0) throw MarkovError("A contingency table holds a negative count");
            if (row[c] > kLargestTotal - total)
                throw MarkovError("The counts are too large for a Monte Carlo test");
            total += row[c];
            sum += row[c];
            columnSums[c] += row[c];
        }
        rowSums.push_back(sum);
    }
    Stratum s;
    for (std::size_t r = 0; r < rowSums.size(); ++r) {
        if (rowSums[r] > 0) s.rowsKept.push_back(r);
    }
    for (std::size_t c = 0; c < width; ++c) {
        if (columnSums[c] > 0) s.columnsKept.push_back(c);
    }
    if (s.rowsKept.size() < 2 || s.columnsKept.size() < 2) return std::nullopt;
    for (const std::size_t r : s.rowsKept)
        s.rowSums.push_back(rowSums[r]);
    for (const std::size_t c : s.columnsKept)
        s.columnSums.push_back(columnSums[c]);
    for (const std::size_t r : s.rowsKept) {
        for (const std::size_t c : s.columnsKept) {
            s.observed.push_back(table[r][c]);
            // The sums are exact in doubles, so these are contingencyTest's expected counts bit for bit.
            s.expected.push_back(static_cast<double>(rowSums[r]) * static_cast<double>(columnSums[c]) /
                                 static_cast<double>(total));
        }
    }
    return s;
}

// contingencyTest's X^2 and G^2 of `cells` under the stratum's expected counts, term for term in its order.
Statistics statisticsOf(const Stratum& stratum, const std::vector<std::int64_t>& cells) {
    Statistics statistics;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const double expected = stratum.expected[k];
        const auto observed = static_cast<double>(cells[k]);
        statistics.pearson += (observed - expected) * (observed - expected) / expected;
        if (observed > 0) statistics.g2 += 2.0 * observed * std::log(observed / expected);
    }
    return statistics;
}

// A table of the stratum's margins from their exact conditional law into `cells`, row by row: each row a
// multivariate hypergeometric draw from the columns' remaining sums, one column after another.
void drawCells(const Stratum& stratum, Uniforms& uniform, std::vector<std::int64_t>& cells,
               std::vector<std::int64_t>& columnsLeft) {
    const std::size_t columns = stratum.columnSums.size();
    const std::size_t rows = stratum.rowSums.size();
    columnsLeft = stratum.columnSums;
    cells.assign(rows * columns, 0);
    std::int64_t totalLeft = 0;
    for (const std::int64_t sum : stratum.rowSums)
        totalLeft += sum;
    for (std::size_t r = 0; r + 1 < rows; ++r) {
        std::int64_t rowLeft = stratum.rowSums[r];
        std::int64_t poolLeft = totalLeft;
        for (std::size_t c = 0; c + 1 < columns && rowLeft > 0; ++c) {
            const std::int64_t x = drawHypergeometric(poolLeft, columnsLeft[c], rowLeft, uniform);
            poolLeft -= columnsLeft[c];
            cells[r * columns + c] = x;
            columnsLeft[c] -= x;
            rowLeft -= x;
        }
        cells[r * columns + columns - 1] += rowLeft;
        columnsLeft[columns - 1] -= rowLeft;
        totalLeft -= stratum.rowSums[r];
    }
    for (std::size_t c = 0; c < columns; ++c)
        cells[(rows - 1) * columns + c] = columnsLeft[c];
}

std::vector<Stratum> strataOf(const std::vector<CountTable>& tables) {
    std::vector<Stratum> strata;
    for (const CountTable& table : tables) {
        if (auto stratum = stratumOf(table)) strata.push_back(std::move(*stratum));
    }
    return strata;
}

void checkDraws(std::int64_t draws) {
    if (draws < 1 || draws > kMostMonteCarloDraws)
        throw MarkovError("The number of Monte Carlo draws must be from 1 to " +
                          std::to_string(kMostMonteCarloDraws));
}

struct Exceedances {
    std::int64_t pearson = 0;
    std::int64_t g2 = 0;
};

}  // namespace

MonteCarloTest monteCarloTest(const std::vector<CountTable>& tables, std::int64_t draws, std::uint64_t seed,
                              int threads, const std::atomic<bool>* cancel) {
    checkDraws(draws);
    const std::vector<Stratum> strata = strataOf(tables);
    MonteCarloTest test{.draws = draws, .seed = seed, .pPearson = 1.0, .pG2 = 1.0};
    if (strata.empty()) return test;

    Statistics observed;
    for (const Stratum& stratum : strata) {
        const Statistics part = statisticsOf(stratum, stratum.observed);
        observed.pearson += part.pearson;
        observed.g2 += part.g2;
    }
    constexpr double kAlmostOne = 1.0 - 64 * DBL_EPSILON;
    const double pearsonBar = observed.pearson * kAlmostOne;
    const double g2Bar = observed.g2 * kAlmostOne;

    const auto workers = static_cast<std::size_t>(std::clamp<std::int64_t>(threads, 1, draws));
    std::vector<Exceedances> counted(workers);
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&](std::size_t worker) {
        try {
            const auto n = static_cast<std::int64_t>(workers);
            const auto w = static_cast<std::int64_t>(worker);
            std::vector<std::int64_t> cells;
            std::vector<std::int64_t> columnsLeft;
            Exceedances mine;
            for (std::int64_t d = draws * w / n; d < draws * (w + 1) / n; ++d) {
                if (stopped.load(std::memory_order_relaxed)) return;
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                Uniforms uniform(seed, d);
                Statistics drawn;
                for (const Stratum& stratum : strata) {
                    drawCells(stratum, uniform, cells, columnsLeft);
                    const Statistics part = statisticsOf(stratum, cells);
                    drawn.pearson += part.pearson;
                    drawn.g2 += part.g2;
                }
                mine.pearson += drawn.pearson >= pearsonBar ? 1 : 0;
                mine.g2 += drawn.g2 >= g2Bar ? 1 : 0;
            }
            counted[worker] = mine;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            stopped = true;
        }
    };
    std::vector<std::thread> started;
    try {
        for (std::size_t worker = 1; worker < workers; ++worker)
            started.emplace_back(work, worker);
    } catch (...) {
        // No thread to spare: those started stop, and the failure is this call's.
        stopped = true;
        for (std::thread& thread : started)
            thread.join();
        throw;
    }
    work(0);
    for (std::thread& thread : started)
        thread.join();
    if (failure) std::rethrow_exception(failure);
    if (stopped) throw MonteCarloCancelled{};

    Exceedances total;
    for (const Exceedances& part : counted) {
        total.pearson += part.pearson;
        total.g2 += part.g2;
    }
    const auto over = static_cast<double>(draws + 1);
    test.pPearson = static_cast<double>(1 + total.pearson) / over;
    test.pG2 = static_cast<double>(1 + total.g2) / over;
    return test;
}

CountTable drawnTable(const CountTable& table, std::uint64_t seed, std::int64_t draw) {
    const std::optional<Stratum> stratum = stratumOf(table);
    if (!stratum) return table;
    Uniforms uniform(seed, draw);
    std::vector<std::int64_t> cells;
    std::vector<std::int64_t> columnsLeft;
    drawCells(*stratum, uniform, cells, columnsLeft);
    CountTable drawn(table.size(), std::vector<std::int64_t>(table.front().size(), 0));
    const std::size_t columns = stratum->columnsKept.size();
    for (std::size_t r = 0; r < stratum->rowsKept.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c)
            drawn[stratum->rowsKept[r]][stratum->columnsKept[c]] = cells[r * columns + c];
    }
    return drawn;
}

}  // namespace markov
