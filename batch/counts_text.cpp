/*
 * Writes counts as text and reads them back, refusing a text whose figures contradict each other.
 * Two tables, one for each version of the format, drive both directions: countsText walks a table
 * calling each part's writer, and readCounts walks the same table calling its readers, which fill
 * one shared Reading. A part's check runs as soon as its last line is read and may use only what
 * earlier lines have filled in. Version 3 goes on after its table with a list of runs of five
 * states, which is read and compared with the pairs and triples once these are known. The last two
 * functions merge counts and find the line whose figure would overflow in a merge.
 */
#include "batch/counts_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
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

// There is one row for each ordered pair of symbols, 9 * 9 = 81, and each row holds the counts of
// the nine third symbols.
constexpr std::size_t kTripleCount = static_cast<std::size_t>(kStateCount) * kStateCount;

// What the lines read so far hold.
struct Reading {
    // Set by readCounts before the first line is read, since the bounds are parsed with it.
    char separator = '.';
    std::int64_t lineCount = 0;
    // Filled by either version's readers, so the checks shared by both versions need not know
    // which one was read.
    TransitionCounts::Ends ends;
    std::optional<Bounds> bounds;
    // Indexed by [from][to], with column 0 for a line that is no symbol. Row 0 stays zero, as the
    // text has no row for it.
    SuccessorCounts successors{};
    // A running sum kept while the rows are read, so that checkSeries can compare it with the line
    // count without adding again. The same holds for tripleTotal and checkTriples.
    std::int64_t successorTotal = 0;
    TripleCounts triples{};
    std::int64_t tripleTotal = 0;
    // Version 3: the first and last four lines' states as written, the sums, the runs.
    std::array<std::int32_t, TupleCounts::kKept> firstFour{};
    // Aligned to the right: the last line is at index 3, and the places of missing lines are in
    // front.
    std::array<std::int32_t, TupleCounts::kKept> lastFour{};
    // Tells a line of nine zero sums from a "-", which both leave `sums` at zero.
    bool hasSums = false;
    std::array<ExactSum, kTableSize> sums{};
    std::int64_t runLines = 0;  // as the runs line says
};

// Decides how readCounts treats a line: compared whole, stripped of its key before the reader sees
// it, or handed to the reader whole with its row number.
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
    // Plain function pointers rather than std::function, so that the tables can be constexpr and
    // line numbers can be computed from them at compile time. They stay null in the fixed parts.
    ReadLine read = nullptr;
    WriteLine write = nullptr;
    CheckLines check = nullptr;  // after the part's last line
};

std::string_view stateText(std::int32_t state) {
    return state == 0 ? std::string_view("-") : symbolOfState(state);
}

// A count: decimal digits only, at most int64's largest value.
bool readCount(std::string_view text, std::int64_t& count) {
    // The first character is tested because from_chars takes a minus sign for a signed type.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
    // Both tests are needed: the error code catches a number past int64's range, and the end
    // pointer catches trailing characters, as in "12x".
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Adds `count` to `total`, refusing a sum past int64's largest value at `lineNumber`.
void addToTotal(std::int64_t& total, std::int64_t count, std::size_t lineNumber) {
    // On overflow the builtin has already stored the wrapped sum in `total`, so the caller's total
    // must not be used after the exception.
    if (__builtin_add_overflow(total, count, &total))
        throw MarkovError::atLine(lineNumber, "the counts are too large");
}

std::int32_t readState(std::string_view text, std::size_t lineNumber) {
    // The dash is tested first because stateOfLine gives 0 for a text that is no symbol, and that
    // 0 has to stay an error here.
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

// Version 3's ends: four states each, "-" for a line that is none or missing; the first lines' states
// first, the last lines' with the last one last.
std::array<std::int32_t, TupleCounts::kKept> readFourStates(std::string_view value, std::size_t lineNumber) {
    const std::vector<std::string_view> fields = splitAt(value, '\t');
    if (fields.size() != TupleCounts::kKept)
        throw MarkovError::atLine(lineNumber, "expected four symbols or \"-\"");
    std::array<std::int32_t, TupleCounts::kKept> states{};
    for (std::size_t i = 0; i < states.size(); ++i)
        states[i] = readState(fields[i], lineNumber);
    return states;
}

void writeStates(const std::array<std::int32_t, TupleCounts::kKept>& states, std::string& text) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (i > 0) text += '\t';
        text += stateText(states[i]);
    }
}

