#include "batch/table_text.h"

#include <algorithm>
#include <vector>

#include "model/file_text.h"
#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/state_alphabet.h"
#include "model/text_split.h"

namespace markov::batch {

std::string tableText(const CellGrid& table) {
    std::string text;
    for (int row = 0; row < kTableSize; ++row) {
        for (int column = 0; column < kTableSize; ++column) {
            if (column > 0) text.push_back('\t');
            text.append(table.cell(column, row));
        }
        text.push_back('\n');
    }
    return text;
}

namespace {

constexpr std::size_t kMaxTableBytes = std::size_t{1} << 20;

// A table's first line has the header's ten cells: a file whose first line has not (observations, a
// counts file, an empty file) is no table at all, and is told so rather than what its lines lack.
bool startsLikeATable(std::string_view firstLine) {
    return splitAt(firstLine, '\t').size() == static_cast<std::size_t>(kTableSize);
}

MarkovError notATable(const std::string& source) {
    return MarkovError::atLine(1, source +
                                      " is not a table (10 tab-separated lines as `estimate` prints): make "
                                      "one with `markov-batch estimate`");
}

// What a message calls an input: the path given, or standard input; text from elsewhere is "the text".
std::string sourceOf(const ByteInput& input) {
    const auto* file = dynamic_cast<const FileInput*>(&input);
    if (file == nullptr) return "the text";
    return file->name() == "-" ? "standard input" : file->name();
}

}  // namespace

MemoryGrid readTable(std::string_view text, const std::string& source) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    if (lines.empty() || !startsLikeATable(lines.front())) throw notATable(source);
    while (lines.size() > static_cast<std::size_t>(kTableSize) && lines.back().empty())
        lines.pop_back();
    if (lines.size() > static_cast<std::size_t>(kTableSize))
        throw MarkovError::atLine(kTableSize + 1,
                                  "the table ends after 10 lines, a header line and one line per symbol");

    MemoryGrid table;
    for (std::size_t row = 0; row < static_cast<std::size_t>(kTableSize); ++row) {
        const std::size_t lineNumber = row + 1;
        if (row >= lines.size()) {
            throw MarkovError::atLine(
                lineNumber,
                "the table is cut short: it needs 10 lines, a header line and one line per symbol");
        }
        const std::vector<std::string_view> cells = splitAt(lines[row], '\t');
        if (cells.size() != static_cast<std::size_t>(kTableSize)) {
            throw MarkovError::atLine(
                lineNumber,
                "a table line has 10 cells separated by tabs, this one has " + std::to_string(cells.size()));
        }
        if (row == 0) {
            bool headers = cells[0].empty();
            for (std::size_t k = 1; k < cells.size(); ++k)
                headers = headers && cells[k] == kSymbols[k - 1];
            if (!headers)
                throw MarkovError::atLine(
                    lineNumber, "the header line is an empty cell, then S4 S3 S2 S1 R0 W1 W2 W3 W4");
        } else if (cells[0] != kSymbols[row - 1]) {
            throw MarkovError::atLine(lineNumber,
                                      "this line of the table starts with " + std::string(kSymbols[row - 1]));
        }
        for (std::size_t column = 0; column < cells.size(); ++column)
            table.setCell(static_cast<int>(column), static_cast<int>(row), cells[column]);
    }
    return table;
}

MemoryGrid readTableFrom(ByteInput& input) {
    const std::string source = sourceOf(input);
    // At most one byte past the limit, so that an endless input cannot make this grow.
    std::string bytes;
    std::vector<char> block(std::size_t{1} << 16);
    for (std::size_t got = 0;
         bytes.size() <= kMaxTableBytes &&
         (got = input.read(block.data(), std::min(block.size(), kMaxTableBytes + 1 - bytes.size()))) > 0;)
        bytes.append(block.data(), got);
    if (bytes.size() <= kMaxTableBytes) return readTable(decodeFileText(bytes), source);
    // Observations of some size are the likely input here; the rest may be cut anywhere, so only the
    // first line is looked at.
    const std::string text = decodeFileText(bytes);
    if (!startsLikeATable(std::string_view(text).substr(0, text.find('\n')))) throw notATable(source);
    throw MarkovError("the table is longer than " + std::to_string(kMaxTableBytes) +
                      " bytes; it has 10 short lines");
}

}  // namespace markov::batch
