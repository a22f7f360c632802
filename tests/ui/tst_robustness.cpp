// The main window under hostile input: files no one should load, numbers at the edge of the double range,
// lengths at the edge of the integers, and thousands of random edits and commands in any order. Whatever
// happens, each command ends in a result or a message, and the window goes on working.

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/file_text.h"
#include "model/markov_error.h"
#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "tests/ui/chart_access.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/random_input.h"
#include "tests/ui/store_access.h"
#include "tests/ui/test_inputs.h"
#include "tests/ui/window_pair.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/command_guard.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

namespace {

// Steps of the random walk for each decimal separator unless MARKOV_ROBUSTNESS_STEPS says otherwise;
// fewer under AddressSanitizer, which makes each step several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kDefaultSteps = 500;
#else
constexpr std::uint32_t kDefaultSteps = 1500;
#endif

const char* const kTickHazard =
    "an axis steps its ticks past the double range, which hangs the chart's layout";

// Messages longer than this may be shortened for display; what shows must then begin like the message.
constexpr qsizetype kLongMessage = 2000;

// Whether an error box showed `message` (as the window would put it, full stop and note included).
bool showsMessage(const QString& boxText, const QString& message) {
    const QString expected = errorBoxText(message);
    if (boxText == expected) return true;
    return message.size() > kLongMessage && boxText.startsWith(message.left(200));
}

// What one command met in modal windows on its way.
struct Seen {
    QStringList errors;         // error boxes, their whole text
    QStringList infos;          // information boxes
    bool boxesPlain = true;     // every box shows its text as plain text, markup and all
    bool boxesOnScreen = true;  // every button of every box lies within the screen
    bool colourDialog = false;
    bool tickHazard = false;  // an axis asked Qt Charts for ticks it never finishes laying out
    bool chartShown = false;
    qsizetype linesOnShownChart = -1;
    QStringList fileDialogFolders;  // the folder of the file dialog each time it was answered
    QStringList other;              // anything that should not have come up

    void add(const BoxSeen& box) {
        (box.icon == QMessageBox::Critical ? errors : infos) << box.text;
        boxesPlain = boxesPlain && box.plainText;
        boxesOnScreen = boxesOnScreen && box.buttonsOnScreen;
    }
};

// How the modal windows of one command are to be answered.
struct Answers {
    QColor colour;                                 // confirmed in the colour dialog; invalid: cancel
    QString file;                                  // typed into the file dialog; empty: cancel
    std::function<void(QFileDialog*)> fileDialog;  // answers the file dialog instead, when set
};

// Whether Qt Charts' search for the first dynamic tick at or below an axis's minimum ends: it steps down
// from the anchor past the minimum and then up again, and a step that overflows the doubles there, or is
// lost in them, makes that walk endless.
bool tickSearchEnds(const QValueAxis* axis) {
    const double step = axis->tickInterval();
    const double min = axis->min();
    double first = axis->tickAnchor();
    for (int k = 0; first > min; ++k) {
        if (k == 100000) return false;
        first -= step;
    }
    for (int k = 0; first + step < min; ++k) {
        if (k == 100000) return false;
        first += step;
    }
    return std::isfinite(first) && axis->max() + step != axis->max();
}

// Sets every axis of the chart view whose tick search would not end to fixed ticks, so that a test fails
// instead of hanging, and returns whether there was one.
bool defuseTickHazards(QChartView* view) {
    QList<QChart*> charts = {view->chart()};
    for (QGraphicsItem* item : view->scene()->items()) {
        if (auto* chart = qobject_cast<QChart*>(item->toGraphicsObject()); chart && !charts.contains(chart))
            charts << chart;
    }
    bool found = false;
    for (QChart* chart : charts) {
        for (QAbstractAxis* any : chart->axes()) {
            auto* axis = qobject_cast<QValueAxis*>(any);
            if (!axis || axis->tickType() != QValueAxis::TicksDynamic) continue;
            if (tickSearchEnds(axis)) continue;
            axis->setTickType(QValueAxis::TicksFixed);
            found = true;
        }
    }
    return found;
}

// The conversion command's outcome for these bound texts and observation lines: the bounds it parses
// (up to a refused one), the symbols it appends, and its failure message, if any.
struct Conversion {
    std::array<std::optional<double>, 4> bounds;
    QStringList symbols;
    QString failure;
};

Conversion convert(const QStringList& boundTexts, const QStringList& observations, char separator) {
    Conversion result;
    markov::MarkovModel model;
    try {
        double* fields[] = {&model.R0Prawy, &model.W1Prawy, &model.W2Prawy, &model.W3Prawy};
        for (int k = 0; k < 4; ++k) {
            *fields[k] = markov::parseNumber(boundTexts[k].toStdString(), separator);
            result.bounds[std::size_t(k)] = *fields[k];
        }
        for (const QString& line : observations)
            result.symbols << store_access::fromUtf8(
                model.ZamienNaSymbol(markov::parseNumber(line.toStdString(), separator)));
    } catch (const markov::MarkovError& e) {
        result.failure = store_access::fromUtf8(e.message());
    }
    return result;
}

// A file of one cycle through every state and back to S4 under the default bounds.
const QByteArray kCycleFile = "-9\r\n-6\r\n-3\r\n-1\r\n0\r\n1\r\n3\r\n6\r\n9\r\n-9\r\n";
const QStringList kCycleSymbols = kSymbols + QStringList{"S4"};

enum class Pick { File, Folder, DeletedBeforeRead };

std::uint32_t fromEnvironment(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::uint32_t(std::strtoul(text, nullptr, 10));
}

// A short, printable form of a text for the step log.
QString shown(const QString& text) {
    QString out;
    for (QChar c : text.left(60)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() > 0x7E) {
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    if (text.size() > 60) out += QStringLiteral("...(%1 chars)").arg(text.size());
    return u'"' + out + u'"';
}

}  // namespace

Q_DECLARE_METATYPE(Pick)

class tst_Robustness : public QObject, WindowPair {
    Q_OBJECT

    QTemporaryDir dir_;

    QChart* chart() const { return chartWindow_->Chart1->chart(); }