// Also copies the first two states into `ends`, which checkSeries and restored read in both
// versions.
void readFirstFour(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    reading.firstFour = readFourStates(value, lineNumber);
    reading.ends.first = reading.firstFour[0];
    reading.ends.second = reading.firstFour[1];
}

void writeFirstFour(const CountsFile& file, std::size_t, char, std::string& text) {
    std::array<std::int32_t, TupleCounts::kKept> states{};
    const std::vector<std::int32_t> first = file.runs->firstStates();
    // A series of fewer than four lines has fewer first states; the rest of the array stays 0 and
    // is written as "-". A series S1, R0 gives S1, R0, -, - here and -, -, S1, R0 on the last
    // line.
    std::copy(first.begin(), first.end(), states.begin());
    writeStates(states, text);
}

void readLastFour(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    reading.lastFour = readFourStates(value, lineNumber);
    // The states are in the order of the series, so index 3 is the last line and index 2 the one
    // before it.
    reading.ends.beforeLast = reading.lastFour[2];
    reading.ends.last = reading.lastFour[3];
}

void writeLastFour(const CountsFile& file, std::size_t, char, std::string& text) {
    std::array<std::int32_t, TupleCounts::kKept> states{};
    const std::vector<std::int32_t> last = file.runs->lastStates();
    // Copied up to the end of the array, so that a short series leaves its dashes in front, as
    // checkEnds demands.
    std::copy(last.begin(), last.end(), states.end() - static_cast<std::ptrdiff_t>(last.size()));
    writeStates(states, text);
}

void readBounds(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    // Bounds left empty mean a series of symbols; checkedSums later refuses sums for it.
    if (value == "-") return;
    // The number parser's message is kept, but thrown again with the line of the counts text,
    // which the parser does not know.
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
    // Empty before the first bound and a tab from then on, so no tab ends the line.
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
    // Eleven fields: the row's own symbol, nine symbol counts and "other". Checking the symbol as
    // well refuses rows that are out of order.
    if (fields.size() != static_cast<std::size_t>(kTableSize) + 1 || fields[0] != symbolOfState(from))
        throw MarkovError::atLine(lineNumber,
                                  "expected " + std::string(symbolOfState(from)) + " and ten counts");
    for (std::int32_t to = 1; to <= kTableSize; ++to) {
        // The remainder turns column 10, "other", into state 0 and leaves columns 1 to 9 as they
        // are. writeSuccessorRow uses the same mapping.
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
    // Row 10 gives 10 / 9 + 1 = 2 and 10 % 9 + 1 = 2, the pair (2, 2). This is the inverse of 9 (a
    // - 1) + (b - 1), by which failures find the line of a pair.
    return {static_cast<std::int32_t>(row / kStateCount) + 1,
            static_cast<std::int32_t>(row % kStateCount) + 1};
}

void readTripleRow(Reading& reading, std::string_view line, std::size_t row, std::size_t lineNumber) {
    const auto [a, b] = pairOfTripleRow(row);
    const std::vector<std::string_view> fields = splitAt(line, '\t');
    // Two symbols and nine counts. There is no "other" column: triples holding a line that is no
    // symbol are left to the relations between triples and pairs.
    if (fields.size() != static_cast<std::size_t>(kStateCount) + 2 || fields[0] != symbolOfState(a) ||
        fields[1] != symbolOfState(b)) {
        throw MarkovError::atLine(lineNumber, "expected " + std::string(symbolOfState(a)) + ", " +
                                                  std::string(symbolOfState(b)) + " and nine counts");
    }
    for (std::int32_t c = 1; c <= kStateCount; ++c) {
        std::int64_t& count = reading.triples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]
                                             [static_cast<std::size_t>(c)];
        // The count for c stands at field c + 1, behind the two symbols in fields 0 and 1.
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

void readSums(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    // Leaves hasSums false; whether a dash is right here depends on the bounds and is decided in
    // checkedSums.
    if (value == "-") return;
    const std::vector<std::string_view> fields = splitAt(value, '\t');
    if (fields.size() != static_cast<std::size_t>(kStateCount))
        throw MarkovError::atLine(lineNumber, "expected nine exact sums or \"-\"");
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        const std::optional<ExactSum> sum = readExactSumText(fields[static_cast<std::size_t>(s - 1)]);
        if (!sum)
            throw MarkovError::atLine(lineNumber, "expected the exact sum of " +
                                                      std::string(symbolOfState(s)) +
                                                      " as a hexadecimal number such as 0x19p-1");
        reading.sums[static_cast<std::size_t>(s)] = *sum;
    }
    reading.hasSums = true;
}

void writeSums(const CountsFile& file, std::size_t, char, std::string& text) {
    if (!file.sums) {
        text += '-';
        return;
    }
    // Written as exact sums rather than rounded decimals, in the form readExactSumText takes back.
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        if (s > 1) text += '\t';
        text += exactSumText(file.sums->sum(s));
    }
}

