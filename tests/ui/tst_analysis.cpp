// The analysis window: what it reads of the main window, its figures against markov-batch describe and
// simulate --paths on a real series, the real series' line, what it says when a part cannot be shown,
// Cancel, its warnings, and how it is reached from the main window.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtMath>
#include <QtTest>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <vector>

#include "model/backtest.h"
#include "model/bounds_from_data.h"
#include "model/extended_precision.h"
#include "model/number_text.h"
#include "model/order_selection.h"
#include "model/state_alphabet.h"
#include "model/tuple_counts.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/store_access.h"
#include "tests/ui/test_inputs.h"
#include "tests/ui/window_pair.h"
#include "ui/analysis_snapshot.h"
#include "ui/analysis_window.h"
#include "ui/charts/fan_chart_view.h"
#include "ui/charts/line_decimation.h"

namespace {

const QString kSeries = QStringLiteral(MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt");

// Every state under the default bounds, each followed by a line, so that the estimation has every row. The
// states' numbers: S4 -9, -10; S3 -6, -7.5; S2 -3, -3.5; S1 -0.75, -1.25, -1; R0 0.25, 0.5, 0.25, -0.5;
// W1 1.5, 1, 2, 1.5; W2 3, 4.5; W3 6, 7.5; W4 9, 12.
const QStringList kEveryState = {"0.25", "9",     "-9", "1.5",  "-0.75", "6",   "-6",  "3",
                                 "0.5",  "-1.25", "12", "-3",   "1",     "-10", "7.5", "-7.5",
                                 "-3.5", "0.25",  "2",  "-0.5", "4.5",   "-1",  "1.5"};

// What markov-batch writes on standard output for `arguments`; fails the test on any failure.
QByteArray batch(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MARKOV_BATCH), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

double numberOf(const nlohmann::json& value) {
    return value.is_null() ? std::nan("") : value.get<double>();
}

bool sameFigure(const std::optional<double>& figure, const nlohmann::json& value) {
    return figure ? value.is_number() && *figure == value.get<double>() : value.is_null();
}

// A random walk of `n` steps from 0; every `nanEvery`th value NaN and every `infEvery`th infinite (none
// for 0).
std::vector<double> walk(std::size_t n, std::size_t nanEvery = 0, std::size_t infEvery = 0) {
    std::mt19937 random(7);
    std::normal_distribution<double> step;
    std::vector<double> values(n);
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sum += step(random);
        values[k] = sum;
        if (infEvery && k % infEvery == 0) values[k] = std::numeric_limits<double>::infinity();
        if (nanEvery && k % nanEvery == 0) values[k] = std::nan("");
    }
    return values;
}

QList<QPointF> pointsOf(const std::vector<double>& values) {
    QList<QPointF> points;
    for (std::size_t k = 0; k < values.size(); ++k)
        points.append(QPointF(static_cast<double>(k), values[k]));
    return points;
}

// What a line of `points` is drawn with over x0..x1 in `columns` pixel columns.
QList<QPointF> drawn(const QList<QPointF>& points, double x0, double x1, int columns) {
    return line_decimation::columnPoints(points, line_decimation::summarise(points), x0, x1, columns);
}

// The extent a chart gives the points: every x, and the finite y.
std::pair<QPointF, QPointF> extent(const QList<QPointF>& points) {
    QPointF low(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    QPointF high = -low;
    for (const QPointF& p : points) {
        low.setX(std::min(low.x(), p.x()));
        high.setX(std::max(high.x(), p.x()));
        if (!std::isfinite(p.y())) continue;
        low.setY(std::min(low.y(), p.y()));
        high.setY(std::max(high.y(), p.y()));
    }
    return {low, high};
}

}  // namespace

class tst_analysis : public QObject, WindowPair {
    Q_OBJECT

  private:
    AnalysisWindow* analysis() const { return form_->analysisWindow; }
    template <class T>
    T* child(const char* name) const {
        return analysis()->findChild<T*>(QString::fromLatin1(name));
    }

    // Opens the analysis window from the menu and waits for its figures.
    void openAnalysis() {
        QVERIFY(showMainWindow());
        form_->MenuItem2->trigger();
        QVERIFY(analysis());
        waitForAnalysis();
    }
    void waitForAnalysis() {
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        if (analysis()->isComputing()) QVERIFY(ended.wait(60000));
        QVERIFY(!analysis()->isComputing());
    }
    // After a change of a box: the analysis it started, or the figures marked stale when it would take
    // too long, then the analysis of the seed shown; the figures after it are those of the boxes.
    void computeAfterChange() {
        if (!analysis()->isComputing()) {
            const QString first = child<QLabel>("sourceLabel")->text();
            QVERIFY2(first.startsWith(QStringLiteral("Stale:")), qPrintable(first));
            typeAndEnter("seedEdit", child<QLineEdit>("seedEdit")->text());
        }
        waitForAnalysis();
        QVERIFY(analysis()->boxesMatchShown());
        QVERIFY(!child<QLabel>("sourceLabel")->text().startsWith(QStringLiteral("Stale:")));
    }

    void refresh() {
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        QTest::keyClick(analysis(), Qt::Key_F5);
        QVERIFY(ended.count() > 0 || ended.wait(60000));
    }
    // The series loaded, converted and estimated by the main window's commands.
    void loadConvertEstimate() {
        form_->loadObservations(kSeries);
        form_->Button2->click();
        form_->Button3->click();
    }

    // The conversion command, answering its error box with OK if one shows.
    void convert() {
        BoxSeen box;
        ModalAnswers answers;
        answers.then<QMessageBox>(recordThenOk(box));
        form_->Button2->click();
        lastConversionFailed_ = box.shown;
    }
    bool lastConversionFailed_ = false;

  private slots:
    void init() { openWindows(); }
    void cleanup() { closeWindows(); }

    void snapshotCopiesWhatTheMainWindowHoldsNow() {
        openWindows(',');
        loadConvertEstimate();
        // Typed after the conversion: neither its bounds nor anything the snapshot reads.
        form_->Edit2->setText(QStringLiteral("3"));
        form_->LabeledEdit1->setText(QStringLiteral("35"));  // the trajectory's alone
        const AnalysisSnapshot snapshot = form_->analysisSnapshot();
        QCOMPARE(snapshot.file, kSeries);
        QCOMPARE(snapshot.fileLines, qint64(1859));
        QCOMPARE(snapshot.conversions.size(), std::size_t(1));
        QVERIFY(snapshot.conversions[0] == markov::kDefaultBounds);
        const markov::AnalysisRequest& request = snapshot.request;
        QVERIFY(request.bounds == markov::kDefaultBounds);
        QCOMPARE(request.separator, ',');
        QVERIFY(request.steps.empty());
        QVERIFY(request.symbols == form_->Memo2->bytes());
        QVERIFY(request.observations == form_->Memo1->bytes());
        QVERIFY(request.symbols != request.observations);
        for (int row = 0; row <= markov::kStateCount; ++row) {
            for (int column = 0; column <= markov::kStateCount; ++column) {
                QCOMPARE(QString::fromStdString(request.table.cell(column, row)),
                         store_access::cell(form_->StringGrid2, column, row));
            }
        }
    }

