#pragma once

// The one place where window tests read and write a text box's or the grid's content, so the widget
// class behind a store can change here alone.

#include <Qsci/qsciscintillabase.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <memory>

#include "text_box.h"

namespace store_access {

// The box's whole text with CR LF and CR read as '\n', every other character as it is.
inline QString text(const TextBox* box) {
    const std::string_view bytes = box->bytes();
    QString all = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(u'\r', u'\n');
    return all;
}

// What a box shows for `text` put into it: every line longer than TextBox::kLongestLine bytes broken
// after that many bytes (moved on to the end of a character), CR LF and CR read as '\n'.
inline QString asShown(const QString& text) {
    QByteArray out;
    qsizetype run = 0;
    for (const char c : text.toUtf8()) {
        if (c == '\n' || c == '\r') {
            run = 0;
        } else if (run >= qsizetype(TextBox::kLongestLine) && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out.push_back('\n');
            run = 0;
        }
        if (c != '\n' && c != '\r') ++run;
        out.push_back(c);
    }
    QString shown = QString::fromUtf8(out);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

inline void setText(TextBox* box, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    box->replaceAll(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The box's entries: one per line, where a final line break does not start an empty last entry.
inline QStringList lines(const TextBox* box) {
    const QString all = text(box);
    if (all.isEmpty()) return {};
    QStringList result = all.split(u'\n');
    if (all.endsWith(u'\n')) result.removeLast();
    return result;
}

inline void setLines(TextBox* box, const QStringList& lines) {
    setText(box, lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

// Whether the box wraps long lines at its width, anywhere in a line, with no horizontal scroll bar.
inline bool wrapsAtWidth(const TextBox* box) {
    return box->wrapMode() == QsciScintilla::WrapCharacter &&
           box->SendScintilla(QsciScintillaBase::SCI_GETHSCROLLBAR) == 0;
}

// How many screen lines entry `line` takes once the box has wrapped it.
inline int screenLinesOf(const TextBox* box, int line) {
    return int(box->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, static_cast<unsigned long>(line)));
}

// Counts the changes made to a box's text from now on, as the box announces them.
class ChangeCount {
  public:
    explicit ChangeCount(TextBox* box) : context_(std::make_unique<QObject>()) {
        QObject::connect(box, &QsciScintillaBase::SCEN_CHANGE, context_.get(), [this] { ++count_; });
    }
    int count() const { return count_; }

  private:
    std::unique_ptr<QObject> context_;
    int count_ = 0;
};

// How many changes one replacement of `before` by `after` makes: the yardstick for "the whole text
// replaced in one step" rather than line by line.
inline int changesOfOneReplacement(const QString& before, const QString& after) {
    TextBox box;
    setText(&box, before);
    const ChangeCount changes(&box);
    setText(&box, after);
    return changes.count();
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