void readRunLines(Reading& reading, std::string_view value, std::size_t, std::size_t lineNumber) {
    // The number is only stored here. readCounts compares it with the lines that are left once the
    // table has been walked.
    if (!readCount(value, reading.runLines))
        throw MarkovError::atLine(lineNumber, "expected a count of lines");
}

void writeRunLines(const CountsFile& file, std::size_t, char, std::string& text) {
    // Counts the runs that occur, which must equal the number of lines countsText writes after the
    // table; both therefore leave out zero counts.
    const std::vector<std::int64_t> runs = file.runs->counts(TupleCounts::kLongestTuple);
    text += std::to_string(std::count_if(runs.begin(), runs.end(), [](std::int64_t n) { return n > 0; }));
}

// Declared before the table and defined after it, as they name its lines.
void checkSeries(const Reading& reading);
// Runs after the last triple row, when the successors have already passed checkSeries.
void checkTriples(const Reading& reading);
// Runs right after the "last" line of version 3, the first point where the line count and both
// ends are known.
void checkEnds(const Reading& reading);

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

// Version 3: its ends of four lines, then the sums and the runs, whose lines follow the table's.
constexpr std::array kFormat3{
    FormatPart{.kind = Kind::kFixed,
               .name = "heading",
               .text = "markov-batch counts 3",
               .expected = "\"markov-batch counts 3\""},
    FormatPart{.kind = Kind::kKeyed, .name = "lines", .read = readLineCount, .write = writeLineCount},
    FormatPart{.kind = Kind::kKeyed, .name = "first", .read = readFirstFour, .write = writeFirstFour},
    FormatPart{.kind = Kind::kKeyed,
               .name = "last",
               .read = readLastFour,
               .write = writeLastFour,
               .check = checkEnds},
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
    FormatPart{.kind = Kind::kKeyed, .name = "sums", .read = readSums, .write = writeSums},
    FormatPart{.kind = Kind::kKeyed, .name = "runs", .read = readRunLines, .write = writeRunLines},
};

// The line (from 1) where the part `name` starts.
consteval std::size_t lineOf(std::string_view name) {
    // Walks the version 2 table only, yet its answers hold for version 3 as well, because the two
    // tables have the same number of rows in each part up to the triples. A part added before the
    // triples in one table must be added in the other.
    std::size_t line = 1;
    for (const FormatPart& part : kFormat) {
        if (part.name == name) return line;
        line += part.rows;
    }
    // As the function is consteval, reaching this throw stops the compilation, so a misspelt part
    // name cannot become a wrong line number at run time.
    throw std::logic_error("the counts format has no such part");
}