    // Which conversions the lower box holds the symbols of, and the bounds of the last one, after the
    // main window's commands.
    void snapshotNamesTheConversionsOfTheLowerBox() {
        using Conversions = std::vector<std::optional<markov::Bounds>>;
        const markov::Bounds first = markov::kDefaultBounds;
        const markov::Bounds second{.r0 = 1.0, .w1 = 2.0, .w2 = 5.0, .w3 = 8.0};
        struct Case {
            const char* name;
            std::function<void()> commands;
            Conversions conversions;
            markov::Bounds bounds;
            bool lastFailed = false;
        };
        const auto convertWith = [&](const QString& r0) {
            form_->Edit1->setText(r0);
            convert();
        };
        const auto setLower = [&](const QStringList& lines) { store_access::setLines(form_->Memo2, lines); };
        const auto setUpper = [&](const QStringList& lines) { store_access::setLines(form_->Memo1, lines); };
        const Case cases[] = {
            // The trajectory's bounds until a conversion sets them.
            {"none before a conversion", [] {}, {}, markov::Bounds{}},
            {"one", [&] { convert(); }, {first}, first},
            {"appended with other bounds",
             [&] {
                 convert();
                 convertWith(QStringLiteral("1"));
             },
             {first, second},
             second},
            {"appended to symbols from elsewhere",
             [&] {
                 setLower({"", "W2"});
                 convert();
             },
             {std::nullopt, first},
             first},
            {"emptied and converted again",
             [&] {
                 convert();
                 convertWith(QStringLiteral("1"));
                 setLower({""});
                 convert();
             },
             {second},
             second},
            {"after numbers, which are no symbols",
             [&] {
                 setLower({"", "1.25", "-3"});
                 convert();
             },
             {first},
             first},
            {"one that failed after appending",
             [&] {
                 convert();
                 setUpper({"1", "abc"});
                 convertWith(QStringLiteral("1"));
             },
             {first, second},
             second,
             true},
            {"one that failed before appending",
             [&] {
                 convert();
                 setUpper({"abc"});
                 convertWith(QStringLiteral("1"));
             },
             {first},
             second,
             true},
        };
        for (const Case& c : cases) {
            openWindows();
            setUpper({"0.1", "-3", "9"});
            lastConversionFailed_ = false;
            c.commands();
            QVERIFY2(lastConversionFailed_ == c.lastFailed, c.name);
            const AnalysisSnapshot snapshot = form_->analysisSnapshot();
            QVERIFY2(snapshot.conversions == c.conversions, c.name);
            QVERIFY2(snapshot.request.bounds == c.bounds, c.name);
        }
    }

    void figuresAreThoseOfDescribe() {
        loadConvertEstimate();
        openAnalysis();
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QVERIFY(shown && shown->description);
        const markov::ChainDescription& d = *shown->description;
        const nlohmann::json expected =
            nlohmann::json::parse(batch({"describe", "--json", kSeries}).toStdString());
        QVERIFY(d.longRun);
        for (std::size_t i = 1; i <= 9; ++i) {
            QCOMPARE(d.successors[i], expected["successors"][i - 1].get<std::int64_t>());
            for (std::size_t j = 1; j <= 9; ++j) {
                QCOMPARE(d.counts[i][j], expected["counts"][i - 1][j - 1].get<std::int64_t>());
                QVERIFY(sameFigure(d.probabilities[i][j], expected["probabilities"][i - 1][j - 1]));
                QCOMPARE(d.intervals[i][j]->lower, numberOf(expected["lower"][i - 1][j - 1]));
                QCOMPARE(d.intervals[i][j]->upper, numberOf(expected["upper"][i - 1][j - 1]));
            }
            QCOMPARE(d.longRun->stationary[i], numberOf(expected["stationary"][i - 1]));
            QVERIFY(sameFigure(d.longRun->recurrence[i], expected["recurrence"][i - 1]));
            QVERIFY(sameFigure(d.longRun->firstPassageFromR0[i], expected["first_passage_from_R0"][i - 1]));
        }
        QCOMPARE(d.longRun->drift, numberOf(expected["drift"]));
        QCOMPARE(d.independence.pearson, numberOf(expected["independence"]["pearson"]));
        QCOMPARE(d.secondOrder.g2, numberOf(expected["second_order"]["g2"]));
        QVERIFY(!shown->tableStale);

        // What the window shows and copies: the counts table with its headers, numbers in full.
        auto* table = child<QTableWidget>("countsTable");
        table->setFocus();
        table->selectAll();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const QStringList rows = QApplication::clipboard()->text().split(u'\n');
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows[0], QStringLiteral("\tn\t") + kSymbols.join(u'\t'));
        const QStringList s4 = rows[1].split(u'\t');
        QCOMPARE(s4[1], QString::number(d.successors[1]));
        QCOMPARE(s4[2], QString::fromStdString(markov::printNumber(*d.probabilities[1][1], '.')));
        // 1,859 changes in 81 cells leave many expected counts below 5: the reading says the test says
        // little rather than how the next move depends on the last.
        const QString figures = child<QLabel>("figuresLabel")->text();
        QVERIFY2(figures.contains(QStringLiteral("few observations: the test says little")),
                 qPrintable(figures));
        QVERIFY(!figures.contains(QStringLiteral("the next move depends")));
        QCOMPARE(d.independence.doubtful(), expected["independence"]["doubtful"].get<bool>());
        QVERIFY(child<QLabel>("sourceLabel")
                    ->text()
                    .contains(QStringLiteral("EuStockMarkets_DAX_diff.txt, 1859")));
    }

