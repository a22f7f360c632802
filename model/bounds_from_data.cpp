#include "model/bounds_from_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "model/exact_sum.h"
#include "model/markov_error.h"

namespace markov {

namespace {

// |x| by the top bits of its pattern, whose order is that of the values: 11 of the exponent and 8 of the
// mantissa, so that one bucket spans under 0.4 % of its values.
constexpr int kBucketBits = 19;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
constexpr std::size_t kRawLimit = std::size_t{1} << 20;  // values collected before they are compacted
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kExponentBits = std::uint64_t{0x7ff} << 52;
constexpr std::size_t kRunLength = 2048;  // values handed over at once by a reading of single values

std::size_t bucketOf(double magnitude) {
    return static_cast<std::size_t>(std::bit_cast<std::uint64_t>(magnitude) >> (63 - kBucketBits));
}

void requireFinite(double x) {
    if (!std::isfinite(x)) throw MarkovError("an observation is not a finite number");
}

// A reading of single values as one of runs: the values gathered and handed over a run at a time, and
// those before a failure of the reading handed over before it goes on.
SeriesRuns runsOf(const SeriesReading& read) {
    return [&read](const std::function<void(std::span<const double>)>& each) {
        std::array<double, kRunLength> run{};
        std::size_t held = 0;
        try {
            read([&](double x) {
                run[held++] = x;
                if (held == run.size()) {
                    held = 0;
                    each(run);
                }
            });
        } catch (...) {
            each(std::span<const double>(run.data(), held));
            throw;
        }
        each(std::span<const double>(run.data(), held));
    };
}

// The values near the quantiles: each magnitude once, with how many of its values are above zero and how
// many are not.
struct Near {
    double magnitude;
    std::int64_t positive;
    std::int64_t other;
    std::int64_t count() const { return positive + other; }
};

class NearValues {
  public:
    NearValues() { raw_.reserve(kRawLimit); }
    // Kept as the magnitude's pattern above a bit that says "not above zero", so that the integers sort
    // as the magnitudes do.
    void add(double x) {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const std::uint64_t magnitude = bits & ~kSignBit;
        raw_.push_back(magnitude << 1 | bits >> 63 | std::uint64_t{magnitude == 0});
        if (raw_.size() >= kRawLimit) compact();
    }
    const std::vector<Near>& sorted() {
        compact();
        return near_;
    }

