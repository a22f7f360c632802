#include "batch/counts_text.h"

#include <charconv>
#include <limits>
#include <vector>

#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "model/text_split.h"

namespace markov::batch {

namespace {

constexpr std::string_view kFirstLine = "markov-batch counts 2";
constexpr std::string_view kColumnHeaders = "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\tother";
constexpr std::string_view kTripleHeaders = "triples\t\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4";
constexpr std::size_t kTripleCount = static_cast<std::size_t>(kStateCount) * kStateCount;
constexpr std::size_t kLineCount = kFirstTripleLine - 1 + kTripleCount;

std::string_view stateText(std::int32_t state) {
    return state == 0 ? std::string_view("-") : symbolOfState(state);
}

// A count: decimal digits only, at most int64's largest value.
bool readCount(std::string_view text, std::int64_t& count) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The value of a "key<TAB>value" line, refusing any other key.
std::string_view valueOf(std::string_view line, std::string_view key, std::size_t lineNumber) {
    if (line.substr(0, key.size()) != key || line.size() == key.size() || line[key.size()] != '\t')
        throw MarkovError::atLine(lineNumber, "expected \"" + std::string(key) + "\" and a tab");
    return line.substr(key.size() + 1);
}

std::int32_t readState(std::string_view text, std::size_t lineNumber) {
    if (text == "-") return 0;
    const std::int32_t state = stateOfLine(text);
    if (state == 0) throw MarkovError::atLine(lineNumber, "expected one of the nine symbols or \"-\"");
    return state;
}

}  // namespace

std::string countsText(const CountsFile& file, char separator) {
    const TransitionCounts& counts = file.counts;
    std::string text(kFirstLine);
    text += "\nlines\t" + std::to_string(counts.lines());
    text += "\nfirst\t";
    text += stateText(counts.first());
    text += '\t';
    text += stateText(counts.second());
    text += "\nlast\t";
    text += stateText(counts.beforeLast());
    text += '\t';
    text += stateText(counts.last());
    text += "\nbounds";
    if (file.bounds) {
        for (const double bound : {file.bounds->r0, file.bounds->w1, file.bounds->w2, file.bounds->w3}) {
            text.push_back('\t');
            text += printNumber(bound, separator);
        }
    } else {
        text += "\t-";
    }
    text.push_back('\n');
    text += kColumnHeaders;
    text.push_back('\n');
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        text += symbolOfState(from);
        // The nine symbols' columns, then "other" (state 0) last.
        for (std::int32_t to = 1; to <= kTableSize; ++to) {
            text.push_back('\t');
            text += std::to_string(counts.successors(from, to % kTableSize));
        }
        text.push_back('\n');
    }
    text += kTripleHeaders;
    text.push_back('\n');
    for (std::int32_t a = 1; a <= kStateCount; ++a) {
        for (std::int32_t b = 1; b <= kStateCount; ++b) {
            text += symbolOfState(a);
            text.push_back('\t');
            text += symbolOfState(b);
            for (std::int32_t c = 1; c <= kStateCount; ++c) {
                text.push_back('\t');
                text += std::to_string(counts.triples(a, b, c));
            }
            text.push_back('\n');
        }
    }
    return text;
}

