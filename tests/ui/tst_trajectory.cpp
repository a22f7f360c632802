#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QColorDialog>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

#include "app/deferred_close.h"
#include "model/state_alphabet.h"
#include "tests/ui/chart_access.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/store_access.h"
#include "tests/ui/test_inputs.h"
#include "tests/ui/window_pair.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

namespace {

// What one run of the trajectory command met on its way.
struct RunSeen {
    bool colourDialogShown = false;
    QColor presetColour;
    QList<QColor> customColours;
    qsizetype linesAtColourDialog = -1;
    qsizetype pointsAtColourDialog = -1;
    bool chartHiddenAtColourDialog = false;
    bool chartShownModal = false;
    qsizetype linesOnShownChart = -1;
    int pointsReplaced = -1;
    int pointsAdded = -1;
    QStringList unexpected;
    bool finished = false;
};

const QColor kBlack(Qt::black);

// The sixteen custom colours A..P of the window definition, red-green-blue.
const QList<QColor> kCustomColours = {
    QColor(0x00, 0x00, 0x00), QColor(0x80, 0x00, 0x00), QColor(0x00, 0x80, 0x00), QColor(0x80, 0x80, 0x00),
    QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x80), QColor(0x00, 0x80, 0x80), QColor(0x80, 0x80, 0x80),
    QColor(0xC0, 0xC0, 0xC0), QColor(0xFF, 0x00, 0x00), QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0xFF, 0x00),
    QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF),
};

}  // namespace

class tst_Trajectory : public QObject, WindowPair {
    Q_OBJECT

    QChart* chart() const { return chartWindow_->Chart1->chart(); }

    QList<QLineSeries*> lines() const { return chart_access::lines(chart()); }
    QValueAxis* axis(Qt::Orientation orientation) const { return chart_access::axis(chart(), orientation); }

    // Runs the trajectory command with `length`; the colour dialog is confirmed with `pick` when it is
    // valid and cancelled otherwise, after `edit` (if any) has played with it as a user might; the chart
    // window is closed with its close box.
    RunSeen run(const QString& length, const QColor& pick = QColor(),
                const std::function<void(QColorDialog*)>& edit = {}) {
        form_->LabeledEdit1->setText(length);
        RunSeen seen;
        std::unique_ptr<QSignalSpy> replaced;
        std::unique_ptr<QSignalSpy> added;
        ModalAnswers answers;
        answers.then<QColorDialog>([&](QColorDialog* dialog) {
            seen.colourDialogShown = true;
            seen.presetColour = dialog->currentColor();
            for (int k = 0; k < QColorDialog::customCount(); ++k)
                seen.customColours << QColorDialog::customColor(k);
            seen.linesAtColourDialog = lines().size();
            if (!lines().isEmpty()) {
                QLineSeries* line = lines().back();
                seen.pointsAtColourDialog = line->count();
                replaced = std::make_unique<QSignalSpy>(line, &QXYSeries::pointsReplaced);
                added = std::make_unique<QSignalSpy>(line, &QXYSeries::pointAdded);
            }
            seen.chartHiddenAtColourDialog = !chartWindow_->isVisible();
            if (edit) edit(dialog);
            pickColour(dialog, pick);
        });
        answers.then<TForm2>([&](TForm2* window) {
            seen.chartShownModal = window == chartWindow_.get() && window->isModal();
            seen.linesOnShownChart = lines().size();
            window->close();
        });
        form_->Button4->click();
        seen.finished = answers.finished();
        seen.unexpected = answers.unexpected;
        if (replaced) seen.pointsReplaced = int(replaced->size());
        if (added) seen.pointsAdded = int(added->size());
        return seen;
    }

    // Every state goes to S4 or W4 with even odds: a walk of steps of -2 and 2, the bounds being zero.
    void fillTable() {
        for (int row = 1; row <= markov::kStateCount; ++row) {
            for (int column = 1; column <= markov::kStateCount; ++column) {
                const bool outer = column == 1 || column == markov::kStateCount;
                store_access::setCell(form_->StringGrid2, column, row,
                                      outer ? QStringLiteral("0.5") : QStringLiteral("0"));
            }
        }
    }

    void verifyRan(const RunSeen& seen) {
        QVERIFY2(seen.unexpected.isEmpty(), qPrintable(seen.unexpected.join(u'|')));
        QVERIFY(seen.finished);
        QVERIFY(seen.colourDialogShown);
        QVERIFY(seen.chartShownModal);
        QVERIFY(!chartWindow_->isVisible());
    }

