/*
 * Lets a model work on widget contents through plain line, cell and text interfaces. A text box's
 * lines start out either viewed in the box's own buffer or, if lines were appended first, queued
 * in a string. They move into an owned copy once reading and appending are both needed. Flags
 * record which state holds, and writeBack() turns the difference into one change to the box. Table
 * cells and edit boxes go straight to their widgets, with no write-back step.
 */
#include "ui/stores/widget_stores.h"

#include <QLineEdit>
#include <QTableWidget>
#include <algorithm>

#include "app/memory_budget.h"
#include "ui/stores/text_box.h"

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

TextBoxLines::TextBoxLines(TextBox& box) : box_(box) {}

void TextBoxLines::load() const {
    if (loaded_) return;
    loaded_ = true;
    // With nothing queued the box can be indexed without copying. Queued lines have to follow the
    // box's text, so that case builds the combined copy at once.
    if (pending_.empty()) {
        viewed_ = box_.bytes();
        viewedStarts_.clear();
        // Counting LF only sizes the reservation: text broken by lone CRs has more lines, and the
        // vector then grows.
        viewedStarts_.reserve(static_cast<std::size_t>(std::count(viewed_.begin(), viewed_.end(), '\n')) + 1);
        markov::forEachLine(viewed_, [this](std::string_view line) {
            viewedStarts_.push_back(static_cast<std::size_t>(line.data() - viewed_.data()));
            viewedEnd_ = viewedStarts_.back() + line.size();
        });
        inPlace_ = true;
        return;
    }
    lines_ = markov::MemoryLines(box_.bytes());
    appendedFrom_ = lines_.text().size();
    markov::forEachLine(pending_, [this](std::string_view line) { lines_.append(line); });
    pending_.clear();
}

void TextBoxLines::own() {
    if (!inPlace_) return;
    // The copy is taken before viewed_ is reset, and appendedFrom_ marks where the box's own text
    // ends.
    lines_ = markov::MemoryLines(viewed_);
    appendedFrom_ = lines_.text().size();
    inPlace_ = false;
    viewed_ = {};
    viewedStarts_ = {};
}

std::size_t TextBoxLines::count() const {
    load();
    return inPlace_ ? viewedStarts_.size() : lines_.count();
}

std::string_view TextBoxLines::line(std::size_t position) const {
    load();
    if (!inPlace_) return lines_.line(position);
    const std::size_t begin = viewedStarts_[position];
    std::size_t end = viewedEnd_;
    if (position + 1 < viewedStarts_.size()) {
        // The next line starts after this one's break: CR LF, or a lone LF or CR.
        const std::size_t next = viewedStarts_[position + 1];
        end = next - (viewed_[next - 1] == '\n' && next >= begin + 2 && viewed_[next - 2] == '\r' ? 2 : 1);
    }
    return viewed_.substr(begin, end - begin);
}

std::optional<std::string_view> TextBoxLines::wholeText() const {
    if (!loaded_ && pending_.empty()) return box_.bytes();
    load();
    return inPlace_ ? std::optional<std::string_view>(viewed_) : lines_.wholeText();
}

void TextBoxLines::append(std::string_view line) {
    if (loaded_) {
        own();
        lines_.append(line);
    } else {
        pending_.append(line);
        pending_.push_back('\n');
    }
    ++appendedLines_;
}

void TextBoxLines::clear() {
    inPlace_ = false;
    viewed_ = {};
    viewedStarts_ = {};
    lines_.clear();
    pending_.clear();
    appendedFrom_ = 0;
    appendedLines_ = 0;
    // Counting as loaded keeps load() from bringing the box's old text back.
    loaded_ = true;
    cleared_ = true;
}

void TextBoxLines::reserve(std::size_t lines, std::size_t bytes) {
    if (!loaded_) {
        pending_.reserve(pending_.size() + bytes);
    } else if (!inPlace_ && lines_.count() == 0) {
        lines_.reserve(lines, bytes);
    }
}

std::string_view TextBoxLines::appendedText() const {
    if (!loaded_) return pending_;
    // append() calls own() first, so lines still read in place have no additions.
    if (inPlace_) return {};
    return std::string_view(lines_.text()).substr(appendedFrom_);
}

void TextBoxLines::writeBack() {
    // This view points into pending_ or lines_, so neither may change until the box has taken the
    // text.
    const std::string_view appended = appendedText();
    if (cleared_) {
        requireMemory(textBoxCost(appended.size(), appendedLines_, false));
        box_.replaceAll(appended);
    } else if (!appended.empty()) {
        // The extra byte and line allow for the break that may go in front.
        requireMemory(textBoxCost(appended.size() + 1, appendedLines_ + 1, true));
        if (box_.endsWithLineBreak()) {
            box_.appendAtEnd(appended);
        } else {
            std::string block;
            block.reserve(appended.size() + 1);
            block.push_back('\n');
            block.append(appended);
            box_.appendAtEnd(block);
        }
    }
    cleared_ = false;
    appendedLines_ = 0;
    pending_.clear();
    // Moving the mark to the end keeps a second call from adding the same lines again.
    if (loaded_ && !inPlace_) appendedFrom_ = lines_.text().size();
}

std::string TableCells::cell(int column, int row) const {
    const QTableWidgetItem* item = table_.item(row, column);
    return item ? item->text().toStdString() : std::string();
}

void TableCells::setCell(int column, int row, std::string_view text) {
    // item() gives null outside the table as well as for an empty cell, so the range is checked
    // before an item is created.
    if (column < 0 || column >= table_.columnCount() || row < 0 || row >= table_.rowCount()) return;
    if (QTableWidgetItem* item = table_.item(row, column)) {
        item->setText(fromUtf8(text));
        return;
    }
    auto* item = new QTableWidgetItem(fromUtf8(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table_.setItem(row, column, item);
}

std::string LineEditText::text() const {
    return edit_.text().toStdString();
}

markov::MarkovModel::Stores WidgetStores::view() {
    return {.Memo1 = &memo1,
            .Memo2 = &memo2,
            .StringGrid2 = &stringGrid2,
            .Edit1 = &edit1,
            .Edit2 = &edit2,
            .Edit3 = &edit3,
            .Edit4 = &edit4};
}

void WidgetStores::writeBack() {
    // If this throws, memo1 is not written.
    memo2.writeBack();
    memo1.writeBack();
}