  private:
    // Sorts the raw values by magnitude in place, counts each magnitude once and merges the counts into
    // those kept: with the ties of prices and rounded changes, far fewer entries than values.
    void compact() {
        if (raw_.empty()) return;
        std::sort(raw_.begin(), raw_.end());
        std::vector<Near> merged;
        merged.reserve(near_.size() + 1024);
        std::size_t kept = 0;
        const auto push = [&merged](const Near& n) {
            if (!merged.empty() && merged.back().magnitude == n.magnitude) {
                merged.back().positive += n.positive;
                merged.back().other += n.other;
            } else {
                merged.push_back(n);
            }
        };
        for (std::size_t i = 0; i < raw_.size();) {
            const std::uint64_t pattern = raw_[i] >> 1;
            const double magnitude = std::bit_cast<double>(pattern);
            Near run{magnitude, 0, 0};
            for (; i < raw_.size() && raw_[i] >> 1 == pattern; ++i)
                ++((raw_[i] & 1) == 0 ? run.positive : run.other);
            while (kept < near_.size() && near_[kept].magnitude <= magnitude)
                push(near_[kept++]);
            push(run);
        }
        while (kept < near_.size())
            push(near_[kept++]);
        near_ = std::move(merged);
        raw_.clear();
    }
    std::vector<std::uint64_t> raw_;
    std::vector<Near> near_;
};

// R's type 7 at p: index 1 + (n - 1) p in doubles, as R forms it.
struct Position {
    std::int64_t lo;  // 0-based order statistics
    std::int64_t hi;
    double h;
};
Position positionOf(std::int64_t n, double p) {
    const double index = 1.0 + static_cast<double>(n - 1) * p;
    const double lo = std::floor(index);
    const double hi = std::ceil(index);
    return Position{static_cast<std::int64_t>(lo) - 1, static_cast<std::int64_t>(hi) - 1, index - lo};
}

// Observations by state, from how many above zero and how many not have |x| within each bound.
std::array<std::int64_t, kTableSize> statesOf(const std::array<std::int64_t, 4>& positiveWithin,
                                              const std::array<std::int64_t, 4>& otherWithin,
                                              std::int64_t positive, std::int64_t other) {
    std::array<std::int64_t, kTableSize> states{};
    states[static_cast<std::size_t>(kStateR0)] = positiveWithin[0] + otherWithin[0];
    for (std::size_t k = 1; k < 4; ++k) {
        states[static_cast<std::size_t>(kStateR0) + k] = positiveWithin[k] - positiveWithin[k - 1];
        states[static_cast<std::size_t>(kStateR0) - k] = otherWithin[k] - otherWithin[k - 1];
    }
    states[9] = positive - positiveWithin[3];
    states[1] = other - otherWithin[3];
    return states;
}

}  // namespace

SuggestedBounds quantileBounds(const SeriesRuns& read) {
    // Counted by the sign and the magnitude's bucket at once: the top bits of the pattern. +0 counts
    // among the values not above zero.
    std::vector<std::int64_t> counts(2 * kBuckets, 0);
    std::int64_t positiveZeros = 0;
    std::int64_t n = 0;
    read([&](std::span<const double> run) {
        // Locals, so that the counts' stores cannot make them be read again at every value.
        std::int64_t* const count = counts.data();
        std::int64_t zeros = 0;
        for (const double x : run) {
            const auto bits = std::bit_cast<std::uint64_t>(x);
            if ((bits & kExponentBits) == kExponentBits) [[unlikely]]
                requireFinite(x);
            ++count[bits >> (63 - kBucketBits)];
            zeros += bits == 0 ? 1 : 0;
        }
        positiveZeros += zeros;
        n += static_cast<std::int64_t>(run.size());
    });
    if (n == 0) throw MarkovError("there is no observation to take bounds from");
    counts[0] -= positiveZeros;
    counts[kBuckets] += positiveZeros;
    const std::span<std::int64_t> positive(counts.data(), kBuckets);
    const std::span<const std::int64_t> other(counts.data() + kBuckets, kBuckets);

    constexpr std::array<double, 4> kProbabilities = {1.0 / 9.0, 3.0 / 9.0, 5.0 / 9.0, 7.0 / 9.0};
    std::array<Position, 4> positions{};
    for (std::size_t k = 0; k < 4; ++k)
        positions[k] = positionOf(n, kProbabilities[k]);
    // Each bucket's first rank, and the buckets that hold an order statistic wanted.
    std::vector<std::int64_t> before(kBuckets + 1, 0);
    for (std::size_t b = 0; b < kBuckets; ++b)
        before[b + 1] = before[b] + positive[b] + other[b];
    const auto bucketOfRank = [&before](std::int64_t rank) {
        return static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), rank) -
                                        before.begin() - 1);
    };
    std::vector<std::uint64_t> wanted(kBuckets / 64, 0);
    for (const Position& p : positions) {
        for (const std::size_t bucket : {bucketOfRank(p.lo), bucketOfRank(p.hi)})
            wanted[bucket / 64] |= std::uint64_t{1} << (bucket % 64);
    }

    NearValues near;
    read([&](std::span<const double> run) {
        const std::uint64_t* const isWanted = wanted.data();
        for (const double x : run) {
            const std::size_t bucket = bucketOf(std::abs(x));
            if ((isWanted[bucket / 64] >> (bucket % 64) & 1) != 0) [[unlikely]]
                near.add(x);
        }
    });
    const std::vector<Near>& values = near.sorted();
    // The magnitude of rank r: the bucket's first rank, then the collected values of that bucket in order.
    const auto orderStatistic = [&](std::int64_t rank) {
        const std::size_t bucket = bucketOfRank(rank);
        std::int64_t at = before[bucket];
        auto it = std::lower_bound(values.begin(), values.end(), bucket,
                                   [](const Near& v, std::size_t b) { return bucketOf(v.magnitude) < b; });
        for (; it != values.end(); ++it) {
            at += it->count();
            if (at > rank) return it->magnitude;
        }
        throw MarkovError("the series changed between its two readings");
    };

    SuggestedBounds result;
    result.observations = n;
    result.readings = 2;
    std::array<double, 4> bounds{};
    for (std::size_t k = 0; k < 4; ++k) {
        const Position& p = positions[k];
        const double a = orderStatistic(p.lo);
        const double b = orderStatistic(p.hi);
        bounds[k] = p.hi > p.lo && b != a ? (1.0 - p.h) * a + p.h * b : a;
    }
    result.bounds = Bounds{.r0 = bounds[0], .w1 = bounds[1], .w2 = bounds[2], .w3 = bounds[3]};

    // How many have |x| within each bound: the buckets below the bound's whole, then its own collected
    // values. A bound between two order statistics in buckets apart lies in a bucket that holds none.
    std::array<std::int64_t, 4> positiveWithin{};
    std::array<std::int64_t, 4> otherWithin{};
    // The positive counts summed in place: positive[b] becomes the positives of the buckets before b.
    std::int64_t positives = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const std::int64_t here = positive[b];
        positive[b] = positives;
        positives += here;
    }
    const std::span<const std::int64_t> positiveBefore = positive;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t bucket = bucketOf(bounds[k]);
        positiveWithin[k] = positiveBefore[bucket];
        otherWithin[k] = before[bucket] - positiveBefore[bucket];
        auto it = std::lower_bound(values.begin(), values.end(), bucket,
                                   [](const Near& v, std::size_t b) { return bucketOf(v.magnitude) < b; });
        for (; it != values.end() && bucketOf(it->magnitude) == bucket && it->magnitude <= bounds[k]; ++it) {
            positiveWithin[k] += it->positive;
            otherWithin[k] += it->other;
        }
    }
    result.stateCounts = statesOf(positiveWithin, otherWithin, positives, n - positives);
    return result;
}

