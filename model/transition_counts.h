#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/state_alphabet.h"
#include "model/text_store.h"

namespace markov {

// Successor counts [from][to] by state number, 0 standing for a line that is no symbol.
using SuccessorCounts = std::array<std::array<std::int64_t, kTableSize>, kTableSize>;
// Counts of three consecutive lines [previous][middle][next] by state number; only the entries of three
// symbols (1..9 each) are meaningful.
using TripleCounts = std::array<SuccessorCounts, kTableSize>;

// The one counting engine: successor counts of the nine symbols over lines given one at a time, and the
// counts of three consecutive symbols, so a series of any length is counted in constant memory; counts of
// consecutive parts of a series merge into those of the whole. Lines that are no symbol count as
// successors (column 0) but never as predecessors, as in the estimation over the output list.
class TransitionCounts {
  public:
    // Adds the next line by its state: 1..9 for a symbol, 0 for any other line.
    void add(std::int32_t state) {
        // Before the second line the previous states are 0, so this counts only entries with a 0 in them,
        // which mean nothing; it spares the branch on every line.
        ++triples_[static_cast<std::size_t>(beforeLast_)][static_cast<std::size_t>(last_)]
                  [static_cast<std::size_t>(state)];
        addPair(state);
    }

    // The same without the triples, which stay 0: for the estimation, which needs none of them.
    void addPair(std::int32_t state) {
        if (lines_ == 0) {
            first_ = state;
        } else {
            if (lines_ == 1) second_ = state;
            if (last_ != 0) ++successors_[static_cast<std::size_t>(last_)][static_cast<std::size_t>(state)];
        }
        beforeLast_ = last_;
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
    // Every symbol's successor counts, [from][to] as successors() gives them; row 0 zero.
    const SuccessorCounts& successorCounts() const { return successors_; }
    // How often symbol `from` is followed by anything: its row of successors summed.
    std::int64_t singles(std::int32_t from) const;
    // How often symbols `previous`, `middle`, `next` (1..9 each) follow one another directly.
    std::int64_t triples(std::int32_t previous, std::int32_t middle, std::int32_t next) const {
        return triples_[static_cast<std::size_t>(previous)][static_cast<std::size_t>(middle)]
                       [static_cast<std::size_t>(next)];
    }

    std::int64_t lines() const { return lines_; }
    // The states of the first two and the last two lines (0 for a line that is no symbol, and when there
    // is none).
    std::int32_t first() const { return first_; }
    std::int32_t second() const { return second_; }
    std::int32_t beforeLast() const { return beforeLast_; }
    std::int32_t last() const { return last_; }

    // The lines at both ends of a series, as counts keep them.
    struct Ends {
        std::int32_t first = 0;
        std::int32_t second = 0;
        std::int32_t beforeLast = 0;
        std::int32_t last = 0;
    };

    // Restores counts read back from their written form; the caller has checked them: states in 0..9,
    // every count non-negative, no successors from state 0, and the end states 0 where there is no such
    // line. Triples with a 0 in them are taken as 0.
    static TransitionCounts restore(std::int64_t lines, const Ends& ends, const SuccessorCounts& successors,
                                    const TripleCounts& triples = {});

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
    std::int32_t second_ = 0;
    std::int32_t beforeLast_ = 0;
    std::int32_t last_ = 0;
    SuccessorCounts successors_{};  // [from][to]; row 0 stays zero
    TripleCounts triples_{};        // [previous][middle][next]
};

// The successor counts of every line of `lines`, in order; the triples are left 0.
TransitionCounts countLines(const LineList& lines);

// The text the estimation writes into a body cell: pairs / singles, stored as a double and printed in
// the number printer's layout (at most kMaxNumberTextLength characters to `out`; returns how many).
// Throws MarkovError "Invalid floating point operation" when singles is 0, which is 0 / 0 since a symbol
// never followed by anything has no pairs either.
std::size_t printTransitionEstimate(char* out, std::int64_t pairs, std::int64_t singles, char separator);

}  // namespace markov