// The sum of the rows, 97 for version 2: six single lines before the 9 successor rows, one header
// line and 81 triple rows. Version 3 has 99, with the sums and the runs line; the runs themselves
// are not part of the table.
constexpr std::size_t linesOf(std::span<const FormatPart> format) {
    std::size_t lines = 0;
    for (const FormatPart& part : format)
        lines += part.rows;
    return lines;
}

static_assert(lineOf("bounds") == kBoundsLine);
static_assert(lineOf("triples") == kFirstTripleLine);
static_assert(linesOf(kFormat) + 1 == kSumsLine && linesOf(kFormat3) == kRunsLine);

// checkPairRelations and checkTripleRelations know nothing of the tables and get the lines to name
// in their failures from here.
constexpr CountsLines kRelationLines{.lines = lineOf("lines"),
                                     .first = lineOf("first"),
                                     .last = lineOf("last"),
                                     .successors = lineOf("successors"),
                                     .triples = lineOf("triples")};

// Called for both relation checks and once more for the result. When checkSeries calls it the
// triples have not been read and are still zero, so only the pairs and the ends may be judged
// then.
TransitionCounts restored(const Reading& reading) {
    return TransitionCounts::restore(reading.lineCount, reading.ends, reading.successors, reading.triples);
}

// What any series has: a successor for at most every line but the last, and no first or last line when
// it is empty.
void checkSeries(const Reading& reading) {
    const std::int64_t lines = reading.lineCount;
    const TransitionCounts::Ends& ends = reading.ends;
    // A series of 5 lines has 4 pairs, and those that start from a line that is no symbol are not
    // counted, so the total may be lower but not higher. The case of 0 lines is separate because
    // lines - 1 would be -1.
    if (reading.successorTotal > (lines == 0 ? 0 : lines - 1))
        throw MarkovError::atLine(lineOf("lines"), "more successors are counted than the lines can have");
    if (lines == 0 && (ends.first != 0 || ends.last != 0))
        throw MarkovError::atLine(lineOf("first"), "an empty series has no first or last line");
    if (lines < 2 && (ends.second != 0 || ends.beforeLast != 0))
        throw MarkovError::atLine(lineOf("first"), "a series of fewer than two lines has no second line");
    if (lines == 1 && ends.first != ends.last)
        throw MarkovError::atLine(lineOf("last"), "a series of one line ends with its first line");
    // With two lines, the one before the last is the first and the last is the second, so both
    // ends must name the same pair. From three lines on they may differ, and checkPairRelations
    // judges them.
    if (lines == 2 && (ends.beforeLast != ends.first || ends.last != ends.second))
        throw MarkovError::atLine(lineOf("last"), "a series of two lines ends with its first two");
    // Comes last because the sums in the relations cannot overflow only when the successors add up
    // to less than the lines, which the first test has established.
    checkPairRelations(restored(reading), kRelationLines);
}

void checkTriples(const Reading& reading) {
    // A series of L lines has L - 2 triples, and none below two lines. Triples with a line that is
    // no symbol are not counted, so fewer is allowed.
    if (reading.tripleTotal > (reading.lineCount < 2 ? 0 : reading.lineCount - 2))
        throw MarkovError::atLine(lineOf("lines"), "more triples are counted than the lines can have");
    checkTripleRelations(restored(reading), kRelationLines);
}

