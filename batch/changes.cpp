#include "batch/changes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "batch/commands.h"
#include "batch/csv_rows.h"
#include "batch/decimal_difference.h"
#include "batch/shown_cell.h"
#include "model/markov_error.h"
#include "model/number_text.h"

namespace markov::batch {

namespace {

// A level as read: its double, and where its text is in fixed notation of at most 18 digits, its exact
// decimal.
struct Level {
    double number = 0.0;
    Decimal exact{.digits = 0, .scale = -1};  // a scale of -1: no such decimal

    bool decimal() const { return exact.scale >= 0; }
};

// A level held for --reverse, with the line it came from for the messages.
struct HeldLevel {
    Level level;
    std::int64_t line = 0;
};

// A change's text and its line end.
constexpr std::size_t kMostChangeBytes = std::max(kMostDecimalDifferenceLength, kMaxNumberTextLength) + 1;

// Decimals whose digits and power of ten are both exact doubles: their quotient is the correctly rounded
// value, as parseNumber gives it.
constexpr std::int64_t kMostExactDigits = std::int64_t{1} << 53;
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// Whether a trimmed text has parseNumber's grammar, its first `separator` read as the point: only such
// texts need parseNumber, whose refusal is an exception with a message.
bool hasNumberGrammar(std::string_view text, char separator) {
    const std::size_t point = separator == '.' ? std::string_view::npos : text.find(separator);
    const auto at = [&](std::size_t i) { return i == point ? '.' : text[i]; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (at(i) == '+' || at(i) == '-')) ++i;
    std::size_t digits = 0;
    for (; i < n && isDigit(at(i)); ++i)
        ++digits;
    if (i < n && at(i) == '.') {
        for (++i; i < n && isDigit(at(i)); ++i)
            ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (at(i) == 'e' || at(i) == 'E')) {
        ++i;
        if (i < n && (at(i) == '+' || at(i) == '-')) ++i;
        if (i == n || !isDigit(at(i))) return false;
        while (i < n && isDigit(at(i)))
            ++i;
    }
    return i == n;
}

// How many lines a field's line ends make: LF, CR LF and a lone CR each one.
std::int64_t lineEndsIn(std::string_view text) {
    // Nearly every field has none: first a test of 8 bytes at a time for any byte below 14, exact for
    // whether there is one.
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::uint64_t below = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        below |= (word - kOnes * 14) & ~word & kHighBits;
    }
    for (; i < text.size(); ++i)
        below |= static_cast<unsigned char>(text[i]) < 14;
    if (below == 0) return 0;
    std::int64_t count = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))) ++count;
    }
    return count;
}

// The cells of the row being read, held in one buffer that keeps its capacity from row to row. Every cell
// is kept until the column is chosen; after that only the first and the column's, which are all that the
// changes and their messages read, while the others are only counted.
class RowCells {
  public:
    // From the next row on, only the first cell and cell `column` are kept.
    void keepOnlyFromNextRow(std::size_t column) { chosen_ = column; }
    void add(std::string_view text) {
        if (keepAll_ || count_ == 0 || count_ == column_) {
            kept_.push_back(Span{.begin = bytes_.size(), .size = text.size()});
            bytes_.append(text);
        }
        ++count_;
    }
    void clear() {
        bytes_.clear();
        kept_.clear();
        count_ = 0;
        if (chosen_) {
            keepAll_ = false;
            column_ = *chosen_;
        }
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Cell k: any while every cell is kept, else the first or the column's.
    std::string_view operator[](std::size_t k) const {
        const Span& span = kept_[keepAll_ || k == 0 ? k : 1];
        return std::string_view(bytes_).substr(span.begin, span.size);
    }

  private:
    struct Span {
        std::size_t begin = 0;
        std::size_t size = 0;
    };
    std::string bytes_;
    std::vector<Span> kept_;
    std::size_t count_ = 0;
    bool keepAll_ = true;
    std::size_t column_ = 0;
    std::optional<std::size_t> chosen_;
};

// A header's name as --list-columns prints it: whole, its quotes gone, and only what a terminal would obey
// or hide escaped, as in messages (controls, bytes of no UTF-8 character, the mark, direction overrides).
std::string listedName(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = detail::utf8Character(text, i, code);
        if (length == 0) {
            result += detail::escapedCharacter(static_cast<unsigned char>(text[i++]));
        } else {
            if (detail::shownByCode(code)) {
                result += detail::escapedCharacter(code);
            } else {
                result.append(text.substr(i, length));
            }
            i += length;
        }
    }
    return result;
}

// How a message says which columns a row without names offers.
std::string columnsToChoose(std::size_t count) {
    if (count == 1) return "1 column, which needs no --column";
    const std::string n = std::to_string(count);
    return n + " columns: choose one by its number, --column 1 to " + n;
}