    QList<QLineSeries*> lines() const { return chart_access::lines(chart()); }
    QValueAxis* axis(Qt::Orientation orientation) const { return chart_access::axis(chart(), orientation); }

    void makeWindows(char separator, std::uint32_t seed) {
        openWindows(separator);
        form_->seedRandom(seed);
        QVERIFY(showMainWindow());
    }

    QStringList boundTexts() const {
        QStringList texts;
        for (const QLineEdit* edit : boundEdits())
            texts << edit->text();
        return texts;
    }

    // Runs `command`, answering whatever modal windows it opens by `how`.
    Seen answered(const std::function<void()>& command, const Answers& how = {}) {
        Seen seen;
        ModalAnswers answers;
        answers.whenever<QMessageBox>([&](QMessageBox* box) {
            BoxSeen shown;
            recordThenOk(shown)(box);
            seen.add(shown);
        });
        answers.whenever<QColorDialog>([&](QColorDialog* dialog) {
            seen.colourDialog = true;
            // The line is on the chart by now and gets its points after this dialog, before the chart shows.
            if (!lines().isEmpty()) {
                QLineSeries* line = lines().back();
                QObject::connect(
                    line, &QXYSeries::pointsReplaced, line,
                    [this, &seen] {
                        if (defuseTickHazards(chartWindow_->Chart1)) seen.tickHazard = true;
                    },
                    Qt::SingleShotConnection);
            }
            pickColour(dialog, how.colour);
        });
        answers.whenever<TForm2>([&](TForm2* window) {
            seen.chartShown = true;
            if (defuseTickHazards(window->Chart1)) seen.tickHazard = true;
            seen.linesOnShownChart = chart_access::lines(window->Chart1->chart()).size();
            window->close();
        });
        answers.whenever<QFileDialog>([&](QFileDialog* dialog) {
            seen.fileDialogFolders << dialog->directory().absolutePath();
            if (how.fileDialog) {
                how.fileDialog(dialog);
            } else if (how.file.isEmpty()) {
                dialog->reject();
            } else {
                chooseFile(dialog, how.file);
            }
        });
        command();
        seen.other << answers.unexpected;
        return seen;
    }

    // Every body row of the table: state `successors[row - 1]` follows with certainty.
    void fillTable(const QList<int>& successors) {
        for (int row = 1; row <= markov::kStateCount; ++row) {
            for (int column = 1; column <= markov::kStateCount; ++column) {
                store_access::setCell(
                    form_->StringGrid2, column, row,
                    column == successors[row - 1] ? QStringLiteral("1") : QStringLiteral("0"));
            }
        }
    }

    // The axes cover x 0..last and every finite y of every line, with finite ends.
    void verifyAxes() {
        QValueAxis* x = axis(Qt::Horizontal);
        QValueAxis* y = axis(Qt::Vertical);
        QVERIFY(x && y);
        QVERIFY2(std::isfinite(x->min()) && std::isfinite(x->max()) && x->min() < x->max(),
                 qPrintable(QStringLiteral("x %1..%2").arg(x->min()).arg(x->max())));
        QVERIFY2(std::isfinite(y->min()) && std::isfinite(y->max()) && y->min() < y->max(),
                 qPrintable(QStringLiteral("y %1..%2").arg(y->min()).arg(y->max())));
        for (const QLineSeries* line : lines()) {
            for (const QPointF& p : line->points()) {
                QVERIFY(p.x() >= x->min() && p.x() <= x->max());
                if (std::isfinite(p.y()) && std::abs(p.y()) <= std::numeric_limits<double>::max() / 2) {
                    QVERIFY2(p.y() >= y->min() && p.y() <= y->max(),
                             qPrintable(
                                 QStringLiteral("%1 outside %2..%3").arg(p.y()).arg(y->min()).arg(y->max())));
                }
            }
        }
    }

    // The chart paints its lines, whatever values they hold.
    void verifyPaints() {
        const QPixmap picture = chartWindow_->Chart1->grab();
        QVERIFY(!picture.isNull());
        QVERIFY(!picture.toImage().isNull());
    }

    // Points (i, Trajektoria[i]) for i = 0..LiczbaObserwacji, exactly, infinities included.
    void verifyLine(const QLineSeries* line) {
        const int n = form_->LiczbaObserwacji;
        QCOMPARE(line->count(), n + 1);
        const QList<QPointF> points = line->points();
        for (int i = 0; i <= n; ++i) {
            const double y = form_->Trajektoria[std::size_t(i)];
            QVERIFY2(points[i].x() == double(i) && points[i].y() == y,
                     qPrintable(QStringLiteral("point %1 is (%2, %3), not (%1, %4)")
                                    .arg(i)
                                    .arg(points[i].x())
                                    .arg(points[i].y())
                                    .arg(y)));
        }
    }

    // After whatever came before: a small load, a conversion and an estimation run cleanly, and the
    // table holds probabilities.
    void verifyKeepsWorking() {
        setBoundTexts(kDefaultBounds);
        const QString path = writeFile(dir_, QStringLiteral("small.txt"), kCycleFile);
        QVERIFY(!path.isEmpty());
        const Seen load = answered([&] { form_->Button1->click(); }, {QColor(), path, {}});
        QVERIFY2(load.errors.isEmpty() && load.other.isEmpty(),
                 qPrintable((load.errors + load.other).join(u'|')));
        QCOMPARE(store_access::lines(form_->Memo1),
                 (QStringList{"-9", "-6", "-3", "-1", "0", "1", "3", "6", "9", "-9"}));

        const QStringList before = store_access::lines(form_->Memo2);
        const Seen conversion = answered([&] { form_->Button2->click(); });
        QVERIFY2(conversion.errors.isEmpty(), qPrintable(conversion.errors.join(u'|')));
        QVERIFY(store_access::lines(form_->Memo2) == before + kCycleSymbols);

        const Seen estimation = answered([&] { form_->Button3->click(); });
        QVERIFY2(estimation.errors.isEmpty(), qPrintable(estimation.errors.join(u'|')));
        for (int row = 1; row <= markov::kStateCount; ++row) {
            double sum = 0;
            for (int column = 1; column <= markov::kStateCount; ++column) {
                const double p =
                    markov::parseNumber(store_access::cell(form_->StringGrid2, column, row).toStdString(),
                                        form_->decimalSeparator());
                QVERIFY(p >= 0 && p <= 1);
                sum += p;
            }
            QVERIFY2(sum > 0 && sum <= 1 + 1e-12, qPrintable(QString::number(sum)));
        }
    }