// The four lines at each end as far as the series has them: "-" past its lines, and where the first four
// and the last four are the same lines, the same states.
void checkEnds(const Reading& reading) {
    const auto kept = static_cast<std::int64_t>(TupleCounts::kKept);
    const std::int64_t lines = reading.lineCount;
    // For 2 lines, k runs over 2 and 3: firstFour must be 0 at indexes 2 and 3, and lastFour at 1
    // and 0. With four lines or more the loop does not run.
    for (std::int64_t k = std::min(lines, kept); k < kept; ++k) {
        if (reading.firstFour[static_cast<std::size_t>(k)] != 0)
            throw MarkovError::atLine(lineOf("first"), "a series of " + std::to_string(lines) +
                                                           " lines has no line " + std::to_string(k + 1));
        if (reading.lastFour[static_cast<std::size_t>(kept - 1 - k)] != 0)
            throw MarkovError::atLine(lineOf("last"), "a series of " + std::to_string(lines) +
                                                          " lines has no line " + std::to_string(k + 1) +
                                                          " before its last");
    }
    // Line k, counted from 0, stands at index k of the first four and at k - lines + 4 of the last
    // four. With 6 lines, k is 2 and 3, and these are compared with indexes 0 and 1 of lastFour.
    // From 8 lines on the two ends share no line and the loop does not run.
    for (std::int64_t k = std::max<std::int64_t>(0, lines - kept); k < std::min(lines, kept); ++k) {
        if (reading.firstFour[static_cast<std::size_t>(k)] !=
            reading.lastFour[static_cast<std::size_t>(k - lines + kept)])
            throw MarkovError::atLine(lineOf("last"), "line " + std::to_string(k + 1) + " of " +
                                                          std::to_string(lines) +
                                                          " is among both the first and the last four, with "
                                                          "two states");
    }
}

