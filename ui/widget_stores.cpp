/*
 * Presents text boxes, a table and edit fields to the model's commands as stores of UTF-8 text.
 * Appended lines are buffered, and a box's own text is read only when a command counts or fetches
 * lines, so one that only appends never copies it. Table cells change at once, but changes to the
 * boxes show only after writeBack().
 */
#include "widget_stores.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The same characters that toPlainText() turns into newlines.
bool isLineBreak(char16_t u) {
    return u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1;
}

// Whether text whose last block is `lastBlock` ends with a line break, as plainTextUtf8 reads it.
bool endsWithLineBreak(const QString& lastBlock) {
    return lastBlock.isEmpty() || isLineBreak(lastBlock.back().unicode());
}

}  // namespace

std::string plainTextUtf8(const QPlainTextEdit& edit) {
    // toPlainText() would also turn no-break spaces into spaces, which the number parser then trims.
    QString text = edit.document()->toRawText();
    for (QChar& c : text) {
        if (isLineBreak(c.unicode())) c = u'\n';
    }
    return text.toStdString();
}

PlainTextLines::PlainTextLines(QPlainTextEdit& edit) : edit_(edit) {}

void PlainTextLines::load() const {
    if (loaded_) return;
    lines_ = markov::MemoryLines(plainTextUtf8(edit_));
    // Marked before the pending lines are replayed, so that they still count as appended and
    // writeBack() inserts them.
    appendedFrom_ = lines_.text().size();
    markov::forEachLine(pending_, [this](std::string_view line) { lines_.append(line); });
    pending_.clear();
    loaded_ = true;
}

std::size_t PlainTextLines::count() const {
    load();
    return lines_.count();
}

std::string_view PlainTextLines::line(std::size_t position) const {
    load();
    return lines_.line(position);
}

void PlainTextLines::append(std::string_view line) {
    if (loaded_) {
        lines_.append(line);
    } else {
        pending_.append(line);
        pending_.push_back('\n');
    }
}

// Marking the list loaded keeps load() from reading the old text back; cleared_ makes writeBack()
// replace that text even if nothing is appended afterwards.
void PlainTextLines::clear() {
    lines_.clear();
    pending_.clear();
    appendedFrom_ = 0;
    loaded_ = true;
    cleared_ = true;
}

void PlainTextLines::reserve(std::size_t lines, std::size_t bytes) {
    if (!loaded_) {
        pending_.reserve(pending_.size() + bytes);
    } else if (lines_.count() == 0) {
        lines_.reserve(lines, bytes);
    }
}

std::string_view PlainTextLines::appendedText() const {
    if (!loaded_) return pending_;
    return std::string_view(lines_.text()).substr(appendedFrom_);
}

// Inserts just the new lines unless the list was cleared. With "a\nb" in the box and "c" appended,
// the last block "b" is open, so "\nc\n" goes in; the next append then finds an empty last block
// and needs no leading break.
void PlainTextLines::writeBack() {
    const std::string_view appended = appendedText();
    if (cleared_) {
        edit_.setPlainText(fromUtf8(appended));
    } else if (!appended.empty()) {
        QTextDocument& document = *edit_.document();
        QString block;
        if (!endsWithLineBreak(document.lastBlock().text())) block = QStringLiteral("\n");
        block += fromUtf8(appended);
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(block);
    }
    cleared_ = false;
    // Emptied only after the insertion, since appended may view this buffer. If the list is still
    // unloaded, a later load() finds these lines in the box and must not replay them.
    pending_.clear();
    if (loaded_) appendedFrom_ = lines_.text().size();
}

std::string TableCells::cell(int column, int row) const {
    const QTableWidgetItem* item = table_.item(row, column);
    return item ? item->text().toStdString() : std::string();
}

void TableCells::setCell(int column, int row, std::string_view text) {
    // Positions outside the table are ignored.
    if (column < 0 || column >= table_.columnCount() || row < 0 || row >= table_.rowCount()) return;
    if (QTableWidgetItem* item = table_.item(row, column)) {
        item->setText(fromUtf8(text));
        return;
    }
    auto* item = new QTableWidgetItem(fromUtf8(text));
    // Leaving out ItemIsEditable keeps the new cell read-only.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table_.setItem(row, column, item);
}

std::string LineEditText::text() const {
    return edit_.text().toStdString();
}

// The stores point into this object, so it must outlive their use.
markov::MarkovModel::Stores WidgetStores::view() {
    return {&memo1, &memo2, &stringGrid2, &edit1, &edit2, &edit3, &edit4};
}

void WidgetStores::writeBack() {
    memo2.writeBack();
    memo1.writeBack();
}
