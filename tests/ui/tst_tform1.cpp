/*
 * Drives the main window the way a user does and checks what its controls and stores hold
 * afterwards. A typical test fills Memo1, Memo2 or the bound boxes, queues answers for the dialogs
 * to come, clicks a button and then compares the memos, the grid and the bound fields. Loading
 * fills Memo1, conversion turns Memo1 into symbols in Memo2, and estimation turns Memo2 into the
 * body of StringGrid2, so later tests build on the rules shown by earlier ones but never on their
 * data. Failures are followed through runGuarded() to the error box, and its Cancel answer is
 * tested in a child process.
 */
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "model/markov_error.h"
#include "model/state_alphabet.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/store_access.h"
#include "tests/ui/test_inputs.h"
#include "tests/ui/window_pair.h"
#include "ui/command_guard.h"
#include "ui/unit1.h"

using Command = std::function<void()>;
// Lets a Command travel in the QVariant behind a test data column, which errorBox_data() and its
// QFETCH rely on. It has to stand at global scope and before the first such use.
Q_DECLARE_METATYPE(Command)

namespace {

// Reads the name from the line edit inside Qt's own widget dialog, found by its object name. A
// dialog without that field gives a marker text, so a test that expects an empty name cannot pass
// by accident.
QString fileNameField(QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return name ? name->text() : QStringLiteral("<no name field>");
}

}  // namespace

// QObject has to be the first base for moc. Each test function and data row gets newly opened
// windows through init() and cleanup(), so no test may count on what another left in the stores;
// only dir_ and the files in it last for the whole run. The helper load(path) and the test slot
// load() are overloads of one name.
class tst_TForm1 : public QObject, WindowPair {
    Q_OBJECT

    QTemporaryDir dir_;

    // Body of the grid, rows 1..9, each row's cells joined by spaces.
    QStringList gridBody() const {
        QStringList rows;
        // Row 0 and column 0 hold the symbols and are left out. Nine empty cells still give eight
        // separating spaces, which is what estimationFailsHalfWay() expects of a row that was not
        // written.
        for (int row = 1; row <= markov::kStateCount; ++row) {
            QStringList cells;
            for (int column = 1; column <= markov::kStateCount; ++column)
                cells << store_access::cell(form_->StringGrid2, column, row);
            rows << cells.join(u' ');
        }
        return rows;
    }

    // Runs the load command, answering the file dialog with `path` and any error box with OK.
    BoxSeen load(const QString& path) {
        // The answers have to be queued before the click, because the click returns only after the
        // dialogs it opened are closed. `box` is declared first so that it outlives the answer
        // that writes to it.
        BoxSeen box;
        ModalAnswers answers;
        answers.then<QFileDialog>([&](QFileDialog* d) { chooseFile(d, path); });
        answers.then<QMessageBox>(recordThenOk(box));
        form_->Button1->click();
        return box;
    }

    // Clicks `button`, answering an error box with OK if one shows.
    BoxSeen clickAnsweringError(QPushButton* button) {
        BoxSeen box;
        // When the command succeeds the queued answer is left over, and the caller sees `shown` as
        // false.
        ModalAnswers answers;
        answers.then<QMessageBox>(recordThenOk(box));
        button->click();
        return box;
    }

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init() {
        // If a check fails here, QtTest does not run the test function, so the tests can take a
        // visible form_ for granted.
        openWindows();
        QVERIFY(showMainWindow());
    }

    void cleanup() { closeWindows(); }

