#pragma once

#include <cstddef>

#include "model/transition_counts.h"

namespace markov::batch {

// The lines of the counts text that the relations' failures name.
struct CountsLines {
    std::size_t lines;       // the count of lines
    std::size_t first;       // the first two lines' symbols
    std::size_t last;        // the last two lines' symbols
    std::size_t successors;  // the first successor row; that of state s is s - 1 lines further
    std::size_t triples;     // the first triple row; that of a, b is 9 (a - 1) + (b - 1) further
};

// What the successors and the ends of counts of any series agree on, as counting makes them: every line
// after the first stands after another, so each state stands after symbols at most as often as it stands
// after the first line (the rest stand after lines that are none); and the pairs of the first two and of
// the last two lines are among the pairs counted, the others joined into one walk between them. With
// those, some series has exactly these pairs and ends. Throws a MarkovError at the line of the first that
// fails.
void checkPairRelations(const TransitionCounts& counts, const CountsLines& at);

// What the triples add to that: each pair of symbols, but the last two lines, is followed by a line, a
// symbol (its triples) or a line that is none; each, but the first two lines, follows one likewise; and
// the pairs followed by none are at most the lines that are none after their second symbol. Throws a
// MarkovError at the triple row where the first that fails is found.
void checkTripleRelations(const TransitionCounts& counts, const CountsLines& at);

}  // namespace markov::batch
