#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "model/text_store.h"

class QLineEdit;
class QTableWidget;
class TextBox;

// The lines of a text box for the length of one command. The box is read once, at the first line
// access, and changes are kept in memory until writeBack(), so a command makes no widget call per line.
// Lines follow the list rule: CR LF, LF and CR end a line, a final line break does not make an empty
// last line, and a wrapped line is one line.
class TextBoxLines : public markov::LineList {
  public:
    explicit TextBoxLines(TextBox& box);

    std::size_t count() const override;
    std::string_view line(std::size_t position) const override;
    // The box's own text while no line is appended, without building the index of line starts.
    std::optional<std::string_view> wholeText() const override;
    void append(std::string_view line) override;
    void clear() override;
    void reserve(std::size_t lines, std::size_t bytes) override;

    // Puts the changes into the box in one widget operation: after clear(), one replacement of the
    // whole text; otherwise the appended lines as one block at the end, each followed by a line break
    // (one is added first if the box's text does not end with one). Does nothing when nothing changed.
    // Throws std::bad_alloc, leaving the box as it was, when the memory the box needs for the change is
    // not available.
    void writeBack();

  private:
    void load() const;
    // From reading the box's own text in place to holding a copy that lines can be appended to.
    void own();
    std::string_view appendedText() const;

    TextBox& box_;
    // Until a line is appended after the first read, the lines are read in place: the box's text, which
    // no command changes before writeBack(), and where each line starts. A copy costs a command as much
    // memory again as the box holds, and time in proportion (bench/NOTES.md).
    mutable std::string_view viewed_;
    mutable std::vector<std::size_t> viewedStarts_;
    mutable std::size_t viewedEnd_ = 0;  // where the last line ends
    mutable bool inPlace_ = false;
    // Once owned, every line: the box's own, then the appended ones from byte appendedFrom_ on.
    mutable markov::MemoryLines lines_;
    mutable std::size_t appendedFrom_ = 0;
    mutable bool loaded_ = false;
    // Lines appended before any read, each followed by '\n'; moved into lines_ by load().
    mutable std::string pending_;
    std::size_t appendedLines_ = 0;
    bool cleared_ = false;
};

// The cells of a table widget, read and written directly: a command touches at most a hundred of them.
class TableCells : public markov::CellGrid {
  public:
    explicit TableCells(QTableWidget& table) : table_(table) {}

    // The cell's text, or "" outside the table or where it holds no item.
    std::string cell(int column, int row) const override;
    // Writes the text into the cell's item, making a selectable, non-editable one if there is none.
    // Writes outside the table are ignored.
    void setCell(int column, int row, std::string_view text) override;

  private:
    QTableWidget& table_;
};

// The text of a single-line edit box, as UTF-8.
class LineEditText : public markov::TextField {
  public:
    explicit LineEditText(const QLineEdit& edit) : edit_(edit) {}
    std::string text() const override;

  private:
    const QLineEdit& edit_;
};

// Everything the model reads and writes, bound to the main window's widgets for one command.
struct WidgetStores {
    TextBoxLines memo1;
    TextBoxLines memo2;
    TableCells stringGrid2;
    LineEditText edit1;
    LineEditText edit2;
    LineEditText edit3;
    LineEditText edit4;

    // The stores as the model takes them; valid while this object lives.
    markov::MarkovModel::Stores view();
    // Writes both lists back (see TextBoxLines::writeBack).
    void writeBack();
};
