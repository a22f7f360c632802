/*
 * Drives a chart window by key presses and answered dialogs, and checks the picture it writes or
 * copies against what chartImage renders from the same chart. Every test starts from a new window
 * holding one red line, built in init and destroyed in cleanup. The temporary directory outlives
 * the tests, so they use different file names and a leftover file cannot pass for a new one.
 * Ctrl+S goes through save, which queues the dialog answers before it presses the key; other tests
 * call chartImage or saveChartPicture directly to check options that the dialog path does not give
 * them.
 */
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
#include <QXmlStreamReader>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "tests/ui/chart_access.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/scaled_main.h"
#include "ui/charts/chart_picture.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/unit2.h"

// Runs at scale factor 2, so that a picture's pixels can be told from the window's logical size.
class tst_ChartPicture : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm2> form_;
    // One directory for the whole run, deleted with its contents when the test object is
    // destroyed. It is not emptied between tests.
    QTemporaryDir dir_;

    // QImage's equality also compares the formats, and a PNG may load in another format than the
    // one rendered, so both sides of a comparison are converted to RGB32.
    QImage shown() const { return chartImage(*form_->Chart1).convertToFormat(QImage::Format_RGB32); }

    // The text of the first element `name` of the SVG file at `path`.
    static QString svgElement(const QString& path, const QString& name) {
        // Failures come back as text in parentheses, so a failed QCOMPARE prints the reason in
        // place of the element's text. Entities are decoded on reading: &lt; in the file is
        // returned as <.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(unreadable)");
        QXmlStreamReader xml(&file);
        // atEnd() also turns true on a parse error, so a malformed file ends the loop.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name)
                return xml.readElementText();
        return QStringLiteral("(no <%1>)").arg(name);
    }

    // How many pixels are mostly red, as the test's line is.
    static int redPixels(const QImage& image) {
        // The limits let in edge pixels that are blended with the background. Over white, a pixel
        // covered 60% by pure red is (255, 102, 102) and counts; one covered 50% is about (255,
        // 128, 128) and does not.
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 160 && qGreen(p) < 110 && qBlue(p) < 110) ++count;
            }
        return count;
    }

    // How far apart two pictures of one size are: the mean of the channels' differences, 0..255.
    static double meanDifference(const QImage& a, const QImage& b) {
        // Both loops take their bounds from a, so b must be at least as large. An empty picture
        // gives 0/0, which is NaN and fails any upper limit.
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q));
            }
        // The leading 3.0 makes the whole product a double. If every channel differs by 3, each
        // pixel adds 9 to the sum and the mean is 3.
        return sum / (3.0 * a.width() * a.height());
    }

    // Presses Ctrl+S in the chart window and answers its save dialog with `name` under `filter`.
    void save(const QString& name, const QString& filter, BoxSeen* box = nullptr) {
        // Queued before the key press, because a modal dialog may keep control inside keyClick
        // until it is closed.
        ModalAnswers answers;
        answers.then<QFileDialog>([&](QFileDialog* dialog) {
            // Picked as a user does, from the keyboard, so the dialog hears of the choice.
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                // The combo box belongs to Qt's own file dialog. Home moves to the first type, so
                // the search downwards covers the whole list whatever was selected before.
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                // Stops at the last type when no text matches, so an unknown filter ends the loop
                // instead of hanging the test.
                while (types->currentText() != filter && types->currentIndex() + 1 < types->count())
                    QTest::keyClick(types, Qt::Key_Down);
            }
            chooseFile(dialog, dir_.filePath(name));
        });
        // A message box is expected only when the caller passes a place to record it, and its
        // answer comes second, after the file dialog's.
        if (box) answers.then<QMessageBox>(recordThenOk(*box));
        QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
        // A failed QVERIFY returns from the function it stands in. A failure here therefore ends
        // save, is recorded, and lets the calling test run on to its own checks.
        QTRY_VERIFY(answers.finished());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(u'|')));
    }

  private slots:
    // When this fails, QtTest skips the test functions, which could not write their files.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Runs before each test function and before each data row.
    void init() {
        form_ = std::make_unique<TForm2>();
        auto* line = new QLineSeries();
        form_->Chart1->addSeries(line);
        // Pure red is what redPixels counts and what the SVG check looks for as stroke="#ff0000",
        // so the three must change together.
        line->setPen(QPen(QColor(0xff, 0x00, 0x00), 1));
        // These points span 0 to 3 and -1 to 4, the ranges that the expected SVG description
        // spells out.
        line->replace({{0, 0}, {1, 2.5}, {2, -1}, {3, 4}});
        form_->show();
        form_->activateWindow();
        // Qt delivers window shortcuts to the active window, so the key presses in the tests must
        // wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    // Runs after failed tests too, so a window left in a bad state does not reach the next row.
    void cleanup() { form_.reset(); }

    // The rows fix how name and filter combine. A typed .png or .svg decides the format, whatever
    // the filter says; any other name keeps its text and gets the filter's suffix. The scale is
    // read for PNG rows only.
    void savesWhatTheWindowShows_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("scale");
        const QString png = QStringLiteral("PNG image (*.png)");
        const QString png2 = QStringLiteral("PNG image, twice the pixels (*.png)");
        const QString png4 = QStringLiteral("PNG image, four times the pixels (*.png)");
        const QString svg = QStringLiteral("SVG drawing (*.svg)");
        QTest::newRow("png") << "a.png" << png << "a.png"
                             << "png" << 1;
        QTest::newRow("svg") << "b.svg" << png << "b.svg"
                             << "svg" << 1;
        QTest::newRow("suffix in capitals") << "c.SVG" << png << "c.SVG"
                                            << "svg" << 1;
        QTest::newRow("no suffix, PNG chosen") << "d" << png << "d.png"
                                               << "png" << 1;
        QTest::newRow("no suffix, SVG chosen") << "e" << svg << "e.svg"
                                               << "svg" << 1;
        // The .v2 is part of the name and not a picture format, so the suffix is appended and does
        // not replace it.
        QTest::newRow("another suffix") << "f.v2" << svg << "f.v2.svg"
                                        << "svg" << 1;
        QTest::newRow("twice the pixels") << "g.png" << png2 << "g.png"
                                          << "png" << 2;
        QTest::newRow("four times the pixels") << "h.png" << png4 << "h.png"
                                               << "png" << 4;
        QTest::newRow("no suffix, twice the pixels") << "i" << png2 << "i.png"
                                                     << "png" << 2;
        QTest::newRow("another suffix, four times the pixels") << "j.v2" << png4 << "j.v2.png"
                                                               << "png" << 4;
        // The suffix overrules the filter here, and the chosen scale has no bearing on a vector
        // drawing.
        QTest::newRow(".svg typed, four times the pixels chosen") << "k.svg" << png4 << "k.svg"
                                                                  << "svg" << 1;
        QTest::newRow(".png typed, SVG chosen") << "l.png" << svg << "l.png"
                                                << "png" << 1;
    }

    void savesWhatTheWindowShows() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(QString, format);
        QFETCH(int, scale);
        save(typed, filter);
        const QString path = dir_.filePath(written);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // The reader checks the content before it reports a format, so a PNG stored under an .svg
        // name fails here.
        QCOMPARE(QImageReader(path).format(), format.toLatin1());
        if (format == QLatin1String("png")) {
            const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
            // The window's pixels (its size at scale factor 2), times the scale chosen in each direction.
            QCOMPARE(picture.size(), form_->Chart1->size() * 2 * scale);
            const QImage window = shown();
            if (scale == 1) {
                // PNG is lossless, so at scale 1 the pixels must match exactly.
                QVERIFY(picture == window);
                return;
            }
            // Printed at the window's size.
            QCOMPARE(picture.dotsPerMeterX(), window.dotsPerMeterX() * scale);
            QCOMPARE(picture.dotsPerMeterY(), window.dotsPerMeterY() * scale);
            // The same picture drawn sharper: taken back to the window's pixels it is nearly the window,
            // and it is not the window's pixels enlarged.
            const QImage back =
                picture.scaled(window.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const double apart = meanDifference(back, window);
            qInfo("taken back to the window's pixels, %.2f apart from them on average", apart);
            QVERIFY2(apart < 3, qPrintable(QString::number(apart)));
            // scaled() without a mode repeats the nearest pixels, which is what a plain
            // enlargement would have produced.
            QVERIFY(picture != window.scaled(picture.size()));
            // The red line is there, as long and as thick relative to the picture: its pixels grow with
            // the square of the scale.
            const double redInWindow = redPixels(window);
            // Keeps the divisor below away from zero and the count large enough for a ratio to
            // mean something.
            QVERIFY(redInWindow > 50);
            const double ratio = redPixels(picture) / (redInWindow * scale * scale);
            // At scale 2, 1000 red pixels should become about 4000, a ratio of 1. A line that kept
            // its thickness in pixels would give about 2000, a ratio of 0.5, and one twice too
            // thick about 2.
            QVERIFY2(ratio > 0.6 && ratio < 1.6, qPrintable(QString::number(ratio)));
            QVERIFY(picture.pixelColor(picture.width() / 2, picture.height() / 2).isValid());
        } else {
            QSvgRenderer drawing(path);
            QVERIFY(drawing.isValid());
            // The drawing is measured in logical units, so the factor 2 of the PNG sizes does not
            // appear here.
            QCOMPARE(drawing.viewBox(), form_->Chart1->rect());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("stroke=\"#ff0000\""));  // the line, drawn as a vector
            // Named as the chart, not as Qt's default document.
            QCOMPARE(svgElement(path, QStringLiteral("title")),
                     QStringLiteral("Simulated trajectories (Markov Chain Tool)"));
            QCOMPARE(svgElement(path, QStringLiteral("desc")),
                     QStringLiteral(
                         "Trajectories simulated by Markov Chain Tool from the transition probabilities it "
                         "estimated: 1 line; step on the horizontal axis, 0 to 3 shown; value on the "
                         "vertical axis, -1 to 4 shown."));
        }
    }

    void svgOfAnyChartIsNamed() {
        // Without a title and description given, the window's title and the chart's own description.
        const QString path = dir_.filePath(QStringLiteral("named.svg"));
        saveChartPicture(*form_->Chart1, path, PictureFormat::Svg);
        QCOMPARE(svgElement(path, QStringLiteral("title")), form_->windowTitle());
        QCOMPARE(svgElement(path, QStringLiteral("desc")), form_->Chart1->accessibleDescription());
        // Given ones, as given.
        PictureOptions named;
        // These characters are markup in XML. They come back unchanged only if they were escaped
        // on writing.
        named.title = QStringLiteral("Fig. 3 <a & b>");
        named.description = QStringLiteral("Three lines");
        // Overwrites the same file. The expected texts differ from the earlier ones, so a file
        // left unwritten would show.
        saveChartPicture(*form_->Chart1, path, PictureFormat::Svg, named);
        QCOMPARE(svgElement(path, QStringLiteral("title")), QStringLiteral("Fig. 3 <a & b>"));
        QCOMPARE(svgElement(path, QStringLiteral("desc")), QStringLiteral("Three lines"));
        // A widget with neither a title nor a description is still no "Qt SVG Document".
        QWidget bare;
        bare.resize(40, 30);
        saveChartPicture(bare, path, PictureFormat::Svg);
        QCOMPARE(svgElement(path, QStringLiteral("title")), QStringLiteral("Chart"));
        QCOMPARE(svgElement(path, QStringLiteral("desc")), QStringLiteral("Chart"));
    }

    void scaledImagesHaveTheirPixels() {
        QWidget& chart = *form_->Chart1;
        for (const int scale : {1, 2, 4}) {
            const QImage image = chartImage(chart, scale);
            QCOMPARE(image.size(), chart.size() * 2 * scale);
            // The ratio grows with the pixels, so the logical size stays the chart's: 400 by 300
            // at scale 4 is 3200 by 2400 pixels at ratio 8.
            QCOMPARE(image.devicePixelRatio(), 2.0 * scale);
        }
        const QString path = dir_.filePath(QStringLiteral("direct.png"));
        PictureOptions fourTimes;
        fourTimes.scale = 4;
        saveChartPicture(chart, path, PictureFormat::Png, fourTimes);
        QCOMPARE(QImage(path).size(), chart.size() * 8);
    }

    void copiesWhatTheWindowShows() {
        // Without this, an image already on the clipboard could pass for the copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(form_.get(), Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copied.size(), form_->Chart1->size() * 2);
        QVERIFY(copied == shown());
    }

    void failureToWriteNamesTheFile() {
        // The folder "missing" is not created, so the file cannot be opened for writing.
        const QString path = dir_.filePath(QStringLiteral("missing/chart.png"));
        // Counted beforehand, to show at the end that the failed save left the chart's lines in
        // place.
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

// The factor 2 in the size checks above rests on this main; at another scale factor they would
// fail.
MARKOV_TEST_MAIN_AT_SCALE_2(tst_ChartPicture)

#include "tst_chart_picture.moc"
