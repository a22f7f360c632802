#include "batch/counts_text.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/counts_relations.h"
#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "model/text_split.h"

namespace markov::batch {

namespace {

constexpr std::size_t kTripleCount = static_cast<std::size_t>(kStateCount) * kStateCount;

// What the lines read so far hold.
struct Reading {
    char separator = '.';
    std::int64_t lineCount = 0;
    TransitionCounts::Ends ends;
    std::optional<Bounds> bounds;
    SuccessorCounts successors{};
    std::int64_t successorTotal = 0;
    TripleCounts triples{};
    std::int64_t tripleTotal = 0;
};

enum class Kind {
    kFixed,  // exactly `text`
    kKeyed,  // `name`, a tab and a value
    kRows,   // `rows` lines alike, one for each symbol or pair of symbols
};

// Reads a line's value (kKeyed) or the whole line (kRows), row `row` of its part, at line `lineNumber`.
using ReadLine = void (*)(Reading& reading, std::string_view text, std::size_t row, std::size_t lineNumber);
// Appends what ReadLine reads back.
using WriteLine = void (*)(const CountsFile& file, std::size_t row, char separator, std::string& text);
// Tests what the lines read so far must agree on, throwing at the line that is wrong.
using CheckLines = void (*)(const Reading& reading);

// One line of the counts format, or one run of rows alike: read, written and checked in the table's order.
struct FormatPart {
    Kind kind;
    std::string_view name;
    std::string_view text = {};      // kFixed: the line
    std::string_view expected = {};  // kFixed: what a failure says the line should be
    std::size_t rows = 1;
    ReadLine read = nullptr;
    WriteLine write = nullptr;
    CheckLines check = nullptr;  // after the part's last line
};

std::string_view stateText(std::int32_t state) {
    return state == 0 ? std::string_view("-") : symbolOfState(state);
}

// A count: decimal digits only, at most int64's largest value.
bool readCount(std::string_view text, std::int64_t& count) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Adds `count` to `total`, refusing a sum past int64's largest value at `lineNumber`.
void addToTotal(std::int64_t& total, std::int64_t count, std::size_t lineNumber) {
    if (__builtin_add_overflow(total, count, &total))
        throw MarkovError::atLine(lineNumber, "the counts are too large");
}

std::int32_t readState(std::string_view text, std::size_t lineNumber) {
    if (text == "-") return 0;
    const std::int32_t state = stateOfLine(text);
    if (state == 0) throw MarkovError::atLine(lineNumber, "expected one of the nine symbols or \"-\"");
    return state;
}

std::pair<std::int32_t, std::int32_t> readTwoStates(std::string_view value, std::size_t lineNumber) {
    const std::vector<std::string_view> fields = splitAt(value, '\t');
    if (fields.size() != 2) throw MarkovError::atLine(lineNumber, "expected two symbols or \"-\"");
    return {readState(fields[0], lineNumber), readState(fields[1], lineNumber)};
}

void writeTwoStates(std::int32_t a, std::int32_t b, std::string& text) {
    text += stateText(a);
    text += '\t';
    text += stateText(b);
}

void readLineCount(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    if (!readCount(value, reading.lineCount))
        throw MarkovError::atLine(lineNumber, "expected a count of lines");
}

void writeLineCount(const CountsFile& file, std::size_t, char, std::string& text) {
    text += std::to_string(file.counts.lines());
}

void readFirst(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    std::tie(reading.ends.first, reading.ends.second) = readTwoStates(value, lineNumber);
}

void writeFirst(const CountsFile& file, std::size_t, char, std::string& text) {
    writeTwoStates(file.counts.first(), file.counts.second(), text);
}

void readLast(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    std::tie(reading.ends.beforeLast, reading.ends.last) = readTwoStates(value, lineNumber);
}

void writeLast(const CountsFile& file, std::size_t, char, std::string& text) {
    writeTwoStates(file.counts.beforeLast(), file.counts.last(), text);
}

void readBounds(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    if (value == "-") return;
    try {
        reading.bounds = boundsFromFields(splitAt(value, '\t'), reading.separator);
    } catch (const MarkovError& error) {
        throw MarkovError::atLine(lineNumber, error.message());
    }
    if (!reading.bounds)
        throw MarkovError::atLine(lineNumber, "expected four bounds R0, W1, W2, W3 or \"-\"");
}

void writeBounds(const CountsFile& file, std::size_t, char separator, std::string& text) {
    if (!file.bounds) {
        text += '-';
        return;
    }
    const Bounds& b = *file.bounds;
    std::string_view before;
    for (const double bound : {b.r0, b.w1, b.w2, b.w3}) {
        text += before;
        text += printNumber(bound, separator);
        before = "\t";
    }
}

// Row `row` of the successors: the counts of state row + 1 followed by each symbol, "other" last.
void readSuccessorRow(Reading& reading, std::string_view line, std::size_t row, std::size_t lineNumber) {
    const auto from = static_cast<std::int32_t>(row) + 1;
    const std::vector<std::string_view> fields = splitAt(line, '\t');
    if (fields.size() != static_cast<std::size_t>(kTableSize) + 1 || fields[0] != symbolOfState(from))
        throw MarkovError::atLine(lineNumber,
                                  "expected " + std::string(symbolOfState(from)) + " and ten counts");
    for (std::int32_t to = 1; to <= kTableSize; ++to) {
        std::int64_t& count = reading.successors[row + 1][static_cast<std::size_t>(to % kTableSize)];
        if (!readCount(fields[static_cast<std::size_t>(to)], count))
            throw MarkovError::atLine(lineNumber, "expected ten counts");
        addToTotal(reading.successorTotal, count, lineNumber);
    }
}

void writeSuccessorRow(const CountsFile& file, std::size_t row, char, std::string& text) {
    const auto from = static_cast<std::int32_t>(row) + 1;
    text += symbolOfState(from);
    // The nine symbols' columns, then "other" (state 0) last.
    for (std::int32_t to = 1; to <= kTableSize; ++to) {
        text.push_back('\t');
        text += std::to_string(file.counts.successors(from, to % kTableSize));
    }
}

// The states a, b of row `row` of the triples: (1, 1), (1, 2) ... (9, 9).
std::pair<std::int32_t, std::int32_t> pairOfTripleRow(std::size_t row) {
    return {static_cast<std::int32_t>(row / kStateCount) + 1,
            static_cast<std::int32_t>(row % kStateCount) + 1};
}

void readTripleRow(Reading& reading, std::string_view line, std::size_t row, std::size_t lineNumber) {
    const auto [a, b] = pairOfTripleRow(row);
    const std::vector<std::string_view> fields = splitAt(line, '\t');
    if (fields.size() != static_cast<std::size_t>(kStateCount) + 2 || fields[0] != symbolOfState(a) ||
        fields[1] != symbolOfState(b)) {
        throw MarkovError::atLine(lineNumber, "expected " + std::string(symbolOfState(a)) + ", " +
                                                  std::string(symbolOfState(b)) + " and nine counts");
    }
    for (std::int32_t c = 1; c <= kStateCount; ++c) {
        std::int64_t& count = reading.triples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]
                                             [static_cast<std::size_t>(c)];
        if (!readCount(fields[static_cast<std::size_t>(c) + 1], count))
            throw MarkovError::atLine(lineNumber, "expected nine counts");
        addToTotal(reading.tripleTotal, count, lineNumber);
    }
}

void writeTripleRow(const CountsFile& file, std::size_t row, char, std::string& text) {
    const auto [a, b] = pairOfTripleRow(row);
    text += symbolOfState(a);
    text.push_back('\t');
    text += symbolOfState(b);
    for (std::int32_t c = 1; c <= kStateCount; ++c) {
        text.push_back('\t');
        text += std::to_string(file.counts.triples(a, b, c));
    }
}

// Declared before the table and defined after it, as they name its lines.
void checkSeries(const Reading& reading);
void checkTriples(const Reading& reading);

// The counts format, line by line. A part's check runs once its lines are read, before the lines after
// it: that order decides which of two faults a text is refused for.
constexpr std::array kFormat{
    FormatPart{.kind = Kind::kFixed,
               .name = "heading",
               .text = "markov-batch counts 2",
               .expected = "\"markov-batch counts 2\""},
    FormatPart{.kind = Kind::kKeyed, .name = "lines", .read = readLineCount, .write = writeLineCount},
    FormatPart{.kind = Kind::kKeyed, .name = "first", .read = readFirst, .write = writeFirst},
    FormatPart{.kind = Kind::kKeyed, .name = "last", .read = readLast, .write = writeLast},
    FormatPart{.kind = Kind::kKeyed, .name = "bounds", .read = readBounds, .write = writeBounds},
    FormatPart{.kind = Kind::kFixed,
               .name = "column headers",
               .text = "\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4\tother",
               .expected = "the column headers S4 to W4 and \"other\""},
    FormatPart{.kind = Kind::kRows,
               .name = "successors",
               .rows = static_cast<std::size_t>(kStateCount),
               .read = readSuccessorRow,
               .write = writeSuccessorRow,
               .check = checkSeries},
    FormatPart{.kind = Kind::kFixed,
               .name = "triple headers",
               .text = "triples\t\tS4\tS3\tS2\tS1\tR0\tW1\tW2\tW3\tW4",
               .expected = "the headers of the triples, S4 to W4"},
    FormatPart{.kind = Kind::kRows,
               .name = "triples",
               .rows = kTripleCount,
               .read = readTripleRow,
               .write = writeTripleRow,
               .check = checkTriples},
};

// The line (from 1) where the part `name` starts.
consteval std::size_t lineOf(std::string_view name) {
    std::size_t line = 1;
    for (const FormatPart& part : kFormat) {
        if (part.name == name) return line;
        line += part.rows;
    }
    throw std::logic_error("the counts format has no such part");
}

constexpr std::size_t kLineCount = [] {
    std::size_t lines = 0;
    for (const FormatPart& part : kFormat)
        lines += part.rows;
    return lines;
}();

static_assert(lineOf("bounds") == kBoundsLine);
static_assert(lineOf("triples") == kFirstTripleLine);

constexpr CountsLines kRelationLines{.lines = lineOf("lines"),
                                     .first = lineOf("first"),
                                     .last = lineOf("last"),
                                     .successors = lineOf("successors"),
                                     .triples = lineOf("triples")};

TransitionCounts restored(const Reading& reading) {
    return TransitionCounts::restore(reading.lineCount, reading.ends, reading.successors, reading.triples);
}

// What any series has: a successor for at most every line but the last, and no first or last line when
// it is empty.
void checkSeries(const Reading& reading) {
    const std::int64_t lines = reading.lineCount;
    const TransitionCounts::Ends& ends = reading.ends;
    if (reading.successorTotal > (lines == 0 ? 0 : lines - 1))
        throw MarkovError::atLine(lineOf("lines"), "more successors are counted than the lines can have");
    if (lines == 0 && (ends.first != 0 || ends.last != 0))
        throw MarkovError::atLine(lineOf("first"), "an empty series has no first or last line");
    if (lines < 2 && (ends.second != 0 || ends.beforeLast != 0))
        throw MarkovError::atLine(lineOf("first"), "a series of fewer than two lines has no second line");
    if (lines == 1 && ends.first != ends.last)
        throw MarkovError::atLine(lineOf("last"), "a series of one line ends with its first line");
    if (lines == 2 && (ends.beforeLast != ends.first || ends.last != ends.second))
        throw MarkovError::atLine(lineOf("last"), "a series of two lines ends with its first two");
    checkPairRelations(restored(reading), kRelationLines);
}

void checkTriples(const Reading& reading) {
    if (reading.tripleTotal > (reading.lineCount < 2 ? 0 : reading.lineCount - 2))
        throw MarkovError::atLine(lineOf("lines"), "more triples are counted than the lines can have");
    checkTripleRelations(restored(reading), kRelationLines);
}

// The value of a "key<TAB>value" line, refusing any other key.
std::string_view valueOf(std::string_view line, std::string_view key, std::size_t lineNumber) {
    if (line.substr(0, key.size()) != key || line.size() == key.size() || line[key.size()] != '\t')
        throw MarkovError::atLine(lineNumber, "expected \"" + std::string(key) + "\" and a tab");
    return line.substr(key.size() + 1);
}

}  // namespace

