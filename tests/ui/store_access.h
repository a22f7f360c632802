#pragma once

// The one place where window tests read and write a text box's or the grid's content, so the widget
// class behind a store can change here alone.

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTextDocument>

namespace store_access {

// The box's whole text, line breaks as '\n' and every other character as it is (toPlainText() would turn
// a no-break space into a space).
inline QString text(const QPlainTextEdit* box) {
    QString all = box->document()->toRawText();
    for (QChar& c : all) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    }
    return all;
}

inline void setText(QPlainTextEdit* box, const QString& text) {
    box->setPlainText(text);
}

// The box's entries: one per line, where a final line break does not start an empty last entry.
inline QStringList lines(const QPlainTextEdit* box) {
    const QString all = text(box);
    if (all.isEmpty()) return {};
    QStringList result = all.split(u'\n');
    if (all.endsWith(u'\n')) result.removeLast();
    return result;
}

inline void setLines(QPlainTextEdit* box, const QStringList& lines) {
    setText(box, lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

// Cell [column, row] of the grid, "" where it holds no item.
inline QString cell(const QTableWidget* grid, int column, int row) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

inline void setCell(QTableWidget* grid, int column, int row, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(text);
    } else {
        grid->setItem(row, column, new QTableWidgetItem(text));
    }
}

}  // namespace store_access
