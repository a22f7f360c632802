/*
 * Tests whether several periods share one transition table by splitting the question into one
 * contingency table for each state. Both functions build their tables with rowOfPeriods, so the
 * strata hold the same counts that the test sums.
 */
#include "model/homogeneity.h"

#include <algorithm>
#include <utility>

#include "model/chi_squared.h"

namespace markov {

namespace {

// Row `from` of every period, periods x the nine symbols.
CountTable rowOfPeriods(const std::vector<SuccessorCounts>& periods, std::int32_t from) {
    CountTable table;
    table.reserve(periods.size());
    for (const SuccessorCounts& period : periods) {
        const auto& row = period[static_cast<std::size_t>(from)];
        // Index 0 is skipped, so symbol s lands in column s - 1 and successors that are no symbol
        // stay out.
        table.emplace_back(row.begin() + 1, row.end());
    }
    return table;
}

}  // namespace

HomogeneityTest homogeneityTest(const std::vector<SuccessorCounts>& periods) {
    HomogeneityTest test;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        const CountTable table = rowOfPeriods(periods, from);
        // contingencyTest drops the periods without the row and the columns no period has.
        const OrderTest part = contingencyTest(table);
        if (part.df == 0) continue;
        test.rows.push_back(
            RowDifference{.state = from, .g2 = part.g2, .pearson = part.pearson, .df = part.df});
        test.total.addPart(part);
    }
    // The p-values belong to the summed statistics and degrees of freedom, so they are taken once
    // all rows are added.
    test.total.pG2 = chiSquaredUpperTail(test.total.g2, test.total.df);
    test.total.pPearson = chiSquaredUpperTail(test.total.pearson, test.total.df);
    // Being stable, the sort keeps rows with equal G^2 in state order.
    std::stable_sort(test.rows.begin(), test.rows.end(),
                     [](const RowDifference& a, const RowDifference& b) { return a.g2 > b.g2; });
    return test;
}

std::vector<CountTable> homogeneityStrata(const std::vector<SuccessorCounts>& periods) {
    std::vector<CountTable> strata;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        CountTable table = rowOfPeriods(periods, from);
        if (hasDegreeOfFreedom(table)) strata.push_back(std::move(table));
    }
    return strata;
}

}  // namespace markov
