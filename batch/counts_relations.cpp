#include "batch/counts_relations.h"

#include <array>
#include <string>

#include "model/markov_error.h"
#include "model/state_alphabet.h"

namespace markov::batch {

namespace {

std::string stateName(std::int32_t state) {
    return state == 0 ? std::string("-") : std::string(symbolOfState(state));
}

std::string quoted(std::int32_t a, std::int32_t b) {
    return stateName(a) + ", " + stateName(b);
}

std::size_t tripleLine(const CountsLines& at, std::int32_t a, std::int32_t b) {
    return at.triples + static_cast<std::size_t>(kStateCount * (a - 1) + (b - 1));
}

// How often state `to` (0..9) stands after a line that is no symbol: the successor row of state 0, which
// counts do not keep, as the lines each state stands in leave it. Negative for counts no series has.
std::int64_t afterOther(const TransitionCounts& counts, std::int32_t to) {
    if (counts.lines() == 0) return 0;
    // A symbol stands in the lines it is followed from, and in the last; state 0 in all the others. No
    // sum here overflows: the successors add up to less than the lines, as checked before.
    std::int64_t symbolLines = 0;
    std::int64_t linesOfTo = 0;
    std::int64_t afterSymbols = 0;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        std::int64_t n = counts.last() == s;
        for (std::int32_t next = 0; next < kTableSize; ++next)
            n += counts.successors(s, next);
        symbolLines += n;
        if (s == to) linesOfTo = n;
        afterSymbols += counts.successors(s, to);
    }
    if (to == 0) linesOfTo = counts.lines() - symbolLines;
    return linesOfTo - (counts.first() == to) - afterSymbols;
}

// The pairs of state `from` (0..9) followed by state `to`.
std::int64_t pairs(const TransitionCounts& counts, std::int32_t from, std::int32_t to) {
    return from == 0 ? afterOther(counts, to) : counts.successors(from, to);
}

// The pairs between the first two lines and the last two are one walk from the second line to the one
// before the last. As the counts balance, there is one exactly when they are all joined to the second
// line: the one before the last then is too.
void checkJoined(const TransitionCounts& counts, const CountsLines& at) {
    if (counts.lines() < 3) return;
    std::array<std::int32_t, kTableSize> group{};
    for (std::int32_t s = 0; s < kTableSize; ++s)
        group[static_cast<std::size_t>(s)] = s;
    const auto find = [&](std::int32_t s) {
        while (group[static_cast<std::size_t>(s)] != s)
            s = group[static_cast<std::size_t>(s)];
        return s;
    };
    const auto between = [&](std::int32_t from, std::int32_t to) {
        return pairs(counts, from, to) - (from == counts.first() && to == counts.second()) -
               (from == counts.beforeLast() && to == counts.last());
    };
    for (std::int32_t from = 0; from < kTableSize; ++from) {
        for (std::int32_t to = 0; to < kTableSize; ++to) {
            if (between(from, to) > 0) group[static_cast<std::size_t>(find(from))] = find(to);
        }
    }
    const std::int32_t walk = find(counts.second());
    for (std::int32_t from = 0; from < kTableSize; ++from) {
        for (std::int32_t to = 0; to < kTableSize; ++to) {
            if (between(from, to) == 0 || find(from) == walk) continue;
            if (from == 0)
                throw MarkovError::atLine(at.lines,
                                          "the lines that are none are cut off from the rest of the series");
            throw MarkovError::atLine(
                at.successors + static_cast<std::size_t>(from - 1),
                "the pairs of " + stateName(from) + " are cut off from the rest of the series");
        }
    }
}

}  // namespace

void checkPairRelations(const TransitionCounts& counts, const CountsLines& at) {
    for (std::int32_t to = 0; to < kTableSize; ++to) {
        if (afterOther(counts, to) >= 0) continue;
        if (to == 0)
            throw MarkovError::atLine(at.lines,
                                      "symbols are followed by more lines that are none than the "
                                      "series has after its first line");
        throw MarkovError::atLine(at.successors + static_cast<std::size_t>(to - 1),
                                  stateName(to) +
                                      " follows symbols more often than it stands after the "
                                      "first line");
    }
    const std::int64_t lines = counts.lines();
    if (lines < 2) return;
    if (pairs(counts, counts.first(), counts.second()) < 1)
        throw MarkovError::atLine(
            at.first,
            "the first two lines, " + quoted(counts.first(), counts.second()) + ", are no pair counted");
    // Past two lines the pairs at both ends are two pairs, even when they are alike.
    const bool alike =
        lines >= 3 && counts.first() == counts.beforeLast() && counts.second() == counts.last();
    if (pairs(counts, counts.beforeLast(), counts.last()) < (alike ? 2 : 1))
        throw MarkovError::atLine(
            at.last, "the last two lines, " + quoted(counts.beforeLast(), counts.last()) +
                         (alike ? ", and the first two are one pair counted" : ", are no pair counted"));
    checkJoined(counts, at);
}

void checkTripleRelations(const TransitionCounts& counts, const CountsLines& at) {
    const auto at2 = [](std::int32_t s) { return static_cast<std::size_t>(s); };
    const bool twoLines = counts.lines() >= 2;
    const auto endsWith = [&](std::int32_t a, std::int32_t b) {
        return twoLines && counts.beforeLast() == a && counts.last() == b;
    };
    const auto startsWith = [&](std::int32_t a, std::int32_t b) {
        return twoLines && counts.first() == a && counts.second() == b;
    };
    // [a][b]: the pairs a, b followed by a line that is none.
    std::array<std::array<std::int64_t, kTableSize>, kTableSize> beforeOther{};
    for (std::int32_t a = 1; a <= kStateCount; ++a) {
        for (std::int32_t b = 1; b <= kStateCount; ++b) {
            std::int64_t& left = beforeOther[at2(a)][at2(b)];
            left = counts.successors(a, b) - endsWith(a, b);
            for (std::int32_t c = 1; c <= kStateCount; ++c)
                left -= counts.triples(a, b, c);
            if (left < 0)
                throw MarkovError::atLine(tripleLine(at, a, b), "the triples " + quoted(a, b) +
                                                                    ", * are more than the pairs " +
                                                                    quoted(a, b) + " followed by a line");
        }
    }
    for (std::int32_t b = 1; b <= kStateCount; ++b) {
        for (std::int32_t c = 1; c <= kStateCount; ++c) {
            std::int64_t left = counts.successors(b, c) - startsWith(b, c);
            for (std::int32_t a = 1; a <= kStateCount; ++a) {
                left -= counts.triples(a, b, c);
                if (left < 0)
                    throw MarkovError::atLine(tripleLine(at, a, b), "the triples *, " + quoted(b, c) +
                                                                        " are more than the pairs " +
                                                                        quoted(b, c) + " after a line");
            }
        }
    }
    for (std::int32_t b = 1; b <= kStateCount; ++b) {
        std::int64_t left = counts.successors(b, 0) - startsWith(b, 0);
        for (std::int32_t a = 1; a <= kStateCount; ++a) {
            left -= beforeOther[at2(a)][at2(b)];
            if (left < 0)
                throw MarkovError::atLine(tripleLine(at, a, b),
                                          "the pairs ending in " + stateName(b) +
                                              " that no triple goes on from are more than the lines that are "
                                              "none after " +
                                              stateName(b));
        }
    }
}

}  // namespace markov::batch
