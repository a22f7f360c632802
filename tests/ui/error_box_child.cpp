// A main window whose conversion fails on its first bound; the error box is answered as the first
// argument says (ok, cancel, escape, close). Prints the box's first line, then "returned" if the command
// came back, and exits with code 3 in that case.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "ui/unit1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QString answer = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("cancel");

    TForm1 form;
    form.show();
    form.Edit1->setText(QStringLiteral("x"));

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        std::printf("%s\n", box->text().section(u'\n', 0, 0).toUtf8().constData());
        std::fflush(stdout);
        if (answer == u"ok") {
            box->button(QMessageBox::Ok)->click();
        } else if (answer == u"escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer == u"close") {
            box->close();
        } else {
            box->button(QMessageBox::Cancel)->click();
        }
    });
    poll.start(5);

    form.Button2->click();
    std::printf("returned\n");
    std::fflush(stdout);
    return 3;
}