    void components_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<bool>("widthFollowsCaption");
        // The bounds are x, y, width and height in the parent's coordinates, which for the memos
        // is Panel1 and not the window. The captions go through fromUtf8() because one of them has
        // a letter outside ASCII.
        const auto row = [](const char* name, const char* cls, const char* text, QRect bounds, bool follows) {
            QTest::addRow("%s", name) << QString::fromLatin1(name) << QString::fromLatin1(cls)
                                      << QString::fromUtf8(text) << bounds << follows;
        };
        row("Button1", "QPushButton", "wczytaj dane", {64, 16, 94, 25}, true);
        row("Button2", "QPushButton", "konwertuj dane", {260, 16, 108, 25}, true);
        row("Label1", "QLabel", "R0", {32, 95, 14, 16}, true);
        row("Edit1", "QLineEdit", "0.5", {72, 88, 80, 23}, false);
        row("Label2", "QLabel", "W1", {176, 95, 18, 16}, true);
        row("Edit2", "QLineEdit", "2", {224, 88, 80, 23}, false);
        row("Label3", "QLabel", "W2", {328, 95, 18, 16}, true);
        row("Edit3", "QLineEdit", "5", {368, 88, 80, 23}, false);
        row("Label4", "QLabel", "W3", {472, 95, 18, 16}, true);
        row("Edit4", "QLineEdit", "8", {520, 88, 80, 23}, false);
        row("Label5", "QLabel", "W4", {624, 95, 18, 16}, true);
        row("Button3", "QPushButton", "estymuj prawdopodobieństwa", {278, 128, 186, 25}, true);
        row("LabeledEdit1", "QLineEdit", "20", {88, 167, 144, 23}, false);
        row("EditLabel", "QLabel", "liczba obserwacji", {88, 148, 90, 16}, true);
        row("Button4", "QPushButton", "wyznacz trajektorie", {279, 165, 126, 25}, true);
        row("StringGrid2", "QTableWidget", "", {0, 222, 682, 224}, false);
        // The panel starts at 850 - 170 = 680 and so lies over the last two pixels of the grid,
        // which is 682 wide.
        row("Panel1", "QFrame", "", {680, 0, 170, 426}, false);
        row("Memo1", "TextBox", "", {1, 1, 168, 215}, false);
        // "\n" stands for one empty line, so Memo2 starts with a list of one empty entry while
        // Memo1 starts with an empty list.
        row("Memo2", "TextBox", "\n", {1, 216, 168, 209}, false);
    }

    // Every control exists under its name with its text and bounds; a caption that needs more room than
    // the definition gives widens its control to the right, never clipping.
    void components() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        QFETCH(QRect, bounds);
        QFETCH(bool, widthFollowsCaption);

        auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget);
        QVERIFY(widget->inherits(className.toLatin1().constData()));
        // A memo's text is read through store_access. The grid and the panel have no "text"
        // property, so they pass both branches and the empty text in their rows is not compared.
        if (auto* edit = qobject_cast<TextBox*>(widget)) {
            QCOMPARE(store_access::text(edit), text);
        } else if (widget->property("text").isValid()) {
            QCOMPARE(widget->property("text").toString(), text);
        }
        // Retried because the layout may settle a moment after the window shows; the size checks
        // below rely on that having happened.
        QTRY_COMPARE(widget->pos(), bounds.topLeft());
        QCOMPARE(widget->height(), bounds.height());
        if (widthFollowsCaption) {
            // Button1 is defined 94 wide: a size hint of 110 makes it 110, while a hint of 80
            // leaves it at 94.
            QCOMPARE(widget->width(), std::max(bounds.width(), widget->sizeHint().width()));
        } else {
            QCOMPARE(widget->width(), bounds.width());
        }
    }

    void window() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form_->geometry().topLeft(), QPoint(267, 202));
        QCOMPARE(form_->width(), 850);
        // The central widget starts below the menu bar, so the 426 does not include the bar's
        // height.
        QTRY_COMPARE(form_->centralWidget()->size(), QSize(850, 426));
        QCOMPARE(form_->centralWidget()->y(), form_->INFO->height());

        // The menu bar INFO holds first MenuItem1 "INFO", with no sub-items; the analysis entry follows it.
        QCOMPARE(form_->menuBar(), form_->INFO);
        QCOMPARE(form_->INFO->objectName(), QStringLiteral("INFO"));
        QCOMPARE(form_->INFO->actions().size(), 2);
        QCOMPARE(form_->INFO->actions().front(), form_->MenuItem1);
        QCOMPARE(form_->MenuItem1->objectName(), QStringLiteral("MenuItem1"));
        QCOMPARE(form_->MenuItem1->text(), QStringLiteral("INFO"));
        // A sub-menu would open on a click instead of triggering the entry, and about() depends on
        // the trigger.
        QVERIFY(!form_->MenuItem1->menu());

        QCOMPARE(form_->OpenDialog1->objectName(), QStringLiteral("OpenDialog1"));
        QCOMPARE(form_->OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(form_->OpenDialog1->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(form_->OpenDialog1->nameFilters(), QStringList{QStringLiteral("All Files (*)")});
        QCOMPARE(form_->SaveDialog1->objectName(), QStringLiteral("SaveDialog1"));
        QCOMPARE(form_->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(form_->ColorDialog1->objectName(), QStringLiteral("ColorDialog1"));
        QCOMPARE(form_->ColorDialog1->currentColor(), QColor(Qt::black));
        for (QDialog* dialog :
             {static_cast<QDialog*>(form_->OpenDialog1), static_cast<QDialog*>(form_->ColorDialog1)}) {
            QVERIFY(!dialog->isVisible());
        }

        // The stores as the model starts: the bound and length texts, the lists, the body empty.
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{});
        QCOMPARE(store_access::lines(form_->Memo2), QStringList{QString()});
        // These are still zero although Edit1 shows 0.5 and LabeledEdit1 shows 20: the texts are
        // not copied to the fields when the window opens. Tests of failing commands use this zero
        // to tell which bounds were read.
        QCOMPARE(form_->R0Prawy, 0.0);
        QCOMPARE(form_->LiczbaObserwacji, 0);
        QCOMPARE(form_->maxTrajectoryLength(), TForm1::kMaxTrajectoryLength);
    }

    void grid() {
        QTableWidget* grid = form_->StringGrid2;
        QCOMPARE(grid->columnCount(), markov::kTableSize);
        QCOMPARE(grid->rowCount(), markov::kTableSize);
        QVERIFY(!grid->horizontalHeader()->isVisible());
        QVERIFY(!grid->verticalHeader()->isVisible());
        QVERIFY(grid->showGrid());
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
        // With Tab navigation on, Tab would walk from cell to cell and not go on to the next
        // control as tabOrder() expects.
        QVERIFY(!grid->tabKeyNavigation());

        const QBrush face = form_->palette().button();
        for (int row = 0; row < grid->rowCount(); ++row) {
            for (int column = 0; column < grid->columnCount(); ++column) {
                const QString where = QStringLiteral("[%1, %2]").arg(column).arg(row);
                const bool header = row == 0 || column == 0;
                QString expected;
                // kSymbols counts from 0 and the table body from 1, so column 1 is headed by
                // kSymbols[0]. The corner cell matches neither condition and has to be empty.
                if (row == 0 && column > 0) expected = kSymbols[column - 1];
                if (column == 0 && row > 0) expected = kSymbols[row - 1];
                QVERIFY2(store_access::cell(grid, column, row) == expected, qPrintable(where));
                // QTableWidget::item() takes the row first, while store_access::cell() takes the
                // column first.
                const QTableWidgetItem* item = grid->item(row, column);
                QVERIFY2(item, qPrintable(where));
                QVERIFY2(!(item->flags() & Qt::ItemIsEditable), qPrintable(where));
                QVERIFY2(item->flags() & Qt::ItemIsSelectable, qPrintable(where));
                if (header) QVERIFY2(item->background() == face, qPrintable(where));
                // The whole table shows inside the grid and inside the window's client area.
                const QRect cell = grid->visualItemRect(item);
                QVERIFY2(grid->viewport()->rect().contains(cell), qPrintable(where));
                // The grid reaches down to 222 + 224 = 446, past the 426 of the central widget. A
                // cell can therefore lie inside the viewport and still be cut off by the window,
                // so its corner is checked in the central widget's coordinates too.
                const QPoint bottomRight =
                    grid->viewport()->mapTo(form_->centralWidget(), cell.bottomRight());
                QVERIFY2(bottomRight.y() < form_->centralWidget()->height(), qPrintable(where));
            }
        }
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        QVERIFY(!grid->verticalScrollBar()->isVisible());
    }

    // Cells and ranges select by mouse and keyboard; a double click or typing opens no editor.
    void gridSelectsButNeverEdits() {
        QTableWidget* grid = form_->StringGrid2;
        const QPoint cell11 = grid->visualItemRect(grid->item(1, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell11);
        QCOMPARE(grid->selectedItems(), QList<QTableWidgetItem*>{grid->item(1, 1)});
        // Shift extends the selection from the clicked cell (1, 1): one step right and one down
        // give 2 x 2 = 4 cells, and the click on (3, 3) below gives 3 x 3 = 9.
        QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(grid->selectedItems().size(), 4);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid->visualItemRect(grid->item(3, 3)).center());
        QCOMPARE(grid->selectedItems().size(), 9);

        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell11);
        QTest::keyClicks(grid, QStringLiteral("7"));
        QTest::keyClick(grid, Qt::Key_F2);
        // Qt's default delegate edits text in a QLineEdit placed inside the view, so finding none
        // shows that no editor was opened.
        QVERIFY(!grid->findChild<QLineEdit*>());
        QCOMPARE(store_access::cell(grid, 1, 1), QString());
    }

    void memos() {
        for (TextBox* memo : {form_->Memo1, form_->Memo2}) {
            QVERIFY(store_access::wrapsAtWidth(memo));
            QVERIFY(!memo->isReadOnly());
            QCOMPARE(memo->parentWidget(), form_->Panel1);
        }
        // A line wider than the box wraps on screen and stays one entry.
        store_access::setText(form_->Memo1, QString(200, u'7'));
        // Retried because the number of screen lines is known only once the text has been laid out
        // at the box's width.
        QTRY_VERIFY(store_access::screenLinesOf(form_->Memo1, 0) > 1);
        // Two hundred sevens make about 7.8e199, which is below a first bound of 1e300 and so
        // gives R0. If wrapping had split the line into several entries, Memo2 would get one
        // symbol for each of them.
        setBoundTexts(QStringList(4, QStringLiteral("1e300")));
        QVERIFY(!clickAnsweringError(form_->Button2).shown);
        QCOMPARE(store_access::lines(form_->Memo2), (QStringList{QString(), QStringLiteral("R0")}));
    }

    void tabOrder() {
        // Qt gives keyboard focus only within the active window; otherwise focusWidget() can be
        // null and the key clicks below would have no target.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // The list starts with the control after Button1 and ends with Button1 itself, so walking
        // through it also shows that the chain closes. The memos and the grid are part of it,
        // which means Tab has to leave them and not be typed as text or move between cells.
        const QList<QWidget*> order = {form_->Edit1,   form_->Edit2,   form_->Edit3,        form_->Edit4,
                                       form_->Button2, form_->Button3, form_->StringGrid2,  form_->Button4,
                                       form_->Memo1,   form_->Memo2,   form_->LabeledEdit1, form_->Button1};
        form_->Button1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->Button1));
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
        // Shift+Tab walks back the same way.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->LabeledEdit1));
        for (QLabel* label : form_->centralWidget()->findChildren<QLabel*>())
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }

    void resizing_data() {
        QTest::addColumn<QSize>("client");
        QTest::addRow("larger") << QSize(1100, 640);
        QTest::addRow("smaller") << QSize(600, 300);
        QTest::addRow("narrower than the grid") << QSize(400, 426);
        QTest::addRow("back to the definition") << QSize(850, 426);
    }

    // The panel keeps to the right edge at full height with Memo1 215 high over Memo2; every other
    // control keeps its bounds.
    void resizing() {
        QFETCH(QSize, client);
        QList<QPair<QWidget*, QRect>> fixed;
        // Only direct children are recorded, since the memos lie inside Panel1 and are checked on
        // their own. The bounds have to be taken before the resize to be worth comparing after it.
        for (QWidget* w :
             form_->centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w != form_->Panel1) fixed.append({w, w->geometry()});
        }
        // The rows give the size of the central widget, so the menu bar's height is added to get
        // the window's.
        form_->resize(client.width(), form_->INFO->height() + client.height());
        QTRY_COMPARE(form_->centralWidget()->size(), client);
        QTRY_COMPARE(form_->Panel1->geometry(), QRect(client.width() - 170, 0, 170, client.height()));
        QTRY_COMPARE(form_->Memo1->geometry(), QRect(1, 1, 168, 215));
        // Memo2 starts at 1 + 215 = 216 and leaves one pixel below it, hence 217: a client height
        // of 426 gives 209, and 300 gives 83.
        QTRY_COMPARE(form_->Memo2->geometry(), QRect(1, 216, 168, client.height() - 217));
        for (const auto& [widget, bounds] : fixed)
            QCOMPARE(widget->geometry(), bounds);
        // At a client width of 400 the panel starts at 230, well inside the grid's 682. The two
        // overlap then, and the grid is neither moved nor narrowed.
        QCOMPARE(form_->StringGrid2->geometry(), QRect(0, 222, 682, 224));
    }

    void load_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        const QStringList three = {"1.5", "2", "0"};
        // A line break ends a line and does not start another, so the text gives three lines with
        // or without the last break. Each break beyond that adds one empty line.
        QTest::addRow("CR LF") << QByteArray("1.5\r\n2\r\n0\r\n") << three;
        QTest::addRow("no final line break") << QByteArray("1.5\r\n2\r\n0") << three;
        QTest::addRow("one more line break")
            << QByteArray("1.5\r\n2\r\n0\r\n\r\n") << (three + QStringList{""});
        QTest::addRow("two more line breaks")
            << QByteArray("1.5\r\n2\r\n0\r\n\r\n\r\n") << (three + QStringList{"", ""});
        QTest::addRow("LF") << QByteArray("1.5\n2\n0\n") << three;
        QTest::addRow("lone CR") << QByteArray("1.5\r2\r0\r") << three;
        QTest::addRow("mixed line ends") << QByteArray("1.5\n2\r0\r\n") << three;
        QTest::addRow("empty lines inside")
            << QByteArray("\r\n1.5\r\n\r\n2") << QStringList{"", "1.5", "", "2"};
        // One break ends one empty line, which differs from the empty file below with no lines at
        // all.
        QTest::addRow("only a line break") << QByteArray("\r\n") << QStringList{""};
        QTest::addRow("empty file") << QByteArray() << QStringList{};
        // The literal is split because a hex escape takes every hex digit that follows it: without
        // the split the 1 would be read as part of \xBF.
        QTest::addRow("byte-order mark dropped") << QByteArray(
                                                        "\xEF\xBB\xBF"
                                                        "1.5\r\n2")
                                                 << QStringList{"1.5", "2"};
        QTest::addRow("later byte-order mark kept")
            << QByteArray("1\xEF\xBB\xBF") << QStringList{QString::fromUtf8("1\xEF\xBB\xBF")};
        QTest::addRow("UTF-8 text") << QByteArray("\xC4\x85\xE2\x82\xAC\xF0\x9F\x98\x80")
                                    << QStringList{QString::fromUtf8("\xC4\x85\xE2\x82\xAC\xF0\x9F\x98\x80")};
        // FF cannot occur in UTF-8 and 80 cannot start a character, so each is replaced on its own
        // and the 5 after FF is kept.
        QTest::addRow("invalid bytes as ?") << QByteArray(
                                                   "1\xFF"
                                                   "5\r\n\x80")
                                            << QStringList{"1?5", "?"};
        // E2 82 is a proper start of a three-byte character that the "b" cuts short, so both bytes
        // together give one mark.
        QTest::addRow("cut sequence as one ?") << QByteArray(
                                                      "a\xE2\x82"
                                                      "b")
                                               << QStringList{"a?b"};
        // C0 can start no valid character, which leaves AF standing alone, so there are two marks.
        // In the row below, ED must not be followed by A0, so the bytes are not taken as one cut
        // sequence and give three marks.
        QTest::addRow("overlong form") << QByteArray("\xC0\xAF") << QStringList{"??"};
        QTest::addRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringList{"???"};
        QTest::addRow("spaces and tabs kept") << QByteArray(" 1.5\t\r\n") << QStringList{" 1.5\t"};
        QTest::addRow("no-break space kept")
            << QByteArray("1\xC2\xA0") << QStringList{QString::fromUtf8("1\xC2\xA0")};
    }

    // Load replaces Memo1 by the file's lines and touches nothing else.
    void load() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        store_access::setLines(form_->Memo1, {"old", "lines"});
        const QString path = writeFile(dir_, QStringLiteral("observations.txt"), bytes);
        QVERIFY(!path.isEmpty());

        // Counting starts after setLines(), so that only the changes made by the load are counted.
        const store_access::ChangeCount changes(form_->Memo1);
        const BoxSeen box = load(path);
        QVERIFY2(!box.shown, qPrintable(box.text));
        QCOMPARE(store_access::lines(form_->Memo1), expected);
        // The expected count is worked out from the memo's text before and after the load.
        // setLines() ends every line with a line break, hence the one after "lines".
        QCOMPARE(changes.count(), store_access::changesOfOneReplacement(QStringLiteral("old\nlines\n"),
                                                                        store_access::text(form_->Memo1)));
        QCOMPARE(store_access::lines(form_->Memo2), QStringList{QString()});
        QCOMPARE(form_->Edit1->text(), QStringLiteral("0.5"));
        QCOMPARE(store_access::cell(form_->StringGrid2, 1, 1), QString());
        QCOMPARE(form_->R0Prawy, 0.0);
    }

    // A second load replaces every line of the first; the dialog reopens in the chosen file's folder
    // with its name preset; after a cancel it changes nothing and the name starts empty.
    void secondLoadAndCancel() {
        // The first file lies in a folder of its own, so the folder seen at the second opening
        // shows that the dialog follows the file last chosen.
        QTemporaryDir other;
        const QString first = writeFile(other, QStringLiteral("first.txt"), "1\r\n2\r\n3\r\n");
        const QString second = writeFile(dir_, QStringLiteral("second.txt"), "9\r\n");
        QVERIFY(!load(first).shown);
        QCOMPARE(store_access::lines(form_->Memo1), (QStringList{"1", "2", "3"}));

        QString folder;
        QString name;
        {
            ModalAnswers answers;
            // The folder and name are read before chooseFile() puts its own path into the dialog.
            answers.then<QFileDialog>([&](QFileDialog* d) {
                folder = d->directory().absolutePath();
                name = fileNameField(d);
                chooseFile(d, second);
            });
            form_->Button1->click();
            QVERIFY(answers.finished());
            QVERIFY(answers.unexpected.isEmpty());
        }
        QCOMPARE(folder, QDir(other.path()).absolutePath());
        QCOMPARE(name, QStringLiteral("first.txt"));
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{"9"});

        // This text is in neither file, so a cancelled dialog that loaded something anyway would
        // show.
        store_access::setText(form_->Memo1, QStringLiteral("typed\nby hand"));
        {
            ModalAnswers answers;
            answers.then<QFileDialog>([&](QFileDialog* d) {
                folder = d->directory().absolutePath();
                name = fileNameField(d);
                // A name is typed before cancelling to show that it is not kept: the next opening
                // has to start with an empty name, not with this one or with "second.txt".
                typeFileName(d, QStringLiteral("half typed"));
                d->reject();
            });
            form_->Button1->click();
            QVERIFY(answers.finished());
        }
        QCOMPARE(folder, QDir(dir_.path()).absolutePath());
        QCOMPARE(name, QStringLiteral("second.txt"));
        QCOMPARE(store_access::text(form_->Memo1), QStringLiteral("typed\nby hand"));

        {
            ModalAnswers answers;
            answers.then<QFileDialog>([&](QFileDialog* d) {
                folder = d->directory().absolutePath();
                name = fileNameField(d);
                d->reject();
            });
            form_->Button1->click();
            QVERIFY(answers.finished());
        }
        QCOMPARE(folder, QDir(dir_.path()).absolutePath());
        QCOMPARE(name, QString());
        QCOMPARE(store_access::text(form_->Memo1), QStringLiteral("typed\nby hand"));
    }

    // A name typed into the dialog for a file that does not exist is accepted; the error box names it.
    void missingFile() {
        store_access::setLines(form_->Memo1, {"kept"});
        const QString path = dir_.filePath(QStringLiteral("no such file.txt"));
        const BoxSeen box = load(path);
        QVERIFY(box.shown);
        // The full stop is not part of the exception's text, as unreadablePaths() shows; it is
        // added on the way to the box.
        QCOMPARE(box.message(), QStringLiteral("Unable to open file \"%1\".").arg(path));
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{"kept"});
    }

    void unreadablePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addRow("missing") << dir_.filePath(QStringLiteral("missing.txt"));
        QTest::addRow("a folder") << dir_.path();
        QTest::addRow("inside a missing folder") << dir_.filePath(QStringLiteral("none/x.txt"));
    }

    void unreadablePaths() {
        QFETCH(QString, path);
        store_access::setLines(form_->Memo1, {"kept"});
        try {
            // Called directly, without the dialog or the guard, so the exception itself arrives
            // here with its text as thrown.
            form_->loadObservations(path);
            QFAIL("no failure");
        } catch (const markov::MarkovError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unable to open file \"%1\"").arg(path));
        }
        // Memo1 may be replaced only after the file has been opened and read, or a failed load
        // would lose the old lines.
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{"kept"});
    }

    // Conversion from the button appends the symbols after Memo2's empty first line; a second run
    // appends again, after what is there, in one widget change each time.
    void conversion() {
        // With the bounds 0.5, 2, 5 and 8, the value 1.5 lies between the first two and gives W1.
        // The value -3 lies between 2 and 5 on the negative side and gives S2, 0 is within 0.5 and
        // gives R0, and 9 and -8.5 are beyond 8 and give W4 and S4.
        store_access::setLines(form_->Memo1, {"1.5", "-3", "0", "9", "-8.5"});
        const store_access::ChangeCount changes(form_->Memo2);
        QVERIFY(!clickAnsweringError(form_->Button2).shown);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(store_access::text(form_->Memo2), QStringLiteral("\nW1\nS2\nR0\nW4\nS4\n"));
        QCOMPARE(form_->W3Prawy, 8.0);

        // Under the old bound of 0.5 the value 0.2 would be R0. Getting W1 shows that the bound
        // boxes are read again on every run.
        store_access::setLines(form_->Memo1, {"0.2"});
        form_->Edit1->setText(QStringLiteral("0.1"));
        QVERIFY(!clickAnsweringError(form_->Button2).shown);
        QCOMPARE(store_access::lines(form_->Memo2), (QStringList{"", "W1", "S2", "R0", "W4", "S4", "W1"}));
        QCOMPARE(form_->R0Prawy, 0.1);

        // Text typed without a final line break still gets the symbols on lines of their own.
        store_access::setText(form_->Memo2, QStringLiteral("typed"));
        QVERIFY(!clickAnsweringError(form_->Button2).shown);
        QCOMPARE(store_access::text(form_->Memo2), QStringLiteral("typed\nW1\n"));
    }

    void conversionFailsHalfWay_data() {
        QTest::addColumn<QStringList>("observations");
        QTest::addColumn<QStringList>("bounds");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<double>("r0");
        QTest::addColumn<double>("w3");
        // 1 and -1 are written as W1 and S1 before "x" stops the run, and the 3 after it is not
        // reached.
        QTest::addRow("third observation")
            << QStringList{"1", "-1", "x", "3"} << kDefaultBounds
            << QStringLiteral("\"x\" is an invalid float.") << QStringList{"", "W1", "S1"} << 0.5 << 8.0;
        // An empty line is not skipped but fails as a number. The bounds are already stored by
        // then, since they are read before the first observation.
        QTest::addRow("first observation")
            << QStringList{"", "1"} << kDefaultBounds << QStringLiteral("\"\" is an invalid float.")
            << QStringList{""} << 0.5 << 8.0;
        // Each bound is stored as soon as it is read, so R0Prawy holds 0.25 while W3Prawy, which
        // comes after the failing text, still has its starting zero. No observation is converted.
        QTest::addRow("third bound") << QStringList{"1"} << QStringList{"0.25", "2", "abc", "8"}
                                     << QStringLiteral("\"abc\" is an invalid float.") << QStringList{""}
                                     << 0.25 << 0.0;
        // 1e999 is well formed but above the largest double, about 1.8e308, so it is reported as
        // an overflow and not as an invalid float.
        QTest::addRow("bound beyond doubles")
            << QStringList{"1"} << QStringList{"1", "2", "3", "1e999"}
            << QStringLiteral("Floating point overflow.") << QStringList{""} << 1.0 << 0.0;
    }

    // A failing conversion keeps what it wrote before the failure, the box shows the message with a full
    // stop, and after OK the next command runs at once.
    void conversionFailsHalfWay() {
        QFETCH(QStringList, observations);
        QFETCH(QStringList, bounds);
        QFETCH(QString, message);
        QFETCH(QStringList, output);
        QFETCH(double, r0);
        QFETCH(double, w3);
        store_access::setLines(form_->Memo1, observations);
        setBoundTexts(bounds);

        const BoxSeen box = clickAnsweringError(form_->Button2);
        QVERIFY(box.shown);
        QCOMPARE(box.message(), message);
        QCOMPARE(store_access::lines(form_->Memo2), output);
        QCOMPARE(form_->R0Prawy, r0);
        QCOMPARE(form_->W3Prawy, w3);
        QCOMPARE(store_access::lines(form_->Memo1), observations);

        // With every bound at 1, the value -2 lies beyond the last one on the negative side and
        // gives S4. It has to land after the symbols the failed run left in Memo2.
        setBoundTexts(QStringList(4, QStringLiteral("1")));
        store_access::setLines(form_->Memo1, {"-2"});
        QVERIFY(!clickAnsweringError(form_->Button2).shown);
        QCOMPARE(store_access::lines(form_->Memo2), output + QStringList{"S4"});
    }

    // Every symbol followed once by the next (W4 by S4) gives 1 on the cyclic successor and 0 elsewhere.
    void estimation() {
        // The nine symbols and the closing S4 make nine transitions, one out of each state. The
        // empty first line adds none.
        store_access::setLines(form_->Memo2, QStringList{""} + kSymbols + QStringList{"S4"});
        QVERIFY(!clickAnsweringError(form_->Button3).shown);
        QStringList expected;
        for (int row = 1; row <= markov::kStateCount; ++row) {
            // Row 1 has its 1 in column 1 % 9 + 1 = 2, and row 9 wraps round to column 9 % 9 + 1 =
            // 1.
            QStringList cells;
            for (int column = 1; column <= markov::kStateCount; ++column)
                cells << (column == row % markov::kStateCount + 1 ? "1" : "0");
            expected << cells.join(u' ');
        }
        QCOMPARE(gridBody(), expected);
        // The estimation writes only the body, so the symbols in row 0 and column 0 have to be
        // unchanged.
        for (int k = 1; k <= markov::kStateCount; ++k) {
            QCOMPARE(store_access::cell(form_->StringGrid2, k, 0), kSymbols[k - 1]);
            QCOMPARE(store_access::cell(form_->StringGrid2, 0, k), kSymbols[k - 1]);
        }
    }

    // The S3 row has no successor: the S4 row stays written, the box shows the invalid operation, and
    // after OK a conversion and a new estimation run.
    void estimationFailsHalfWay() {
        // S4 is followed once by S4 and once by S3, which gives 0.5 for each. S3 comes last and
        // has no successor, so its row would be 0 divided by 0, the invalid operation reported by
        // the box.
        store_access::setLines(form_->Memo2, {"", "S4", "S4", "S3"});
        const BoxSeen box = clickAnsweringError(form_->Button3);
        QVERIFY(box.shown);
        QCOMPARE(box.message(), QStringLiteral("Invalid floating point operation."));
        QStringList body = gridBody();
        QCOMPARE(body.takeFirst(), QStringLiteral("0.5 0.5 0 0 0 0 0 0 0"));
        // The first row was taken off above. The rest includes the S3 row, so a row that fails is
        // left empty and not partly filled.
        for (const QString& row : body)
            QCOMPARE(row, QStringLiteral("        "));
        QCOMPARE(store_access::lines(form_->Memo2), (QStringList{"", "S4", "S4", "S3"}));

        // -7 lies between 5 and 8 on the negative side and so adds another S3. S3 is now followed
        // by itself, which puts a 1 in column 2 of row 2, and the new estimation fails one row
        // later, at S2, which does not occur.
        store_access::setLines(form_->Memo1, {"-7"});
        QVERIFY(!clickAnsweringError(form_->Button2).shown);
        QCOMPARE(store_access::lines(form_->Memo2), (QStringList{"", "S4", "S4", "S3", "S3"}));
        QCOMPARE(clickAnsweringError(form_->Button3).message(),
                 QStringLiteral("Invalid floating point operation."));
        QCOMPARE(gridBody().front(), QStringLiteral("0.5 0.5 0 0 0 0 0 0 0"));
        QCOMPARE(store_access::cell(form_->StringGrid2, 2, 2), QStringLiteral("1"));
    }

    void errorBox_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("firstParagraph");
        // The lambda is wrapped in Command because QtTest stores a value under the type it is
        // given, and that has to be the column's type.
        QTest::addRow("model failure gets a full stop")
            << Command([] { throw markov::MarkovError("\"q\" is an invalid integer"); })
            << QStringLiteral("\"q\" is an invalid integer.");
        QTest::addRow("one full stop is enough")
            << Command([] { throw markov::MarkovError("Already ends here."); })
            << QStringLiteral("Already ends here.");
        QTest::addRow("other exception")
            << Command([] { throw std::runtime_error("odd state"); }) << QStringLiteral("odd state.");
        // The what() text of std::bad_alloc depends on the standard library, so a fixed message is
        // expected here.
        QTest::addRow("out of memory")
            << Command([] { throw std::bad_alloc(); }) << QStringLiteral("Out of memory.");
        // An int has no what() to show and is not derived from std::exception, so only a catch-all
        // handler can stop it.
        QTest::addRow("anything else") << Command([] { throw 42; }) << QStringLiteral("Unknown failure.");
        QTest::addRow("non-ASCII message")
            << Command([] { throw markov::MarkovError("Unable to open file \"/tmp/\xC5\xBC\""); })
            << QString::fromUtf8("Unable to open file \"/tmp/\xC5\xBC\".");
    }

    // The guard catches everything, and the box has the title, error icon, message and full stop, a note
    // on OK and Cancel, OK as default and Cancel on Escape; OK returns to the caller.
    void errorBox() {
        QFETCH(Command, command);
        QFETCH(QString, firstParagraph);
        BoxSeen box;
        ModalAnswers answers;
        answers.then<QMessageBox>(recordThenOk(box));
        // Stays false only if the exception left command(), so a row that did not throw cannot
        // pass unnoticed.
        bool ranOn = false;
        runGuarded([&] {
            command();
            ranOn = true;
        });
        QVERIFY(box.shown);
        QVERIFY(!ranOn);
        QCOMPARE(box.caption, QStringLiteral("tst_tform1"));
        QCOMPARE(box.caption, applicationTitle());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.message(), firstParagraph);
        const QString note = box.note();
        // Only the two button names are looked for, so the note can be reworded without changing
        // this test.
        QVERIFY2(note.contains(QStringLiteral("OK")) && note.contains(QStringLiteral("Cancel")),
                 qPrintable(note));
        QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.defaultButton, box.okButton);
        QCOMPARE(box.escapeButton, box.cancelButton);
        QVERIFY(box.parentless);
    }

    void guardRunsCleanCommands() {
        ModalAnswers answers;
        bool ran = false;
        runGuarded([&] { ran = true; });
        QVERIFY(ran);
        // No answer is queued, so a box would count as unexpected. Handling the pending events
        // first gives a box that opens late the chance to be noticed.
        QCoreApplication::processEvents();
        QVERIFY(answers.unexpected.isEmpty());
    }

    void errorBoxAnswer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("returned");
        // Cancel has to end the program with 0. The 3 in the last row is the child's own code for
        // going on after the guard, which keeps the two outcomes apart.
        QTest::addRow("Cancel ends the program") << QStringLiteral("cancel") << 0 << false;
        QTest::addRow("Escape acts as Cancel") << QStringLiteral("escape") << 0 << false;
        QTest::addRow("close box acts as Cancel") << QStringLiteral("close") << 0 << false;
        QTest::addRow("OK goes on") << QStringLiteral("ok") << 3 << true;
    }

    // Run as a child process, since Cancel ends the process it is chosen in.
    void errorBoxAnswer() {
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, returned);
        QProcess child;
        // Starting from the system environment keeps settings the child may need, such as library
        // paths. The offscreen platform lets it run without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(ERROR_BOX_CHILD), {answer});
        QVERIFY(child.waitForFinished(120000));
        const QStringList output =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Checked before the exit code, which has no meaning if the child crashed.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        QVERIFY(!output.isEmpty());
        // The child prints the error message first and the line "returned" only if the guard came
        // back to it, so the output shows both that the box appeared and what the answer did.
        QCOMPARE(output.front(), QStringLiteral("\"x\" is an invalid float."));
        QCOMPARE(output.contains(QStringLiteral("returned")), returned);
    }

    void about() {
        store_access::setLines(form_->Memo1, {"1"});
        BoxSeen box;
        ModalAnswers answers;
        answers.then<QMessageBox>(recordThenOk(box));
        // The click goes to the entry's place in the menu bar, as a user's would, so the link from
        // the entry to the box is tested as well.
        QTest::mouseClick(form_->INFO, Qt::LeftButton, {},
                          form_->INFO->actionGeometry(form_->MenuItem1).center());
        // Retried in case the box is recorded only after the click has returned.
        QTRY_VERIFY(box.shown);
        QCOMPARE(box.text, kAboutText);
        QCOMPARE(box.caption, QStringLiteral("tst_tform1"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.parentless);
        // Showing the box must leave the data alone: Memo1 keeps its line and Memo2 its single
        // empty one.
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{"1"});
        QCOMPARE(store_access::lines(form_->Memo2), QStringList{QString()});
    }

    void icon() {
        // The linker can leave out a resource that comes from a static library unless it is named
        // like this, and then the :/icons paths would not resolve.
        Q_INIT_RESOURCE(markov_icons);
        for (int size : {256, 128, 64, 48, 32, 16}) {
            // Each size has a file of its own, and the checks below make sure that the image
            // really has the size its name gives.
            const QImage image(QStringLiteral(":/icons/markov_%1.png").arg(size));
            QVERIFY2(!image.isNull(), qPrintable(QString::number(size)));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(image.depth(), 32);
        }
    }
};

// The main() made here creates the QApplication the widgets need. The .moc include after it brings
// in the meta-object code for a Q_OBJECT class defined in a .cpp file and has to follow the class.
QTEST_MAIN(tst_TForm1)
#include "tst_tform1.moc"