class ChangesReader {
  public:
    ChangesReader(const ChangesOptions& options, Output& out) : options_(options), out_(out) {}

    // CsvRows' sink: the fields and rows' ends as read.
    void field(std::string_view text) {
        if (failure_) return;
        try {
            cells_.add(text);
        } catch (...) {
            failure_ = std::current_exception();
            return;
        }
        // A line end inside a quoted field is a line of the file too.
        embeddedLines_ += lineEndsIn(text);
    }
    void plainField(std::string_view text) {
        if (failure_) return;
        try {
            cells_.add(text);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    void row(int terminator) {
        const bool secondHalfOfCrLf = cells_.empty() && previousTerminator_ == '\r' && terminator == '\n';
        previousTerminator_ = terminator;
        if (secondHalfOfCrLf) return;
        ++line_;
        const std::int64_t line = line_;
        line_ += embeddedLines_;
        embeddedLines_ = 0;
        if (!failure_ && !finished_) {
            try {
                take(cells_, line);
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        cells_.clear();
    }
    bool wantsMore() const { return !failure_ && !finished_; }

    // The first failure, if any; the callbacks do nothing once there is one (no exception may cross the
    // parser's C code).
    const std::exception_ptr& failure() const { return failure_; }

    // True once --list-columns has printed the names: the rest of the input is not needed.
    bool finished() const { return finished_; }

    // At the end of the input, for --reverse: the held levels' changes, bottom up, then the failure of
    // the lowest row that stopped them, if one did.
    void finish() {
        if (!options_.reverse) return;
        for (auto held = held_.rbegin(); held != held_.rend(); ++held)
            accept(held->level, held->line);
        held_.clear();
        if (stop_) std::rethrow_exception(stop_);
    }

    // The line that a field begun now would start on: the rows' lines so far and those inside this
    // row's fields.
    std::int64_t nextFieldLine() const { return line_ + 1 + embeddedLines_; }

    ChangesResult result() const {
        ChangesResult result{.skipped = skipped_, .written = written_, .noChange = {}};
        if (written_ > 0 || options_.listColumns) return result;
        result.noChange = !columnIndex_  ? "no change to print: the file is empty"
                          : levels_ == 0 ? "no change to print: column " + columnName_ + " holds no level"
                                         : "no change to print: column " + columnName_ +
                                               " holds one level, and a change needs two";
        return result;
    }

  private:
    void take(const RowCells& cells, std::int64_t line) {
        if (options_.listColumns) {
            listColumns(cells, line);
            finished_ = true;
            return;
        }
        if (!columnIndex_) {
            chooseColumn(cells, line);
            if (headerRow_) return;
        }
        if (headerRow_ && cells.size() > headerFields_) {
            return stop(MarkovError::atLine(line, "the row has " + std::to_string(cells.size()) +
                                                      " fields, the header " +
                                                      std::to_string(headerFields_)));
        }
        const std::size_t index = *columnIndex_;
        const std::string_view cell = index < cells.size() ? trimmed(cells[index]) : std::string_view();
        std::optional<Level> level = read(cell);
        if (!level) {
            if (options_.skipMissing) {
                ++skipped_;
                return;
            }
            // A gap is what --skip-missing is for; a short row more likely means another column.
            const std::string skipHint = " (--skip-missing skips such rows)";
            const std::string what = cells.empty()           ? "the line is empty" + skipHint
                                     : index >= cells.size() ? "the row has no such column"
                                     : cell.empty()          ? "the cell is empty" + skipHint
                                     : cell == "NA"          ? "the cell is NA" + skipHint
                                                    : quotedCell(cell) + " is no number" + commaHint(cell);
            return stop(
                MarkovError::atLine(line, "column " + columnName_ + ": " + what + delimiterHint(cells)));
        }
        if (options_.change == ChangesOptions::Change::Log && level->number <= 0) {
            return stop(MarkovError::atLine(
                line, "column " + columnName_ + ": a level of " + shownCell(cell) + " has no logarithm"));
        }
        if (options_.reverse) {
            held_.push_back(HeldLevel{.level = *level, .line = line});
        } else {
            accept(*level, line);
        }
    }

    // The next level in time order: its change from the one before is written.
    void accept(const Level& level, std::int64_t line) {
        ++levels_;
        if (previous_) {
            writeChange(*previous_, level, line);
            ++written_;
        }
        previous_ = level;
    }

    // A row that ends the changes. Read top down it fails at once; bottom up it fails once the rows
    // below it are taken, and the rows above it are never reached, so they need not be held.
    void stop(const MarkovError& error) {
        if (!options_.reverse) throw error;
        held_.clear();
        stop_ = std::make_exception_ptr(error);
    }

    // --list-columns: the first row's names, one per line, trimmed as --column matches them; an empty name
    // keeps its line, so that line N names column N.
    void listColumns(const RowCells& cells, std::int64_t line) {
        if (cells.empty()) throw MarkovError::atLine(line, "there is no header: the line is empty");
        if (options_.header == ChangesOptions::Header::No)
            throw MarkovError::atLine(
                line, "there is no header (--header no); the first row has " + columnsToChoose(cells.size()));
        if (options_.header == ChangesOptions::Header::Auto && [&] {
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    const std::string_view text = trimmed(cells[k]);
                    if (!text.empty() && text != "NA" && !read(text)) return false;
                }
                return true;
            }()) {
            throw MarkovError::atLine(line,
                                      "there is no header: the first row is numbers, not names; it has " +
                                          columnsToChoose(cells.size()));
        }
        for (std::size_t k = 0; k < cells.size(); ++k)
            out_.write(listedName(trimmed(cells[k])) + "\n");
    }

    void chooseColumn(const RowCells& cells, std::int64_t line) {
        const std::string& wanted = options_.column;
        bool byName = false;
        std::size_t index = 0;
        if (wanted.empty()) {
            if (cells.size() > 1) {
                throw MarkovError::atLine(line, "the file has " + std::to_string(cells.size()) +
                                                    " columns: choose one with --column N or --column NAME");
            }
        } else if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 10) {
            index = std::stoul(wanted);
            if (index == 0) throw MarkovError("--column counts from 1");
            --index;
        } else {
            byName = true;
        }
        bool header = options_.header == ChangesOptions::Header::Yes || byName;
        if (options_.header == ChangesOptions::Header::Auto && !byName) {
            const std::string_view cell = index < cells.size() ? trimmed(cells[index]) : std::string_view();
            header = !cell.empty() && cell != "NA" && !read(cell);
        }
        if (byName) {
            if (options_.header == ChangesOptions::Header::No)
                throw MarkovError("--column " + shownCell(wanted) +
                                  " names a column, but --header no says there are no names");
            std::size_t found = cells.size();
            for (std::size_t k = 0; k < cells.size(); ++k) {
                if (trimmed(cells[k]) == wanted) {
                    found = k;
                    break;
                }
            }
            if (found == cells.size())
                throw MarkovError::atLine(line, "the header has no column named " + quotedCell(wanted) +
                                                    caseHint(cells) + "; its columns: " + columnList(cells) +
                                                    delimiterHint(cells));
            index = found;
        }
        columnIndex_ = index;
        cells_.keepOnlyFromNextRow(index);
        columnName_ = std::to_string(index + 1);
        if (header && index < cells.size()) columnName_ += " (" + shownCell(trimmed(cells[index])) + ")";
        headerRow_ = header;
        headerFields_ = cells.size();
    }

    // What to type instead where a row that did not split at the delimiter holds ';' or tabs.
    std::string delimiterHint(const RowCells& cells) const {
        if (cells.size() != 1) return {};
        for (const auto& [c, holds, option] :
             {std::tuple{';', "';'", "';'"}, std::tuple{'\t', "tabs", "tab"}}) {
            if (c != options_.delimiter && cells[0].find(c) != std::string_view::npos)
                return std::string(" (the row holds ") + holds + ": try --delimiter " + option + ")";
        }
        return {};
    }

    // Where a cell that is no number would be one with a decimal comma, and the option may be given.
    std::string commaHint(std::string_view cell) const {
        if (options_.separator == ',' || options_.delimiter == ',' ||
            cell.find(',') == std::string_view::npos)
            return {};
        try {
            parseNumber(cell, ',');
        } catch (const MarkovError&) {
            return {};
        }
        return " (a decimal comma? try --decimal-comma)";
    }

    // The header's name that differs from --column only in the case of its letters, if one does.
    std::string caseHint(const RowCells& cells) const {
        const auto lower = [](std::string_view text) {
            std::string folded(text);
            std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            });
            return folded;
        };
        const std::string wanted = lower(options_.column);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (lower(trimmed(cells[k])) == wanted)
                return " (did you mean --column " + quotedCell(trimmed(cells[k])) + "?)";
        }
        return {};
    }

    // The header's names as a message lists them: the first few, and how many more.
    static std::string columnList(const RowCells& cells) {
        constexpr std::size_t kMostListed = 10;
        std::string list;
        for (std::size_t k = 0; k < cells.size() && k < kMostListed; ++k)
            list += (k == 0 ? "" : ", ") + quotedCell(trimmed(cells[k]));
        if (cells.size() > kMostListed)
            list += " and " + std::to_string(cells.size() - kMostListed) + " more";
        return list;
    }

    std::optional<Level> read(std::string_view cell) const {
        if (cell.empty() || cell == "NA") return std::nullopt;
        Level level;
        bool negative = false;
        const bool decimal = readDecimal(cell, options_.separator, level.exact, negative);
        const std::int64_t magnitude = level.exact.digits < 0 ? -level.exact.digits : level.exact.digits;
        if (decimal && magnitude <= kMostExactDigits) {
            const double value = static_cast<double>(magnitude) / kExactPowersOfTen[level.exact.scale];
            level.number = negative ? -value : value;
            return level;
        }
        if (!hasNumberGrammar(cell, options_.separator)) return std::nullopt;
        try {
            level.number = parseNumber(cell, options_.separator);
        } catch (const MarkovError&) {
            return std::nullopt;
        }
        return level;
    }

    // The change from `before` to `now` with its line end, formatted on the stack and written as one text,
    // so that the output's blocks end where they always did.
    void writeChange(const Level& before, const Level& now, std::int64_t line) {
        const char separator = options_.separator;
        char text[kMostChangeBytes];
        std::size_t length = 0;
        if (options_.change == ChangesOptions::Change::Difference && before.decimal() && now.decimal()) {
            length = writeDecimalDifference(text, now.exact, before.exact, separator);
        } else {
            const double value = changeThroughDoubles(before.number, now.number, line);
            if (!std::isfinite(value)) {
                throw MarkovError::atLine(line, "column " + columnName_ + ": the change from " +
                                                    printNumber(before.number, separator) + " to " +
                                                    printNumber(now.number, separator) +
                                                    " is past the largest number");
            }
            length = printNumberTo(text, value, separator);
        }
        text[length] = '\n';
        out_.write(std::string_view(text, length + 1));
    }

    double changeThroughDoubles(double before, double now, std::int64_t line) const {
        switch (options_.change) {
            case ChangesOptions::Change::Difference:
                return now - before;
            case ChangesOptions::Change::Log: {
                // The quotient keeps the digits of near levels; where it leaves the normal doubles, the
                // logarithms' difference is finite still and far from cancelling.
                const double quotient = now / before;
                return std::isnormal(quotient) ? std::log(quotient) : std::log(now) - std::log(before);
            }
            case ChangesOptions::Change::Percent:
                if (before == 0) {
                    throw MarkovError::atLine(
                        line, "column " + columnName_ + ": a change from a level of 0 has no percentage");
                }
                // A quotient past the doubles makes a percentage past them too.
                return 100.0 * (now / before - 1.0);
        }
        return 0.0;
    }

    const ChangesOptions& options_;
    Output& out_;
    RowCells cells_;
    int previousTerminator_ = 0;
    std::int64_t line_ = 0;
    std::int64_t embeddedLines_ = 0;
    std::optional<std::size_t> columnIndex_;
    std::string columnName_;
    bool headerRow_ = false;
    std::size_t headerFields_ = 0;
    std::optional<Level> previous_;
    std::vector<HeldLevel> held_;  // --reverse: the levels below the lowest row that stops the changes
    std::exception_ptr stop_;      // --reverse: that row's failure
    bool finished_ = false;
    std::exception_ptr failure_;
    std::int64_t skipped_ = 0;
    std::int64_t levels_ = 0;
    std::int64_t written_ = 0;
};

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

}  // namespace

