#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "model/classification.h"
#include "model/state_alphabet.h"

namespace markov {

// One reading of a series: calls `each` with every observation in order, the same ones at every reading
// (a file read again, or values kept in memory).
using SeriesReading = std::function<void(const std::function<void(double)>& each)>;
// The same in runs: calls `each` with consecutive runs of the observations in order, so that the work on
// each value is no call of its own. A reading that fails hands over the values before the failure first.
using SeriesRuns = std::function<void(const std::function<void(std::span<const double>)>& each)>;

// Bounds suggested by the data, with how many observations each of the nine states gets under them.
struct SuggestedBounds {
    Bounds bounds;
    std::int64_t observations = 0;
    std::array<std::int64_t, kTableSize> stateCounts{};  // [1..9]
    double standardDeviation = 0.0;                      // of the observations, for the sigma bounds
    int readings = 0;                                    // how often the series was read
};

// The quantiles of |x| at 1/9, 3/9, 5/9 and 7/9 (R's type 7: (1 - h) a + h b of the order statistics a and
// b around (n - 1) p), so that R0 gets about a ninth of the observations and each pair S_k, W_k about two
// ninths. Exact, in two readings, holding a histogram of x by sign and |x| and its ranks (12 MB) and the
// values near the quantiles (at most some 50 MB unless millions of distinct values lie within 0.2 % of one).
// Throws MarkovError when there is no observation.
SuggestedBounds quantileBounds(const SeriesRuns& read);
SuggestedBounds quantileBounds(const SeriesReading& read);

// `multiples` times the observations' standard deviation (divided by n - 1), from their exact sums in one
// reading; the second counts the states. Throws MarkovError for fewer than two observations, one whose
// square is past the doubles' range (above some 1.3e154), all below 1e-140 (their squares below it), and
// multiples that are negative or not ascending.
SuggestedBounds sigmaBounds(const SeriesRuns& read, const std::array<double, 4>& multiples);
SuggestedBounds sigmaBounds(const SeriesReading& read, const std::array<double, 4>& multiples);

}  // namespace markov
