/*
 * Checks where windows end up on a screen, first as plain rectangle arithmetic and then on the
 * real windows. The data-driven tests pass rectangles to fittedGeometry() and placedBeside() and
 * need no window. The other tests open their own window pair, show one window and compare its
 * frame with the available area of its screen, so their numbers hold only at the screen size given
 * below. cleanup() closes the pair again after each test.
 */
#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QtTest>

#include "tests/ui/window_pair.h"
#include "ui/screen_fit.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/window_placement.h"

// Runs on a 1280 x 1024 screen at scale factor 2, 640 x 512 logical pixels: neither window fits where
// it is defined.
class tst_ScreenFit : public QObject, WindowPair {
    Q_OBJECT

  private slots:
    // QtTest calls this after every test function and data row, so it also runs where
    // openWindows() was not called.
    void cleanup() { closeWindows(); }

    void fittedGeometry_data() {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect area(0, 0, 640, 512);
        const QMargins none;
        const QMargins frame(2, 23, 2, 2);
        QTest::newRow("fits") << QRect(10, 20, 300, 200) << none << area << QRect(10, 20, 300, 200);
        QTest::newRow("fits exactly") << QRect(0, 0, 640, 512) << none << area << QRect(0, 0, 640, 512);
        // The right edge would be at 433 + 522 = 955 and the bottom at 205 + 390 = 595, so the
        // client moves to 640 - 522 = 118 and 512 - 390 = 122 and keeps its size.
        QTest::newRow("past the right")
            << QRect(433, 205, 522, 390) << none << area << QRect(118, 122, 522, 390);
        QTest::newRow("past the top left")
            << QRect(-50, -10, 100, 100) << none << area << QRect(0, 0, 100, 100);
        QTest::newRow("too wide") << QRect(267, 202, 850, 445) << none << area << QRect(0, 67, 640, 445);
        QTest::newRow("too large") << QRect(5, 5, 2000, 900) << none << area << QRect(0, 0, 640, 512);
        QTest::newRow("frame fits") << QRect(2, 23, 300, 200) << frame << area << QRect(2, 23, 300, 200);
        QTest::newRow("frame past the top")
            << QRect(100, 10, 300, 200) << frame << area << QRect(100, 23, 300, 200);
        // The frame takes 2 + 2 of the width, which leaves 636 for the client. With the frame the
        // height is 23 + 445 + 2 = 470, so the frame's top goes to 512 - 470 = 42 and the client
        // starts 23 below that.
        QTest::newRow("frame too wide")
            << QRect(267, 202, 850, 445) << frame << area << QRect(2, 42 + 23, 636, 445);
        QTest::newRow("area below a panel, on a second screen")
            << QRect(1000, 0, 300, 200) << none << QRect(640, 30, 640, 482) << QRect(980, 30, 300, 200);
    }

    void fittedGeometry() {
        QFETCH(QRect, client);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // The leading :: is needed because this slot hides the free function of the same name.
        QCOMPARE(::fittedGeometry(client, frame, available), expected);
    }

    // Where a window opened from another goes: beside it where the screen has room, else over its part
    // right of or below the controls that must stay in sight.
    void placedBeside_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("besideOther");
        QTest::newRow("room on the right")
            << QRect(0, 0, 2560, 1600) << QRect(267, 202, 850, 446) << QRect(1117, 202, 1280, 720) << true;
        QTest::newRow("room on the left only")
            << QRect(0, 0, 2560, 1600) << QRect(1300, 202, 850, 446) << QRect(20, 202, 1280, 720) << true;
        // Only 1920 - 850 = 1070 is free, less than the preferred 1280 but above the minimum of
        // 960, so the width shrinks and the other window stays uncovered.
        QTest::newRow("room for less than the size, more than the least")
            << QRect(0, 0, 1920, 1080) << QRect(0, 100, 850, 446) << QRect(850, 100, 1070, 720) << true;
        QTest::newRow("beside, raised to stay on the screen")
            << QRect(0, 0, 1920, 1080) << QRect(0, 600, 850, 446) << QRect(850, 360, 1070, 720) << true;
        // The right side has 1920 - 1117 = 803 free and the left side 267, both under 960. The
        // controls to keep in sight end at 267 + 32 + 610 = 909, and the window starts 8 past
        // them.
        QTest::newRow("no room: over the right part")
            << QRect(0, 0, 1920, 1080) << QRect(267, 202, 850, 446) << QRect(917, 202, 1003, 720) << false;
        QTest::newRow("no room: over the right part, second screen")
            << QRect(1920, 0, 1920, 1080) << QRect(2187, 202, 850, 446) << QRect(2837, 202, 1003, 720)
            << false;
        // Right of the controls only 1280 - 917 = 363 is left. The controls end at 202 + 36 + 174
        // = 412, so the window starts at 420 and takes the remaining 604 of the height.
        QTest::newRow("no room: below the controls")
            << QRect(0, 0, 1280, 1024) << QRect(267, 202, 850, 446) << QRect(0, 420, 1280, 604) << false;
        QTest::newRow("no room for the least: the largest place")
            << QRect(0, 0, 640, 512) << QRect(0, 67, 640, 446) << QRect(0, 285, 640, 227) << false;
    }

    void placedBeside() {
        QFETCH(QRect, available);
        QFETCH(QRect, other);
        QFETCH(QRect, expected);
        QFETCH(bool, besideOther);
        // The main window's bound boxes, buttons and length box lie in this part of it.
        const QRect keep(other.topLeft() + QPoint(32, 36), QSize(610, 174));
        const QRect placed = ::placedBeside({.other = other,
                                             .keep = keep,
                                             .preferred = QSize(1280, 720),
                                             .minimum = QSize(960, 480),
                                             .available = available});
        QCOMPARE(placed, expected);
        QVERIFY(available.contains(placed));
        QVERIFY(!placed.intersects(keep));
        // Rectangles that only touch do not intersect, so a window at 1117, right after the
        // other's 267 + 850, counts as beside it.
        QCOMPARE(!placed.intersects(other), besideOther);
    }

    void mainWindowIsMovedThenNarrowed() {
        openWindows();
        QVERIFY(showMainWindow());
        const QRect available = form_->screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(640, 512));
        const QRect frame = form_->frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())));
        QCOMPARE(frame.width(), available.width());
        QCOMPARE(form_->centralWidget()->height(), 426);  // the height fits and is kept
        // QRect::right() is the last column inside the rectangle, hence the - 1.
        QCOMPARE(form_->Panel1->geometry().right(), form_->centralWidget()->width() - 1);
    }

    void chartWindowIsMovedOnly() {
        openWindows();
        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        const QRect available = chartWindow_->screen()->availableGeometry();
        QVERIFY(available.contains(chartWindow_->frameGeometry()));
        QCOMPARE(chartWindow_->size(), QSize(522, 390));
        // Touching the right edge exactly shows that the window was moved no further than it had
        // to be.
        QCOMPARE(chartWindow_->frameGeometry().right(), available.right());
    }

    // A window moved off the screen comes back when it is shown again.
    void chartWindowReturnsWhenShownAgain() {
        openWindows();
        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        chartWindow_->hide();
        // The move happens while the window is hidden, so it is the next show that has to bring it
        // back.
        chartWindow_->move(-400, 300);
        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        QVERIFY(chartWindow_->screen()->availableGeometry().contains(chartWindow_->frameGeometry()));
        QCOMPARE(chartWindow_->frameGeometry().left(), 0);
    }
};

QTEST_MAIN(tst_ScreenFit)
#include "tst_screen_fit.moc"