    void fanIsThatOfSimulatePathsWithTheSeedShown() {
        loadConvertEstimate();
        QVERIFY(showMainWindow());
        form_->MenuItem2->trigger();
        waitForAnalysis();
        typeInto("fanStepsEdit", QStringLiteral("20"));
        child<QSpinBox>("pathsBox")->setValue(37);
        refresh();
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QCOMPARE(shown->fan.size(), std::size_t(20));
        QCOMPARE(child<QLineEdit>("seedEdit")->text(), QString::number(analysis()->shownSeed()));

        QTemporaryDir dir;
        const QString table = writeFile(dir, QStringLiteral("table.txt"), batch({"estimate", kSeries}));
        const QList<QByteArray> lines = batch({"simulate", "--paths", "37", "--steps", "20", "--seed",
                                               QString::number(analysis()->shownSeed()), table})
                                            .split('\n');
        QCOMPARE(lines.size(), 22);  // the header, 20 steps, nothing after the last line end
        for (std::size_t n = 1; n <= 20; ++n) {
            const QList<QByteArray> cells = lines[qsizetype(n)].split('\t');
            const markov::FanStep& step = shown->fan[n - 1];
            QCOMPARE(cells[1].toStdString(), markov::printNumber(step.mean, '.'));
            for (std::size_t q = 0; q < 5; ++q)
                QCOMPARE(cells[qsizetype(q) + 2].toStdString(), markov::printNumber(step.quantiles[q], '.'));
        }
        // The median is drawn from step 0 at 0.
        auto* chart = child<FanChartView>("fanChart");
        const QList<QLineSeries*> drawn = chart->lines();
        QCOMPARE(drawn.size(), 7);
        QCOMPARE(drawn[2]->count(), 21);
        QCOMPARE(drawn[2]->at(0), QPointF(0, 0));
        QCOMPARE(drawn[2]->at(20).y(), shown->fan[19].quantiles[2]);
        QCOMPARE(drawn[5]->at(20).y(), shown->expected[20]);
    }

