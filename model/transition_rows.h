#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/state_alphabet.h"
#include "model/text_store.h"

namespace markov {

// The transition table as the random walk reads it, for the length of one command: row headers looked up
// once, body cells parsed the first time the walk reaches them and their running sums kept. A cell the
// parser refuses fails again, with the same message, every time the walk reaches it.
class TransitionRows {
  public:
    TransitionRows(const CellGrid& grid, char separator);

    // The last row 1..9 whose header equals `symbol`, or 0.
    std::int32_t rowOf(std::string_view symbol) const;

    // The running sum of cells [1..column, row] (column 1..9), each partial sum stored as a double.
    double runningSum(std::int32_t row, std::int32_t column) {
        RowState& state = rows_[static_cast<std::size_t>(row)];
        if (column > state.parsed) extend(state, row, column);
        return state.sums[static_cast<std::size_t>(column)];
    }

  private:
    struct RowState {
        std::int32_t parsed = 0;  // columns 1..parsed have their sums
        std::array<double, kTableSize> sums{};
        std::string failure;  // message of the first refused cell, at column parsed + 1
    };
    void extend(RowState& state, std::int32_t row, std::int32_t column);

    const CellGrid& grid_;
    char separator_;
    std::array<std::string, kTableSize> headers_;
    std::array<RowState, kTableSize> rows_;
};

}  // namespace markov
