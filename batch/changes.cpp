#include "batch/changes.h"

#include <csv.h>

#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "model/markov_error.h"
#include "model/number_text.h"

namespace markov::batch {

namespace {

// Aligned to a common scale, two 18-digit decimals need more than 64 bits.
__extension__ typedef __int128 Wide;

// A level as read: its double, and where its text is in fixed notation of at most 18 digits, the exact
// decimal digits * 10^-scale.
struct Level {
    double number = 0.0;
    bool decimal = false;
    std::int64_t digits = 0;
    int scale = 0;
};

constexpr int kMostDecimalDigits = 18;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// The exact decimal of a fixed-notation text ([+|-] digits [. digits], at most 18 digits), if it is one.
bool readDecimal(std::string_view text, char separator, Level& level) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t digits = 0;
    int count = 0;
    int scale = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '.' || c == separator) && scale < 0) {
            scale = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (++count > kMostDecimalDigits) return false;
        digits = digits * 10 + (c - '0');
        if (scale >= 0) ++scale;
    }
    if (count == 0) return false;
    level.decimal = true;
    level.digits = negative ? -digits : digits;
    level.scale = scale < 0 ? 0 : scale;
    return true;
}

Wide powerOfTen(int n) {
    Wide p = 1;
    for (int k = 0; k < n; ++k)
        p *= 10;
    return p;
}