    // Types `text` into the line edit `name` as a user does, over what it held.
    void typeInto(const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // The same, then Enter, and waits for the analysis it starts.
    void typeAndEnter(const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(name);
        typeInto(name, text);
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        QTest::keyClick(edit, Qt::Key_Return);
        if (analysis()->isComputing()) QVERIFY(ended.wait(60000));
    }

    // The intervals beside the long run are describe --posterior's for the seed typed, and the figures of
    // mixing describe's.
    void intervalsAreThoseOfDescribePosterior() {
        loadConvertEstimate();
        openAnalysis();
        child<QComboBox>("levelBox")->setCurrentIndex(0);  // 0.90
        typeAndEnter("seedEdit", QStringLiteral("4242"));
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QCOMPARE(analysis()->shownSeed(), 4242u);
        QVERIFY(shown->posterior);
        const markov::PosteriorLongRun& p = *shown->posterior;
        QCOMPARE(p.draws, std::int64_t(1000));
        const nlohmann::json expected = nlohmann::json::parse(
            batch({"describe", "--json", "--posterior", "1000", "--seed", "4242", "--level", "0.90",
                   "--steps", QString::number(shown->description->steps), kSeries})
                .toStdString());
        const nlohmann::json& e = expected["posterior"];
        QCOMPARE(e["level"].get<double>(), 0.9);
        const auto same = [](const markov::PosteriorFigure& f, const nlohmann::json& j, std::size_t i) {
            return sameFigure(f.mean, j["mean"][i]) && sameFigure(f.lower, j["lower"][i]) &&
                   sameFigure(f.upper, j["upper"][i]);
        };
        for (std::size_t s = 1; s <= 9; ++s) {
            QVERIFY(same(p.stationary[s], e["stationary"], s - 1));
            QVERIFY(same(p.recurrence[s], e["recurrence"], s - 1));
            QVERIFY(same(p.firstPassageFromR0[s], e["first_passage_from_R0"], s - 1));
        }
        QVERIFY(sameFigure(p.drift.lower, e["drift"]["lower"]) &&
                sameFigure(p.drift.upper, e["drift"]["upper"]));
        QVERIFY(sameFigure(p.expectedSum.mean, e["expected_sum"]["mean"]));

        // The table shows each interval beside its figure and copies it in full.
        auto* table = child<QTableWidget>("longRunTable");
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("przedział"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("przedział"));
        const QString r0 = table->item(5, 2)->data(Qt::UserRole).toString();
        QCOMPARE(r0, QString::fromStdString(markov::printNumber(*p.stationary[5].lower, '.') + " \u2013 " +
                                            markov::printNumber(*p.stationary[5].upper, '.')));
        const QString figures = child<QLabel>("figuresLabel")->text();
        QVERIFY2(figures.contains(QStringLiteral("90 % interval %1 to %2")
                                      .arg(QString::fromStdString(markov::printNumber(*p.drift.lower, '.')),
                                           QString::fromStdString(markov::printNumber(*p.drift.upper, '.')))),
                 qPrintable(figures));
        const markov::ChainSpectrum& spectrum = *shown->description->spectrum;
        QCOMPARE(*spectrum.spectralGap, expected["spectral_gap"].get<double>());
        QCOMPARE(*spectrum.mixingTime, expected["mixing_time"].get<std::int64_t>());
        QVERIFY(figures.contains(
            QStringLiteral("Spectral gap %1")
                .arg(QString::fromStdString(markov::printNumber(*spectrum.spectralGap, '.')))));
        QVERIFY(figures.contains(QStringLiteral("mixing time %1 step").arg(*spectrum.mixingTime)));
        QVERIFY(figures.contains(
            QStringLiteral("entropy rate %1 bits")
                .arg(QString::fromStdString(markov::printNumber(*spectrum.entropyRate, '.')))));

        // The same seed typed again draws the same; F5 draws a new one.
        const std::vector<markov::FanStep> fan = shown->fan;
        const std::optional<double> lower = p.stationary[5].lower;
        typeAndEnter("seedEdit", QStringLiteral("4242"));
        QCOMPARE(analysis()->shownAnalysis()->posterior->stationary[5].lower, lower);
        QCOMPARE(analysis()->shownAnalysis()->fan.back().quantiles, fan.back().quantiles);
        refresh();
        QVERIFY(analysis()->shownSeed() != 4242u);
    }

    // The coverage of the real series by the fan's bands is counted over the steps both have, said, and
    // drawn as a strip where the real sum is outside.
    void coverageOfTheRealSeries() {
        loadConvertEstimate();
        openAnalysis();
        typeAndEnter("fanStepsEdit", QStringLiteral("300"));
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QVERIFY(shown->coverage);
        const markov::FanCoverage& c = *shown->coverage;
        QCOMPARE(c.steps, std::int64_t(300));
        std::int64_t in50 = 0;
        std::int64_t in90 = 0;
        for (std::size_t n = 1; n <= 300; ++n) {
            const auto& q = shown->fan[n - 1].quantiles;
            const double x = shown->runningSum[n];
            in50 += q[1] <= x && x <= q[3] ? 1 : 0;
            in90 += q[0] <= x && x <= q[4] ? 1 : 0;
        }
        QCOMPARE(c.inside50, in50);
        QCOMPARE(c.inside90, in90);
        const QString text = child<QLabel>("fanFiguresLabel")->text();
        QVERIFY2(text.contains(QStringLiteral("of the 300 steps")), qPrintable(text));
        QVERIFY(text.contains(QString::fromStdString(markov::printNumber(100.0 * double(in90) / 300, '.'))));
        // The strip marks the steps outside the 5-95 % band in its colour, which nothing else is drawn in;
        // a forecast has no coverage and no strip.
        QVERIFY2(in90 < 300, "the fixture's series leaves the 90 % band somewhere");
        const auto marked = [this] {
            const QImage picture = child<FanChartView>("fanChart")->grab().toImage();
            int count = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    count += picture.pixelColor(x, y) == fan_style::fill(fan_style::Part::Outside90).color()
                                 ? 1
                                 : 0;
            return count;
        };
        QVERIFY(marked() >= FanChartView::kStripHeight);
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        child<QCheckBox>("forecastBox")->setChecked(true);
        QVERIFY(ended.wait(60000));
        QVERIFY(!analysis()->shownAnalysis()->coverage);
        QCOMPARE(marked(), 0);
    }

    // A forecast starts at the last line of the real series, in its state, and its fall probability for a
    // typed loss is the backtest's exact one from that state.
    void forecastFromTheLastLine() {
        loadConvertEstimate();
        openAnalysis();
        child<QLineEdit>("forecastStepsEdit")->setText(QStringLiteral("40"));
        child<QLineEdit>("lossEdit")->setText(QStringLiteral("150"));
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        child<QCheckBox>("forecastBox")->setChecked(true);
        QVERIFY(ended.wait(60000));
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QVERIFY(shown->forecast);
        QCOMPARE(shown->fan.size(), std::size_t(40));
        QCOMPARE(shown->fanOrigin, std::int64_t(1859));
        const QStringList upper = store_access::lines(form_->Memo1);
        const QStringList lower = store_access::lines(form_->Memo2);
        QCOMPARE(QString::fromLatin1(markov::symbolOfState(shown->fanStart).data()), lower.back());
        QVERIFY(!upper.isEmpty());
        QVERIFY(!shown->coverage);
        QVERIFY(shown->fall && shown->fall->exact);
        const auto p = markov::walkProbabilities(copyOfTable(*form_->StringGrid2), '.');
        const auto exact = markov::exactFallProbabilities(
            p, shown->increments, *markov::incrementGrid(shown->increments), 40, 150.0);
        QCOMPARE(shown->fall->probability, (*exact)[std::size_t(shown->fanStart)]);
        // The median starts at the real series' last point.
        const QList<QLineSeries*> drawn = child<FanChartView>("fanChart")->lines();
        QCOMPARE(drawn[2]->at(0), QPointF(1859, shown->runningSum.back()));
        QCOMPARE(drawn[2]->count(), 41);
        const QString text = child<QLabel>("fanFiguresLabel")->text();
        QVERIFY2(
            text.contains(QStringLiteral("Forecast: 40 steps from the real series' last line (line 1859")),
            qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Chance of a fall of 150 or more within 40 steps")));
    }

    // What a user types wrong in the new boxes is said and breaks nothing.
    void badTypedStepsLossAndSeedAreSaid() {
        loadConvertEstimate();
        openAnalysis();
        child<QCheckBox>("forecastBox")->setChecked(true);
        waitForAnalysis();
        struct Case {
            const char* box;
            QString text;
            const char* label;
            QString said;
        };
        const Case cases[] = {
            {"forecastStepsEdit", QStringLiteral("abc"), "noFanLabel",
             QStringLiteral("The forecast's steps box holds no number of steps")},
            {"forecastStepsEdit", QStringLiteral("0"), "noFanLabel",
             QStringLiteral("the forecast's steps box holds 0.")},
            {"forecastStepsEdit", QStringLiteral("250"), "noFanLabel", QString()},
            {"fanStepsEdit", QStringLiteral("abc"), "noFanLabel",
             QStringLiteral("The fan's steps box holds no number of steps")},
            {"fanStepsEdit", QStringLiteral("-5"), "noFanLabel",
             QStringLiteral("the fan's steps box holds -5.")},
            {"fanStepsEdit", QString(), "noFanLabel", QString()},
            {"lossEdit", QStringLiteral("ten"), "noFanLabel", QStringLiteral("The loss box holds no loss")},
            {"lossEdit", QStringLiteral("-3"), "noFanLabel", QStringLiteral("the loss box holds -3.")},
            {"seedEdit", QStringLiteral("-1"), "stateLabel",
             QStringLiteral("The seed box holds \"-1\", no seed")},
            {"seedEdit", QStringLiteral("4294967296"), "stateLabel", QStringLiteral("no seed")},
        };
        for (const Case& c : cases) {
            typeAndEnter(c.box, c.text);
            QVERIFY(!analysis()->isComputing());
            const QString said = child<QLabel>(c.label)->text();
            if (c.said.isEmpty()) {
                QVERIFY2(said.isEmpty() || !child<QLabel>(c.label)->isVisible(), qPrintable(said));
            } else {
                QVERIFY2(said.contains(c.said), qPrintable(c.text + QStringLiteral(": ") + said));
            }
            // The description stays whatever the fan's boxes hold.
            QVERIFY(analysis()->shownAnalysis()->description);
        }
    }

    // The fan's steps are the analysis window's own: by default the real series' changes, followed when
    // the series changes, 250 without one; typed steps stay until the box is emptied. The main window's
    // length box is the trajectory's alone.
    void fanStepsFollowTheSeriesUnlessTyped() {
        loadConvertEstimate();
        form_->LabeledEdit1->setText(QStringLiteral("35"));
        openAnalysis();
        auto* box = child<QLineEdit>("fanStepsEdit");
        const auto check = [&](std::size_t steps, const QString& inBox) {
            const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
            QCOMPARE(shown->fan.size(), steps);
            QCOMPARE(shown->expected.size(), steps + 1);
            QCOMPARE(shown->description->steps, std::int64_t(steps));
            QCOMPARE(box->text(), inBox);
            const QString figures = child<QLabel>("figuresLabel")->text();
            QVERIFY2(figures.contains(QStringLiteral("Expected running sum after %1 steps").arg(steps)),
                     qPrintable(figures));
        };
        check(1859, QStringLiteral("1859"));
        QCOMPARE(child<FanChartView>("fanChart")->lines()[2]->count(), 1860);
        store_access::setLines(form_->Memo1, kEveryState);
        refresh();
        check(std::size_t(kEveryState.size()), QString::number(kEveryState.size()));
        store_access::setLines(form_->Memo1, {});
        refresh();
        check(std::size_t(markov::kDefaultFanSteps), QStringLiteral("250"));
        typeAndEnter("fanStepsEdit", QStringLiteral("40"));
        check(40, QStringLiteral("40"));
        store_access::setLines(form_->Memo1, kEveryState);
        refresh();
        check(40, QStringLiteral("40"));
        typeAndEnter("fanStepsEdit", QString());
        check(std::size_t(kEveryState.size()), QString::number(kEveryState.size()));
        // Bad steps: said, the rest of the figures kept.
        typeAndEnter("fanStepsEdit", QStringLiteral("1e3"));
        QVERIFY(analysis()->shownAnalysis()->fan.empty());
        QVERIFY(analysis()->shownAnalysis()->description);
        const QString said = child<QLabel>("noFanLabel")->text();
        QVERIFY2(said.contains(QStringLiteral("The fan's steps box holds no number of steps")),
                 qPrintable(said));
    }

    // A typed seed draws its fan again to the last digit, "nowe ziarno" another.
    void typedSeedRepeatsItsFan() {
        loadConvertEstimate();
        openAnalysis();
        typeAndEnter("seedEdit", QStringLiteral("777"));
        const std::vector<markov::FanStep> fan = analysis()->shownAnalysis()->fan;
        QCOMPARE(fan.size(), std::size_t(1859));
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        child<QPushButton>("newSeedButton")->click();
        QVERIFY(ended.count() > 0 || ended.wait(60000));
        QVERIFY(analysis()->shownSeed() != 777u);
        QCOMPARE(child<QLineEdit>("seedEdit")->text(), QString::number(analysis()->shownSeed()));
        QVERIFY(analysis()->shownAnalysis()->fan.back().quantiles != fan.back().quantiles);
        typeAndEnter("seedEdit", QStringLiteral("777"));
        const std::vector<markov::FanStep>& again = analysis()->shownAnalysis()->fan;
        QCOMPARE(again.size(), fan.size());
        for (std::size_t n = 0; n < fan.size(); ++n) {
            QCOMPARE(again[n].mean, fan[n].mean);
            QCOMPARE(again[n].quantiles, fan[n].quantiles);
        }
    }

    // A change of the level gives the intervals of the new level with the same seed, at once or after
    // the figures were marked stale; work too long to start at a change is marked and left to the user.
    void levelChangeRecomputesOrMarksStale() {
        loadConvertEstimate();
        openAnalysis();
        typeAndEnter("seedEdit", QStringLiteral("4242"));
        const auto lowerOfR0 = [this] {
            return analysis()->shownAnalysis()->description->intervals[5][5]->lower;
        };
        const double lower95 = lowerOfR0();
        const std::vector<markov::FanStep> fan = analysis()->shownAnalysis()->fan;
        child<QComboBox>("levelBox")->setCurrentIndex(2);  // 0.99
        computeAfterChange();
        QCOMPARE(analysis()->shownSeed(), 4242u);
        QVERIFY(lowerOfR0() < lower95);
        QCOMPARE(analysis()->shownAnalysis()->fan.back().quantiles, fan.back().quantiles);

        // A million steps of 10,000 paths: marked, not started, the figures those of 0.99.
        typeInto("fanStepsEdit", QStringLiteral("1000000"));
        QVERIFY(child<QLabel>("sourceLabel")->text().startsWith(QStringLiteral("Stale:")));
        child<QSpinBox>("pathsBox")->setValue(10000);
        child<QComboBox>("levelBox")->setCurrentIndex(1);
        QVERIFY(!analysis()->isComputing());
        QVERIFY(child<QLabel>("sourceLabel")->text().startsWith(QStringLiteral("Stale:")));
        QVERIFY(lowerOfR0() < lower95);
        // Entered: the figures of the boxes, unmarked.
        typeAndEnter("fanStepsEdit", QStringLiteral("20"));
        QVERIFY(analysis()->boxesMatchShown());
        QVERIFY(!child<QLabel>("sourceLabel")->text().startsWith(QStringLiteral("Stale:")));
        QCOMPARE(lowerOfR0(), lower95);
        QCOMPARE(analysis()->shownAnalysis()->fan.size(), std::size_t(20));
    }

    void realSeriesIsTheRunningSumOfTheUpperBox() {
        store_access::setLines(form_->Memo1, {"1.5", "-0.25", "1e-3", "2"});
        form_->Button2->click();
        openAnalysis();
        const QList<QLineSeries*> drawn = child<FanChartView>("fanChart")->lines();
        QVERIFY2(!drawn.isEmpty(), qPrintable(child<QLabel>("noFanLabel")->text()));
        QLineSeries* real = drawn.back();
        QCOMPARE(real->name(), QStringLiteral("real"));
        QList<QPointF> expected = {{0, 0}};
        for (const double x : {1.5, -0.25, 1e-3, 2.0})
            expected.append(QPointF(expected.size(), markov::storedSum(x, expected.back().y())));
        QCOMPARE(real->points(), expected);
    }

    // The real line holds only the points that draw it: at the range and width it was thinned for it is
    // drawn as the whole line would be, and it has the whole line's extent.
    void thinnedRealLineDrawsAsTheWholeLine_data() {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("x1");
        QTest::addColumn<int>("columns");
        QTest::newRow("whole series") << walk(100000) << 0.0 << 99999.0 << 640;
        QTest::newRow("zoomed in") << walk(100000) << 41234.5 << 43000.25 << 300;
        QTest::newRow("few points a column") << walk(2000) << 0.0 << 1999.0 << 640;
        QTest::newRow("not finite values, range beyond the ends")
            << walk(50000, 97, 1013) << -10.0 << 60000.0 << 500;
        QTest::newRow("range past the last point") << walk(1000) << 2000.0 << 3000.0 << 100;
        QTest::newRow("one column") << walk(10000, 0, 333) << 0.0 << 9999.0 << 1;
    }
    void thinnedRealLineDrawsAsTheWholeLine() {
        QFETCH(std::vector<double>, values);
        QFETCH(double, x0);
        QFETCH(double, x1);
        QFETCH(int, columns);
        const QList<QPointF> whole = pointsOf(values);
        const QList<QPointF> thinned = line_decimation::stepPoints(values, x0, x1, columns);
        QVERIFY(thinned.size() <= line_decimation::kFewPoints * columns + 6);
        QCOMPARE(drawn(thinned, x0, x1, columns), drawn(whole, x0, x1, columns));
        QCOMPARE(extent(thinned), extent(whole));
    }

    // In the window: the real line of a long series is thinned for the range and width shown, and
    // thinned anew for a zoom.
    void realLineFollowsTheZoom() {
        const std::vector<double> series = walk(200000);
        QStringList lines;
        for (const double x : series)
            lines << QString::number(x, 'g', 17);
        store_access::setLines(form_->Memo1, lines);
        openAnalysis();
        auto* chart = child<FanChartView>("fanChart");
        const QList<QPointF> whole = pointsOf(analysis()->shownAnalysis()->runningSum);
        QCOMPARE(whole.size(), 200001);
        // The chart the view shows, whose lines are drawn: its plot area gives the pixel columns.
        QChart* shown = nullptr;
        for (QGraphicsItem* item : chart->scene()->items()) {
            if (auto* found = dynamic_cast<QChart*>(item); found && found != chart->chart()) shown = found;
        }
        QVERIFY(shown);
        const auto drawnAsShown = [&](const QList<QPointF>& points) {
            const auto* axis = qobject_cast<QValueAxis*>(shown->axes(Qt::Horizontal).first());
            return drawn(points, axis->min(), axis->max(), qCeil(shown->plotArea().width()));
        };
        for (const bool zoomed : {false, true}) {
            if (zoomed) {
                const QRectF plot = chart->plotArea();
                const QPoint from = plot.topLeft().toPoint() + QPoint(qRound(plot.width() * 0.3), 5);
                const QPoint to = plot.topLeft().toPoint() + QPoint(qRound(plot.width() * 0.4), 200);
                QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, from);
                QTest::mouseMove(chart->viewport(), to);
                QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, to);
                QVERIFY(chart->isZoomed());
            }
            chart->viewport()->repaint();
            QLineSeries* real = chart->lines().back();
            QCOMPARE(real->name(), QStringLiteral("real"));
            QVERIFY(real->count() < 5000);
            QCOMPARE(drawnAsShown(real->points()), drawnAsShown(whole));
            // And what the chart draws is that.
            QCOMPARE(qobject_cast<QLineSeries*>(shown->series().back())->points(), drawnAsShown(whole));
        }
    }

