#include "transition_counts.h"

#include "extended_precision.h"
#include "markov_error.h"
#include "number_text.h"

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
    if (next.lines_ == 0) return;
    if (lines_ == 0) {
        *this = next;
        return;
    }
    TransitionCounts merged = *this;
    for (std::size_t from = 0; from < kTableSize; ++from) {
        for (std::size_t to = 0; to < kTableSize; ++to)
            merged.successors_[from][to] = checkedSum(successors_[from][to], next.successors_[from][to]);
    }
    if (last_ != 0) {
        std::int64_t& across =
            merged.successors_[static_cast<std::size_t>(last_)][static_cast<std::size_t>(next.first_)];
        across = checkedSum(across, 1);
    }
    merged.lines_ = checkedSum(lines_, next.lines_);
    merged.last_ = next.last_;
    *this = merged;
}

std::int64_t TransitionCounts::singles(std::int32_t from) const {
    std::int64_t sum = 0;
    for (const std::int64_t count : successors_[static_cast<std::size_t>(from)])
        sum = checkedSum(sum, count);
    return sum;
}

TransitionCounts TransitionCounts::restore(std::int64_t lines, std::int32_t first, std::int32_t last,
                                           const SuccessorCounts& successors) {
    TransitionCounts counts;
    counts.lines_ = lines;
    counts.first_ = first;
    counts.last_ = last;
    counts.successors_ = successors;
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
        if (singles(state) == 0) return state;
    }
    return 0;
}

TransitionCounts countLines(const LineList& lines) {
    TransitionCounts counts;
    const std::size_t n = lines.count();
    for (std::size_t p = 0; p < n; ++p)
        counts.add(stateOfLine(lines.line(p)));
    return counts;
}

}  // namespace markov
