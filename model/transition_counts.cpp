/*
 * Merges, restores and reads successor counts, and turns them into the text of the estimated
 * transition table. Lines become states in countLines, states become pair counts, and
 * writeEstimates divides each pair count by its row's sum. Additions of counts here go through one
 * checked helper, so an overflow raises an error instead of a wrong total.
 */
#include "model/transition_counts.h"

#include "model/extended_precision.h"
#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/number_text.h"

namespace markov {

namespace {

std::int64_t checkedSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw MarkovError("The counts are too large to add");
    return sum;
}

}  // namespace

std::size_t printTransitionEstimate(char* out, std::int64_t pairs, std::int64_t singles, char separator) {
    // 0 / 0 yields a quiet NaN in C++; the user must see the invalid operation instead.
    if (singles == 0) throw MarkovError("Invalid floating point operation");
    return printNumberTo(out, storedQuotient(pairs, singles), separator);
}

void TransitionCounts::append(const TransitionCounts& next) {
    // An empty part has first_ 0, which below would be taken for a line that is no symbol and add
    // a false successor to last_.
    if (next.lines_ == 0) return;
    if (lines_ == 0) {
        *this = next;
        return;
    }
    // The work goes into a copy that replaces these counts only at the end, so an overflow thrown
    // midway leaves them as they were.
    TransitionCounts merged = *this;
    for (std::size_t from = 0; from < kTableSize; ++from) {
        for (std::size_t to = 0; to < kTableSize; ++to)
            merged.successors_[from][to] = checkedSum(successors_[from][to], next.successors_[from][to]);
    }
    // A last line that is no symbol is never a predecessor, so it forms no pair; a next.first_ of
    // 0 is still counted, in column 0.
    if (last_ != 0) {
        std::int64_t& across =
            merged.successors_[static_cast<std::size_t>(last_)][static_cast<std::size_t>(next.first_)];
        across = checkedSum(across, 1);
    }
    // Only triples of three symbols are kept across a restore, so only they are added.
    for (std::size_t a = 1; a < kTableSize; ++a) {
        for (std::size_t b = 1; b < kTableSize; ++b) {
            for (std::size_t c = 1; c < kTableSize; ++c)
                merged.triples_[a][b][c] = checkedSum(triples_[a][b][c], next.triples_[a][b][c]);
        }
    }
    const auto addTriple = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        if (a == 0 || b == 0 || c == 0) return;
        std::int64_t& across = merged.triples_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]
                                              [static_cast<std::size_t>(c)];
        across = checkedSum(across, 1);
    };
    // The two triples that span the cut: the last two lines and the next part's first, and the last line
    // and the next part's first two.
    if (lines_ >= 2) addTriple(beforeLast_, last_, next.first_);
    if (next.lines_ >= 2) addTriple(last_, next.first_, next.second_);
    merged.lines_ = checkedSum(lines_, next.lines_);
    // With one line here, the whole's second line is the next part's first; with more, second_
    // already stands.
    if (lines_ == 1) merged.second_ = next.first_;
    // A next part of one line leaves this part's last line as the last but one of the whole.
    merged.beforeLast_ = next.lines_ >= 2 ? next.beforeLast_ : last_;
    merged.last_ = next.last_;
    *this = merged;
}

// Column 0 is part of the sum: if symbol 1 is followed by 2, 2 and a line that is no symbol, this
// gives 3, the estimate for 2 is 2/3, and the row's nine estimates do not add up to 1.
std::int64_t TransitionCounts::singles(std::int32_t from) const {
    std::int64_t sum = 0;
    for (const std::int64_t count : successors_[static_cast<std::size_t>(from)])
        sum = checkedSum(sum, count);
    return sum;
}

TransitionCounts TransitionCounts::restore(std::int64_t lines, const Ends& ends,
                                           const SuccessorCounts& successors, const TripleCounts& triples) {
    TransitionCounts counts;
    counts.lines_ = lines;
    counts.first_ = ends.first;
    counts.second_ = ends.second;
    counts.beforeLast_ = ends.beforeLast;
    counts.last_ = ends.last;
    counts.successors_ = successors;
    for (std::size_t a = 1; a < kTableSize; ++a) {
        for (std::size_t b = 1; b < kTableSize; ++b) {
            for (std::size_t c = 1; c < kTableSize; ++c)
                counts.triples_[a][b][c] = triples[a][b][c];
        }
    }
    return counts;
}

void TransitionCounts::writeEstimates(CellGrid& table, char separator) const {
    char text[kMaxNumberTextLength];
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        const std::int64_t rowSingles = singles(i);
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            const std::size_t length = printTransitionEstimate(text, successors(i, j), rowSingles, separator);
            table.setCell(j, i, std::string_view(text, length));
        }
    }
}

std::int32_t TransitionCounts::firstStateWithoutSuccessor() const {
    for (std::int32_t state = 1; state <= kStateCount; ++state) {
        // This also catches a symbol that occurs only as the last line, not just one that never
        // occurs.
        if (singles(state) == 0) return state;
    }
    return 0;
}

TransitionCounts countLines(const LineList& lines) {
    TransitionCounts counts;
    if (const std::optional<std::string_view> text = lines.wholeText()) {
        forEachLine(*text, [&](std::string_view line) { counts.addPair(stateOfLine(line)); });
        return counts;
    }
    const std::size_t n = lines.count();
    for (std::size_t p = 0; p < n; ++p)
        counts.addPair(stateOfLine(lines.line(p)));
    return counts;
}

}  // namespace markov