    void saysWhyAPartIsMissing() {
        // At start: one empty line below, nothing above, a table never estimated.
        openAnalysis();
        auto* noDescription = child<QLabel>("noDescriptionLabel");
        QVERIFY(noDescription->isVisible());
        QVERIFY(noDescription->text().contains(QStringLiteral("no symbols")));
        QVERIFY(!child<QTableWidget>("countsTable")->isVisible());
        QVERIFY(child<QLabel>("noFanLabel")->text().contains(QStringLiteral("cannot be drawn")));
        QVERIFY(child<QLineEdit>("seedEdit")->text().isEmpty());

        // A word in the upper box: the real series is not drawn, the figures of the symbols are.
        loadConvertEstimate();
        QStringList series = store_access::lines(form_->Memo1);
        series[1] = QStringLiteral("abc");
        store_access::setLines(form_->Memo1, series);
        refresh();
        QVERIFY(!noDescription->isVisible());
        QVERIFY(child<QLabel>("noFanLabel")->text().contains(QStringLiteral("line 2")));
        QCOMPARE(child<FanChartView>("fanChart")->lines().size(), 6);
    }

    // Before a conversion the bounds in force are nobody's choice: the window names what the boxes hold,
    // as typed, for the conversion to come; after one, the bounds it used.
    void saysWhichBoundsTheBoxesHoldBeforeAConversion() {
        openAnalysis();
        auto* source = child<QLabel>("sourceLabel");
        QVERIFY2(source->text().contains(QStringLiteral(
                     "No conversion has run yet; the bound boxes hold R0 0.5, W1 2, W2 5, W3 8.")),
                 qPrintable(source->text()));
        QVERIFY(!source->text().contains(QStringLiteral("R0 0,")));
        QVERIFY(!source->text().contains(QStringLiteral("use the bounds")));

        form_->Edit2->setText(QStringLiteral("3"));
        form_->Edit4->setText(QStringLiteral("x"));
        refresh();
        QVERIFY2(source->text().contains(QStringLiteral("the bound boxes hold R0 0.5, W1 3, W2 5, W3 x.")),
                 qPrintable(source->text()));

        form_->Edit4->setText(QStringLiteral("8"));
        loadConvertEstimate();
        refresh();
        QVERIFY2(source->text().contains(
                     QStringLiteral("Bounds of the last conversion: R0 0.5, W1 3, W2 5, W3 8.")),
                 qPrintable(source->text()));
        QVERIFY(!source->text().contains(QStringLiteral("No conversion")));
    }