    // The line holds (i, Trajektoria[i]) for i = 0..LiczbaObserwacji, and Memo2 the printed values of
    // points 1..LiczbaObserwacji.
    void verifyLastTrajectory(const QLineSeries* line) {
        const int n = form_->LiczbaObserwacji;
        QCOMPARE(line->count(), n + 1);
        QCOMPARE(line->at(0), QPointF(0, 0));
        QStringList listing;
        for (int i = 0; i <= n; ++i) {
            QCOMPARE(line->at(i), QPointF(i, form_->Trajektoria[std::size_t(i)]));
            if (i > 0) listing << printed(line->at(i).y(), '.');
        }
        QCOMPARE(store_access::lines(form_->Memo2), listing);
    }

  private slots:
    void init() {
        openWindows();
        form_->seedRandom(20240601);
        fillTable();
        QVERIFY(showMainWindow());
    }

    void cleanup() { closeWindows(); }

    // The line is added before the colour dialog opens, gets its points in one replacement after it, and
    // stays black when the dialog is cancelled; then the chart window shows modally until closed.
    void cancelGivesBlackLine() {
        const RunSeen seen = run(QStringLiteral("20"));
        verifyRan(seen);
        QCOMPARE(seen.linesAtColourDialog, 1);
        QCOMPARE(seen.pointsAtColourDialog, 0);
        QVERIFY(seen.chartHiddenAtColourDialog);
        QCOMPARE(seen.presetColour, kBlack);
        QCOMPARE(seen.pointsReplaced, 1);
        QCOMPARE(seen.pointsAdded, 0);
        QCOMPARE(seen.linesOnShownChart, 1);
        QCOMPARE(form_->LiczbaObserwacji, 20);

        const QList<QLineSeries*> all = lines();
        QCOMPARE(all.size(), 1);
        const QObject* owner = all[0]->parent();
        while (owner && owner != chart())
            owner = owner->parent();
        QCOMPARE(owner, chart());
        QCOMPARE(all[0]->pen().color(), kBlack);
        QCOMPARE(all[0]->pen().width(), 1);
        QCOMPARE(all[0]->pen().style(), Qt::SolidLine);
        QVERIFY(!all[0]->pointsVisible());
        verifyLastTrajectory(all[0]);
    }

    // A confirmed colour becomes the line's and the next dialog's preset; a cancel, even after the user
    // moved the dialog to another colour, keeps both the black pen and the preset.
    void confirmedColour() {
        const QColor teal(0x12, 0x80, 0x80);
        const QColor orange(0xF0, 0x80, 0x10);
        verifyRan(run(QStringLiteral("5"), teal));
        QCOMPARE(lines().back()->pen().color(), teal);
        QCOMPARE(lines().back()->pen().width(), 1);

        RunSeen second =
            run(QStringLiteral("5"), QColor(), [&](QColorDialog* d) { d->setCurrentColor(orange); });
        verifyRan(second);
        QCOMPARE(second.presetColour, teal);
        QCOMPARE(lines().back()->pen().color(), kBlack);

        RunSeen third = run(QStringLiteral("5"), orange);
        verifyRan(third);
        QCOMPARE(third.presetColour, teal);
        QCOMPARE(lines().back()->pen().color(), orange);
        QCOMPARE(form_->ColorDialog1->currentColor(), orange);

        QCOMPARE(run(QStringLiteral("5")).presetColour, orange);
        const QList<QLineSeries*> all = lines();
        QCOMPARE(all.size(), 4);
        QCOMPARE(all[0]->pen().color(), teal);
        QCOMPARE(all[1]->pen().color(), kBlack);
        QCOMPARE(all[2]->pen().color(), orange);
        QCOMPARE(all[3]->pen().color(), kBlack);
    }

    // Every opening shows the sixteen custom colours A..P, whatever the user did to them before.
    void customColours() {
        const RunSeen first = run(QStringLiteral("3"), QColor(), [](QColorDialog*) {
            QColorDialog::setCustomColor(0, QColor(0x11, 0x22, 0x33));
            QColorDialog::setCustomColor(15, QColor(0x44, 0x55, 0x66));
        });
        verifyRan(first);
        QCOMPARE(first.customColours, kCustomColours);
        const RunSeen second = run(QStringLiteral("3"));
        verifyRan(second);
        QCOMPARE(second.customColours, kCustomColours);
    }

