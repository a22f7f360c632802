#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "app/translations.h"
#include "model/markov_error.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/window_pair.h"
#include "ui/command_guard.h"
#include "ui/unit1.h"

namespace {

// The texts of the Control widgets (buttons, labels) in the Dialog that `open` brings up, which is then
// cancelled. Controls without a text, such as icon buttons, are left out.
template <class Dialog, class Control>
QStringList textsIn(const std::function<void()>& open) {
    QStringList texts;
    ModalAnswers answers;
    answers.then<Dialog>([&](Dialog* dialog) {
        for (const Control* control : dialog->template findChildren<Control*>()) {
            if (!control->text().isEmpty()) texts << control->text();
        }
        dialog->reject();
    });
    open();
    return texts;
}

}  // namespace

// Runs under a Polish desktop: the standard dialogs speak Polish, the program's own words stay.
class tst_Translations : public QObject, WindowPair {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_pl.qm"),
                 "Qt's translations are missing: run scripts/setup.sh");
    }

    void init() {
        openWindows();
        QVERIFY(showMainWindow());
    }

    void cleanup() { closeWindows(); }

    void openDialogIsPolish() {
        const QStringList buttons = textsIn<QFileDialog, QAbstractButton>(
            [this] { QTest::mouseClick(form_->Button1, Qt::LeftButton); });
        QVERIFY2(buttons.contains(QStringLiteral("Anuluj")), qPrintable(buttons.join(u'|')));
        QVERIFY(!buttons.contains(QStringLiteral("Cancel")));
        QCOMPARE(form_->Button1->text(), QStringLiteral("wczytaj dane"));
    }

    void colourDialogIsPolish() {
        const QStringList labels = textsIn<QColorDialog, QLabel>([this] { form_->ColorDialog1->exec(); });
        QVERIFY2(labels.contains(QStringLiteral("&Kolory podstawowe")), qPrintable(labels.join(u'|')));
    }

    // Its text tells the user to press OK or Cancel, so those stay the buttons' words.
    void errorBoxKeepsItsButtonWords() {
        QStringList buttons;
        ModalAnswers answers;
        answers.then<QMessageBox>([&](QMessageBox* box) {
            buttons = {box->button(QMessageBox::Ok)->text(), box->button(QMessageBox::Cancel)->text()};
            box->button(QMessageBox::Ok)->click();
        });
        runGuarded([] { throw markov::MarkovError("\"x\" is an invalid float"); });
        QTRY_VERIFY(answers.finished());
        QCOMPARE(buttons, QStringList({"OK", "Cancel"}));
    }
};

int main(int argc, char* argv[]) {
    // Qt takes the language from these, the first set one winning.
    qunsetenv("LANGUAGE");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "pl_PL.UTF-8");
    QApplication application(argc, argv);
    installQtTranslations(application);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_Translations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
