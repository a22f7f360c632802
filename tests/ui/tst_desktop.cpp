#include <QtTest>

class tst_Desktop : public QObject {
    Q_OBJECT
};

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