    // Runs of 20 and then 50 leave two lines; the axes cover exactly 0..50 and the smallest to the
    // largest value of both.
    void twoRunsCoverBoth() {
        verifyRan(run(QStringLiteral("20")));
        const QList<QPointF> first = lines().front()->points();
        verifyRan(run(QStringLiteral("50")));
        const QList<QLineSeries*> all = lines();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0]->points(), first);
        verifyLastTrajectory(all[1]);

        double lo = 0;
        double hi = 0;
        for (const QLineSeries* line : all) {
            for (const QPointF& p : line->points()) {
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
        }
        QVERIFY(lo < hi);
        QValueAxis* x = axis(Qt::Horizontal);
        QValueAxis* y = axis(Qt::Vertical);
        QVERIFY(x && y);
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), 50.0);
        QCOMPARE(y->min(), lo);
        QCOMPARE(y->max(), hi);
        for (QLineSeries* line : all) {
            QCOMPARE(line->attachedAxes().size(), 2);
            QVERIFY(line->attachedAxes().contains(x));
            QVERIFY(line->attachedAxes().contains(y));
        }
    }

    // Closing the chart window and running again keeps the earlier lines, each in its own colour.
    void threeRunsThreeLines() {
        const QList<QColor> colours = {QColor(Qt::red), QColor(), QColor(Qt::blue)};
        QList<QList<QPointF>> points;
        for (const QColor& colour : colours) {
            const RunSeen seen = run(QStringLiteral("10"), colour);
            verifyRan(seen);
            QCOMPARE(seen.linesOnShownChart, points.size() + 1);
            points << lines().back()->points();
        }
        const QList<QLineSeries*> all = lines();
        QCOMPARE(all.size(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(all[k]->points(), points[k]);
            QCOMPARE(all[k]->pen().color(), colours[k].isValid() ? colours[k] : kBlack);
        }
    }

    // A trajectory of no steps is the single point (0, 0); the window still shows and Memo2 is empty.
    void lengthZero() {
        store_access::setLines(form_->Memo2, {"", "S4"});
        const RunSeen seen = run(QStringLiteral("0"));
        verifyRan(seen);
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines().front()->points(), QList<QPointF>{QPointF(0, 0)});
        QCOMPARE(store_access::lines(form_->Memo2), QStringList{});
    }

    void failures_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lengthAfter");
        QTest::addColumn<QStringList>("outputAfter");
        const QStringList untouched = {"kept"};
        QTest::addRow("length text refused")
            << QStringLiteral("abc") << false << QStringLiteral("\"abc\" is an invalid integer.") << 4
            << untouched;
        QTest::addRow("decimal length refused")
            << QStringLiteral("2.5") << false << QStringLiteral("\"2.5\" is an invalid integer.") << 4
            << untouched;
        QTest::addRow("negative length")
            << QStringLiteral("-2") << false << QStringLiteral("Range check error.") << -2 << QStringList{};
        QTest::addRow("empty table") << QStringLiteral("7") << true
                                     << QStringLiteral("\"\" is an invalid float.") << 7 << QStringList{};
        QTest::addRow("longer than the window holds")
            << QString::number(TForm1::kMaxTrajectoryLength + 1) << false
            << QStringLiteral(
                   "A trajectory of %1 steps does not fit in memory; the longest allowed is %2 steps.")
                   .arg(TForm1::kMaxTrajectoryLength + 1)
                   .arg(TForm1::kMaxTrajectoryLength)
            << int(TForm1::kMaxTrajectoryLength + 1) << QStringList{};
    }

    // A failing run leaves the chart as it was and never shows it or the colour dialog; after OK the next
    // run works.
    void failures() {
        QFETCH(QString, length);
        QFETCH(bool, emptyTable);
        QFETCH(QString, message);
        QFETCH(int, lengthAfter);
        QFETCH(QStringList, outputAfter);

        verifyRan(run(QStringLiteral("4"), QColor(Qt::green)));
        const QList<QPointF> before = lines().front()->points();
        const double xMax = axis(Qt::Horizontal)->max();
        const double yMin = axis(Qt::Vertical)->min();
        const double yMax = axis(Qt::Vertical)->max();
        if (emptyTable) {
            for (int row = 1; row <= markov::kStateCount; ++row) {
                for (int column = 1; column <= markov::kStateCount; ++column)
                    store_access::setCell(form_->StringGrid2, column, row, {});
            }
        }
        store_access::setLines(form_->Memo2, {"kept"});

        form_->LabeledEdit1->setText(length);
        BoxSeen box;
        ModalAnswers answers;
        answers.then<QMessageBox>(recordThenOk(box));
        form_->Button4->click();
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(u'|')));
        QVERIFY(answers.finished());
        QCOMPARE(box.message(), message);

        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines().front()->points(), before);
        QCOMPARE(lines().front()->pen().color(), QColor(Qt::green));
        QCOMPARE(axis(Qt::Horizontal)->max(), xMax);
        QCOMPARE(axis(Qt::Vertical)->min(), yMin);
        QCOMPARE(axis(Qt::Vertical)->max(), yMax);
        QVERIFY(!chartWindow_->isVisible());
        QCOMPARE(form_->LiczbaObserwacji, lengthAfter);
        QCOMPARE(store_access::lines(form_->Memo2), outputAfter);

        if (emptyTable) fillTable();
        verifyRan(run(QStringLiteral("3")));
        QCOMPARE(lines().size(), 2);
        verifyLastTrajectory(lines().back());
    }

    // No event is delivered while a command has the widgets bound to the model's stores: a queued call or
    // a timer waits until the stores are let go, for each command on the stores, dialogs and all.
    void noEventWhileTheStoresAreBound() {
        for (QPushButton* button : {form_->Button2, form_->Button3, form_->Button4}) {
            int ran = 0;
            int ranWhileBound = 0;
            const auto record = [&] {
                ++ran;
                if (form_->stores().Memo1 != nullptr) ++ranWhileBound;
            };
            QMetaObject::invokeMethod(qApp, record, Qt::QueuedConnection);
            QTimer::singleShot(0, qApp, record);
            if (button == form_->Button4) {
                verifyRan(run(QStringLiteral("200000")));
            } else {
                ModalAnswers answers;
                answers.whenever<QMessageBox>(
                    [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
                button->click();
            }
            QTRY_COMPARE(ran, 2);
            QCOMPARE(ranWhileBound, 0);
        }
    }

    // The main window closed while the trajectory command runs (here at its colour dialog, when Qt
    // would drop a window system's close) closes when the command, its chart window included, has ended.
    void closeDuringTheCommandWaitsForItsEnd() {
        bool closedAtOnce = true;
        bool visibleWhenAsked = false;
        const RunSeen seen = run(QStringLiteral("20"), QColor(Qt::red), [&](QColorDialog*) {
            visibleWhenAsked = form_->isVisible() && form_->commandRunning();
            closedAtOnce = form_->close();
            form_->deferredClose().askToClose();
        });
        verifyRan(seen);
        QVERIFY(visibleWhenAsked);
        QVERIFY(!closedAtOnce);
        QCOMPARE(seen.linesOnShownChart, 1);
        QVERIFY(form_->isVisible());
        QTRY_VERIFY(!form_->isVisible());
        QVERIFY(!form_->commandRunning());
        // Outside a command a close is a close.
        QVERIFY(showMainWindow());
        QVERIFY(form_->close());
    }

    // The window manager's request to close, as X11 sends it, and nothing else.
    void closeRequestIsRecognised() {
        constexpr std::uint32_t kWindow = 0x1200007;
        constexpr std::uint32_t kProtocols = 301;
        constexpr std::uint32_t kDelete = 302;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE | 0x80;  // sent by another client
        message.format = 32;
        message.window = kWindow;
        message.type = kProtocols;
        message.data.data32[0] = kDelete;
        QVERIFY(DeferredClose::isCloseRequest(&message, kWindow, kProtocols, kDelete));
        QVERIFY(!DeferredClose::isCloseRequest(&message, kWindow + 1, kProtocols, kDelete));
        QVERIFY(!DeferredClose::isCloseRequest(&message, kWindow, kProtocols, kDelete + 1));
        message.data.data32[0] = kDelete + 5;  // another protocol, a ping say
        QVERIFY(!DeferredClose::isCloseRequest(&message, kWindow, kProtocols, kDelete));
        message.data.data32[0] = kDelete;
        message.response_type = XCB_KEY_PRESS;
        QVERIFY(!DeferredClose::isCloseRequest(&message, kWindow, kProtocols, kDelete));
    }
};

QTEST_MAIN(tst_Trajectory)
#include "tst_trajectory.moc"