    // Ctrl+C takes what has the focus: a text's selection, a table's cells, else the fan's picture.
    void copyFollowsTheFocus() {
        loadConvertEstimate();
        openAnalysis();
        analysis()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(analysis()));
        QClipboard* clipboard = QApplication::clipboard();
        const auto copyFrom = [&](QWidget* widget) {
            widget->setFocus();
            QVERIFY(widget->hasFocus());
            clipboard->setText(QStringLiteral("before"));
            QTest::keySequence(widget, QKeySequence::Copy);
        };

        auto* figures = child<QLabel>("figuresLabel");
        figures->setSelection(0, 20);
        copyFrom(figures);
        QCOMPARE(clipboard->text(), figures->selectedText());
        QCOMPARE(clipboard->text().size(), 20);
        QVERIFY(clipboard->image().isNull());
        // The focus in a text with nothing selected: nothing is copied, least of all the picture.
        figures->setSelection(0, 0);
        copyFrom(figures);
        QCOMPARE(clipboard->text(), QStringLiteral("before"));

        auto* longRun = child<QTableWidget>("longRunTable");
        longRun->clearSelection();
        longRun->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
        copyFrom(longRun);
        QCOMPARE(
            clipboard->text(),
            QStringList(
                {longRun->item(1, 0)->text() + u'\t' + longRun->item(1, 1)->data(Qt::UserRole).toString(),
                 longRun->item(2, 0)->text() + u'\t' + longRun->item(2, 1)->data(Qt::UserRole).toString()})
                .join(u'\n'));
        QVERIFY(clipboard->image().isNull());

