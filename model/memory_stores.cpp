#include "memory_stores.h"

#include <algorithm>

#include "state_alphabet.h"

namespace markov {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

MemoryLines::MemoryLines(std::string_view text) {
    text_.reserve(text.size() + 1);
    // Counting first spares the line starts their doubling growth, a copy of all of them each time.
    starts_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
    forEachLine(text, [this](std::string_view line) { append(line); });
}

std::string_view MemoryLines::line(std::size_t position) const {
    const std::size_t begin = starts_[position];
    return std::string_view(text_).substr(begin, starts_[position + 1] - 1 - begin);
}

void MemoryLines::append(std::string_view line) {
    text_.append(line);
    text_.push_back('\n');
    starts_.push_back(text_.size());
}

void MemoryLines::clear() {
    text_.clear();
    starts_.assign(1, 0);
}

void MemoryLines::reserve(std::size_t lines, std::size_t bytes) {
    starts_.reserve(lines + 1);
    text_.reserve(bytes);
}

std::string MemoryGrid::cell(int column, int row) const {
    if (column < 0 || column >= kSize || row < 0 || row >= kSize) return {};
    return cells_[static_cast<std::size_t>(row * kSize + column)];
}

void MemoryGrid::setCell(int column, int row, std::string_view text) {
    if (column < 0 || column >= kSize || row < 0 || row >= kSize) return;
    cells_[static_cast<std::size_t>(row * kSize + column)] = std::string(text);
}

MemoryGrid MemoryGrid::withSymbolHeaders() {
    MemoryGrid grid;
    for (int k = 1; k <= kStateCount; ++k) {
        grid.setCell(k, 0, symbolOfState(k));
        grid.setCell(0, k, symbolOfState(k));
    }
    return grid;
}

}  // namespace markov
