#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "model/classification.h"
#include "model/extended_precision.h"
#include "model/markov_error.h"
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
        const auto from = static_cast<std::size_t>(state_);
        if (reach_[from] == Reach::unknown) learnRow(from);
        if (reach_[from] == Reach::whole) {
            // The first column whose sum exceeds the draw is the first whose running maximum does, and
            // as the maxima ascend it is one past those at or below it: no branch to mispredict.
            const double probability = draws();
            const auto& maxima = maxima_[from];
            std::int32_t column = 1;
            for (std::size_t c = 0; c + 1 < static_cast<std::size_t>(kStateCount); ++c)
                column += maxima[c] <= probability ? 1 : 0;
            state_ = column;
        } else {
            state_ = drawColumn(rows_, currentRow(), draws);
        }
        value_ = storedSum(increments_[static_cast<std::size_t>(state_)], value_);
        return value_;
    }

    // Starts the walk again at 0 in `start` (1..9), keeping the rows it has parsed: many walks from one
    // table cost one parse.
    void restart(std::int32_t start) {
        state_ = start;
        value_ = 0.0;
    }

    // Reads every state's row now rather than at its first step; the walk draws as before. A copy of
    // the walk made afterwards reads none again: many walks of one table cost one parse.
    void learnRows() {
        for (std::size_t state = 1; state <= static_cast<std::size_t>(kStateCount); ++state) {
            if (reach_[state] == Reach::unknown) learnRow(state);
        }
    }

    // The table row the next step draws from (0 if no header matches the current state).
    std::int32_t currentRow() const { return rowOfState_[static_cast<std::size_t>(state_)]; }

  private:
    // How far a state's row is known: not yet looked at, every cell parsed (its maxima set), or a cell
    // refused, so that the columns are read one at a time as the draws reach them and fail there only.
    enum class Reach : std::uint8_t { unknown, whole, partly };

    void learnRow(std::size_t state) {
        const std::int32_t row = rowOfState_[state];
        try {
            double highest = -HUGE_VAL;
            for (std::int32_t c = 1; c < kStateCount; ++c) {
                const double sum = rows_.runningSum(row, c);
                // drawColumn stops at a sum that is no number as at one above every draw.
                highest = sum != sum ? HUGE_VAL : std::max(highest, sum);
                maxima_[state][static_cast<std::size_t>(c - 1)] = highest;
            }
            // drawColumn reads the last column's sum too when it gets there.
            rows_.runningSum(row, kStateCount);
            reach_[state] = Reach::whole;
        } catch (const MarkovError&) {
            reach_[state] = Reach::partly;
        }
    }

    TransitionRows rows_;
    Increments increments_;
    std::array<std::int32_t, kTableSize> rowOfState_{};  // [state]: the row headed by its symbol, or 0
    std::array<Reach, kTableSize> reach_{};
    // [state][c - 1]: the largest running sum of columns 1..c of the state's row, c = 1..8.
    std::array<std::array<double, kStateCount - 1>, kTableSize> maxima_{};
    std::int32_t state_ = kStateR0;
    double value_ = 0.0;
};

}  // namespace markov