    // A trajectory of a few steps runs and adds one line, and the chart still covers every line.
    void verifyDrawsAnotherLine() {
        const qsizetype before = lines().size();
        form_->LabeledEdit1->setText(QStringLiteral("5"));
        const Seen run = answered([&] { form_->Button4->click(); });
        QVERIFY2(run.errors.isEmpty() && run.other.isEmpty(),
                 qPrintable((run.errors + run.other).join(u'|')));
        QVERIFY(run.colourDialog && run.chartShown);
        QVERIFY2(!run.tickHazard, kTickHazard);
        QCOMPARE(lines().size(), before + 1);
        verifyLine(lines().back());
        verifyAxes();
        verifyPaints();
    }

    // Whether the buttons of an error box for a message of many lines' length stay on the screen.
    bool errorBoxStaysOnScreen() {
        const Seen seen = answered([] { showErrorBox(QString(20000, u'7')); });
        return seen.errors.size() == 1 && seen.boxesOnScreen;
    }

    // ---- the random walk over edits and commands ----

    struct Walk {
        std::uint32_t seed = 0;
        char separator = '.';
        int step = 0;
        std::deque<QString> log;      // the last steps, newest last
        QMap<QString, int> outcomes;  // how often each command ended which way
    };
    Walk walk_;

    void note(const QString& action) {
        walk_.log.push_back(QStringLiteral("%1: %2").arg(walk_.step).arg(action));
        if (walk_.log.size() > 12) walk_.log.pop_front();
    }

    void randomConversion() {
        const QStringList observations = store_access::lines(form_->Memo1);
        const QString memo1 = store_access::text(form_->Memo1);
        const QStringList before = store_access::lines(form_->Memo2);
        const std::array<double, 4> fieldsBefore = {form_->R0Prawy, form_->W1Prawy, form_->W2Prawy,
                                                    form_->W3Prawy};
        const Conversion expected = convert(boundTexts(), observations, walk_.separator);

        const Seen seen = answered([&] { form_->Button2->click(); });
        ++walk_.outcomes[expected.failure.isEmpty() ? QStringLiteral("converted")
                                                    : QStringLiteral("conversion failed")];
        QVERIFY2(seen.other.isEmpty(), qPrintable(seen.other.join(u'|')));
        if (expected.failure.isEmpty()) {
            QVERIFY2(seen.errors.isEmpty(), qPrintable(seen.errors.join(u'|')));
        } else {
            QCOMPARE(seen.errors.size(), 1);
            QVERIFY2(
                showsMessage(seen.errors.front(), expected.failure),
                qPrintable(shown(seen.errors.front()) + QStringLiteral(" for ") + shown(expected.failure)));
        }
        // Exactly the symbols of the lines before the refused one, after what was there.
        const QStringList after = store_access::lines(form_->Memo2);
        QVERIFY2(after == before + expected.symbols, qPrintable(QStringLiteral("%1 lines, expected %2 + %3")
                                                                    .arg(after.size())
                                                                    .arg(before.size())
                                                                    .arg(expected.symbols.size())));
        const std::array<double, 4> fields = {form_->R0Prawy, form_->W1Prawy, form_->W2Prawy, form_->W3Prawy};
        for (std::size_t k = 0; k < 4; ++k) {
            const double want = expected.bounds[k] ? *expected.bounds[k] : fieldsBefore[k];
            QVERIFY2(fields[k] == want,
                     qPrintable(QStringLiteral("bound %1: %2, not %3").arg(k).arg(fields[k]).arg(want)));
        }
        QVERIFY(store_access::text(form_->Memo1) == memo1);
    }

    void randomEstimation() {
        const QString output = store_access::text(form_->Memo2);
        markov::MemoryStores stores;
        stores.Memo2 = markov::MemoryLines(output.toStdString());
        markov::MemoryGrid& table = stores.StringGrid2;
        for (int row = 0; row < markov::kTableSize; ++row) {
            for (int column = 0; column < markov::kTableSize; ++column)
                table.setCell(column, row, store_access::cell(form_->StringGrid2, column, row).toStdString());
        }
        markov::MarkovModel model;
        model.setDecimalSeparator(walk_.separator);
        model.bindStores(stores.view());
        QString failure;
        try {
            model.EstymujPrawdopodobienstwa();
        } catch (const markov::MarkovError& e) {
            failure = store_access::fromUtf8(e.message());
        }

        const Seen seen = answered([&] { form_->Button3->click(); });
        ++walk_.outcomes[failure.isEmpty() ? QStringLiteral("estimated")
                                           : QStringLiteral("estimation failed")];
        QVERIFY2(seen.other.isEmpty(), qPrintable(seen.other.join(u'|')));
        QCOMPARE(seen.errors, failure.isEmpty() ? QStringList{} : QStringList{errorBoxText(failure)});
        for (int row = 0; row < markov::kTableSize; ++row) {
            for (int column = 0; column < markov::kTableSize; ++column) {
                QCOMPARE(store_access::cell(form_->StringGrid2, column, row),
                         store_access::fromUtf8(table.cell(column, row)));
            }
        }
        QVERIFY(store_access::text(form_->Memo2) == output);
    }