// a - b exactly, as the decimal text of the window's separator, trailing zeros dropped.
std::string decimalDifference(const Level& a, const Level& b, char separator) {
    const int scale = std::max(a.scale, b.scale);
    const Wide difference = static_cast<Wide>(a.digits) * powerOfTen(scale - a.scale) -
                            static_cast<Wide>(b.digits) * powerOfTen(scale - b.scale);
    Wide magnitude = difference < 0 ? -difference : difference;
    std::string fraction;
    for (int k = 0; k < scale; ++k) {
        fraction.insert(fraction.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string whole;
    do {
        whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    std::string text = difference < 0 ? "-" + whole : whole;
    if (!fraction.empty()) text += separator + fraction;
    return text;
}

class ChangesReader {
  public:
    ChangesReader(const ChangesOptions& options, Output& out) : options_(options), out_(out) {}

    static void onField(void* field, std::size_t length, void* self) {
        static_cast<ChangesReader*>(self)->field(std::string_view(static_cast<const char*>(field), length));
    }
    static void onRow(int terminator, void* self) { static_cast<ChangesReader*>(self)->row(terminator); }

    // The first failure, if any; the callbacks do nothing once there is one (no exception may cross the
    // parser's C code).
    const std::exception_ptr& failure() const { return failure_; }
    std::int64_t skipped() const { return skipped_; }

  private:
    void field(std::string_view text) {
        if (failure_) return;
        try {
            cells_.emplace_back(text);
        } catch (...) {
            failure_ = std::current_exception();
            return;
        }
        // A line end inside a quoted field is a line of the file too.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++embeddedLines_;
        }
    }

    void row(int terminator) {
        const bool secondHalfOfCrLf = cells_.empty() && previousTerminator_ == '\r' && terminator == '\n';
        previousTerminator_ = terminator;
        if (secondHalfOfCrLf) return;
        ++line_;
        std::vector<std::string> cells;
        cells.swap(cells_);
        const std::int64_t line = line_;
        line_ += embeddedLines_;
        embeddedLines_ = 0;
        if (failure_) return;
        try {
            take(cells, line);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    void take(const std::vector<std::string>& cells, std::int64_t line) {
        if (!columnIndex_) {
            chooseColumn(cells, line);
            if (headerRow_) return;
        }
        const std::size_t index = *columnIndex_;
        const std::string_view cell = index < cells.size() ? trimmed(cells[index]) : std::string_view();
        std::optional<Level> level = read(cell);
        if (!level) {
            if (options_.skipMissing) {
                ++skipped_;
                return;
            }
            const std::string what = cells.empty()           ? "the line is empty"
                                     : index >= cells.size() ? "the row has no such column"
                                     : cell.empty()          ? "the cell is empty"
                                     : cell == "NA"          ? "the cell is NA"
                                                             : "\"" + std::string(cell) + "\" is no number";
            throw MarkovError::atLine(line, "column " + columnName_ + ": " + what);
        }
        if (options_.change == ChangesOptions::Change::Log && level->number <= 0) {
            throw MarkovError::atLine(
                line, "column " + columnName_ + ": a level of " + std::string(cell) + " has no logarithm");
        }
        if (previous_) out_.write(change(*previous_, *level, line) + "\n");
        previous_ = level;
    }

    void chooseColumn(const std::vector<std::string>& cells, std::int64_t line) {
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
                throw MarkovError("--column " + wanted +
                                  " names a column, but --header no says there are no names");
            std::size_t found = cells.size();
            for (std::size_t k = 0; k < cells.size(); ++k) {
                if (trimmed(cells[k]) == wanted) {
                    found = k;
                    break;
                }
            }
            if (found == cells.size())
                throw MarkovError::atLine(line, "the header has no column named \"" + wanted + "\"");
            index = found;
        }
        columnIndex_ = index;
        columnName_ = std::to_string(index + 1);
        if (header && index < cells.size()) columnName_ += " (" + std::string(trimmed(cells[index])) + ")";
        headerRow_ = header;
    }

    std::optional<Level> read(std::string_view cell) const {
        if (cell.empty() || cell == "NA") return std::nullopt;
        Level level;
        try {
            level.number = parseNumber(cell, options_.separator);
        } catch (const MarkovError&) {
            return std::nullopt;
        }
        readDecimal(cell, options_.separator, level);
        return level;
    }

    std::string change(const Level& before, const Level& now, std::int64_t line) const {
        const char separator = options_.separator;
        switch (options_.change) {
            case ChangesOptions::Change::Difference:
                if (before.decimal && now.decimal) return decimalDifference(now, before, separator);
                return printNumber(now.number - before.number, separator);
            case ChangesOptions::Change::Log:
                return printNumber(std::log(now.number / before.number), separator);
            case ChangesOptions::Change::Percent:
                if (before.number == 0) {
                    throw MarkovError::atLine(
                        line, "column " + columnName_ + ": a change from a level of 0 has no percentage");
                }
                return printNumber(100.0 * (now.number / before.number - 1.0), separator);
        }
        return {};
    }

    const ChangesOptions& options_;
    Output& out_;
    std::vector<std::string> cells_;
    int previousTerminator_ = 0;
    std::int64_t line_ = 0;
    std::int64_t embeddedLines_ = 0;
    std::optional<std::size_t> columnIndex_;
    std::string columnName_;
    bool headerRow_ = false;
    std::optional<Level> previous_;
    std::exception_ptr failure_;
    std::int64_t skipped_ = 0;
};

}  // namespace

std::int64_t writeChanges(ByteInput& input, const ChangesOptions& options, Output& out) {
    csv_parser parser{};
    // Every line end is reported, so that line numbers count blank lines too.
    if (csv_init(&parser, CSV_REPALL_NL | CSV_APPEND_NULL) != 0) throw std::bad_alloc();
    struct Free {
        csv_parser& parser;
        ~Free() { csv_free(&parser); }
    } freeAtEnd{parser};
    csv_set_delim(&parser, static_cast<unsigned char>(options.delimiter));
    ChangesReader reader(options, out);
    std::vector<char> block(std::size_t{1} << 16);
    for (std::size_t got = 0; (got = input.read(block.data(), block.size())) > 0;) {
        if (csv_parse(&parser, block.data(), got, &ChangesReader::onField, &ChangesReader::onRow, &reader) !=
            got)
            throw MarkovError(std::string("the file is no CSV: ") + csv_strerror(csv_error(&parser)));
        if (reader.failure()) std::rethrow_exception(reader.failure());
    }
    csv_fini(&parser, &ChangesReader::onField, &ChangesReader::onRow, &reader);
    if (reader.failure()) std::rethrow_exception(reader.failure());
    return reader.skipped();
}

}  // namespace markov::batch
