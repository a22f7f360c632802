#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace markov {

// A list of text lines: the observation list and the output list. Positions count from 0.
class LineList {
  public:
    virtual ~LineList() = default;
    virtual std::size_t count() const = 0;
    // The view stays valid until this list is next changed.
    virtual std::string_view line(std::size_t position) const = 0;
    // Appends one line (it holds no line break) at the end.
    virtual void append(std::string_view line) = 0;
    virtual void clear() = 0;
    // The lines as one text that forEachLine (line_rule.h) splits into exactly them, valid as line views
    // are: a reader that goes through every line once needs no index of where each starts. None unless
    // the list holds such a text.
    virtual std::optional<std::string_view> wholeText() const { return std::nullopt; }
    // A hint that about `lines` lines of `bytes` bytes in all are about to be appended.
    virtual void reserve(std::size_t lines, std::size_t bytes) {
        static_cast<void>(lines);
        static_cast<void>(bytes);
    }
};

// A grid of text cells addressed [column, row], both from 0: the transition table.
class CellGrid {
  public:
    virtual ~CellGrid() = default;
    virtual std::string cell(int column, int row) const = 0;
    virtual void setCell(int column, int row, std::string_view text) = 0;
};

// A single-line text: a bound or the trajectory length.
class TextField {
  public:
    virtual ~TextField() = default;
    virtual std::string text() const = 0;
};

}  // namespace markov