namespace {

// A double-double: hi + lo with |lo| at most half an ulp of hi, for the variance's cancellation.
struct Wide {
    double hi;
    double lo;
};
Wide twoSum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    return Wide{s, (a - (s - v)) + (b - v)};
}
Wide add(Wide a, Wide b) {
    const Wide s = twoSum(a.hi, b.hi);
    return twoSum(s.hi, s.lo + a.lo + b.lo);
}
Wide times(Wide a, double b) {
    const double p = a.hi * b;
    return twoSum(p, std::fma(a.hi, b, -p) + a.lo * b);
}
Wide divided(Wide a, double b) {
    const double q = a.hi / b;
    const Wide back = times(Wide{q, 0.0}, b);
    return twoSum(q, (a.hi - back.hi - back.lo + a.lo) / b);
}
Wide wideOf(const ExactSum& sum) {
    const double hi = sum.value();
    ExactSum rest = sum;
    rest.add(-hi);
    return Wide{hi, rest.value()};
}

}  // namespace

SuggestedBounds sigmaBounds(const SeriesRuns& read, const std::array<double, 4>& multiples) {
    for (std::size_t k = 0; k < 4; ++k) {
        if (!(multiples[k] >= 0) || (k > 0 && multiples[k] < multiples[k - 1]))
            throw MarkovError("the multiples of the standard deviation must be ascending and not negative");
    }
    ExactSum sum;
    ExactSum squares;
    std::int64_t n = 0;
    double largest = 0.0;
    read([&](std::span<const double> run) {
        // Locals, so that the sums' stores cannot make them be read again at every value.
        ExactSum& values = sum;
        ExactSum& valueSquares = squares;
        double top = largest;
        for (const double x : run) {
            // A square past the doubles' range would drop out of the sum and leave a wrong spread.
            if (!std::isfinite(x * x)) [[unlikely]] {
                requireFinite(x);
                throw MarkovError("an observation is too large to square for the standard deviation");
            }
            values.add(x);
            valueSquares.addProduct(x, x);
            top = std::max(top, std::abs(x));
        }
        largest = top;
        n += static_cast<std::int64_t>(run.size());
    });
    if (n < 2) throw MarkovError("the standard deviation needs at least two observations");
    // Squares below the doubles' range are lost; they matter only where every value is that small.
    if (largest > 0.0 && largest < 1e-140)
        throw MarkovError("the observations are too small for their standard deviation (all below 1e-140)");
    // sum of (x - mean)^2 = squares - sum^2 / n, from the exact sums in twice the precision of a double.
    const Wide s = wideOf(sum);
    const Wide q = wideOf(squares);
    const Wide centred = add(q, times(divided(times(s, s.hi), static_cast<double>(n)), -1.0));
    const Wide correction = divided(times(s, s.lo), static_cast<double>(n));
    const Wide spread = add(centred, times(correction, -1.0));
    const double variance = std::max(0.0, divided(spread, static_cast<double>(n - 1)).hi);

    SuggestedBounds result;
    result.observations = n;
    result.readings = 2;
    result.standardDeviation = std::sqrt(variance);
    const double sd = result.standardDeviation;
    result.bounds = Bounds{
        .r0 = multiples[0] * sd, .w1 = multiples[1] * sd, .w2 = multiples[2] * sd, .w3 = multiples[3] * sd};
    const Classifier classify(result.bounds);
    std::int64_t counted = 0;
    read([&](std::span<const double> run) {
        std::array<std::int64_t, kTableSize> states = result.stateCounts;
        for (const double x : run)
            ++states[static_cast<std::size_t>(classify(x))];
        result.stateCounts = states;
        counted += static_cast<std::int64_t>(run.size());
    });
    if (counted != n) throw MarkovError("the series changed between its two readings");
    return result;
}

SuggestedBounds quantileBounds(const SeriesReading& read) {
    return quantileBounds(runsOf(read));
}

SuggestedBounds sigmaBounds(const SeriesReading& read, const std::array<double, 4>& multiples) {
    return sigmaBounds(runsOf(read), multiples);
}

}  // namespace markov