        copyFrom(child<FanChartView>("fanChart"));
        QVERIFY(clipboard->text().isEmpty());
        QVERIFY(!clipboard->image().isNull());
    }

    // On this 1280 x 1024 screen there is no room beside the main window: the analysis window goes over
    // its figures, leaving its bound boxes, buttons and length box in sight, and its tables are as wide as
    // their columns.
    void opensClearOfTheMainWindowsBoxes() {
        loadConvertEstimate();
        openAnalysis();
        const QRect placed = analysis()->frameGeometry();
        const QRect screen = analysis()->screen()->availableGeometry();
        QVERIFY2(screen.contains(placed),
                 qPrintable(QStringLiteral("%1,%2 %3x%4, least width %5, on %6,%7 %8x%9")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())
                                .arg(analysis()->minimumSizeHint().width())
                                .arg(screen.x())
                                .arg(screen.y())
                                .arg(screen.width())
                                .arg(screen.height())));
        const QWidget* const controls[] = {
            form_->Label1,      form_->Edit1,
            form_->Label2,      form_->Edit2,
            form_->Label3,      form_->Edit3,
            form_->Label4,      form_->Edit4,
            form_->Label5,      form_->Button1,
            form_->Button2,     form_->Button3,
            form_->Button4,     form_->findChild<QLabel*>(QStringLiteral("EditLabel")),
            form_->LabeledEdit1};
        for (const QWidget* control : controls) {
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(!placed.intersects(at), qPrintable(control->objectName()));
        }
        for (const char* name : {"countsTable", "longRunTable", "orderTable"}) {
            auto* table = child<QTableWidget>(name);
            int columns = 0;
            for (int c = 0; c < table->columnCount(); ++c)
                columns += table->columnWidth(c);
            QVERIFY2(
                columns <= table->viewport()->width(),
                qPrintable(
                    QStringLiteral("%1: %2 > %3").arg(name).arg(columns).arg(table->viewport()->width())));
        }

        // Opened again after it was closed and the main window moved, it is placed again.
        analysis()->close();
        form_->move(form_->pos() + QPoint(0, 40));
        form_->MenuItem2->trigger();
        waitForAnalysis();
        QVERIFY(!analysis()->frameGeometry().intersects(
            QRect(form_->Edit1->mapToGlobal(QPoint(0, 0)), form_->Edit1->size())));
    }

    void cancelKeepsTheFiguresShown() {
        loadConvertEstimate();
        openAnalysis();
        const std::vector<markov::FanStep> before = analysis()->shownAnalysis()->fan;
        typeInto("fanStepsEdit", QStringLiteral("1000000"));
        child<QSpinBox>("pathsBox")->setValue(10000);
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        child<QPushButton>("refreshButton")->click();
        QVERIFY(analysis()->isComputing());
        QVERIFY(child<QPushButton>("cancelButton")->isEnabled());
        // The windows answer meanwhile: a timer of the event loop fires.
        bool answered = false;
        QTimer::singleShot(10, this, [&] { answered = true; });
        QTRY_VERIFY(answered);
        child<QPushButton>("cancelButton")->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(analysis()->shownAnalysis()->fan.size(), before.size());
        QCOMPARE(analysis()->shownAnalysis()->fan.back().mean, before.back().mean);
        QVERIFY(child<QLabel>("stateLabel")->text().startsWith(QStringLiteral("Cancelled")));
        QVERIFY(!child<QPushButton>("cancelButton")->isEnabled());
    }

    void warnsOfMixedConversionsAndAStaleTable() {
        loadConvertEstimate();
        openAnalysis();
        auto* warning = child<QLabel>("warningLabel");
        QVERIFY(!warning->isVisible());
        form_->Edit1->setText(QStringLiteral("1"));
        form_->Button2->click();
        refresh();
        QVERIFY(warning->isVisible());
        QVERIFY(
            warning->text().contains(QStringLiteral("2 conversions (R0 0.5, W1 2, W2 5, W3 8; then R0 1,")));
        QVERIFY(warning->text().contains(QStringLiteral("not the estimate")));
        // Emptied and converted again: one conversion, and once estimated, nothing to warn of.
        store_access::setLines(form_->Memo2, {""});
        form_->Button2->click();
        form_->Button3->click();
        refresh();
        QVERIFY(!warning->isVisible());
    }

    // Which chain: the orders the symbols favour and the halves compared, as the library gives them for the
    // lower box's symbols; and the bounds from the upper box's numbers, written into the main window's
    // boxes only when the user agrees.
    void whichChainAndBoundsFromTheData() {
        loadConvertEstimate();
        openAnalysis();
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QVERIFY(shown && shown->order && shown->halves && shown->suggestedBounds);
        markov::TupleCounts runs;
        const QStringList symbols = QString::fromUtf8(form_->Memo2->bytes()).split(u'\n');
        for (const QString& line : symbols)
            runs.add(markov::stateOfLine(line.toStdString()));
        const markov::OrderSelection expected = markov::selectOrder(runs, 3);
        QCOMPARE(shown->order->chosen, expected.chosen);
        auto* table = child<QTableWidget>("orderTable");
        QCOMPARE(table->rowCount(), 5);
        for (const markov::OrderFit& fit : expected.orders) {
            QCOMPARE(shown->order->orders[static_cast<std::size_t>(fit.order)].logLikelihood,
                     fit.logLikelihood);
            QCOMPARE(table->item(fit.order + 1, 2)->text(), QString::number(fit.parameters));
        }
        QCOMPARE(table->item(expected.chosen + 1, 0)->text(),
                 QStringLiteral("%1 (BIC)").arg(expected.chosen));
        const QString chain = child<QLabel>("chainLabel")->text();
        QVERIFY2(chain.contains(QStringLiteral("BIC favours order %1").arg(expected.chosen)),
                 qPrintable(chain));
        QVERIFY2(chain.contains(QStringLiteral("First half against second half: G² = ")), qPrintable(chain));

        std::vector<double> values;
        for (const QString& line : QString::fromUtf8(form_->Memo1->bytes()).split(u'\n')) {
            if (!line.isEmpty()) values.push_back(markov::parseNumber(line.toStdString(), '.'));
        }
        const markov::SuggestedBounds suggested =
            markov::quantileBounds([&values](const std::function<void(double)>& each) {
                for (const double x : values)
                    each(x);
            });
        QCOMPARE(shown->suggestedBounds->bounds, suggested.bounds);

        auto* button = child<QPushButton>("boundsButton");
        QVERIFY(button->isEnabled());
        const QString before = form_->Edit1->text();
        {
            ModalAnswers answers;
            answers.then<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
            button->click();
            QVERIFY(answers.finished());
        }
        QCOMPARE(form_->Edit1->text(), before);
        QString question;
        {
            ModalAnswers answers;
            answers.then<QMessageBox>([&question](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            });
            button->click();
            QVERIFY(answers.finished());
        }
        QVERIFY2(question.contains(QStringLiteral("R0 ") + form_->Edit1->text()), qPrintable(question));
        // The boxes read back as the very bounds suggested, so that a conversion fills each state about as
        // the quantiles say.
        QCOMPARE(markov::parseNumber(form_->Edit1->text().toStdString(), '.'), suggested.bounds.r0);
        QCOMPARE(markov::parseNumber(form_->Edit2->text().toStdString(), '.'), suggested.bounds.w1);
        QCOMPARE(markov::parseNumber(form_->Edit3->text().toStdString(), '.'), suggested.bounds.w2);
        QCOMPARE(markov::parseNumber(form_->Edit4->text().toStdString(), '.'), suggested.bounds.w3);
    }

    // The walk's increments from the data: the drift is the stationary shares times the states' means, the
    // first line names the choice, and the midpoints come back with their figures.
    void incrementsFromTheData() {
        store_access::setLines(form_->Memo1, kEveryState);
        form_->Button2->click();
        form_->Button3->click();
        openAnalysis();
        struct Choice {
            int index;
            QString named;
            std::array<double, 10> increments;  // [state]
        };
        const Choice midpoints = {0,
                                  QStringLiteral("the midpoints of the states' intervals"),
                                  {0, -10, -6.5, -3.5, -1.25, 0, 1.25, 3.5, 6.5, 10}};
        const Choice means = {1,
                              QStringLiteral("each state's mean of the upper box's numbers"),
                              {0, -9.5, -6.75, -3.25, -1, 0.125, 1.5, 3.75, 6.75, 10.5}};
        auto* box = child<QComboBox>("incrementsBox");
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(0), QStringLiteral("środki przedziałów"));
        QCOMPARE(box->itemText(1), QStringLiteral("średnie z danych"));
        std::vector<double> drifts;
        for (const Choice& choice : {midpoints, means, midpoints}) {
            if (box->currentIndex() != choice.index) {
                box->setCurrentIndex(choice.index);
                computeAfterChange();
            }
            const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
            QVERIFY(shown && shown->description && shown->description->longRun);
            const markov::LongRun& run = *shown->description->longRun;
            double drift = 0;
            for (std::size_t s = 1; s <= 9; ++s)
                drift += run.stationary[s] * choice.increments[s];
            QVERIFY(std::abs(run.drift - drift) < 1e-12);
            QVERIFY(shown->midpointStates.empty());
            // The fan's expectation steps alike, up to the walk's draws of 2^-32.
            QVERIFY(std::abs(shown->expected.back() - run.expectedSum) < 1e-6);
            const QString first = child<QLabel>("sourceLabel")->text();
            QVERIFY2(first.contains(choice.named), qPrintable(first));
            // The long run's table shows the increments the drift is taken with.
            auto* table = child<QTableWidget>("longRunTable");
            QCOMPARE(table->item(0, 7)->text(), QStringLiteral("przyrost"));
            for (int k = 1; k <= 9; ++k) {
                QCOMPARE(table->item(k, 7)->data(Qt::UserRole).toString(),
                         QString::fromStdString(markov::printNumber(choice.increments[std::size_t(k)], '.')));
            }
            drifts.push_back(run.drift);
        }
        QCOMPARE(drifts[2], drifts[0]);
        QVERIFY(drifts[1] != drifts[0]);
    }

    // An analysis of the other increments that ends without figures leaves the box at the choice of the
    // figures shown.
    void cancelledChoiceGoesBack() {
        loadConvertEstimate();
        openAnalysis();
        const double drift = analysis()->shownAnalysis()->description->longRun->drift;
        typeInto("fanStepsEdit", QStringLiteral("1000000"));
        child<QSpinBox>("pathsBox")->setValue(10000);
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        auto* box = child<QComboBox>("incrementsBox");
        box->setCurrentIndex(1);
        // Too long to start at a change of a box: marked, and started by the refresh.
        QVERIFY(!analysis()->isComputing());
        QVERIFY(child<QLabel>("sourceLabel")->text().startsWith(QStringLiteral("Stale:")));
        child<QPushButton>("refreshButton")->click();
        QVERIFY(analysis()->isComputing());
        child<QPushButton>("cancelButton")->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(analysis()->shownAnalysis()->incrementChoice, markov::IncrementChoice::kMidpoints);
        QCOMPARE(analysis()->shownAnalysis()->description->longRun->drift, drift);
        QVERIFY(child<QLabel>("sourceLabel")->text().contains(QStringLiteral("midpoints")));
    }

    // A state without numbers, because the upper box changed after the conversion, is said to keep its
    // midpoint.
    void warnsOfAStateWithoutNumbers() {
        store_access::setLines(form_->Memo1, kEveryState);
        form_->Button2->click();
        form_->Button3->click();
        QStringList noW4 = kEveryState;
        noW4.removeAll(QStringLiteral("9"));
        noW4.removeAll(QStringLiteral("12"));
        store_access::setLines(form_->Memo1, noW4);
        openAnalysis();
        child<QComboBox>("incrementsBox")->setCurrentIndex(1);
        computeAfterChange();
        const markov::SeriesAnalysis* shown = analysis()->shownAnalysis();
        QCOMPARE(shown->midpointStates, std::vector<std::int32_t>{9});
        QCOMPARE(shown->increments[9], 10.0);
        QCOMPARE(shown->increments[6], 1.5);
        auto* warning = child<QLabel>("warningLabel");
        QVERIFY(warning->isVisible());
        QVERIFY2(warning->text().contains(QStringLiteral("no number of W4")), qPrintable(warning->text()));
    }

    void reachedFromTheMenuBarByKeyboard() {
        QVERIFY(activateMainWindow());
        const QList<QAction*> entries = form_->INFO->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->text(), QStringLiteral("INFO"));
        QCOMPARE(entries[1]->text(), QStringLiteral("analiza"));
        QTest::keyClick(form_.get(), Qt::Key_F10);
        QTRY_COMPARE(form_->INFO->activeAction(), form_->MenuItem1);
        QTest::keyClick(form_->INFO, Qt::Key_Right);
        QTRY_COMPARE(form_->INFO->activeAction(), form_->MenuItem2);
        QTest::keyClick(form_->INFO, Qt::Key_Return);
        QTRY_VERIFY(analysis() && analysis()->isVisible());
        waitForAnalysis();
        QCOMPARE(analysis()->windowTitle(), QStringLiteral("Analiza"));
        QVERIFY(!analysis()->isModal());
        // The main window stays usable beside it.
        QVERIFY(form_->isEnabled());

        // Every control has a name a screen reader says.
        for (const char* name : {"levelBox", "pathsBox", "seedEdit", "incrementsBox", "refreshButton",
                                 "progressBar", "cancelButton", "cellsBox", "countsTable", "longRunTable",
                                 "fanChart", "orderTable", "chainLabel", "boundsButton", "forecastBox",
                                 "forecastStepsEdit", "lossEdit", "fanFiguresLabel"}) {
            auto* widget = analysis()->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(widget, name);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), name);
        }
    }
};

QTEST_MAIN(tst_analysis)
#include "tst_analysis.moc"
