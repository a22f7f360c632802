#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state_alphabet.h"
#include "text_store.h"

namespace markov {

// Successor counts [from][to] by state number, 0 standing for a line that is no symbol.
using SuccessorCounts = std::array<std::array<std::int64_t, kTableSize>, kTableSize>;

// The one counting engine: successor counts of the nine symbols over lines given one at a time, so a
// series of any length is counted in constant memory; counts of consecutive parts of a series merge into
// those of the whole. Lines that are no symbol count as successors (column 0) but never as predecessors,
// as in the estimation over the output list.
class TransitionCounts {
  public:
    // Adds the next line by its state: 1..9 for a symbol, 0 for any other line.
    void add(std::int32_t state) {
        if (lines_ == 0) {
            first_ = state;
        } else if (last_ != 0) {
            ++successors_[static_cast<std::size_t>(last_)][static_cast<std::size_t>(state)];
        }
        last_ = state;
        ++lines_;
    }

    // Appends the counts of the lines that directly follow these: the sums of both, plus the one pair
    // across the boundary. Throws MarkovError "The counts are too large to add" on int64 overflow, with
    // these counts unchanged.
    void append(const TransitionCounts& next);

    // How often symbol `from` (1..9) is directly followed by state `to` (0..9, 0 being any other line).
    std::int64_t successors(std::int32_t from, std::int32_t to) const {
        return successors_[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
    }
    // How often symbol `from` is followed by anything: its row of successors summed.
    std::int64_t singles(std::int32_t from) const;

    std::int64_t lines() const { return lines_; }
    // The states of the first and the last line (0 for a line that is no symbol, and when there is none).
    std::int32_t first() const { return first_; }
    std::int32_t last() const { return last_; }

    // Restores counts read back from their written form; the caller has checked them: states in 0..9,
    // every count non-negative, no successors from state 0, and the first and last state 0 when `lines`
    // is 0.
    static TransitionCounts restore(std::int64_t lines, std::int32_t first, std::int32_t last,
                                    const SuccessorCounts& successors);

    // The estimation's body over these counts, into a table whose headers are the nine symbols in
    // alphabet order: cell [j, i] gets the estimate of symbol j following symbol i, row by row. A row
    // whose symbol has no successor stops it at that cell with "Invalid floating point operation"; cells
    // before it keep their new text.
    void writeEstimates(CellGrid& table, char separator) const;

    // The first symbol (1..9) that is never followed by another line, or 0 when every symbol is.
    std::int32_t firstStateWithoutSuccessor() const;

  private:
    std::int64_t lines_ = 0;
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
    SuccessorCounts successors_{};  // [from][to]; row 0 stays zero
};

// The counts of every line of `lines`, in order.
TransitionCounts countLines(const LineList& lines);

// The text the estimation writes into a body cell: pairs / singles, stored as a double and printed in
// the number printer's layout (at most kMaxNumberTextLength characters to `out`; returns how many).
// Throws MarkovError "Invalid floating point operation" when singles is 0, which is 0 / 0 since a symbol
// never followed by anything has no pairs either.
std::size_t printTransitionEstimate(char* out, std::int64_t pairs, std::int64_t singles, char separator);

}  // namespace markov
