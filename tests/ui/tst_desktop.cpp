// The main window as a desktop program: copying the table out, screen-reader names, the whole flow from
// the keyboard, and all of it on a high-density screen.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>

#include "model/state_alphabet.h"
#include "tests/ui/chart_access.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/scaled_main.h"
#include "tests/ui/store_access.h"
#include "tests/ui/test_inputs.h"
#include "tests/ui/window_pair.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

using Select = std::function<void(QTableWidget*)>;
Q_DECLARE_METATYPE(Select)

namespace {

// The body text the copy tests put into cell [column, row]: unique per cell, so a swapped row or column
// shows.
QString bodyText(int column, int row) {
    return QStringLiteral("0.%1%2").arg(row).arg(column);
}

// The whole table as a spreadsheet takes it: the header row, then each row's header and body cells.
QString wholeTable(const std::function<QString(int column, int row)>& body) {
    QStringList lines;
    lines << QString() + u'\t' + kSymbols.join(u'\t');
    for (int row = 1; row <= markov::kStateCount; ++row) {
        QStringList cells = {kSymbols[row - 1]};
        for (int column = 1; column <= markov::kStateCount; ++column)
            cells << body(column, row);
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

QPoint centreOf(QTableWidget* grid, int column, int row) {
    return grid->visualItemRect(grid->item(row, column)).center();
}

void click(QTableWidget* grid, int column, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, centreOf(grid, column, row));
}

// Where a key goes: to an open popup (a completion list, say) first, as the application delivers it,
// else to the widget with the keyboard focus.
QWidget* keyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::focusWidget();
}

void press(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(keyTarget(), Qt::Key(key), modifiers);
}

void type(const QString& text) {
    QTest::keyClicks(keyTarget(), text);
}

// Waits, as a user does, until `dialog` has the keyboard focus.
bool focusIn(QWidget* dialog) {
    return QTest::qWaitFor([dialog] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == dialog;
    });
}

// A key typed into `dialog` once it has the keyboard focus.
void pressIn(QWidget* dialog, Qt::Key key) {
    focusIn(dialog);
    press(key);
}

QString accessibleText(QWidget* widget, QAccessible::Text which) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(which) : QStringLiteral("<no accessible interface>");
}

}  // namespace

class tst_Desktop : public QObject, WindowPair {
    Q_OBJECT

    QTemporaryDir dir_;

    void fillBody() {
        for (int row = 1; row <= markov::kStateCount; ++row) {
            for (int column = 1; column <= markov::kStateCount; ++column)
                store_access::setCell(form_->StringGrid2, column, row, bodyText(column, row));
        }
    }

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init() {
        openWindows();
        QVERIFY(activateMainWindow());
    }

    void cleanup() { closeWindows(); }

    void copy_data() {
        QTest::addColumn<Select>("select");
        QTest::addColumn<QString>("expected");
        QTest::addRow("range by keyboard") << Select([](QTableWidget* grid) {
            click(grid, 2, 3);
            QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        }) << QStringLiteral("0.32\t0.33\n0.42\t0.43");
        QTest::addRow("range by mouse") << Select([](QTableWidget* grid) {
            click(grid, 7, 8);
            click(grid, 9, 9, Qt::ShiftModifier);
        }) << QStringLiteral("0.87\t0.88\t0.89\n0.97\t0.98\t0.99");
        QTest::addRow("single cell") << Select([](QTableWidget* grid) { click(grid, 5, 1); })
                                     << QStringLiteral("0.15");
        QTest::addRow("whole table") << Select([](QTableWidget* grid) {
            click(grid, 4, 4);
            QTest::keySequence(grid, QKeySequence::SelectAll);
        }) << wholeTable(bodyText);
        QTest::addRow("header row") << Select([](QTableWidget* grid) {
            click(grid, 1, 0);
            click(grid, 9, 0, Qt::ShiftModifier);
        }) << kSymbols.join(u'\t');
        QTest::addRow("header column from the empty corner") << Select([](QTableWidget* grid) {
            click(grid, 0, 0);
            click(grid, 0, 9, Qt::ShiftModifier);
        }) << u'\n' + kSymbols.join(u'\n');
        QTest::addRow("header with body") << Select([](QTableWidget* grid) {
            click(grid, 0, 2);
            click(grid, 1, 3, Qt::ShiftModifier);
        }) << QStringLiteral("S3\t0.21\nS2\t0.31");
        QTest::addRow("two cells apart") << Select([](QTableWidget* grid) {
            click(grid, 1, 1);
            click(grid, 3, 2, Qt::ControlModifier);
        }) << QStringLiteral("0.11\t\t\n\t\t0.23");
        QTest::addRow("range and a cell above it") << Select([](QTableWidget* grid) {
            click(grid, 6, 5);
            click(grid, 8, 6, Qt::ShiftModifier);
            click(grid, 5, 3, Qt::ControlModifier);
        }) << QStringLiteral("0.35\t\t\t\n\t\t\t\n\t0.56\t0.57\t0.58\n\t0.66\t0.67\t0.68");
    }