CountsFile readCounts(std::string_view text, char separator) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    if (lines.empty() || lines[0] != kFirstLine)
        throw MarkovError::atLine(1, "expected \"" + std::string(kFirstLine) + "\"");
    if (lines.size() < kLineCount) throw MarkovError::atLine(lines.size() + 1, "the counts are cut short");
    if (lines.size() > kLineCount)
        throw MarkovError::atLine(kLineCount + 1,
                                  "the counts end after " + std::to_string(kLineCount) + " lines");

    CountsFile file;
    std::int64_t lineCount = 0;
    if (!readCount(valueOf(lines[1], "lines", 2), lineCount))
        throw MarkovError::atLine(2, "expected a count of lines");
    const auto twoStates = [&](std::size_t lineNumber, std::string_view key) {
        const std::vector<std::string_view> fields =
            splitAt(valueOf(lines[lineNumber - 1], key, lineNumber), '\t');
        if (fields.size() != 2) throw MarkovError::atLine(lineNumber, "expected two symbols or \"-\"");
        return std::pair{readState(fields[0], lineNumber), readState(fields[1], lineNumber)};
    };
    const auto [first, second] = twoStates(3, "first");
    const auto [beforeLast, last] = twoStates(4, "last");
    const std::string_view bounds = valueOf(lines[4], "bounds", 5);
    if (bounds != "-") {
        const std::vector<std::string_view> fields = splitAt(bounds, '\t');
        if (fields.size() != 4) throw MarkovError::atLine(5, "expected four bounds R0, W1, W2, W3 or \"-\"");
        std::array<double, 4> values{};
        for (std::size_t k = 0; k < 4; ++k) {
            try {
                values[k] = parseNumber(fields[k], separator);
            } catch (const MarkovError& error) {
                throw MarkovError::atLine(kBoundsLine, error.message());
            }
        }
        file.bounds = Bounds{.r0 = values[0], .w1 = values[1], .w2 = values[2], .w3 = values[3]};
    }
    if (lines[5] != kColumnHeaders)
        throw MarkovError::atLine(6, "expected the column headers S4 to W4 and \"other\"");

    SuccessorCounts successors{};
    std::int64_t total = 0;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        const std::size_t lineNumber = static_cast<std::size_t>(from) + 6;
        const std::vector<std::string_view> fields = splitAt(lines[lineNumber - 1], '\t');
        if (fields.size() != static_cast<std::size_t>(kTableSize) + 1 || fields[0] != symbolOfState(from)) {
            throw MarkovError::atLine(lineNumber,
                                      "expected " + std::string(symbolOfState(from)) + " and ten counts");
        }
        for (std::int32_t to = 1; to <= kTableSize; ++to) {
            std::int64_t& count =
                successors[static_cast<std::size_t>(from)][static_cast<std::size_t>(to % kTableSize)];
            if (!readCount(fields[static_cast<std::size_t>(to)], count))
                throw MarkovError::atLine(lineNumber, "expected ten counts");
            if (__builtin_add_overflow(total, count, &total))
                throw MarkovError::atLine(lineNumber, "the counts are too large");
        }
    }
    // What any series has: a successor for at most every line but the last, and no first or last line
    // when it is empty.
    if (total > (lineCount == 0 ? 0 : lineCount - 1))
        throw MarkovError::atLine(2, "more successors are counted than the lines can have");
    if (lineCount == 0 && (first != 0 || last != 0))
        throw MarkovError::atLine(3, "an empty series has no first or last line");
    if (lineCount < 2 && (second != 0 || beforeLast != 0))
        throw MarkovError::atLine(3, "a series of fewer than two lines has no second line");
    if (lineCount == 1 && first != last)
        throw MarkovError::atLine(4, "a series of one line ends with its first line");
    if (lineCount == 2 && (beforeLast != first || last != second))
        throw MarkovError::atLine(4, "a series of two lines ends with its first two");

    if (lines[kFirstTripleLine - 2] != kTripleHeaders)
        throw MarkovError::atLine(kFirstTripleLine - 1, "expected the headers of the triples, S4 to W4");
    TripleCounts triples{};
    std::int64_t tripleTotal = 0;
    for (std::size_t k = 0; k < kTripleCount; ++k) {
        const std::size_t lineNumber = kFirstTripleLine + k;
        const auto a = static_cast<std::int32_t>(k / kStateCount) + 1;
        const auto b = static_cast<std::int32_t>(k % kStateCount) + 1;
        const std::vector<std::string_view> fields = splitAt(lines[lineNumber - 1], '\t');
        if (fields.size() != static_cast<std::size_t>(kStateCount) + 2 || fields[0] != symbolOfState(a) ||
            fields[1] != symbolOfState(b)) {
            throw MarkovError::atLine(lineNumber, "expected " + std::string(symbolOfState(a)) + ", " +
                                                      std::string(symbolOfState(b)) + " and nine counts");
        }
        for (std::int32_t c = 1; c <= kStateCount; ++c) {
            std::int64_t& count = triples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]
                                         [static_cast<std::size_t>(c)];
            if (!readCount(fields[static_cast<std::size_t>(c) + 1], count))
                throw MarkovError::atLine(lineNumber, "expected nine counts");
            if (__builtin_add_overflow(tripleTotal, count, &tripleTotal))
                throw MarkovError::atLine(lineNumber, "the counts are too large");
        }
    }
    if (tripleTotal > (lineCount < 2 ? 0 : lineCount - 2))
        throw MarkovError::atLine(2, "more triples are counted than the lines can have");
    file.counts = TransitionCounts::restore(
        lineCount, {.first = first, .second = second, .beforeLast = beforeLast, .last = last}, successors,
        triples);
    return file;
}

std::size_t lineThatOverflows(const TransitionCounts& counts, const TransitionCounts& next) {
    if (counts.lines() == 0 || next.lines() == 0) return 0;
    std::int64_t sum = 0;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        for (std::int32_t to = 0; to < kTableSize; ++to) {
            const bool across = from == counts.last() && to == next.first();
            if (__builtin_add_overflow(counts.successors(from, to), next.successors(from, to), &sum) ||
                (across && __builtin_add_overflow(sum, 1, &sum)))
                return static_cast<std::size_t>(from) + 6;
        }
    }
    // Then the triples, as append adds them; the two across the cut are at most one more each.
    for (std::int32_t a = 1; a <= kStateCount; ++a) {
        for (std::int32_t b = 1; b <= kStateCount; ++b) {
            for (std::int32_t c = 1; c <= kStateCount; ++c) {
                const bool across =
                    (counts.lines() >= 2 && a == counts.beforeLast() && b == counts.last() &&
                     c == next.first()) ||
                    (next.lines() >= 2 && a == counts.last() && b == next.first() && c == next.second());
                if (__builtin_add_overflow(counts.triples(a, b, c), next.triples(a, b, c), &sum) ||
                    (across && __builtin_add_overflow(sum, 1, &sum)))
                    return kFirstTripleLine + static_cast<std::size_t>(9 * (a - 1) + (b - 1));
            }
        }
    }
    if (__builtin_add_overflow(counts.lines(), next.lines(), &sum)) return 2;
    return 0;
}

}  // namespace markov::batch