    void randomTrajectory(RandomInput& input) {
        const QString lengthText = form_->LabeledEdit1->text();
        const QStringList outputBefore = store_access::lines(form_->Memo2);
        const std::int32_t lengthBefore = form_->LiczbaObserwacji;
        const QList<QLineSeries*> before = lines();
        const QColor colour = input.colour();

        const Seen seen = answered([&] { form_->Button4->click(); }, {colour, {}, {}});
        QVERIFY2(seen.other.isEmpty(), qPrintable(seen.other.join(u'|')));
        QVERIFY(seen.infos.isEmpty());

        std::optional<std::int32_t> length;
        QString refused;
        try {
            length = markov::parseInteger(lengthText.toStdString());
        } catch (const markov::MarkovError& e) {
            refused = store_access::fromUtf8(e.message());
        }
        const auto verifyNothingDrawn = [&] {
            QVERIFY(!seen.colourDialog && !seen.chartShown);
            QVERIFY(lines() == before);
        };
        if (!length) {
            ++walk_.outcomes[QStringLiteral("length refused")];
            QCOMPARE(seen.errors, QStringList{errorBoxText(refused)});
            QCOMPARE(form_->LiczbaObserwacji, lengthBefore);
            QVERIFY(store_access::lines(form_->Memo2) == outputBefore);
            verifyNothingDrawn();
            return;
        }
        const std::int32_t n = *length;
        QCOMPARE(form_->LiczbaObserwacji, n);
        const QStringList listing = store_access::lines(form_->Memo2);
        if (n < 0 || n > TForm1::kMaxTrajectoryLength) {
            ++walk_.outcomes[QStringLiteral("length out of range")];
            const QString message = n < 0 ? QStringLiteral("Range check error")
                                          : QStringLiteral(
                                                "A trajectory of %1 steps does not fit in memory; "
                                                "the longest allowed is %2 steps")
                                                .arg(n)
                                                .arg(TForm1::kMaxTrajectoryLength);
            QCOMPARE(seen.errors, QStringList{errorBoxText(message)});
            QVERIFY(listing.isEmpty());
            verifyNothingDrawn();
            return;
        }

        // Memo2 lists the points walked so far, each the one before plus a state's increment.
        QVERIFY(listing.size() <= n);
        for (int i = 1; i <= listing.size(); ++i) {
            const double point = form_->Trajektoria[std::size_t(i)];
            QCOMPARE(listing[i - 1], printed(point, walk_.separator));
            bool isStep = false;
            for (int state = 1; state <= markov::kStateCount; ++state) {
                const long double sum = static_cast<long double>(form_->Wartosci[std::size_t(state)]) +
                                        static_cast<long double>(form_->Trajektoria[std::size_t(i - 1)]);
                if (static_cast<double>(sum) == point) isStep = true;
            }
            QVERIFY2(isStep,
                     qPrintable(QStringLiteral("point %1 is no step from point %2").arg(i).arg(i - 1)));
        }
        if (!seen.errors.isEmpty()) {
            ++walk_.outcomes[QStringLiteral("walk stopped")];
            // Only a table cell that no estimation filled can stop a walk of an allowed length.
            QCOMPARE(seen.errors, QStringList{errorBoxText(QStringLiteral("\"\" is an invalid float"))});
            QVERIFY(listing.size() < n);
            verifyNothingDrawn();
            return;
        }
        ++walk_.outcomes[QStringLiteral("drawn")];
        QCOMPARE(listing.size(), n);
        QVERIFY(seen.colourDialog && seen.chartShown);
        QVERIFY2(!seen.tickHazard, kTickHazard);
        QCOMPARE(seen.linesOnShownChart, before.size() + 1);
        const QList<QLineSeries*> after = lines();
        QCOMPARE(after.size(), before.size() + 1);
        const QLineSeries* line = after.back();
        verifyLine(line);
        QCOMPARE(line->pen().color(), colour.isValid() ? colour : QColor(Qt::black));
        verifyAxes();
    }

    void randomLoad(RandomInput& input) {
        const QString before = store_access::text(form_->Memo1);
        QString path;
        QByteArray bytes;
        const int kind = input.below(4);
        if (kind < 2) {
            bytes = input.observationText().toUtf8();
            path = writeFile(dir_, QStringLiteral("walk.txt"), bytes);
            QVERIFY(!path.isEmpty());
        } else if (kind == 2) {
            path = dir_.filePath(QStringLiteral("never written.txt"));
        }
        note(QStringLiteral("load %1 (%2 bytes)")
                 .arg(path.isEmpty() ? QStringLiteral("cancelled") : path)
                 .arg(bytes.size()));

        const Seen seen = answered([&] { form_->Button1->click(); }, {QColor(), path, {}});
        ++walk_.outcomes[kind < 2    ? QStringLiteral("loaded")
                         : kind == 2 ? QStringLiteral("load failed")
                                     : QStringLiteral("load cancelled")];
        QVERIFY2(seen.other.isEmpty(), qPrintable(seen.other.join(u'|')));
        if (kind < 2) {
            QVERIFY2(seen.errors.isEmpty(), qPrintable(seen.errors.join(u'|')));
            const std::string text =
                markov::decodeFileText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            QVERIFY(store_access::text(form_->Memo1) == store_access::asShown(store_access::fromUtf8(text)));
        } else {
            if (kind == 2) {
                QCOMPARE(seen.errors,
                         QStringList{errorBoxText(QStringLiteral("Unable to open file \"%1\"").arg(path))});
            } else {
                QVERIFY(seen.errors.isEmpty());
            }
            QVERIFY(store_access::text(form_->Memo1) == before);
        }
    }

    void randomAbout() {
        const QString memo1 = store_access::text(form_->Memo1);
        const QString memo2 = store_access::text(form_->Memo2);
        const Seen seen = answered([&] { form_->MenuItem1->trigger(); });
        ++walk_.outcomes[QStringLiteral("about")];
        QVERIFY2(seen.other.isEmpty() && seen.errors.isEmpty(),
                 qPrintable((seen.other + seen.errors).join(u'|')));
        QCOMPARE(seen.infos, QStringList{kAboutText});
        QVERIFY(store_access::text(form_->Memo1) == memo1);
        QVERIFY(store_access::text(form_->Memo2) == memo2);
    }

