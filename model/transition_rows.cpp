/*
 * Reads table rows lazily for the walk: headers are copied at construction, while body cells are
 * parsed from left to right only as far as a requested column, each adding to the kept running
 * sum.
 */
#include "model/transition_rows.h"

#include "model/extended_precision.h"
#include "model/markov_error.h"
#include "model/number_text.h"

namespace markov {

TransitionRows::TransitionRows(const CellGrid& grid, char separator) : grid_(grid), separator_(separator) {
    for (std::int32_t row = 1; row <= kStateCount; ++row)
        headers_[static_cast<std::size_t>(row)] = grid.cell(0, row);
}

std::int32_t TransitionRows::rowOf(std::string_view symbol) const {
    std::int32_t found = 0;
    for (std::int32_t row = 1; row <= kStateCount; ++row) {
        // The search goes on after a match, so of two rows with the same header the lower one
        // wins.
        if (headers_[static_cast<std::size_t>(row)] == symbol) found = row;
    }
    return found;
}

void TransitionRows::extend(RowState& state, std::int32_t row, std::int32_t column) {
    if (!state.failure.empty()) throw MarkovError(state.failure);
    while (state.parsed < column) {
        const std::int32_t next = state.parsed + 1;
        double value = 0.0;
        try {
            value = parseNumber(grid_.cell(next, row), separator_);
        } catch (const MarkovError& error) {
            // The message is kept and parsed stays put, so sums left of the refused cell remain
            // readable while later calls fail at once without parsing again.
            state.failure = error.message();
            throw;
        }
        state.sums[static_cast<std::size_t>(next)] =
            next == 1 ? value : storedSum(state.sums[static_cast<std::size_t>(state.parsed)], value);
        state.parsed = next;
    }
}

}  // namespace markov