    // Ctrl+C in the grid puts the selected cells on the clipboard as tab-separated lines: the rectangle
    // around the selection, empty where a cell in it is not selected. Cells and selection stay as they
    // were.
    void copy() {
        QFETCH(Select, select);
        QFETCH(QString, expected);
        fillBody();
        QTableWidget* grid = form_->StringGrid2;
        select(grid);
        const QList<QTableWidgetItem*> selected = grid->selectedItems();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        QTest::keySequence(grid, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(grid->selectedItems(), selected);
        QCOMPARE(store_access::cell(grid, 1, 1), bodyText(1, 1));
        QCOMPARE(store_access::cell(grid, 1, 0), kSymbols[0]);
    }

    // With nothing selected, Ctrl+C leaves the clipboard alone; the text boxes copy as they always did.
    void copyWithoutSelection() {
        fillBody();
        QTableWidget* grid = form_->StringGrid2;
        click(grid, 2, 2);
        grid->clearSelection();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keySequence(grid, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        store_access::setLines(form_->Memo2, {"", "W1", "S2"});
        form_->Memo2->selectAll();
        QTest::keySequence(form_->Memo2, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\nW1\nS2\n"));
    }

    void headerCells_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addRow("corner") << 0 << 0;
        QTest::addRow("column header") << 3 << 0;
        QTest::addRow("last column header") << 9 << 0;
        QTest::addRow("row header") << 0 << 7;
    }

    // A header cell selects like a body cell but keeps its text and its button face: a double click,
    // F2 or typing opens no editor, and the estimation still finds its rows and columns by it.
    void headerCells() {
        QFETCH(int, column);
        QFETCH(int, row);
        QTableWidget* grid = form_->StringGrid2;
        QTableWidgetItem* item = grid->item(row, column);
        const QString text = item->text();

        click(grid, column, row);
        QCOMPARE(grid->selectedItems(), QList<QTableWidgetItem*>{item});
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centreOf(grid, column, row));
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("x7"));
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!grid->findChild<QLineEdit*>());
        QCOMPARE(item->text(), text);
        QVERIFY(!(item->flags() & Qt::ItemIsEditable));
        QVERIFY(item->flags() & Qt::ItemIsSelectable);
        QCOMPARE(item->background(), form_->palette().button());