std::string countsText(const CountsFile& file, char separator) {
    std::string text;
    for (const FormatPart& part : kFormat) {
        for (std::size_t row = 0; row < part.rows; ++row) {
            if (part.kind == Kind::kFixed) text += part.text;
            if (part.kind == Kind::kKeyed) {
                text += part.name;
                text.push_back('\t');
            }
            if (part.write != nullptr) part.write(file, row, separator, text);
            text.push_back('\n');
        }
    }
    return text;
}

CountsFile readCounts(std::string_view text, char separator) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    // A text that does not start as counts is no counts file, whatever its length.
    const FormatPart& heading = kFormat.front();
    if (lines.empty() || lines[0] != heading.text)
        throw MarkovError::atLine(1, "expected " + std::string(heading.expected));
    if (lines.size() < kLineCount) throw MarkovError::atLine(lines.size() + 1, "the counts are cut short");
    if (lines.size() > kLineCount)
        throw MarkovError::atLine(kLineCount + 1,
                                  "the counts end after " + std::to_string(kLineCount) + " lines");

    Reading reading;
    reading.separator = separator;
    std::size_t lineNumber = 1;
    for (const FormatPart& part : kFormat) {
        for (std::size_t row = 0; row < part.rows; ++row, ++lineNumber) {
            const std::string_view line = lines[lineNumber - 1];
            switch (part.kind) {
                case Kind::kFixed:
                    if (line != part.text)
                        throw MarkovError::atLine(lineNumber, "expected " + std::string(part.expected));
                    break;
                case Kind::kKeyed:
                    part.read(reading, valueOf(line, part.name, lineNumber), row, lineNumber);
                    break;
                case Kind::kRows:
                    part.read(reading, line, row, lineNumber);
                    break;
            }
        }
        if (part.check != nullptr) part.check(reading);
    }
    return {.counts = restored(reading), .bounds = reading.bounds};
}

std::size_t lineThatOverflows(const TransitionCounts& counts, const TransitionCounts& next) {
    if (counts.lines() == 0 || next.lines() == 0) return 0;
    std::int64_t sum = 0;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        for (std::int32_t to = 0; to < kTableSize; ++to) {
            const bool across = from == counts.last() && to == next.first();
            if (__builtin_add_overflow(counts.successors(from, to), next.successors(from, to), &sum) ||
                (across && __builtin_add_overflow(sum, 1, &sum)))
                return lineOf("successors") + static_cast<std::size_t>(from - 1);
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
                    return kFirstTripleLine + static_cast<std::size_t>(kStateCount * (a - 1) + (b - 1));
            }
        }
    }
    if (__builtin_add_overflow(counts.lines(), next.lines(), &sum)) return lineOf("lines");
    return 0;
}

}  // namespace markov::batch
