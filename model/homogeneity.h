#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/chain_statistics.h"
#include "model/transition_counts.h"

namespace markov {

// One row's part of the test that several periods share one transition table.
struct RowDifference {
    std::int32_t state = 0;  // 1..9
    double g2 = 0.0;
    double pearson = 0.0;
    std::int64_t df = 0;
};

// The likelihood-ratio test and Pearson's X^2 that every period's series has the same transition table:
// for each row seen in more than one period, the periods' successor counts of that row as a contingency
// table (periods x the symbols seen in the pooled row), summed over the rows; each row's degrees of
// freedom are (periods with the row - 1) x (columns seen in the pooled row - 1). `rows` holds the rows
// that contribute, largest G^2 first, so that the row where the periods differ most comes first.
struct HomogeneityTest {
    OrderTest total;
    std::vector<RowDifference> rows;
};

// The test over the periods' successor counts (symbols 1..9 in rows and columns; successors that are no
// symbol are left out, as in the order tests).
HomogeneityTest homogeneityTest(const std::vector<SuccessorCounts>& periods);

// The strata of homogeneityTest's total: for each row (symbol 1..9 in state order) with a degree of
// freedom, the periods' successor counts of that row, periods x the nine symbols.
std::vector<CountTable> homogeneityStrata(const std::vector<SuccessorCounts>& periods);

}  // namespace markov
