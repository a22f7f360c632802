#pragma once

#include <Qsci/qsciscintilla.h>

#include <cstddef>
#include <string_view>

// A multi-line plain text box that holds millions of lines: a flat UTF-8 buffer instead of a text block
// per line. It looks and behaves like a plain editable text box (system font and colours, no margins,
// lines wrapped at the box's width with only a vertical scroll bar, Tab moving the focus, the standard
// editing keys and undo). CR LF, LF and CR end a line; other separators such as U+2028 show inside it.
//
// No line grows longer than kLongestLine bytes: text put in by the program, pasted or dropped that
// would make one longer gets a line break at that length (at a character boundary). The editor lays a
// line out whole on every change, so one line of megabytes would hold the window for seconds at each
// key (bench/NOTES.md). No number text is that long: the parser refuses the pieces as it did the whole.
class TextBox : public QsciScintilla {
    Q_OBJECT
  public:
    static constexpr std::size_t kLongestLine = 1024;

    explicit TextBox(QWidget* parent = nullptr);

    // The whole text as UTF-8 exactly as held, line ends included. Valid until the box next changes.
    std::string_view bytes() const;
    std::size_t byteCount() const;
    // Whether the text is empty or ends with a CR or an LF.
    bool endsWithLineBreak() const;

    // Replaces the whole text in one step and forgets the undo history, as loading a new text does;
    // announces it as one change (SCEN_CHANGE), as does appendAtEnd().
    // Throws std::bad_alloc, with the box left empty, if the box could not take the text.
    void replaceAll(std::string_view utf8);
    // Adds the text at the end in one step that undo takes back; the caret and the view stay where they
    // are. Throws std::bad_alloc if the box could not take it, the box keeping its text.
    void appendAtEnd(std::string_view utf8);

  protected:
    // What a paste or a drop inserts, with long lines broken.
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

  private:
    void applyPalette();
    void throwIfFailed();

    bool applying_ = false;
};
