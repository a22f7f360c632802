#include <QtTest>

#include "unit2.h"

class tst_TForm2 : public QObject {
    Q_OBJECT
private slots:
    void startsHidden() {
        TForm2 form;
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(tst_TForm2)
#include "tst_tform2.moc"
