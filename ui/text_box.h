#pragma once

#include <Qsci/qsciscintilla.h>

#include <cstddef>
#include <string_view>

// A multi-line plain text box that holds millions of lines: a flat UTF-8 buffer instead of a text block
// per line. It looks and behaves like a plain editable text box (system font and colours, no margins,
// lines wrapped at the box's width with only a vertical scroll bar, Tab moving the focus, the standard
// editing keys and undo), and CR LF, LF and CR as well as U+2028, U+2029 and U+0085 end a line.
class TextBox : public QsciScintilla {
    Q_OBJECT
  public:
    explicit TextBox(QWidget* parent = nullptr);

    // The whole text as UTF-8 exactly as held, line ends included. Valid until the box next changes.
    std::string_view bytes() const;
    std::size_t byteCount() const;
    // Whether the text is empty or ends with a CR or an LF.
    bool endsWithLineBreak() const;

    // Replaces the whole text in one step and forgets the undo history, as loading a new text does.
    // Throws std::bad_alloc, with the box left empty, if the box could not take the text.
    void replaceAll(std::string_view utf8);
    // Adds the text at the end in one step that undo takes back; the caret and the view stay where they
    // are. Throws std::bad_alloc if the box could not take it, the box keeping its text.
    void appendAtEnd(std::string_view utf8);

  protected:
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

  private:
    void applyPalette();
    void throwIfFailed();

    // Bulk changes without per-change modification notices, for the life of this object.
    class QuietChange {
      public:
        explicit QuietChange(TextBox& box);
        ~QuietChange();
        QuietChange(const QuietChange&) = delete;
        QuietChange& operator=(const QuietChange&) = delete;

      private:
        TextBox& box_;
        long mask_;
    };

    bool applying_ = false;
};
