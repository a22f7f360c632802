#include "model/homogeneity.h"

#include <algorithm>

#include "model/chi_squared.h"

namespace markov {

HomogeneityTest homogeneityTest(const std::vector<SuccessorCounts>& periods) {
    HomogeneityTest test;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        std::vector<std::vector<std::int64_t>> table;
        table.reserve(periods.size());
        for (const SuccessorCounts& period : periods) {
            const auto& row = period[static_cast<std::size_t>(from)];
            table.emplace_back(row.begin() + 1, row.end());
        }
        // contingencyTest drops the periods without the row and the columns no period has.
        const OrderTest part = contingencyTest(table);
        if (part.df == 0) continue;
        test.rows.push_back(
            RowDifference{.state = from, .g2 = part.g2, .pearson = part.pearson, .df = part.df});
        test.total.addPart(part);
    }
    test.total.pG2 = chiSquaredUpperTail(test.total.g2, test.total.df);
    test.total.pPearson = chiSquaredUpperTail(test.total.pearson, test.total.df);
    std::stable_sort(test.rows.begin(), test.rows.end(),
                     [](const RowDifference& a, const RowDifference& b) { return a.g2 > b.g2; });
    return test;
}

}  // namespace markov
