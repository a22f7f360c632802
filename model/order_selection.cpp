/*
 * Chooses the order of a Markov chain from counts of runs of consecutive symbols. A run is coded
 * in decimal, one digit per state with the last in the units, and codes holding a 0 are passed
 * over. For each order, the runs one symbol longer give the maximised log-likelihood, AIC and BIC,
 * and from order 1 a test of whether first and last symbol are independent given those between.
 * The lowest BIC decides; the tests do not affect the choice.
 */
#include "model/order_selection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "model/markov_error.h"
#include "model/state_alphabet.h"

namespace markov {

namespace {

// Whether no digit of a run's code of `length` states is 0, a line that is no symbol.
bool allSymbols(std::size_t code, int length) {
    for (int i = 0; i < length; ++i, code /= 10) {
        if (code % 10 == 0) return false;
    }
    return true;
}

OrderFit fitOf(const std::vector<std::int64_t>& runs, int order, std::int64_t symbols) {
    OrderFit fit;
    fit.order = order;
    // Each run's first `order` states, followed by a symbol, give the denominators.
    for (std::size_t prefix = 0; prefix < runs.size() / 10; ++prefix) {
        // For order 0 the one prefix is 0 with length 0, which passes as the empty context.
        if (!allSymbols(prefix, order)) continue;
        std::int64_t followed = 0;
        std::int64_t distinct = 0;
        for (std::size_t next = 1; next <= kStateCount; ++next) {
            const std::int64_t n = runs[prefix * 10 + next];
            followed += n;
            distinct += n > 0 ? 1 : 0;
        }
        // A prefix with no successor would otherwise add -1 to the parameters.
        if (followed == 0) continue;
        fit.parameters += distinct - 1;
        for (std::size_t next = 1; next <= kStateCount; ++next) {
            const auto n = static_cast<double>(runs[prefix * 10 + next]);
            // Zero counts are skipped because 0 times log 0 is NaN. Successors seen 3 and 1 times
            // add 3 ln(3/4) + ln(1/4), about -2.25, for one parameter.
            if (n > 0) fit.logLikelihood += n * std::log(n / static_cast<double>(followed));
        }
    }
    const auto p = static_cast<double>(fit.parameters);
    fit.aic = -2.0 * fit.logLikelihood + 2.0 * p;
    // Held at 1 or more so that the logarithm stays finite when the symbols do not outnumber the
    // order.
    const auto tuples = static_cast<double>(std::max<std::int64_t>(symbols - order, 1));
    fit.bic = -2.0 * fit.logLikelihood + p * std::log(tuples);
    return fit;
}

// The runs of order + 1 symbols as a contingency table per middle: first symbol against last.
std::vector<CountTable> strataOfRuns(const std::vector<std::int64_t>& runs, int order) {
    std::vector<CountTable> strata;
    std::size_t middles = 1;
    for (int i = 1; i < order; ++i)
        middles *= 10;
    for (std::size_t middle = 0; middle < middles; ++middle) {
        if (!allSymbols(middle, order - 1)) continue;
        CountTable table(kStateCount, std::vector<std::int64_t>(kStateCount));
        for (std::size_t first = 1; first <= kStateCount; ++first) {
            // At order 2, first 3, middle 5 and last 7 read runs[357].
            for (std::size_t last = 1; last <= kStateCount; ++last)
                table[first - 1][last - 1] = runs[(first * middles + middle) * 10 + last];
        }
        if (hasDegreeOfFreedom(table)) strata.push_back(std::move(table));
    }
    return strata;
}

}  // namespace

OrderSelection selectOrder(const TupleCounts& counts, int maxOrder) {
    // Order k needs runs of k + 1 symbols, so the longest tuple sets the cap.
    maxOrder = std::clamp(maxOrder, 0, TupleCounts::kLongestTuple - 1);
    OrderSelection selection;
    const std::vector<std::int64_t> singles = counts.counts(1);
    for (std::size_t s = 1; s <= kStateCount; ++s)
        selection.symbols += singles[s];
    for (int order = 0; order <= maxOrder; ++order) {
        const std::vector<std::int64_t> runs = counts.counts(order + 1);
        OrderFit fit = fitOf(runs, order, selection.symbols);
        if (order > 0) fit.test = stratifiedTest(strataOfRuns(runs, order));
        selection.orders.push_back(fit);
    }
    // On equal BICs the lower order wins, as min_element returns the first smallest.
    const auto best = std::min_element(selection.orders.begin(), selection.orders.end(),
                                       [](const OrderFit& a, const OrderFit& b) { return a.bic < b.bic; });
    selection.chosen = best->order;
    return selection;
}

std::vector<CountTable> orderStrata(const TupleCounts& counts, int order) {
    if (order < 1 || order > TupleCounts::kLongestTuple - 1)
        throw MarkovError("No order test for order " + std::to_string(order));
    return strataOfRuns(counts.counts(order + 1), order);
}

}  // namespace markov