// The runs of five lines, one per line after the runs line: in the order of their states, each once.
std::vector<std::int64_t> readRuns(const Reading& reading, std::span<const std::string_view> lines,
                                   std::size_t firstLine) {
    // One place for each run of five states out of ten, 10 to the power of 5. The five states are
    // the decimal digits of the index.
    std::vector<std::int64_t> runs(std::size_t{100'000}, 0);
    std::int64_t total = 0;
    std::size_t before = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t lineNumber = firstLine + i;
        const std::vector<std::string_view> fields = splitAt(lines[i], '\t');
        if (fields.size() != TupleCounts::kLongestTuple + 1)
            throw MarkovError::atLine(lineNumber, "expected five symbols or \"-\" and a count");
        // The first state becomes the highest digit: the states 1, 0, 9, 5, 5 give the code 10955.
        // The order of the codes is thus the order of the states.
        std::size_t code = 0;
        for (std::size_t f = 0; f < TupleCounts::kLongestTuple; ++f)
            code = code * 10 + static_cast<std::size_t>(readState(fields[f], lineNumber));
        std::int64_t count = 0;
        // A run that does not occur has no line at all, so a written 0 is refused and a series has
        // a single way of being written.
        if (!readCount(fields.back(), count) || count == 0)
            throw MarkovError::atLine(lineNumber, "expected a count of at least 1");
        // Strictly rising codes also rule out duplicates, so no count is overwritten below. The
        // first line is exempt because its code may be 0, five lines that are no symbol, which
        // would not exceed the starting value of `before`.
        if (i > 0 && code <= before)
            throw MarkovError::atLine(lineNumber,
                                      "the runs are written in the order of their states, each once");
        before = code;
        runs[code] = count;
        addToTotal(total, count, lineNumber);
    }
    // Every line from the fifth on ends one run.
    const std::int64_t expected = std::max<std::int64_t>(0, reading.lineCount - TupleCounts::kKept);
    // Tested before the runs are restored: 7 lines need runs adding up to 3, and a series of four
    // lines or fewer needs none.
    if (total != expected)
        throw MarkovError::atLine(kRunsLine, "the runs of five lines add up to " + std::to_string(total) +
                                                 ", where a series of " + std::to_string(reading.lineCount) +
                                                 " lines has " + std::to_string(expected));
    return runs;
}

TupleCounts restoredRuns(const Reading& reading, const std::vector<std::int64_t>& runs) {
    // Only the states of lines that exist are passed on. Left in, the dashes that pad a short
    // series would look like lines that are no symbol.
    const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(reading.lineCount, TupleCounts::kKept));
    const std::vector<std::int32_t> first(reading.firstFour.begin(),
                                          reading.firstFour.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::vector<std::int32_t> last(reading.lastFour.end() - static_cast<std::ptrdiff_t>(kept),
                                         reading.lastFour.end());
    return TupleCounts::restore(reading.lineCount, first, last, runs);
}

// The runs chain into one series: each run of four lines but the last is followed by a line as often as
// each but the first follows one. And the pairs and triples the runs make are those counted.
void checkRunRelations(const Reading& reading, const TupleCounts& runs) {
    // The runs are held against three things already known: their own overlap, the successors and
    // the triples. The messages name the runs line, as no single run can be blamed.
    const std::vector<std::int64_t> longest = runs.counts(TupleCounts::kLongestTuple);
    const std::vector<std::int64_t> followed = runs.counts(TupleCounts::kKept);
    const std::size_t fours = followed.size();
    for (std::size_t four = 0; four < fours; ++four) {
        std::int64_t following = 0;
        // Adds up the runs of five that end in these four states by trying each state in front:
        // for the four states 1234 and 3 in front, the code is 3 * 10000 + 1234 = 31234.
        for (std::size_t before = 0; before < 10; ++before)
            following += longest[before * fours + four];
        // The first four lines follow no line, so no run of five ends in them, and that one
        // occurrence is added by hand. Below four lines there is no such run.
        if (reading.lineCount >= TupleCounts::kKept) {
            std::size_t first = 0;
            for (const std::int32_t state : reading.firstFour)
                first = first * 10 + static_cast<std::size_t>(state);
            following += first == four ? 1 : 0;
        }
        if (following != followed[four])
            throw MarkovError::atLine(kRunsLine, "the runs of five lines do not chain into one series");
    }
    // Pairs are indexed by 10 a + b. b starts at 0 because the successors keep a column for lines
    // that are no symbol, while a starts at 1 because they keep no row for them.
    const std::vector<std::int64_t> pairs = runs.counts(2);
    for (std::int32_t a = 1; a <= kStateCount; ++a)
        for (std::int32_t b = 0; b < kTableSize; ++b)
            if (pairs[static_cast<std::size_t>(a * 10 + b)] !=
                reading.successors[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)])
                throw MarkovError::atLine(
                    kRunsLine, "the runs of five lines disagree with the successors of " +
                                   std::string(symbolOfState(a)) + " on line " +
                                   std::to_string(lineOf("successors") + static_cast<std::size_t>(a - 1)));
    // Here all three states start at 1, since the triples in the text are of symbols only.
    const std::vector<std::int64_t> triples = runs.counts(3);
    for (std::int32_t a = 1; a <= kStateCount; ++a)
        for (std::int32_t b = 1; b <= kStateCount; ++b)
            for (std::int32_t c = 1; c <= kStateCount; ++c)
                if (triples[static_cast<std::size_t>(a * 100 + b * 10 + c)] !=
                    reading.triples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]
                                   [static_cast<std::size_t>(c)])
                    throw MarkovError::atLine(
                        kRunsLine,
                        "the runs of five lines disagree with the triples on line " +
                            std::to_string(kFirstTripleLine +
                                           static_cast<std::size_t>(kStateCount * (a - 1) + (b - 1))));
}