ChangesResult writeChanges(ByteInput& input, const ChangesOptions& options, Output& out) {
    if (options.delimiter == options.separator) {
        throw UsageError(std::string("'") + options.delimiter + "' is the decimal separator and cannot be " +
                         "the delimiter too: name the file's, e.g. --delimiter ';'");
    }
    CsvRows rows(options.delimiter);
    ChangesReader reader(options, out);
    std::vector<char> block(std::size_t{1} << 16);
    // The mark may come in pieces: read until the first bytes are either all of it or none.
    std::size_t held = input.read(block.data(), block.size());
    while (held > 0 && held < kByteOrderMark.size() &&
           kByteOrderMark.starts_with(std::string_view(block.data(), held))) {
        const std::size_t got = input.read(block.data() + held, block.size() - held);
        if (got == 0) break;
        held += got;
    }
    std::size_t begin =
        std::string_view(block.data(), held).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (; held > 0; begin = 0, held = input.read(block.data(), block.size())) {
        rows.read(std::string_view(block.data() + begin, held - begin), reader);
        if (reader.failure()) std::rethrow_exception(reader.failure());
        if (reader.finished()) return reader.result();
    }
    if (rows.insideQuotes()) {
        throw MarkovError("the quote opened at line " + std::to_string(reader.nextFieldLine()) +
                          " is not closed");
    }
    rows.finish(reader);
    if (reader.failure()) std::rethrow_exception(reader.failure());
    if (options.listColumns && !reader.finished()) throw MarkovError("there is no header: the file is empty");
    reader.finish();
    return reader.result();
}

}  // namespace markov::batch
