#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/line_rule.h"
#include "model/markov_model.h"
#include "model/state_alphabet.h"
#include "model/text_store.h"

namespace markov {

// The lines of `text` by the rule of forEachLine.
std::vector<std::string> splitLines(std::string_view text);

// Lines held as one text with a line break after each line, plus the start of every line, found at the
// first look-up of a line: readers that go through the whole text and writers that only append need no
// index (80 MB of fresh memory at ten million lines). One allocation grows for all lines, so
// millions of lines cost no per-line allocation. Not for concurrent readers before its first look-up.
class MemoryLines : public LineList {
  public:
    MemoryLines() = default;
    // Lines of `text` by the rule of splitLines.
    explicit MemoryLines(std::string_view text);

    std::size_t count() const override { return count_; }
    std::string_view line(std::size_t position) const override;
    std::optional<std::string_view> wholeText() const override { return text_; }
    void append(std::string_view line) override;
    void clear() override;
    void reserve(std::size_t lines, std::size_t bytes) override;

    // Every line followed by '\n'.
    const std::string& text() const { return text_; }

  private:
    void index() const;

    std::string text_;
    std::size_t count_ = 0;
    // Where each line starts, and where the next would: complete when indexed_.
    mutable std::vector<std::size_t> starts_;
    mutable bool indexed_ = false;
};

// A 10 x 10 grid of cells; cells outside it read as empty and ignore writes.
class MemoryGrid : public CellGrid {
  public:
    static constexpr int kSize = kTableSize;
    std::string cell(int column, int row) const override;
    void setCell(int column, int row, std::string_view text) override;
    // The header row and column hold the nine symbols, the body is empty: the table as the window starts.
    static MemoryGrid withSymbolHeaders();

  private:
    std::array<std::string, kSize * kSize> cells_{};
};

class MemoryText : public TextField {
  public:
    explicit MemoryText(std::string text = {}) : text_(std::move(text)) {}
    std::string text() const override { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

  private:
    std::string text_;
};

// The seven stores in memory as the window starts: no observations, one empty output line, the table's
// symbol headers around an empty body, the default bound texts. For tests, benchmarks and fuzzing.
struct MemoryStores {
    MemoryLines Memo1;
    MemoryLines Memo2{std::string_view("\n")};
    MemoryGrid StringGrid2 = MemoryGrid::withSymbolHeaders();
    MemoryText Edit1{"0.5"};
    MemoryText Edit2{"2"};
    MemoryText Edit3{"5"};
    MemoryText Edit4{"8"};

    // The stores as a model binds them; valid while this object lives and stays in place.
    MarkovModel::Stores view() {
        return {.Memo1 = &Memo1,
                .Memo2 = &Memo2,
                .StringGrid2 = &StringGrid2,
                .Edit1 = &Edit1,
                .Edit2 = &Edit2,
                .Edit3 = &Edit3,
                .Edit4 = &Edit4};
    }
};

}  // namespace markov
