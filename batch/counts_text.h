#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/classification.h"
#include "model/transition_counts.h"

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
struct CountsFile {
    TransitionCounts counts;
    std::optional<Bounds> bounds;  // none for a series of symbols
};

// The text of `file`, numbers of the bounds in the number printer's layout with `separator`.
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

}  // namespace markov::batch