    void randomStep(RandomInput& input) {
        const int action = input.below(100);
        if (action < 14) {
            const QString text = input.observationText();
            note(QStringLiteral("Memo1 = %1").arg(shown(text)));
            store_access::setText(form_->Memo1, text);
        } else if (action < 22) {
            const QString text = input.outputText();
            note(QStringLiteral("Memo2 = %1").arg(shown(text)));
            store_access::setText(form_->Memo2, text);
        } else if (action < 26) {
            note(QStringLiteral("default bounds"));
            setBoundTexts(defaultBoundsWith(walk_.separator));
        } else if (action < 30) {
            const int k = input.below(4);
            const QString text = input.boundText(k);
            note(QStringLiteral("Edit%1 = %2").arg(k + 1).arg(shown(text)));
            boundEdits()[std::size_t(k)]->setText(text);
        } else if (action < 38) {
            const QString text = input.lengthText();
            note(QStringLiteral("LabeledEdit1 = %1").arg(shown(text)));
            form_->LabeledEdit1->setText(text);
        } else if (action < 58) {
            note(QStringLiteral("Button2"));
            randomConversion();
        } else if (action < 75) {
            note(QStringLiteral("Button3"));
            randomEstimation();
        } else if (action < 93) {
            note(QStringLiteral("Button4 with %1").arg(form_->LabeledEdit1->text()));
            randomTrajectory(input);
        } else if (action < 97) {
            note(QStringLiteral("About"));
            randomAbout();
        } else {
            randomLoad(input);
        }
    }

    // What must hold after any step: the window takes events, no modal window is left open, the headers
    // are the symbols, and the chart only ever gains lines.
    void verifyInvariants(const QList<QLineSeries*>& linesBefore) {
        bool ran = false;
        QMetaObject::invokeMethod(
            form_.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ran);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!chartWindow_->isVisible());
        for (int k = 1; k <= markov::kStateCount; ++k) {
            QCOMPARE(store_access::cell(form_->StringGrid2, k, 0), kSymbols[k - 1]);
            QCOMPARE(store_access::cell(form_->StringGrid2, 0, k), kSymbols[k - 1]);
        }
        QCOMPARE(store_access::cell(form_->StringGrid2, 0, 0), QString());
        const QList<QLineSeries*> now = lines();
        QVERIFY(now.size() >= linesBefore.size());
        QVERIFY(now.mid(0, linesBefore.size()) == linesBefore);
    }

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init() { makeWindows('.', 20240601); }

    void cleanup() { closeWindows(); }

    void hostileFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Pick>("pick");
        QTest::addColumn<QString>("firstLine");  // the first entry of Memo1 once loaded
        QTest::addColumn<int>("lineCount");      // Memo1's entries once loaded

