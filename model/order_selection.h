#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/chain_statistics.h"
#include "model/tuple_counts.h"

namespace markov {

// How well a chain of one order fits the series' symbols.
struct OrderFit {
    int order = 0;
    // Over the series' own runs w of order + 1 symbols: the sum of n(w) ln(n(w) / n(w's first `order`
    // symbols followed by a symbol)).
    double logLikelihood = 0.0;
    // Over the runs of `order` symbols seen followed by a symbol: the distinct symbols that follow it - 1.
    std::int64_t parameters = 0;
    double aic = 0.0;  // -2 LL + 2 p
    double bic = 0.0;  // -2 LL + p ln(N - order), N the symbols
    // Against order - 1: that the last symbol of a run of order + 1 is independent of its first given the
    // order - 1 between, summed over those middles; none for order 0.
    std::optional<OrderTest> test;
};

struct OrderSelection {
    std::int64_t symbols = 0;  // N: the lines that are one of the nine symbols
    std::vector<OrderFit> orders;
    int chosen = 0;  // the order of the least BIC
};

// The fits of orders 0 to `maxOrder` (at most TupleCounts::kLongestTuple - 1) from the runs of the series;
// runs with a line that is no symbol count in none of them.
OrderSelection selectOrder(const TupleCounts& counts, int maxOrder);

// The strata of OrderFit::test for `order` (1 to TupleCounts::kLongestTuple - 1): for each run of
// order - 1 symbols in the middle, in the order of its code, the first symbol of the runs of order + 1
// symbols around it against the last, as 9 x 9 tables; only those with a degree of freedom. Throws
// MarkovError for another order.
std::vector<CountTable> orderStrata(const TupleCounts& counts, int order);

}  // namespace markov
