#include "counts_text.h"

#include <charconv>
#include <limits>
#include <vector>

#include "line_rule.h"
#include "markov_error.h"
#include "memory_stores.h"
#include "number_text.h"
#include "state_alphabet.h"
#include "text_split.h"

namespace markov::batch {

namespace {

constexpr std::string_view kFirstLine = "markov-batch counts 1";
constexpr std::string_view kColumnHeaders = "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\tother";
constexpr std::size_t kLineCount = 15;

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
    text += "\nlast\t";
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
    return text;
}

CountsFile readCounts(std::string_view text, char separator) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    if (lines.empty() || lines[0] != kFirstLine)
        throw MarkovError::atLine(1, "expected \"" + std::string(kFirstLine) + "\"");
    if (lines.size() < kLineCount) throw MarkovError::atLine(lines.size() + 1, "the counts are cut short");
    if (lines.size() > kLineCount) throw MarkovError::atLine(kLineCount + 1, "the counts end after 15 lines");

    CountsFile file;
    std::int64_t lineCount = 0;
    if (!readCount(valueOf(lines[1], "lines", 2), lineCount))
        throw MarkovError::atLine(2, "expected a count of lines");
    const std::int32_t first = readState(valueOf(lines[2], "first", 3), 3);
    const std::int32_t last = readState(valueOf(lines[3], "last", 4), 4);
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
    if (lineCount == 1 && first != last)
        throw MarkovError::atLine(4, "a series of one line ends with its first line");
    file.counts = TransitionCounts::restore(lineCount, first, last, successors);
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
    if (__builtin_add_overflow(counts.lines(), next.lines(), &sum)) return 2;
    return 0;
}

}  // namespace markov::batch