// Sums for numbers and none for symbols; a state without lines sums to 0, and each state's mean is one of
// its own observations' values, as the mean of numbers in an interval is.
StateSums checkedSums(const Reading& reading, const TransitionCounts& counts) {
    // Also what makes it right to dereference the bounds further down: readCounts calls this when
    // bounds or sums are there, and past this test both are.
    if (reading.hasSums != reading.bounds.has_value())
        throw MarkovError::atLine(
            kSumsLine, reading.bounds ? "numbers have nine sums" : "symbols have no sums: expected \"-\"");
    std::array<std::int64_t, kTableSize> lines{};
    // The last line has no successor, so singles leaves it out and it is added to its own state.
    for (std::int32_t s = 1; s <= kStateCount; ++s)
        lines[static_cast<std::size_t>(s)] = counts.singles(s) + (counts.last() == s ? 1 : 0);
    const StateSums sums = StateSums::restore(lines, reading.sums);
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        const std::string symbol(symbolOfState(s));
        const std::optional<double> mean = sums.mean(s);
        if (!mean) {
            // Compared as an exact sum, with no tolerance: a state in which no line stands has
            // nothing that could have been rounded.
            if (!(sums.sum(s) == ExactSum{}))
                throw MarkovError::atLine(kSumsLine,
                                          "the sum of " + symbol + " is not 0, but no line is " + symbol);
        } else if (stateOf(*mean, *reading.bounds) != s) {
            throw MarkovError::atLine(
                kSumsLine, "the sum of " + symbol + " gives a mean outside " + symbol + "'s bounds");
        }
    }
    return sums;
}

// The value of a "key<TAB>value" line, refusing any other key.
std::string_view valueOf(std::string_view line, std::string_view key, std::size_t lineNumber) {
    // substr shortens itself for a line shorter than the key, and the size is compared before the
    // character after the key is read. That character must be the tab, so a longer word beginning
    // with the key is refused.
    if (line.substr(0, key.size()) != key || line.size() == key.size() || line[key.size()] != '\t')
        throw MarkovError::atLine(lineNumber, "expected \"" + std::string(key) + "\" and a tab");
    return line.substr(key.size() + 1);
}

}  // namespace

std::string countsText(const CountsFile& file, char separator) {
    // Version 3 needs runs, and sums exactly when there are bounds, because checkedSums would
    // refuse the text otherwise. In the other cases version 2 is written, which leaves runs and
    // sums out.
    const bool third = file.runs && (file.sums.has_value() == file.bounds.has_value());
    const std::span<const FormatPart> format = third ? std::span<const FormatPart>(kFormat3) : kFormat;
    std::string text;
    for (const FormatPart& part : format) {
        for (std::size_t row = 0; row < part.rows; ++row) {
            if (part.kind == Kind::kFixed) text += part.text;
            if (part.kind == Kind::kKeyed) {
                text += part.name;
                text.push_back('\t');
            }
            // A fixed part has no writer; its text has already been added above.
            if (part.write != nullptr) part.write(file, row, separator, text);
            text.push_back('\n');
        }
    }
    if (!third) return text;
    // Going through the codes upwards gives the strictly rising order that readRuns demands, and
    // leaving out zeros gives the number of lines that writeRunLines announced.
    const std::vector<std::int64_t> runs = file.runs->counts(TupleCounts::kLongestTuple);
    for (std::size_t code = 0; code < runs.size(); ++code) {
        if (runs[code] == 0) continue;
        // Takes the states off the code from the highest digit down: 10955 / 10000 % 10 = 1, then
        // 10955 / 1000 % 10 = 0, and so on to 5.
        for (std::size_t digit = 10'000; digit > 0; digit /= 10) {
            text += stateText(static_cast<std::int32_t>(code / digit % 10));
            text.push_back('\t');
        }
        text += std::to_string(runs[code]);
        text.push_back('\n');
    }
    return text;
}

