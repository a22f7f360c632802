/*
 * Keeps the text stores in memory, a list as one string and the table as a flat array. The first
 * call of line() builds the index of line starts; from then on append extends it and clear drops
 * it. While indexed_ is set, starts_ holds count_ + 1 offsets, and line() relies on that extra
 * one.
 */
#include "model/memory_stores.h"

#include <algorithm>
#include <cstring>

#include "model/state_alphabet.h"

namespace markov {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

MemoryLines::MemoryLines(std::string_view text) {
    text_.reserve(text.size() + 1);
    forEachLine(text, [this](std::string_view line) { append(line); });
}

void MemoryLines::index() const {
    // Every line is followed by '\n' and holds none, so each '\n' ends one.
    starts_.clear();
    starts_.reserve(count_ + 1);
    starts_.push_back(0);
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    for (const char* p = begin; p < end;) {
        // The text ends with a break, so memchr finds one from any p before the end.
        const auto* lineEnd =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        p = lineEnd + 1;
        starts_.push_back(static_cast<std::size_t>(p - begin));
    }
    indexed_ = true;
}

std::string_view MemoryLines::line(std::size_t position) const {
    if (!indexed_) index();
    const std::size_t begin = starts_[position];
    return std::string_view(text_).substr(begin, starts_[position + 1] - 1 - begin);
}

void MemoryLines::append(std::string_view line) {
    // The line must hold no '\n', or count_ and the index would disagree.
    text_.append(line);
    text_.push_back('\n');
    ++count_;
    // An index once made is kept up, so that appends between look-ups cost no new one.
    if (indexed_) starts_.push_back(text_.size());
}

void MemoryLines::clear() {
    text_.clear();
    count_ = 0;
    starts_.clear();
    indexed_ = false;
}

void MemoryLines::reserve(std::size_t lines, std::size_t bytes) {
    // Here lines are counted on top of those present, while bytes is the capacity of the whole
    // text.
    if (indexed_) starts_.reserve(starts_.size() + lines);
    text_.reserve(bytes);
}

std::string MemoryGrid::cell(int column, int row) const {
    if (column < 0 || column >= kSize || row < 0 || row >= kSize) return {};
    // Cells lie row by row: column 2 of row 3 is cell 32.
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
