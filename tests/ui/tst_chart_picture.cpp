#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineSeries>
#include <QMessageBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "chart_access.h"
#include "chart_picture.h"
#include "modal_answers.h"
#include "scaled_main.h"
#include "trajectory_chart_view.h"
#include "unit2.h"

// Runs at scale factor 2, so that a picture's pixels can be told from the window's logical size.
class tst_ChartPicture : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm2> form_;
    QTemporaryDir dir_;

    QImage shown() const { return chartImage(*form_->Chart1).convertToFormat(QImage::Format_RGB32); }

    // Presses Ctrl+S in the chart window and answers its save dialog with `name` under `filter`.
    void save(const QString& name, const QString& filter, BoxSeen* box = nullptr) {
        ModalAnswers answers;
        answers.then<QFileDialog>([&](QFileDialog* dialog) {
            // Picked as a user does, from the keyboard, so the dialog hears of the choice.
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                while (types->currentText() != filter && types->currentIndex() + 1 < types->count())
                    QTest::keyClick(types, Qt::Key_Down);
            }
            chooseFile(dialog, dir_.filePath(name));
        });
        if (box) answers.then<QMessageBox>(recordThenOk(*box));
        QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(answers.finished());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(u'|')));
    }

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init() {
        form_ = std::make_unique<TForm2>();
        auto* line = new QLineSeries();
        form_->Chart1->addSeries(line);
        line->setPen(QPen(QColor(0xff, 0x00, 0x00), 1));
        line->replace({{0, 0}, {1, 2.5}, {2, -1}, {3, 4}});
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    void cleanup() { form_.reset(); }

    void savesWhatTheWindowShows_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("format");
        const QString png = QStringLiteral("PNG image (*.png)");
        const QString svg = QStringLiteral("SVG drawing (*.svg)");
        QTest::newRow("png") << "a.png" << png << "a.png"
                             << "png";
        QTest::newRow("svg") << "b.svg" << png << "b.svg"
                             << "svg";
        QTest::newRow("suffix in capitals") << "c.SVG" << png << "c.SVG"
                                            << "svg";
        QTest::newRow("no suffix, PNG chosen") << "d" << png << "d.png"
                                               << "png";
        QTest::newRow("no suffix, SVG chosen") << "e" << svg << "e.svg"
                                               << "svg";
        QTest::newRow("another suffix") << "f.v2" << svg << "f.v2.svg"
                                        << "svg";
    }

    void savesWhatTheWindowShows() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(QString, format);
        save(typed, filter);
        const QString path = dir_.filePath(written);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(QImageReader(path).format(), format.toLatin1());
        if (format == QLatin1String("png")) {
            const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(picture.size(), form_->Chart1->size() * 2);
            QVERIFY(picture == shown());
        } else {
            QSvgRenderer drawing(path);
            QVERIFY(drawing.isValid());
            QCOMPARE(drawing.viewBox(), form_->Chart1->rect());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("stroke=\"#ff0000\""));  // the line, drawn as a vector
        }
    }

    void copiesWhatTheWindowShows() {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(form_.get(), Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copied.size(), form_->Chart1->size() * 2);
        QVERIFY(copied == shown());
    }

    void failureToWriteNamesTheFile() {
        const QString path = dir_.filePath(QStringLiteral("missing/chart.png"));
        const qsizetype lines = chart_access::lines(form_->Chart1->chart()).size();
        BoxSeen box;
        save(QStringLiteral("missing/chart.png"), QStringLiteral("PNG image (*.png)"), &box);
        QVERIFY(box.shown);
        QCOMPARE(box.message(), "Unable to write file \"" + path + "\".");
        QVERIFY2(!box.note().isEmpty(), qPrintable(box.text));
        QVERIFY(!QFile::exists(path));
        QVERIFY(form_->isVisible());
        QCOMPARE(chart_access::lines(form_->Chart1->chart()).size(), lines);
    }
};

MARKOV_TEST_MAIN_AT_SCALE_2(tst_ChartPicture)

#include "tst_chart_picture.moc"
