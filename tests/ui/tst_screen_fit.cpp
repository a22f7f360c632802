#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QtTest>

#include "screen_fit.h"
#include "unit1.h"
#include "unit2.h"

// Runs on a 1280 x 1024 screen at scale factor 2, 640 x 512 logical pixels: neither window fits where
// it is defined.
class tst_ScreenFit : public QObject {
    Q_OBJECT

  private slots:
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
        QTest::newRow("past the right") << QRect(433, 205, 522, 390) << none << area << QRect(118, 122, 522, 390);
        QTest::newRow("past the top left") << QRect(-50, -10, 100, 100) << none << area << QRect(0, 0, 100, 100);
        QTest::newRow("too wide") << QRect(267, 202, 850, 445) << none << area << QRect(0, 67, 640, 445);
        QTest::newRow("too large") << QRect(5, 5, 2000, 900) << none << area << QRect(0, 0, 640, 512);
        QTest::newRow("frame fits") << QRect(2, 23, 300, 200) << frame << area << QRect(2, 23, 300, 200);
        QTest::newRow("frame past the top") << QRect(100, 10, 300, 200) << frame << area
                                            << QRect(100, 23, 300, 200);
        QTest::newRow("frame too wide") << QRect(267, 202, 850, 445) << frame << area
                                        << QRect(2, 42 + 23, 636, 445);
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
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect available = form.screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(640, 512));
        QVERIFY2(available.contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                .arg(form.frameGeometry().x())
                                .arg(form.frameGeometry().y())
                                .arg(form.frameGeometry().width())
                                .arg(form.frameGeometry().height())));
        QCOMPARE(form.frameGeometry().width(), available.width());
        QCOMPARE(form.centralWidget()->height(), 426);  // the height fits and is kept
        QCOMPARE(form.Panel1->geometry().right(), form.centralWidget()->width() - 1);
    }

    void chartWindowIsMovedOnly() {
        TForm2 chartWindow;
        chartWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chartWindow));
        QVERIFY(chartWindow.screen()->availableGeometry().contains(chartWindow.frameGeometry()));
        QCOMPARE(chartWindow.size(), QSize(522, 390));
        QCOMPARE(chartWindow.frameGeometry().right(), chartWindow.screen()->availableGeometry().right());
    }

    // A window moved off the screen comes back when it is shown again.
    void chartWindowReturnsWhenShownAgain() {
        TForm2 chartWindow;
        chartWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chartWindow));
        chartWindow.hide();
        chartWindow.move(-400, 300);
        chartWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chartWindow));
        QVERIFY(chartWindow.screen()->availableGeometry().contains(chartWindow.frameGeometry()));
        QCOMPARE(chartWindow.frameGeometry().left(), 0);
    }
};

QTEST_MAIN(tst_ScreenFit)
#include "tst_screen_fit.moc"
