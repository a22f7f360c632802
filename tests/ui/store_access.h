#pragma once

// The one place where window tests read and write a text box's or the grid's content, so the widget
// class behind a store can change here alone.

#include <Qsci/qsciscintillabase.h>

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <memory>
#include <string>
#include <string_view>

#include "model/memory_stores.h"
#include "ui/stores/text_box.h"

namespace store_access {

// `utf8` as text, every byte as the model reads it: a byte-order mark at the start stays a character of
// the text, where QString::fromUtf8 would drop it.
inline QString fromUtf8(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// `utf8` with every line break of the boxes' line rule (markov::forEachLine: CR LF, LF and CR each end
// a line) written as '\n', every other character as it is.
inline QString withLfBreaks(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    markov::forEachLine(utf8, [&out](std::string_view line) {
        out.append(line);
        out.push_back('\n');
    });
    // forEachLine gives a last line without its break the same as one with it.
    if (!utf8.empty() && utf8.back() != '\n' && utf8.back() != '\r') out.pop_back();
    return fromUtf8(out);
}

// The entries of `utf8` by the boxes' line rule: a final line break does not start an empty last entry.
inline QStringList linesOf(std::string_view utf8) {
    QStringList lines;
    markov::forEachLine(utf8, [&lines](std::string_view line) { lines << fromUtf8(line); });
    return lines;
}

inline QStringList linesOf(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return linesOf(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The box's whole text with its line breaks as '\n'.
inline QString text(const TextBox* box) {
    return withLfBreaks(box->bytes());
}

// What a box shows for `text` put into it: every line longer than TextBox::kLongestLine bytes broken
// after that many bytes (moved on to the end of a character), its line breaks as '\n'.
inline QString asShown(const QString& text) {
    QByteArray out;
    qsizetype run = 0;
    for (const char c : text.toUtf8()) {
        if (c == '\n' || c == '\r') {
            run = 0;
        } else if (run >= qsizetype(TextBox::kLongestLine) &&
                   (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out.push_back('\n');
            run = 0;
        }
        if (c != '\n' && c != '\r') ++run;
        out.push_back(c);
    }
    return withLfBreaks(std::string_view(out.constData(), std::size_t(out.size())));
}

inline void setText(TextBox* box, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    box->replaceAll(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The box's entries, as the model reads them.
inline QStringList lines(const TextBox* box) {
    return linesOf(box->bytes());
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