        store_access::setLines(form_->Memo2, QStringList{""} + kSymbols + QStringList{"S4"});
        ModalAnswers answers;
        form_->Button3->click();
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(u'|')));
        QCOMPARE(store_access::cell(grid, 2, 1), QStringLiteral("1"));
        QCOMPARE(store_access::cell(grid, 1, 9), QStringLiteral("1"));
        QCOMPARE(item->text(), text);
    }

    // A cell too narrow for its text keeps its cut drawing and tells the whole text on hovering.
    void clippedCellTips_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tip");
        QTest::newRow("long probability") << 1 << 4 << "0.0280373831775701" << true;
        QTest::newRow("exponent form") << 9 << 9 << "-1.23456789012346E-300" << true;
        QTest::newRow("short") << 2 << 4 << "0.5" << false;
        QTest::newRow("empty") << 3 << 4 << "" << false;
        QTest::newRow("header") << 1 << 0 << "S4" << false;
    }

    void clippedCellTips() {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(bool, tip);
        QTableWidget* grid = form_->StringGrid2;
        if (row > 0) store_access::setCell(grid, column, row, text);
        QCOMPARE(grid->item(row, column)->text(), text);
        QToolTip::hideText();
        const QPoint at = centreOf(grid, column, row);
        QHelpEvent hover(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &hover);
        QCOMPARE(QToolTip::isVisible(), tip);
        if (tip) QCOMPARE(QToolTip::text(), text);
        QCOMPARE(grid->textElideMode(), Qt::ElideNone);
        QToolTip::hideText();
    }

    void accessibleNames_data() {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("described");
        QTest::addRow("Edit1") << "Edit1"
                               << "Label1"
                               << "R0" << false;
        QTest::addRow("Edit2") << "Edit2"
                               << "Label2"
                               << "W1" << false;
        QTest::addRow("Edit3") << "Edit3"
                               << "Label3"
                               << "W2" << false;
        QTest::addRow("Edit4") << "Edit4"
                               << "Label4"
                               << "W3" << false;
        QTest::addRow("LabeledEdit1") << "LabeledEdit1"
                                      << "EditLabel"
                                      << "liczba obserwacji" << false;
        QTest::addRow("StringGrid2") << "StringGrid2"
                                     << "" << QString::fromUtf8("prawdopodobieństwa przejść") << true;
        QTest::addRow("Memo1") << "Memo1"
                               << ""
                               << "obserwacje" << true;
        QTest::addRow("Memo2") << "Memo2"
                               << ""
                               << "wyniki" << true;
        QTest::addRow("Button4") << "Button4"
                                 << ""
                                 << "wyznacz trajektorie" << false;
    }

    // What a screen reader announces for each control: an edit box by the label naming it, the grid and
    // the text boxes by names and descriptions of their own.
    void accessibleNames() {
        QFETCH(QString, widget);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(bool, described);
        auto* control = form_->findChild<QWidget*>(widget);
        QVERIFY(control);
        if (!label.isEmpty()) {
            auto* buddyLabel = form_->findChild<QLabel*>(label);
            QVERIFY(buddyLabel);
            QCOMPARE(buddyLabel->buddy(), control);
            QCOMPARE(buddyLabel->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(accessibleText(control, QAccessible::Name), name);
        if (described) QVERIFY(!accessibleText(control, QAccessible::Description).isEmpty());
    }

    // Load, conversion, estimation, a copy of the table and two trajectories, with nothing but keys in
    // the window's tab order; the dialogs are answered with keys too.
    void keyboardOnly() {
        // Every state followed by the next, W4 by S4, under the bounds typed below; with the default
        // bounds the values would give other symbols.
        const QString path = writeFile(dir_, QStringLiteral("cycle.txt"),
                                       "-5\r\n-3.5\r\n-2.5\r\n-1.5\r\n0\r\n1.5\r\n2.5\r\n3.5\r\n5\r\n-5\r\n");
        QVERIFY(!path.isEmpty());
        const auto tabTo = [](QWidget* next, int key = Qt::Key_Tab) {
            press(key);
            return QTest::qWaitFor([&] { return QApplication::focusWidget() == next; });
        };
        // A window manager hands the keyboard back to the main window when a dialog closes; the
        // offscreen platform has none, so the test does its part. The focus must come back to `button`.
        const auto backFromDialogs = [this](QWidget* button) {
            if (QApplication::activeWindow() != form_.get()) form_->activateWindow();
            return QTest::qWaitForWindowActive(form_.get()) &&
                   QTest::qWaitFor([&] { return QApplication::focusWidget() == button; });
        };

        ModalAnswers answers;
        QString chartName;
        QString chartDescription;
        answers.then<QFileDialog>([&](QFileDialog* dialog) {
            focusIn(dialog);
            type(path);
            pressIn(dialog, Qt::Key_Return);
        });
        answers.then<QColorDialog>([](QColorDialog* dialog) {
            dialog->setCurrentColor(Qt::red);
            pressIn(dialog, Qt::Key_Return);
        });
        answers.then<TForm2>([&](TForm2* window) {
            chartName = accessibleText(window->Chart1, QAccessible::Name);
            chartDescription = accessibleText(window->Chart1, QAccessible::Description);
            pressIn(window, Qt::Key_Escape);
        });
        answers.then<QColorDialog>([](QColorDialog* dialog) { pressIn(dialog, Qt::Key_Escape); });
        answers.then<TForm2>([](TForm2* window) { pressIn(window, Qt::Key_Escape); });

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->Button1));
        press(Qt::Key_Space);
        QVERIFY(backFromDialogs(form_->Button1));
        QCOMPARE(store_access::lines(form_->Memo1),
                 (QStringList{"-5", "-3.5", "-2.5", "-1.5", "0", "1.5", "2.5", "3.5", "5", "-5"}));

        const QStringList bounds = {"1", "2", "3", "4"};
        for (int k = 0; k < 4; ++k) {
            QLineEdit* edit = boundEdits()[std::size_t(k)];
            QVERIFY(tabTo(edit));
            type(bounds[k]);
            QCOMPARE(edit->text(), bounds[k]);
        }
        QVERIFY(tabTo(form_->Button2));
        press(Qt::Key_Space);
        QCOMPARE(store_access::lines(form_->Memo2), QStringList{""} + kSymbols + QStringList{"S4"});

        QVERIFY(tabTo(form_->Button3));
        press(Qt::Key_Return);
        const auto successor = [](int column, int row) {
            return column == row % markov::kStateCount + 1 ? QStringLiteral("1") : QStringLiteral("0");
        };
        QCOMPARE(store_access::cell(form_->StringGrid2, 2, 1), QStringLiteral("1"));

        QVERIFY(tabTo(form_->StringGrid2));
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), wholeTable(successor));

        // From R0 the walk goes round the states: W1 +1.5, W2 +2.5, W3 +3.5, W4 +6, S4 -6, ...
        QVERIFY(tabTo(form_->Button4));
        press(Qt::Key_Space);
        QCOMPARE(form_->LiczbaObserwacji, 20);
        QCOMPARE(store_access::lines(form_->Memo2).mid(0, 10),
                 (QStringList{"1.5", "4", "7.5", "13.5", "7.5", "4", "1.5", "0", "0", "1.5"}));
        QCOMPARE(chartName, QStringLiteral("wykres trajektorii"));
        QVERIFY(!chartDescription.isEmpty());
        QVERIFY(backFromDialogs(form_->Button4));

        QVERIFY(tabTo(form_->Memo1));
        QVERIFY(tabTo(form_->Memo2));
        QVERIFY(tabTo(form_->LabeledEdit1));
        type(QStringLiteral("12"));
        QVERIFY(tabTo(form_->Memo2, Qt::Key_Backtab));
        QVERIFY(tabTo(form_->Memo1, Qt::Key_Backtab));
        QVERIFY(tabTo(form_->Button4, Qt::Key_Backtab));
        press(Qt::Key_Return);
        QVERIFY(backFromDialogs(form_->Button4));
        QCOMPARE(form_->LiczbaObserwacji, 12);
        QCOMPARE(store_access::lines(form_->Memo2).size(), 12);

        QVERIFY(answers.finished());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(u'|')));
        const QList<QLineSeries*> lines = chart_access::lines(chartWindow_->Chart1->chart());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->count(), 21);
        QCOMPARE(lines[0]->pen().color(), QColor(Qt::red));
        QCOMPARE(lines[1]->count(), 13);
        QCOMPARE(lines[1]->pen().color(), QColor(Qt::black));

        QVERIFY(tabTo(form_->Memo1));
        QVERIFY(tabTo(form_->Memo2));
        QVERIFY(tabTo(form_->LabeledEdit1));
        QVERIFY(tabTo(form_->Button1));
    }

    // The sample file of the walkthrough goes through conversion and estimation with the default bounds,
    // and every row of the table it gives sums to 1.
    void shippedExample() {
        const QString path = QFINDTESTDATA("../../examples/observations.txt");
        QVERIFY(!path.isEmpty());
        ModalAnswers answers;
        form_->loadObservations(path);
        QCOMPARE(store_access::lines(form_->Memo1).size(), 400);
        form_->Button2->click();
        form_->Button3->click();
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(u'|')));
        for (int row = 1; row <= markov::kStateCount; ++row) {
            double sum = 0;
            for (int column = 1; column <= markov::kStateCount; ++column) {
                bool ok = false;
                sum += store_access::cell(form_->StringGrid2, column, row).toDouble(&ok);
                QVERIFY(ok);
            }
            QVERIFY2(qAbs(sum - 1) < 1e-12, qPrintable(kSymbols[row - 1]));
        }
    }

    // At scale factor 2 both windows keep the sizes and places of their definitions in logical pixels
    // and paint at twice the resolution, not scaled up.
    void highDensity() {
        QCOMPARE(form_->devicePixelRatioF(), 2.0);
        QCOMPARE(form_->geometry().topLeft(), QPoint(267, 202));
        QTRY_COMPARE(form_->centralWidget()->size(), QSize(850, 426));
        QCOMPARE(form_->Panel1->geometry(), QRect(680, 0, 170, 426));
        QCOMPARE(form_->Memo1->geometry(), QRect(1, 1, 168, 215));
        QCOMPARE(form_->StringGrid2->geometry(), QRect(0, 222, 682, 224));
        QCOMPARE(form_->Edit1->geometry(), QRect(72, 88, 80, 23));
        QCOMPARE(form_->Button3->pos(), QPoint(278, 128));
        QVERIFY(!form_->StringGrid2->horizontalScrollBar()->isVisible());
        QVERIFY(!form_->StringGrid2->verticalScrollBar()->isVisible());
        QVERIFY(form_->StringGrid2->viewport()->rect().contains(
            form_->StringGrid2->visualItemRect(form_->StringGrid2->item(9, 9))));
        const QPixmap shot = form_->grab();
        QCOMPARE(shot.devicePixelRatio(), 2.0);
        QCOMPARE(shot.size(), form_->size() * 2);

        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        QCOMPARE(chartWindow_->devicePixelRatioF(), 2.0);
        QCOMPARE(chartWindow_->size(), QSize(522, 390));
        QCOMPARE(chartWindow_->Chart1->geometry(), QRect(0, 0, 522, 390));
        QCOMPARE(chartWindow_->Chart1->grab().size(), QSize(1044, 780));
        chartWindow_->hide();
    }

    // Drops files on the main window, outside its boxes, as a file manager does; answers an error box with
    // OK and returns what it said, if one came.
    QString drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint place = form_->Button3->geometry().center() + QPoint(0, 40);
        QDragEnterEvent enter(place, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &enter);
        if (!enter.isAccepted()) return QStringLiteral("<drop refused>");
        BoxSeen seen;
        ModalAnswers answers;
        answers.whenever<QMessageBox>(recordThenOk(seen));
        QDropEvent event(QPointF(place), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &event);
        return seen.shown ? seen.message() : QString();
    }

    // A dropped file is loaded as the load command loads it: its lines replace the upper box's.
    void dropLoadsAFile() {
        store_access::setText(form_->Memo1, QStringLiteral("old\n"));
        const QString path = writeFile(dir_, QStringLiteral("dropped.txt"),
                                       "\xEF\xBB\xBF"
                                       "1.5\r\n-2\r3\n");
        QCOMPARE(drop({QUrl::fromLocalFile(path)}), QString());
        QCOMPARE(store_access::lines(form_->Memo1), (QStringList{"1.5", "-2", "3"}));
        // A file that cannot be read gets the load's own message.
        const QString missing = dir_.filePath(QStringLiteral("missing.txt"));
        QCOMPARE(drop({QUrl::fromLocalFile(missing)}),
                 QStringLiteral("Unable to open file \"%1\".").arg(missing));
        QCOMPARE(store_access::lines(form_->Memo1), (QStringList{"1.5", "-2", "3"}));
    }

    // Several files, a folder or a link that is no local file: a clear message, and nothing changes.
    void dropOfAnythingElseChangesNothing() {
        store_access::setText(form_->Memo1, QStringLiteral("kept\n"));
        const QString a = writeFile(dir_, QStringLiteral("a.txt"), "1\n");
        const QString b = writeFile(dir_, QStringLiteral("b.txt"), "2\n");
        QCOMPARE(drop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}),
                 QStringLiteral("2 files were dropped: drop one file to load it."));
        QCOMPARE(drop({QUrl::fromLocalFile(dir_.path())}),
                 QStringLiteral("\"%1\" is a folder: drop a file to load it.").arg(dir_.path()));
        QCOMPARE(drop({QUrl(QStringLiteral("https://example.invalid/series.txt"))}),
                 QStringLiteral(
                     "\"https://example.invalid/series.txt\" is no file on this computer: drop a file to "
                     "load it."));
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{"kept"});
    }
};

// Everything here runs on a screen of scale factor 2; the other window tests run at 1.
MARKOV_TEST_MAIN_AT_SCALE_2(tst_Desktop)

#include "tst_desktop.moc"
