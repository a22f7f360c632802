#include "batch/table_text.h"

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

MemoryGrid readTable(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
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
    constexpr std::size_t kMaxTableBytes = std::size_t{1} << 20;
    const std::string text = readAll(
        input, kMaxTableBytes,
        "the table is longer than " + std::to_string(kMaxTableBytes) + " bytes; it has 10 short lines");
    return readTable(decodeFileText(text));
}

}  // namespace markov::batch
