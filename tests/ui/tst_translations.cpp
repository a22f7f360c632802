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

#include "command_guard.h"
#include "markov_error.h"
#include "modal_answers.h"
#include "translations.h"
#include "unit1.h"

namespace {

QStringList buttonTexts(QWidget* dialog) {
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty()) texts << button->text();
    }
    return texts;
}

QStringList labelTexts(QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

}  // namespace

// Runs under a Polish desktop: the standard dialogs speak Polish, the program's own words stay.
class tst_Translations : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form_;

  private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_pl.qm"),
                 "Qt's translations are missing: run scripts/setup.sh");
    }

    void init() {
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup() { form_.reset(); }

    void openDialogIsPolish() {
        QStringList buttons;
        ModalAnswers answers;
        answers.then<QFileDialog>([&](QFileDialog* dialog) {
            buttons = buttonTexts(dialog);
            dialog->reject();
        });
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QTRY_VERIFY(answers.finished());
        QVERIFY2(buttons.contains(QStringLiteral("Anuluj")), qPrintable(buttons.join(u'|')));
        QVERIFY(!buttons.contains(QStringLiteral("Cancel")));
        QCOMPARE(form_->Button1->text(), QStringLiteral("wczytaj dane"));
    }

    void colourDialogIsPolish() {
        QStringList labels;
        ModalAnswers answers;
        answers.then<QColorDialog>([&](QColorDialog* dialog) {
            labels = labelTexts(dialog);
            dialog->reject();
        });
        form_->ColorDialog1->exec();
        QTRY_VERIFY(answers.finished());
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