CountsFile readCounts(std::string_view text, char separator) {
    std::vector<std::string_view> lines;
    // The views point into `text`, and so do the fields split from them, so nothing is copied
    // while the lines are checked.
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    // A text that does not start as counts is no counts file, whatever its length.
    const bool third = !lines.empty() && lines[0] == kFormat3.front().text;
    const std::span<const FormatPart> format = third ? std::span<const FormatPart>(kFormat3) : kFormat;
    const FormatPart& heading = kFormat.front();
    if (lines.empty() || (!third && lines[0] != heading.text))
        throw MarkovError::atLine(
            1, "expected " + std::string(heading.expected) + " or " + std::string(kFormat3.front().expected));
    const std::size_t lineCount = linesOf(format);
    // Tested before the walk, which then indexes `lines` without further checks. The failure names
    // the first line that is missing.
    if (lines.size() < lineCount) throw MarkovError::atLine(lines.size() + 1, "the counts are cut short");
    // Version 3 may go on after its table, by a number of lines known only when the runs line has
    // been read; it is tested below.
    if (!third && lines.size() > lineCount)
        throw MarkovError::atLine(lineCount + 1,
                                  "the counts end after " + std::to_string(lineCount) + " lines");

    Reading reading;
    reading.separator = separator;
    // Runs on across the parts, so it is the line's number in the whole text. It starts at 1,
    // hence the - 1 in the index.
    std::size_t lineNumber = 1;
    for (const FormatPart& part : format) {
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
        // Inside the loop, so that a contradiction in the successors is reported before a
        // malformed triple row further down.
        if (part.check != nullptr) part.check(reading);
    }
    CountsFile file{.counts = restored(reading), .bounds = reading.bounds};
    if (!third) return file;

    // The conversion keeps the value, since readCount takes no negative number.
    const auto runLines = static_cast<std::uint64_t>(reading.runLines);
    const std::size_t left = lines.size() - lineCount;
    // The lines left are compared with the announced number instead of adding that number to
    // lineCount, which could wrap for a huge count. The sum below is formed only when the number
    // is smaller than `left`.
    if (left < runLines) throw MarkovError::atLine(lines.size() + 1, "the counts are cut short");
    if (left > runLines) {
        throw MarkovError::atLine(lineCount + runLines + 1,
                                  "the counts end after " + std::to_string(lineCount + runLines) + " lines");
    }
    const std::vector<std::int64_t> runs =
        readRuns(reading, std::span<const std::string_view>(lines).subspan(lineCount), lineCount + 1);
    file.runs = restoredRuns(reading, runs);
    // Needs the restored runs, as it asks them for their runs of four, three and two states.
    checkRunRelations(reading, *file.runs);
    // Calls the check when only one of the two is there as well, so that the mismatch is refused.
    // A series of symbols with a dash for its sums skips it and has no sums.
    if (reading.bounds || reading.hasSums) file.sums = checkedSums(reading, file.counts);
    return file;
}

void appendCounts(CountsFile& whole, const CountsFile& next) {
    // Works on a copy, so that `whole` keeps its old figures if one of the appends throws. The
    // bounds stay those of `whole` and are not compared with those of `next`; that is left to the
    // caller.
    CountsFile merged = whole;
    merged.counts.append(next.counts);
    if (merged.runs && next.runs) {
        // Runs are kept only when both sides have them. Otherwise they would cover just a part of
        // the merged lines and disagree with its counts; the sums are treated alike.
        merged.runs->append(*next.runs);
    } else {
        merged.runs.reset();
    }
    if (merged.sums && next.sums) {
        merged.sums->append(*next.sums);
    } else {
        merged.sums.reset();
    }
    whole = std::move(merged);
}

std::size_t lineThatOverflows(const TransitionCounts& counts, const TransitionCounts& next) {
    // Nothing is added when one side is empty, and there is no pair across the cut. The result 0
    // means that the merge fits, as line numbers start at 1.
    if (counts.lines() == 0 || next.lines() == 0) return 0;
    std::int64_t sum = 0;
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        for (std::int32_t to = 0; to < kTableSize; ++to) {
            // Joining makes one pair more than the two sides hold: the last line of `counts`
            // followed by the first of `next`. That one can be what tips a count already at
            // int64's largest value.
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
                // The first triple across the cut takes two lines before it and one after, the
                // second one line before and two after, hence the separate tests on the number of
                // lines.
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
    // The line count has its own test, because lines that are no symbol add to it without adding
    // to the counts above.
    if (__builtin_add_overflow(counts.lines(), next.lines(), &sum)) return lineOf("lines");
    return 0;
}

}  // namespace markov::batch