        const QByteArray binary = randomBinary(64 * 1024);
        QTest::addRow("random binary with NUL bytes")
            << binary << Pick::File
            << store_access::linesOf(store_access::asShown(store_access::fromUtf8(markov::decodeFileText(
                                         std::string_view(binary.constData(), std::size_t(binary.size()))))))
                   .value(0)
            << -1;
        // Read as UTF-8, the byte-order mark is two '?' and every other byte of the text a NUL; a CR before
        // a NUL ends a line of its own, so each CR LF gives an entry more.
        const QString nul(QChar(0));
        QTest::addRow("UTF-16 little-endian with byte-order mark")
            << utf16(QStringLiteral("1.5\r\n-2\r\n0\r\n"), false) << Pick::File
            << QStringLiteral("??1") + nul + u'.' + nul + u'5' + nul << 7;
        QTest::addRow("UTF-16 big-endian with byte-order mark")
            << utf16(QStringLiteral("1.5\r\n-2\r\n0\r\n"), true) << Pick::File
            << QStringLiteral("??") + nul + u'1' + nul + u'.' + nul + u'5' + nul << 6;
        QTest::addRow("invalid UTF-8")
            << QByteArray("1\xFF.5\r\n\xC0\x80\r\n\xED\xA0\x80\r\n2\xF4\x90\x80\x80") << Pick::File
            << QStringLiteral("1?.5") << 4;
        QTest::addRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF-3\r\n1.5\r\n") << Pick::File << QStringLiteral("-3") << 2;
        const QByteArray numbers = numberFile(50 * 1000 * 1000);
        QTest::addRow("50 MB of numbers")
            << numbers << Pick::File << QString::fromLatin1(numbers.left(numbers.indexOf('\r')))
            << int(numbers.count("\r\n"));
        // Shown, and so read, as lines of the longest length a box lays out.
        QTest::addRow("one line of 10 MB")
            << QByteArray(10 * 1000 * 1000, '7') + "\r\n"
            << Pick::File << QString(TextBox::kLongestLine, u'7')
            << int((10 * 1000 * 1000 + TextBox::kLongestLine - 1) / TextBox::kLongestLine);
        QTest::addRow("only line breaks")
            << QByteArray("\r\n\n\r").repeated(1000) << Pick::File << QString() << 3000;
        QTest::addRow("a folder chosen as the file") << QByteArray() << Pick::Folder << QString() << 0;
        QTest::addRow("deleted between the dialog and the read")
            << QByteArray("1\r\n2\r\n") << Pick::DeletedBeforeRead << QString() << 0;
    }

    // A hostile file chosen in the real open dialog either loads as its decoded text or fails to open,
    // a conversion of what loaded appends the symbols up to the first refused line, and afterwards the
    // window works as before.
    void hostileFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(Pick, pick);
        QFETCH(QString, firstLine);
        QFETCH(int, lineCount);

        const bool longLine = firstLine.size() > 1000 * 1000;
        if (longLine && !store_access::wrapsAtWidth(form_->Memo1))
            QSKIP("Word-boundary wrapping lays a long line out in quadratic time; see longLinesWrap");
        store_access::setLines(form_->Memo1, {"kept"});
        const QString name = QStringLiteral("hostile.txt");
        QString path = dir_.filePath(name);
        Answers how;
        switch (pick) {
            case Pick::File:
                QVERIFY(!writeFile(dir_, name, bytes).isEmpty());
                how.file = path;
                break;
            case Pick::Folder:
                path = dir_.filePath(QStringLiteral("a folder"));
                QVERIFY(QDir(dir_.path()).mkpath(path));
                // Qt's dialog opens a folder typed as the name; there is nothing to do then but cancel.
                how.fileDialog = [path, typed = false](QFileDialog* dialog) mutable {
                    if (typed) {
                        dialog->reject();
                        return;
                    }
                    typed = true;
                    chooseFile(dialog, path);
                };
                break;
            case Pick::DeletedBeforeRead:
                QVERIFY(!writeFile(dir_, name, bytes).isEmpty());
                how.fileDialog = [path](QFileDialog* dialog) {
                    typeFileName(dialog, path);
                    QVERIFY(QFile::remove(path));
                    confirmFileDialog(dialog);
                };
                break;
        }

        const Seen load = answered([&] { form_->Button1->click(); }, how);
        QVERIFY2(load.other.isEmpty(), qPrintable(load.other.join(u'|')));
        if (pick == Pick::Folder) {
            QCOMPARE(load.fileDialogFolders.size(), 2);
            QCOMPARE(load.fileDialogFolders.back(), QDir(path).absolutePath());
            QVERIFY(load.errors.isEmpty());
            QCOMPARE(store_access::lines(form_->Memo1), QStringList{"kept"});
        } else if (pick == Pick::DeletedBeforeRead) {
            QCOMPARE(load.errors,
                     QStringList{errorBoxText(QStringLiteral("Unable to open file \"%1\"").arg(path))});
            QCOMPARE(store_access::lines(form_->Memo1), QStringList{"kept"});
        } else {
            QVERIFY2(load.errors.isEmpty(), qPrintable(load.errors.join(u'|').left(500)));
            const std::string decoded =
                markov::decodeFileText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            const QString text = store_access::asShown(store_access::fromUtf8(decoded));
            QVERIFY(store_access::text(form_->Memo1) == text);
            const QStringList loaded = store_access::lines(form_->Memo1);
            if (lineCount >= 0) QCOMPARE(loaded.size(), lineCount);
            QVERIFY(!loaded.isEmpty());
            QVERIFY2(loaded.front() == firstLine, qPrintable(shown(loaded.front())));

            if (longLine && !errorBoxStaysOnScreen())
                QSKIP("An error box as tall as this message takes minutes to show; see errorBoxIsReadable");
            const Conversion expected = convert(kDefaultBounds, loaded, '.');
            const Seen conversion = answered([&] { form_->Button2->click(); });
            QVERIFY2(conversion.other.isEmpty(), qPrintable(conversion.other.join(u'|')));
            if (expected.failure.isEmpty()) {
                QVERIFY2(conversion.errors.isEmpty(), qPrintable(conversion.errors.join(u'|').left(500)));
            } else {
                QCOMPARE(conversion.errors.size(), 1);
                QVERIFY2(showsMessage(conversion.errors.front(), expected.failure),
                         qPrintable(shown(conversion.errors.front())));
            }
            QVERIFY(store_access::lines(form_->Memo2) == QStringList{QString()} + expected.symbols);
            QVERIFY(store_access::text(form_->Memo1) == text);
        }
        QFile::remove(dir_.filePath(name));
        verifyKeepsWorking();
    }

    // A named pipe chosen in the open dialog is refused like a file that cannot be opened: read as a file,
    // it would stop the window until some other program writes to it, or for good. A helper thread plays
    // that other program here, so that a window which does wait is let go and fails this test instead of
    // hanging it.
    void namedPipeIsRefused() {
        const QString path = dir_.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        std::atomic<bool> done = false;
        std::atomic<bool> waitedFor = false;
        std::thread writer([&] {
            const QByteArray name = QFile::encodeName(path);
            while (!done) {
                // Opens only while a reader has the pipe open; closing it at once gives that reader its end.
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    waitedFor = true;
                    ::close(fd);
                }
                std::this_thread::yield();
            }
        });
        store_access::setLines(form_->Memo1, {"kept"});
        const Seen seen = answered([&] { form_->Button1->click(); }, {QColor(), path, {}});
        done = true;
        writer.join();
        QVERIFY2(!waitedFor, "the load command opened the pipe and waited for a writer");
        QCOMPARE(seen.errors,
                 QStringList{errorBoxText(QStringLiteral("Unable to open file \"%1\"").arg(path))});
        QCOMPARE(store_access::lines(form_->Memo1), QStringList{"kept"});
        QFile::remove(path);
    }

    void extremeBounds_data() {
        QTest::addColumn<QStringList>("bounds");
        QTest::addColumn<QStringList>("observations");
        QTest::addColumn<QString>("estimationFailure");
        QTest::addColumn<QList<int>>("successors");  // a certain successor for each row; empty: as estimated
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("listing");

        const QStringList top = {"1e308", "1e308", "1e308", "1e308"};
        const QStringList nearTop = {"1e308", "1.2e308", "1.5e308", "1.7e308"};
        QTest::addRow("all at 1e308, up")
            << top << QStringList{"0", "1.5e308", "-1.5e308", "0"}
            << QStringLiteral("Invalid floating point operation") << QList<int>{9, 9, 9, 9, 9, 9, 9, 9, 9}
            << 4 << QStringList{"1E308", "Inf", "Inf", "Inf"};
        QTest::addRow("all at 1e308, up and down")
            << top << QStringList{"0", "1.5e308", "-1.5e308", "0"}
            << QStringLiteral("Invalid floating point operation") << QList<int>{1, 5, 5, 5, 9, 5, 5, 5, 1}
            << 5 << QStringList{"1E308", "0", "-1E308", "-Inf", "-Inf"};
        QTest::addRow("near the top, estimated, upwards")
            << nearTop << QStringList{"-1.75e308", "-1.6e308", "-1.3e308", "-1.1e308", "0",
                                      "1.1e308",   "1.3e308",  "1.6e308",  "1.75e308", "-1.75e308"}
            << QString() << QList<int>{} << 6 << QStringList{"1.1E308", "Inf", "Inf", "Inf", "Inf", "Inf"};
        QTest::addRow("near the top, estimated, downwards")
            << nearTop << QStringList{"1.75e308", "1.6e308",  "1.3e308",  "1.1e308",   "0",
                                      "-1.1e308", "-1.3e308", "-1.6e308", "-1.75e308", "1.75e308"}
            << QString() << QList<int>{} << 6
            << QStringList{"-1.1E308", "-Inf", "-Inf", "-Inf", "-Inf", "-Inf"};
    }

    // Increments near the double range overflow the trajectory: the listing shows the printer's text,
    // the line holds the infinities, and the chart's axes stay finite and keep working for later lines.
    void extremeBounds() {
        QFETCH(QStringList, bounds);
        QFETCH(QStringList, observations);
        QFETCH(QString, estimationFailure);
        QFETCH(QList<int>, successors);
        QFETCH(int, length);
        QFETCH(QStringList, listing);

        setBoundTexts(bounds);
        store_access::setLines(form_->Memo1, observations);
        const Seen conversion = answered([&] { form_->Button2->click(); });
        QVERIFY2(conversion.errors.isEmpty(), qPrintable(conversion.errors.join(u'|')));
        QCOMPARE(form_->W3Prawy, markov::parseNumber(bounds[3].toStdString(), '.'));

        const Seen estimation = answered([&] { form_->Button3->click(); });
        QCOMPARE(estimation.errors,
                 estimationFailure.isEmpty() ? QStringList{} : QStringList{errorBoxText(estimationFailure)});
        if (!successors.isEmpty()) fillTable(successors);

        form_->LabeledEdit1->setText(QString::number(length));
        const Seen run = answered([&] { form_->Button4->click(); });
        QVERIFY2(run.errors.isEmpty() && run.other.isEmpty(),
                 qPrintable((run.errors + run.other).join(u'|')));
        QVERIFY(run.colourDialog && run.chartShown);
        QVERIFY2(!run.tickHazard, kTickHazard);
        QCOMPARE(store_access::lines(form_->Memo2), listing);
        QCOMPARE(lines().size(), 1);
        verifyLine(lines().front());
        verifyAxes();
        QCOMPARE(axis(Qt::Horizontal)->min(), 0.0);
        QCOMPARE(axis(Qt::Horizontal)->max(), double(length));
        verifyPaints();

        verifyKeepsWorking();
        verifyDrawsAnotherLine();
    }

    void extremeLengths_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("parsed");  // whether LiczbaObserwacji takes the value
        QTest::addColumn<int>("value");
        const QString tooLong =
            QStringLiteral(
                "A trajectory of 2147483647 steps does not fit in memory; the longest allowed "
                "is %1 steps")
                .arg(TForm1::kMaxTrajectoryLength);
        const QString range = QStringLiteral("Range check error");
        QTest::addRow("largest integer") << QStringLiteral("2147483647") << tooLong << true << 2147483647;
        QTest::addRow("largest integer in hexadecimal")
            << QStringLiteral("0x7FFFFFFF") << tooLong << true << 2147483647;
        QTest::addRow("largest integer with $")
            << QStringLiteral("$7FFFFFFF") << tooLong << true << 2147483647;
        QTest::addRow("smallest integer")
            << QStringLiteral("-2147483648") << range << true << int(-2147483647 - 1);
        QTest::addRow("smallest integer in hexadecimal")
            << QStringLiteral("0x80000000") << range << true << int(-2147483647 - 1);
        QTest::addRow("all bits set") << QStringLiteral("0xFFFFFFFF") << range << true << -1;
        QTest::addRow("one past the largest")
            << QStringLiteral("2147483648") << QStringLiteral("\"2147483648\" is an invalid integer") << false
            << 0;
        QTest::addRow("one past the smallest")
            << QStringLiteral("-2147483649") << QStringLiteral("\"-2147483649\" is an invalid integer")
            << false << 0;
        QTest::addRow("33 bits") << QStringLiteral("0x100000000")
                                 << QStringLiteral("\"0x100000000\" is an invalid integer") << false << 0;
    }

    // Lengths at and past the ends of the integers fail cleanly, without drawing; the next run works.
    void extremeLengths() {
        QFETCH(QString, length);
        QFETCH(QString, message);
        QFETCH(bool, parsed);
        QFETCH(int, value);

        fillTable({1, 9, 9, 9, 9, 9, 9, 9, 1});
        store_access::setLines(form_->Memo2, {"kept"});
        const std::int32_t before = form_->LiczbaObserwacji;
        form_->LabeledEdit1->setText(length);
        const Seen run = answered([&] { form_->Button4->click(); });
        QVERIFY2(run.other.isEmpty(), qPrintable(run.other.join(u'|')));
        QCOMPARE(run.errors, QStringList{errorBoxText(message)});
        QVERIFY(!run.colourDialog && !run.chartShown);
        QCOMPARE(form_->LiczbaObserwacji, parsed ? std::int32_t(value) : before);
        QCOMPARE(store_access::lines(form_->Memo2), parsed ? QStringList{} : QStringList{"kept"});
        QVERIFY(lines().isEmpty());
        verifyDrawsAnotherLine();
    }

    void errorBoxIsReadable_data() {
        QTest::addColumn<QString>("observation");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        const QString none;
        QTest::addRow("markup in an observation") << QStringLiteral("<b>1</b>") << none << none
                                                  << QStringLiteral("\"<b>1</b>\" is an invalid float");
        QTest::addRow("markup in the length") << none << QStringLiteral("<i>5</i>") << none
                                              << QStringLiteral("\"<i>5</i>\" is an invalid integer");
        QTest::addRow("markup in a file name") << none << none << QStringLiteral("<u>gone</u>.txt")
                                               << QStringLiteral("Unable to open file \"%1\"")
                                                      .arg(dir_.filePath(QStringLiteral("<u>gone</u>.txt")));
        const QString digits(20000, u'7');
        QTest::addRow("a refused line of 20000 digits")
            << digits << none << none << QStringLiteral("\"%1\" is an invalid float").arg(digits);
        QTest::addRow("a refused line of 20000 characters with spaces")
            << QStringLiteral("7 ").repeated(10000) << none << none
            << QStringLiteral("\"%1\" is an invalid float").arg(QStringLiteral("7 ").repeated(10000));
    }

    // The error box shows the failure as it is, markup as text, and keeps its buttons on the screen,
    // whatever the failure quotes.
    void errorBoxIsReadable() {
        QFETCH(QString, observation);
        QFETCH(QString, length);
        QFETCH(QString, file);
        QFETCH(QString, message);
        Seen seen;
        if (!observation.isNull()) {
            store_access::setLines(form_->Memo1, {observation});
            seen = answered([&] { form_->Button2->click(); });
        } else if (!length.isNull()) {
            form_->LabeledEdit1->setText(length);
            seen = answered([&] { form_->Button4->click(); });
        } else {
            seen = answered([&] { form_->Button1->click(); }, {QColor(), dir_.filePath(file), {}});
        }
        QCOMPARE(seen.errors.size(), 1);
        QVERIFY2(showsMessage(seen.errors.front(), message), qPrintable(shown(seen.errors.front())));
        QVERIFY2(seen.boxesPlain, "the error box reads the message as rich text");
        QVERIFY2(seen.boxesOnScreen, "the error box's buttons lie off the screen");
    }

    // Long lines wrap in the text boxes at a cost that grows with the line, not with its square: with
    // word-boundary wrapping Qt looks for a boundary past every wrap, and a 10 MB line of digits takes
    // hours to show.
    void longLinesWrap() {
        for (TextBox* memo : {form_->Memo1, form_->Memo2}) {
            QVERIFY2(store_access::wrapsAtWidth(memo), qPrintable(memo->objectName()));
            store_access::setText(memo, QString(2000, u'7'));
            QTRY_VERIFY(store_access::screenLinesOf(memo, 0) > 1);
        }
    }

    // A paste that would make a line longer than a box lays out breaks it there, wherever the caret is.
    void longPasteIsBroken() {
        store_access::setText(form_->Memo1, QStringLiteral("12\n"));
        form_->Memo1->setCursorPosition(0, 2);
        QGuiApplication::clipboard()->setText(QString(3000, u'5'));
        form_->Memo1->paste();
        const QStringList lines = store_access::lines(form_->Memo1);
        QCOMPARE(lines.join(QString()), QStringLiteral("12") + QString(3000, u'5'));
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines)
            QVERIFY(line.size() <= qsizetype(TextBox::kLongestLine));
    }

    void appendAfterAnyEnding_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("entries");  // Memo2's entries before the conversion
        QTest::addRow("no final line break") << QStringLiteral("S4") << QStringList{"S4"};
        QTest::addRow("final line break") << QStringLiteral("S4\n") << QStringList{"S4"};
        QTest::addRow("final empty entry") << QStringLiteral("S4\n\n") << QStringList{"S4", ""};
        // A line separator shows inside its line, so it belongs to the entry.
        QTest::addRow("final line separator")
            << QStringLiteral("S4") + QChar(QChar::LineSeparator)
            << QStringList{QStringLiteral("S4") + QChar(QChar::LineSeparator)};
        QTest::addRow("line separator before a line break")
            << QStringLiteral("S4") + QChar(QChar::LineSeparator) + u'\n'
            << QStringList{QStringLiteral("S4") + QChar(QChar::LineSeparator)};
        QTest::addRow("final CR") << QStringLiteral("S4\r") << QStringList{"S4"};
        QTest::addRow("final CR LF") << QStringLiteral("S4\r\n") << QStringList{"S4"};
        QTest::addRow("final no-break space") << QStringLiteral("S4") + QChar(QChar::Nbsp)
                                              << QStringList{QStringLiteral("S4") + QChar(QChar::Nbsp)};
    }

    // A conversion appends its symbols as entries of their own right after Memo2's last entry, however
    // the text there ends, so that the entries the model counted are the entries the box shows.
    void appendAfterAnyEnding() {
        QFETCH(QString, output);
        QFETCH(QStringList, entries);
        store_access::setText(form_->Memo2, output);
        QCOMPARE(store_access::lines(form_->Memo2), entries);
        store_access::setLines(form_->Memo1, {"1", "-9"});
        const Seen seen = answered([&] { form_->Button2->click(); });
        QVERIFY2(seen.errors.isEmpty(), qPrintable(seen.errors.join(u'|')));
        QCOMPARE(store_access::lines(form_->Memo2), entries + QStringList({"W1", "S4"}));
    }

    void randomCommands_data() {
        QTest::addColumn<char>("separator");
        QTest::addRow("decimal point") << '.';
        QTest::addRow("decimal comma") << ',';
    }

    // Thousands of random edits and commands in any order, each checked against what the model makes of
    // the same stores. The steps for each separator and the seed come from MARKOV_ROBUSTNESS_STEPS and
    // MARKOV_ROBUSTNESS_SEED; a failure prints the seed and the last steps.
    void randomCommands() {
        QFETCH(char, separator);
        const int steps = int(fromEnvironment("MARKOV_ROBUSTNESS_STEPS", kDefaultSteps));
        walk_ = Walk{};
        walk_.seed = fromEnvironment("MARKOV_ROBUSTNESS_SEED", 20240607);
        walk_.separator = separator;
        makeWindows(separator, walk_.seed);
        // Each separator walks its own way from the one seed.
        RandomInput input(separator == '.' ? walk_.seed : walk_.seed ^ 0x5BD1E995u, separator);

        struct Report {
            const Walk& walk;
            ~Report() {
                if (!QTest::currentTestFailed()) return;
                qWarning("random walk failed: seed %u, separator '%c', step %d; the last steps:", walk.seed,
                         walk.separator, walk.step);
                for (const QString& line : walk.log)
                    qWarning("  %s", qPrintable(line));
            }
        } report{walk_};

        for (walk_.step = 0; walk_.step < steps; ++walk_.step) {
            const QList<QLineSeries*> linesBefore = lines();
            randomStep(input);
            if (QTest::currentTestFailed()) return;
            verifyInvariants(linesBefore);
            if (QTest::currentTestFailed()) return;
            if (walk_.step % 250 == 249) {
                verifyPaints();
                if (QTest::currentTestFailed()) return;
            }
        }
        QStringList outcomes;
        for (auto it = walk_.outcomes.cbegin(); it != walk_.outcomes.cend(); ++it)
            outcomes << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo("%d steps, %lld lines on the chart; %s", steps, static_cast<long long>(lines().size()),
              qPrintable(outcomes.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(tst_Robustness)
#include "tst_robustness.moc"
