#include "ui/stores/text_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPalette>
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace {

// The editor's own accessible object counts the characters up to the caret on every change, which
// takes a tenth of a second per key in a box of ten million lines, screen reader or not. A plain
// editable-text object keeps the box's name and description.
QAccessibleInterface* plainAccessibleTextBox(const QString& className, QObject* object) {
    if (className != QLatin1String("TextBox") || !object || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether some line of `text` may be longer than `longest` bytes, counting `column` bytes before its
// first line: a quick look that only a line feed ends a line, so a CR may give a false yes. A line that
// fits ends within `longest - column + 1` bytes of its start, and so does every line starting in that
// window: the look jumps to the window's last line feed, read from the window's end, instead of visiting
// each line (a search per line of ten million took a tenth of a load).
bool mayHoldLongLine(std::string_view text, std::size_t column, std::size_t longest) {
    if (column > longest) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t window = longest - column + 1;
        if (text.size() - start < window) return false;  // the last line, shorter than the window
        const std::size_t lastBreak = text.substr(start, window).rfind('\n');
        if (lastBreak == std::string_view::npos) return true;
        start += lastBreak + 1;
        column = 0;
    }
}

// `text` with a line break wherever a line would pass `longest` bytes. The first line continues one
// that already holds `column` bytes; `rest` bytes follow the last line.
std::string withLongLinesBroken(std::string_view text, std::size_t column, std::size_t rest,
                                std::size_t longest) {
    std::string out;
    out.reserve(text.size() + text.size() / longest + 2);
    std::size_t run = column;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            out.push_back(c);
            run = 0;
            continue;
        }
        if (run >= longest && !isContinuationByte(c)) {
            out.push_back('\n');
            run = 0;
        }
        out.push_back(c);
        ++run;
    }
    if (rest > 0 && run > 0 && run + rest > longest) out.push_back('\n');
    return out;
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QsciScintilla(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(plainAccessibleTextBox);
        return true;
    }();
    static_cast<void>(factoryInstalled);

    // A document without style bytes: the boxes show plain text in one style, and the editor would keep a
    // byte of style beside every byte of text (ten million lines: 60 MB in one box). Made first, as the
    // code page and the line ends below are the document's.
    const long document =
        SendScintilla(SCI_CREATEDOCUMENT, 0UL, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);  // the editor holds its own reference
    setUtf8(true);
    setEolMode(EolUnix);
    setAnnotationDisplay(AnnotationHidden);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    setFolding(NoFoldStyle);
    setCaretLineVisible(false);
    // Character wrapping: the entries are numbers and symbols, and a line of megabytes without a space
    // must not be searched for word ends.
    setWrapMode(WrapCharacter);
    // setWrapMode() asks for a layout cache of the whole document, hundreds of megabytes at a million
    // lines; the visible page is enough. A large position cache makes the wrap in idle time fast.
    SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(SC_CACHE_PAGE));
    SendScintilla(SCI_SETPOSITIONCACHE, static_cast<unsigned long>(65536));
    SendScintilla(SCI_SETHSCROLLBAR, static_cast<unsigned long>(0));
    SendScintilla(SCI_SETIDLESTYLING, static_cast<unsigned long>(SC_IDLESTYLING_NONE));
    // No modification notices: the editor's own handlers of them convert the changed text and count
    // the characters before it, a large part of every key and replacement at millions of lines
    // (bench/NOTES.md), for listeners this box does not have. The change notice, which needs them, is sent by
    // replaceAll() and appendAtEnd() themselves.
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(0));
    applyPalette();
}

QByteArray TextBox::fromMimeData(const QMimeData* source, bool& rectangular) const {
    const QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    const std::string_view inserted(text.constData(), static_cast<std::size_t>(text.size()));
    // Pasted or dropped where the caret is (near enough for a drop, which lands under the mouse).
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    const auto line =
        static_cast<unsigned long>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const auto column = static_cast<std::size_t>(position - SendScintilla(SCI_POSITIONFROMLINE, line));
    const auto rest = static_cast<std::size_t>(SendScintilla(SCI_GETLINEENDPOSITION, line) - position);
    const std::size_t lastLine = inserted.size() - (inserted.find_last_of("\r\n") + 1);
    if (!mayHoldLongLine(inserted, column, kLongestLine) && lastLine + rest <= kLongestLine) return text;
    const std::string broken = withLongLinesBroken(inserted, column, rest, kLongestLine);
    return QByteArray(broken.data(), static_cast<qsizetype>(broken.size()));
}

std::string_view TextBox::bytes() const {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    if (length == 0) return {};
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return std::string_view(text, length);
}

std::size_t TextBox::byteCount() const {
    return static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
}

bool TextBox::endsWithLineBreak() const {
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length == 0) return true;
    const long last = SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(length - 1));
    return last == '\n' || last == '\r';
}

void TextBox::replaceAll(std::string_view utf8) {
    std::string broken;
    if (mayHoldLongLine(utf8, 0, kLongestLine)) {
        broken = withLongLinesBroken(utf8, 0, 0, kLongestLine);
        utf8 = broken;
    }
    SendScintilla(SCI_SETUNDOCOLLECTION, static_cast<unsigned long>(0));
    SendScintilla(SCI_CLEARALL);
    // One allocation of the final size, not a doubling growth that holds two copies at its peak.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(utf8.size() + 1));
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, static_cast<unsigned long>(1));
    emit SCEN_CHANGE();
    throwIfFailed();
}

void TextBox::appendAtEnd(std::string_view utf8) {
    if (utf8.empty()) return;
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto lastLine =
        static_cast<unsigned long>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(length)));
    const auto column = static_cast<std::size_t>(length - SendScintilla(SCI_POSITIONFROMLINE, lastLine));
    std::string broken;
    if (mayHoldLongLine(utf8, column, kLongestLine)) {
        broken = withLongLinesBroken(utf8, column, 0, kLongestLine);
        utf8 = broken;
    }
    // Room for all of it at once, as in replaceAll().
    SendScintilla(SCI_ALLOCATE,
                  static_cast<unsigned long>(static_cast<std::size_t>(length) + utf8.size() + 1));
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.data());
    emit SCEN_CHANGE();
    throwIfFailed();
}

void TextBox::throwIfFailed() {
    // The editor catches its own allocation failures and only records them.
    if (SendScintilla(SCI_GETSTATUS) != SC_STATUS_BADALLOC) return;
    SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    throw std::bad_alloc();
}

bool TextBox::focusNextPrevChild(bool next) {
    // The editor keeps Tab for itself; here Tab moves on, as in the window's other boxes.
    return QWidget::focusNextPrevChild(next);
}

void TextBox::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyPalette();
}

void TextBox::applyPalette() {
    // Setting the editor's font may itself report a font change.
    if (applying_) return;
    applying_ = true;
    const QPalette& colours = palette();
    setFont(font());
    setPaper(colours.color(QPalette::Base));
    setColor(colours.color(QPalette::Text));
    setCaretForegroundColor(colours.color(QPalette::Text));
    setSelectionBackgroundColor(colours.color(QPalette::Highlight));
    setSelectionForegroundColor(colours.color(QPalette::HighlightedText));
    applying_ = false;
}
