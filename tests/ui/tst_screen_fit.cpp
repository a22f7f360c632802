#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QtTest>

#include "tests/ui/window_pair.h"
#include "ui/screen_fit.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

// Runs on a 1280 x 1024 screen at scale factor 2, 640 x 512 logical pixels: neither window fits where
// it is defined.
class tst_ScreenFit : public QObject, WindowPair {
    Q_OBJECT

  private slots:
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
        QTest::newRow("past the right")
            << QRect(433, 205, 522, 390) << none << area << QRect(118, 122, 522, 390);
        QTest::newRow("past the top left")
            << QRect(-50, -10, 100, 100) << none << area << QRect(0, 0, 100, 100);
        QTest::newRow("too wide") << QRect(267, 202, 850, 445) << none << area << QRect(0, 67, 640, 445);
        QTest::newRow("too large") << QRect(5, 5, 2000, 900) << none << area << QRect(0, 0, 640, 512);
        QTest::newRow("frame fits") << QRect(2, 23, 300, 200) << frame << area << QRect(2, 23, 300, 200);
        QTest::newRow("frame past the top")
            << QRect(100, 10, 300, 200) << frame << area << QRect(100, 23, 300, 200);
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
        QCOMPARE(::fittedGeometry(client, frame, available), expected);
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
        QCOMPARE(form_->Panel1->geometry().right(), form_->centralWidget()->width() - 1);
    }

    void chartWindowIsMovedOnly() {
        openWindows();
        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        const QRect available = chartWindow_->screen()->availableGeometry();
        QVERIFY(available.contains(chartWindow_->frameGeometry()));
        QCOMPARE(chartWindow_->size(), QSize(522, 390));
        QCOMPARE(chartWindow_->frameGeometry().right(), available.right());
    }

    // A window moved off the screen comes back when it is shown again.
    void chartWindowReturnsWhenShownAgain() {
        openWindows();
        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        chartWindow_->hide();
        chartWindow_->move(-400, 300);
        chartWindow_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chartWindow_.get()));
        QVERIFY(chartWindow_->screen()->availableGeometry().contains(chartWindow_->frameGeometry()));
        QCOMPARE(chartWindow_->frameGeometry().left(), 0);
    }
};

QTEST_MAIN(tst_ScreenFit)
#include "tst_screen_fit.moc"
