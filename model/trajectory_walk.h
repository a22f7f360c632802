#pragma once

#include <cstdint>

#include "model/classification.h"
#include "model/extended_precision.h"
#include "model/state_alphabet.h"
#include "model/text_store.h"
#include "model/transition_rows.h"

namespace markov {

// One step of the walk: takes one draw from `draws` (any callable giving a double in [0, 1)), then
// returns the first column (1..9) whose running sum over the row's cells exceeds the draw, or 9 when none
// does. Cells right of that column are not parsed.
template <class Draws>
std::int32_t drawColumn(TransitionRows& rows, std::int32_t row, Draws& draws) {
    const double probability = draws();
    std::int32_t column = 1;
    double sum = rows.runningSum(row, column);
    while (sum <= probability && column < kStateCount) {
        ++column;
        sum = rows.runningSum(row, column);
    }
    return column;
}

// The random walk of the trajectory one point at a time, for callers that use each point as it comes: it
// starts at 0 in `start` (1..9; R0 unless told), and each step draws the successor from the current state's
// row (looked up by its header) and adds that state's increment. Holds only the current state and value;
// `table` must outlive it and stay unchanged.
class TrajectoryWalk {
  public:
    TrajectoryWalk(const CellGrid& table, char separator, const Increments& increments,
                   std::int32_t start = kStateR0)
        : rows_(table, separator), increments_(increments), state_(start) {
        // The headers cannot change during a walk, so each state's row is looked up once.
        for (std::int32_t k = 1; k <= kStateCount; ++k)
            rowOfState_[static_cast<std::size_t>(k)] = rows_.rowOf(symbolOfState(k));
    }

    // The value of the next point, drawn from `draws`. A cell the parser refuses throws its MarkovError;
    // the walk then stays at the point it was at, and fails the same way if asked again.
    template <class Draws>
    double next(Draws& draws) {
        state_ = drawColumn(rows_, currentRow(), draws);
        value_ = storedSum(increments_[static_cast<std::size_t>(state_)], value_);
        return value_;
    }

    // Starts the walk again at 0 in `start` (1..9), keeping the rows it has parsed: many walks from one
    // table cost one parse.
    void restart(std::int32_t start) {
        state_ = start;
        value_ = 0.0;
    }

    // The table row the next step draws from (0 if no header matches the current state).
    std::int32_t currentRow() const { return rowOfState_[static_cast<std::size_t>(state_)]; }

  private:
    TransitionRows rows_;
    Increments increments_;
    std::array<std::int32_t, kTableSize> rowOfState_{};  // [state]: the row headed by its symbol, or 0
    std::int32_t state_ = kStateR0;
    double value_ = 0.0;
};

}  // namespace markov
