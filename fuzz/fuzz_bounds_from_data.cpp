// Any doubles, or small decimals full of ties, as a series: the bounds from the data must be those of a
// full sort (R's type 7 over the sorted magnitudes) and the states they count those of the classification;
// the sigma bounds' spread that of a two-pass sum in long double; a series they cannot take refused with
// its message. Read in runs of any lengths, the same bounds, counts and failures as read value by value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "model/bounds_from_data.h"
#include "model/classification.h"
#include "model/markov_error.h"

using markov::fuzz::check;

namespace {

double typeSeven(const std::vector<double>& sorted, double p) {
    const double index = 1.0 + static_cast<double>(sorted.size() - 1) * p;
    const double lo = std::floor(index);
    const double a = sorted[static_cast<std::size_t>(lo) - 1];
    const double b = sorted[static_cast<std::size_t>(std::ceil(index)) - 1];
    return index > lo && a != b ? (1.0 - (index - lo)) * a + (index - lo) * b : a;
}

std::array<std::int64_t, markov::kTableSize> classified(const std::vector<double>& values,
                                                        const markov::Bounds& bounds) {
    std::array<std::int64_t, markov::kTableSize> counts{};
    for (const double x : values)
        ++counts[static_cast<std::size_t>(markov::stateOf(x, bounds))];
    return counts;
}

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const markov::MarkovError& error) {
        return error.message();
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<double> values;
    if (data[0] % 2 == 0) {
        // Raw doubles: every pattern, infinities and NaNs included.
        for (std::size_t at = 1; at + 8 <= size; at += 8) {
            double x = 0;
            std::memcpy(&x, data + at, 8);
            values.push_back(x);
        }
    } else {
        // Cents from -1.28 to 1.27: few distinct values, many ties, the quantiles between equal neighbours.
        for (std::size_t at = 1; at < size; ++at)
            values.push_back(static_cast<std::int8_t>(data[at]) / 100.0);
    }
    const markov::SeriesReading reading = [&values](const std::function<void(double)>& each) {
        for (const double x : values)
            each(x);
    };
    const bool finite = std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });

    // Runs whose lengths the first byte sets, some of them empty.
    const std::size_t step = data[0] / 2 % 7;
    const markov::SeriesRuns runs = [&values,
                                     step](const std::function<void(std::span<const double>)>& each) {
        std::size_t length = 0;
        for (std::size_t at = 0; at < values.size(); at += length) {
            if (at % 5 == step % 5) each(std::span<const double>());
            length = std::min(values.size() - at, 1 + (at / 3 + step) % 9);
            each(std::span<const double>(values.data() + at, length));
        }
    };

    markov::SuggestedBounds quantiles;
    const std::string quantileFailure = failureOf([&] { quantiles = markov::quantileBounds(reading); });
    markov::SuggestedBounds quantilesInRuns;
    check(failureOf([&] { quantilesInRuns = markov::quantileBounds(runs); }) == quantileFailure);
    check(quantilesInRuns.bounds == quantiles.bounds && quantilesInRuns.stateCounts == quantiles.stateCounts);
    if (values.empty()) {
        check(quantileFailure == "there is no observation to take bounds from");
    } else if (!finite) {
        check(quantileFailure == "an observation is not a finite number");
    } else {
        check(quantileFailure.empty());
        std::vector<double> sorted;
        for (const double x : values)
            sorted.push_back(std::abs(x));
        std::sort(sorted.begin(), sorted.end());
        const markov::Bounds expected{typeSeven(sorted, 1.0 / 9.0), typeSeven(sorted, 3.0 / 9.0),
                                      typeSeven(sorted, 5.0 / 9.0), typeSeven(sorted, 7.0 / 9.0)};
        check(quantiles.bounds == expected);
        check(quantiles.stateCounts == classified(values, quantiles.bounds));
        check(quantiles.observations == static_cast<std::int64_t>(values.size()));
    }

    markov::SuggestedBounds sigma;
    const std::string sigmaFailure = failureOf([&] {
        sigma = markov::sigmaBounds(reading, {0.25, 1, 2, 3});
    });
    markov::SuggestedBounds sigmaInRuns;
    check(failureOf([&] { sigmaInRuns = markov::sigmaBounds(runs, {0.25, 1, 2, 3}); }) == sigmaFailure);
    check(sigmaInRuns.standardDeviation == sigma.standardDeviation &&
          sigmaInRuns.stateCounts == sigma.stateCounts);
    const bool squarable =
        std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x * x); });
    double largest = 0;
    for (const double x : values)
        largest = std::max(largest, std::abs(x));
    if (!finite || !squarable || values.size() < 2 || (largest > 0 && largest < 1e-140)) {
        check(!sigmaFailure.empty());
        return 0;
    }
    check(sigmaFailure.empty());
    long double mean = 0;
    for (const double x : values)
        mean += x;
    mean /= static_cast<long double>(values.size());
    long double squares = 0;
    for (const double x : values)
        squares += (x - mean) * (x - mean);
    const long double sd = std::sqrt(squares / static_cast<long double>(values.size() - 1));
    // Long double's own error grows with the spread of magnitudes; the exact sums have none.
    if (std::isfinite(static_cast<double>(sd)) && sd > 1e-280L && sd < 1e150L)
        check(std::abs(static_cast<long double>(sigma.standardDeviation) - sd) <= 1e-9L * sd);
    check(sigma.standardDeviation >= 0);
    check(sigma.stateCounts == classified(values, sigma.bounds));
    return 0;
}
