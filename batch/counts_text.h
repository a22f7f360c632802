#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/classification.h"
#include "model/state_sums.h"
#include "model/transition_counts.h"
#include "model/tuple_counts.h"

namespace markov::batch {

// Counts as `estimate --counts` writes them and `--from-counts` reads them back: plain text, tab-separated,
// 97 lines.
//
//   markov-batch counts 2
//   lines<TAB>5                       lines counted
//   first<TAB>R0<TAB>W1               the first two lines' symbols, "-" for one that is none or missing
//   last<TAB>S1<TAB>W1                the last two lines' symbols (the one before the last first), likewise
//   bounds<TAB>0.5<TAB>2<TAB>5<TAB>8  the bounds of the classification, "-" for symbol input
//   <TAB>S4<TAB>S3 ... W4<TAB>other    column headers
//   S4<TAB>0<TAB>0 ... 0<TAB>0        nine rows: how often the row's symbol is directly followed by each
//   ...                               symbol, and by a line that is none ("other")
//   triples<TAB><TAB>S4 ... W4        column headers of the triples
//   S4<TAB>S4<TAB>0 ... 0             81 rows: how often the row's two symbols are directly followed by
//   ...                               each symbol
//
// Version 3 (`estimate --counts` writes it) holds the first and the last four lines' states, and after the
// triples:
//   sums<TAB>0x19p-1<TAB>...          the exact sum of each state's observations, "-" for symbol input
//   runs<TAB>K                        K lines follow:
//   S4<TAB>R0<TAB>W1<TAB>W1<TAB>-<TAB>7   how often five lines follow one another in these states ("-": a
//   ...                               line that is none), in the order of their states, each once
struct CountsFile {
    TransitionCounts counts;
    std::optional<Bounds> bounds;  // none for a series of symbols
    // Counted by `estimate --counts` and read from version 3: the runs of up to five lines, for the order;
    // the observations of each state, for their means (none for symbols).
    std::optional<TupleCounts> runs = std::nullopt;
    std::optional<StateSums> sums = std::nullopt;
};

// Appends the counts of the part that directly follows `whole`: the runs and sums stay only where both
// have them. Throws "The counts are too large to add" with `whole` unchanged.
void appendCounts(CountsFile& whole, const CountsFile& next);

// The text of `file`, numbers of the bounds in the number printer's layout with `separator`: version 3
// where it holds runs (and sums, for numbers), else version 2.
std::string countsText(const CountsFile& file, char separator);

// Reads counts text back, bounds with the number parser and `separator`. Throws a MarkovError at the
// line that is wrong for text of any other form and for counts that no series can have.
CountsFile readCounts(std::string_view text, char separator);

// The line of the counts text of `next` whose count does not fit when added to `counts`, as
// TransitionCounts::append finds it; 0 when they add up.
std::size_t lineThatOverflows(const TransitionCounts& counts, const TransitionCounts& next);

// The counts text's line that holds the bounds.
inline constexpr std::size_t kBoundsLine = 5;
// The counts text's line of the first row of triples; triples (a, b, *) are on line kFirstTripleLine +
// 9 (a - 1) + (b - 1).
inline constexpr std::size_t kFirstTripleLine = 17;
// Version 3's lines of the sums and of the count of runs; the runs follow.
inline constexpr std::size_t kSumsLine = 98;
inline constexpr std::size_t kRunsLine = 99;

}  // namespace markov::batch
