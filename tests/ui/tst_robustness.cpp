#include <QtTest>

class tst_Robustness : public QObject {
    Q_OBJECT
};

QTEST_MAIN(tst_Robustness)
#include "tst_robustness.moc"
