// The analysis window's figures taken out: the JSON against markov-batch describe --json and simulate
// --paths, the CSV tables read back, the report's commands run, the XHTML checked by xmllint and the
// PDF's text read back by pdftotext, and a write that fails.

#include <csv.h>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/number_text.h"
#include "tests/ui/modal_answers.h"
#include "tests/ui/test_inputs.h"
#include "tests/ui/window_pair.h"
#include "ui/analysis_window.h"
#include "ui/charts/fan_chart_view.h"
#include "ui/charts/fan_style.h"
#include "ui/results_report.h"

namespace {

const QString kSeries = QStringLiteral(MARKOV_FIXTURES_DIR "/EuStockMarkets_DAX_diff.txt");

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// `program` with `arguments`, to its end; in `directory` where one is given.
Run run(const QString& program, const QStringList& arguments, const QString& directory = {}) {
    QProcess process;
    if (!directory.isEmpty()) process.setWorkingDirectory(directory);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray batch(const QStringList& arguments) {
    const Run r = run(QStringLiteral(MARKOV_BATCH), arguments);
    if (r.exitCode != 0) qWarning() << r.err;
    return r.out;
}

// A shell command line as a user pastes it, with markov-batch found on the PATH.
Run shell(const QString& command, const QString& directory) {
    const QString path =
        QFileInfo(QStringLiteral(MARKOV_BATCH)).absolutePath() + u':' + qEnvironmentVariable("PATH");
    return run(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("PATH='%1'; %2").arg(path, command)}, directory);
}

// The records of a CSV file as libcsv reads them.
std::vector<std::vector<std::string>> readCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    struct Reading {
        std::vector<std::vector<std::string>> records;
        std::vector<std::string> record;
    } reading;
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    const auto field = [](void* text, size_t size, void* data) {
        static_cast<Reading*>(data)->record.emplace_back(static_cast<const char*>(text), size);
    };
    const auto end = [](int, void* data) {
        auto* r = static_cast<Reading*>(data);
        r->records.push_back(std::move(r->record));
        r->record.clear();
    };
    const bool parsed = csv_parse(&parser, bytes.constData(), static_cast<size_t>(bytes.size()), field, end,
                                  &reading) == static_cast<size_t>(bytes.size()) &&
                        csv_fini(&parser, field, end, &reading) == 0;
    csv_free(&parser);
    return parsed ? reading.records : std::vector<std::vector<std::string>>{};
}

// The texts of the <pre> elements of an XHTML file, read as XML, so entities are undone.
QStringList preTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    QStringList texts;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("pre"))
            texts << xml.readElementText();
    }
    return xml.hasError() ? QStringList{QStringLiteral("error: ") + xml.errorString()} : texts;
}

// describe --json's keys of the figures of mixing, which the window's figures hold only once it
// computes them.
const std::vector<std::string> kMixingKeys = {"mixing_states", "slem",         "spectral_gap", "mixing_time",
                                              "mixing_note",   "entropy_rate", "kemeny",       "n_step"};

}  // namespace

class tst_analysis_export : public QObject, WindowPair {
    Q_OBJECT

  private:
    AnalysisWindow* analysis() const { return form_->analysisWindow; }

    void waitForAnalysis() {
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        if (analysis()->isComputing()) QVERIFY(ended.wait(60000));
        QVERIFY(!analysis()->isComputing());
    }

    // `file` loaded, converted and estimated, and the analysis window's fan drawn with `paths` paths.
    void analyse(const QString& file, int paths) {
        form_->loadObservations(file);
        form_->Button2->click();
        form_->Button3->click();
        QVERIFY(showMainWindow());
        form_->MenuItem2->trigger();
        QVERIFY(analysis());
        waitForAnalysis();
        // Steps as typed, so that simulate --steps 20 repeats the fan.
        auto* steps = analysis()->findChild<QLineEdit*>(QStringLiteral("fanStepsEdit"));
        steps->selectAll();
        QTest::keyClicks(steps, QStringLiteral("20"));
        analysis()->findChild<QSpinBox*>(QStringLiteral("pathsBox"))->setValue(paths);
        QSignalSpy ended(analysis(), &AnalysisWindow::analysisEnded);
        QTest::keyClick(analysis(), Qt::Key_F5);
        QVERIFY(ended.count() > 0 || ended.wait(60000));
        QVERIFY(analysis()->shownAnalysis());
    }

    // Presses `button` of the analysis window and answers its file dialog with `path` under `filter`
    // (none: the dialog's first).
    void saveThrough(const char* button, const QString& path, const QString& filter = {}) {
        ModalAnswers answers;
        answers.then<QFileDialog>([path, filter](QFileDialog* dialog) {
            if (!filter.isEmpty()) dialog->selectNameFilter(filter);
            chooseFile(dialog, path);
        });
        auto* pressed = analysis()->findChild<QPushButton*>(QString::fromLatin1(button));
        QVERIFY(pressed && pressed->isEnabled());
        pressed->click();
    }

    // The fan of the window shown against simulate --paths' lines for its seed, paths and steps.
    void compareFan(const QList<QByteArray>& simulated,
                    const std::function<QString(std::size_t, int)>& cell) {
        const std::size_t steps = analysis()->shownAnalysis()->fan.size();
        QCOMPARE(simulated.size(), qsizetype(steps) + 2);  // the header, each step, nothing after the end
        for (std::size_t n = 1; n <= steps; ++n) {
            const QList<QByteArray> cells = simulated[qsizetype(n)].split('\t');
            for (int c = 1; c <= 6; ++c)
                QCOMPARE(cell(n, c), QString::fromLatin1(cells[c]));
        }
    }

  private slots:
    void init() { openWindows(); }
    void cleanup() { closeWindows(); }

    void jsonIsDescribeWithTheFanOfSimulate() {
        analyse(kSeries, 37);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("results"));
        saveThrough("saveResultsButton", path);
        // The JSON choice adds its suffix to a name without one.
        QFile file(path + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const nlohmann::json saved = nlohmann::json::parse(file.readAll().toStdString());

        nlohmann::json expected = nlohmann::json::parse(batch({"describe", "--json", kSeries}).toStdString());
        if (!analysis()->shownAnalysis()->description->spectrum) {
            for (const std::string& key : kMixingKeys)
                expected.erase(key);
        }
        // The window counts the lower box's lines, which start with the box's one empty line; the file
        // has none.
        QCOMPARE(saved["observations"].get<std::int64_t>(), expected["observations"].get<std::int64_t>() + 1);
        expected.erase("observations");
        for (const auto& [key, value] : expected.items())
            QVERIFY2(saved.contains(key) && saved[key] == value,
                     (key + ": " + saved.value(key, nlohmann::json()).dump() + " against " + value.dump())
                         .c_str());
        for (const auto& [key, value] : saved.items())
            QVERIFY2(expected.contains(key) || key == "observations" || key == "fan" || key == "source",
                     key.c_str());

        const nlohmann::json& source = saved["source"];
        const std::uint32_t seed = analysis()->shownSeed();
        QCOMPARE(source["seed"].get<std::uint32_t>(), seed);
        QCOMPARE(source["paths"].get<int>(), 37);
        QCOMPARE(source["steps"].get<int>(), 20);
        QCOMPARE(source["level"].get<double>(), 0.95);
        QCOMPARE(source["bounds"], nlohmann::json({0.5, 2, 5, 8}));
        QCOMPARE(source["increments"].get<std::string>(), "midpoints");
        QCOMPARE(QString::fromStdString(source["file"].get<std::string>()), kSeries);
        QCOMPARE(source["file_lines"].get<int>(), 1859);
        QCOMPARE(QByteArray::fromStdString("markov-batch " + source["version"].get<std::string>() + "\n"),
                 batch({"--version"}));

        QTemporaryDir work;
        const QString table = writeFile(work, QStringLiteral("table.txt"), batch({"estimate", kSeries}));
        const QList<QByteArray> simulated =
            batch({"simulate", "--paths", "37", "--steps", "20", "--seed", QString::number(seed), table})
                .split('\n');
        const nlohmann::json& fan = saved["fan"];
        const char* columns[] = {"", "mean", "p5", "p25", "p50", "p75", "p95"};
        compareFan(simulated, [&](std::size_t n, int c) {
            return QString::fromStdString(markov::printNumber(fan[columns[c]][n - 1].get<double>(), '.'));
        });
        QCOMPARE(fan["step"].size(), std::size_t(20));
        QCOMPARE(fan["expected_from_step_0"].size(), std::size_t(21));
    }

    void csvTablesReadBack() {
        analyse(kSeries, 25);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("tables"));
        saveThrough("saveResultsButton", folder,
                    QStringLiteral("CSV tables, one file each, in a new folder (*)"));
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, QStringList({"counts.csv", "fan.csv", "heat_map.csv", "long_run.csv", "orders.csv",
                                     "probabilities.csv", "source.csv", "tests.csv"}));
        for (const QString& name : files)
            QVERIFY2(!readCsv(QDir(folder).filePath(name)).empty(), qPrintable(name));

        const markov::ChainDescription& d = *analysis()->shownAnalysis()->description;
        const auto counts = readCsv(QDir(folder).filePath(QStringLiteral("counts.csv")));
        QCOMPARE(counts.size(), std::size_t(10));
        QCOMPARE(counts[0].back(), "successors");
        for (std::size_t i = 1; i <= 9; ++i) {
            QCOMPARE(counts[i].size(), std::size_t(11));
            for (std::size_t j = 1; j <= 9; ++j)
                QCOMPARE(counts[i][j], std::to_string(d.counts[i][j]));
            QCOMPARE(counts[i][10], std::to_string(d.successors[i]));
        }
        // The bounds' field holds commas: quoted, it reads back as one field.
        const auto source = readCsv(QDir(folder).filePath(QStringLiteral("source.csv")));
        QVERIFY(std::find(source.begin(), source.end(), std::vector<std::string>{"bounds", "0.5,2,5,8"}) !=
                source.end());

        // The fan's cells are simulate --paths' texts for the same seed.
        QTemporaryDir work;
        const QString table = writeFile(work, QStringLiteral("table.txt"), batch({"estimate", kSeries}));
        const QList<QByteArray> simulated = batch({"simulate", "--paths", "25", "--steps", "20", "--seed",
                                                   QString::number(analysis()->shownSeed()), table})
                                                .split('\n');
        const auto fan = readCsv(QDir(folder).filePath(QStringLiteral("fan.csv")));
        QCOMPARE(fan.size(), std::size_t(21));
        compareFan(simulated,
                   [&](std::size_t n, int c) { return QString::fromStdString(fan[n][std::size_t(c)]); });
    }

    // A file name with markup, quotes and a space: the XHTML stays well-formed and the commands, pasted
    // into a shell, read that file and repeat the figures.
    void reportCommandsRepeatItsFigures() {
        QTemporaryDir dir;
        QFile series(kSeries);
        QVERIFY(series.open(QIODevice::ReadOnly));
        const QString file = writeFile(dir, QStringLiteral("DAX <\"it's\"> & more.txt"), series.readAll());
        QVERIFY(!file.isEmpty());
        analyse(file, 30);
        const QString report = dir.filePath(QStringLiteral("report.html"));
        saveThrough("reportButton", report);

        const Run lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), report});
        QCOMPARE(lint.exitCode, 0);
        QCOMPARE(lint.out + lint.err, QByteArray());

        const QStringList commands = preTexts(report);
        QCOMPARE(commands.size(), 2);
        QVERIFY2(commands[0].startsWith(QStringLiteral("markov-batch describe --json --bounds 0.5,2,5,8")),
                 qPrintable(commands[0]));
        QVERIFY2(commands[1].contains(QStringLiteral("--seed %1").arg(analysis()->shownSeed())),
                 qPrintable(commands[1]));
        // Run elsewhere than the file's folder: the name is the whole path.
        QTemporaryDir elsewhere;
        const Run describe = shell(commands[0], elsewhere.path());
        QCOMPARE(describe.exitCode, 0);
        const nlohmann::json described = nlohmann::json::parse(describe.out.toStdString());
        const nlohmann::json expected =
            nlohmann::json::parse(batch({"describe", "--json", kSeries}).toStdString());
        QCOMPARE(described, expected);
        const Run simulate = shell(commands[1], elsewhere.path());
        QCOMPARE(simulate.exitCode, 0);
        const markov::SeriesAnalysis& shown = *analysis()->shownAnalysis();
        compareFan(simulate.out.split('\n'), [&](std::size_t n, int c) {
            const markov::FanStep& step = shown.fan[n - 1];
            return QString::fromStdString(
                markov::printNumber(c == 1 ? step.mean : step.quantiles[std::size_t(c - 2)], '.'));
        });

        // The report's own text of the file name is escaped, not markup.
        QFile html(report);
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QByteArray text = html.readAll();
        QVERIFY(text.contains("DAX &lt;&quot;it's&quot;&gt; &amp; more.txt"));
        QVERIFY(text.contains("<svg"));
    }

    void pdfTextHoldsTheTables() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
        analyse(kSeries, 20);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        saveThrough("reportButton", pdf, QStringLiteral("PDF report (*.pdf)"));
        const Run text = run(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QCOMPARE(text.exitCode, 0);
        const QString read = QString::fromUtf8(text.out);
        const markov::ChainDescription& d = *analysis()->shownAnalysis()->description;
        // The counts' row of S4, its nine counts and its successors in order on one line.
        QStringList s4{QStringLiteral("S4")};
        for (std::size_t j = 1; j <= 9; ++j)
            s4 << QString::number(d.counts[1][j]);
        s4 << QString::number(d.successors[1]);
        QVERIFY2(read.contains(QRegularExpression(s4.join(QStringLiteral("\\s+")))),
                 qPrintable(read.left(3000)));
        for (const char* expected : {"Transition counts", "Figures and tests", "markov-batch describe --json",
                                     "markov-batch simulate --paths 20"})
            QVERIFY2(read.contains(QLatin1String(expected)), expected);
    }

    // The fan's picture, saved or copied, says above the chart what it is, its bounds and its seed; the
    // SVG's description holds the command that repeats it, bounds included.
    void fanPictureCarriesTitleBoundsAndSeed() {
        analyse(kSeries, 15);
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("fan.svg"));
        {
            ModalAnswers answers;
            answers.then<QFileDialog>([svg](QFileDialog* dialog) { chooseFile(dialog, svg); });
            analysis()->saveFan();
        }
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString texts;
        QString description;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("desc") && description.isEmpty())
                description = xml.readElementText();
            if (xml.name() == QLatin1String("text")) texts += xml.readElementText() + u'\n';
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        const QString seed = QString::number(analysis()->shownSeed());
        QVERIFY2(texts.contains(QStringLiteral("Fan of simulated trajectories")), qPrintable(texts));
        // The axes' titles and the legend's names are in the picture, as text.
        QStringList named = {FanChartView::stepTitle(), FanChartView::sumTitle()};
        for (const fan_style::Part part : fan_style::kParts)
            named << fan_style::legendName(part);
        for (const QString& name : named)
            QVERIFY2(texts.contains(name + u'\n'), qPrintable(name));
        for (const QString& line : {QStringLiteral("15 paths of 20 steps, seed %1").arg(seed),
                                    QStringLiteral("bounds R0 0.5, W1 2, W2 5, W3 8")})
            QVERIFY2(texts.contains(line + u'\n'), qPrintable(texts));
        QVERIFY2(
            description.contains(
                QStringLiteral("markov-batch simulate --paths 15 --steps 20 --seed %1 --bounds 0.5,2,5,8")
                    .arg(seed)),
            qPrintable(description));

        // The copy: the chart under the caption's lines.
        analysis()->copyFan();
        const QImage copied = QGuiApplication::clipboard()->image();
        const QImage chart = analysis()->findChild<QWidget*>(QStringLiteral("fanPane"))->grab().toImage();
        QCOMPARE(copied.width(), chart.width());
        QVERIFY(copied.height() > chart.height());
    }

    // A file where none can be written (the kernel's /proc, even for root) says so and leaves nothing.
    void failedWriteSaysSo() {
        analyse(kSeries, 10);
        const QString path = QStringLiteral("/proc/markov-results.json");
        BoxSeen box;
        ModalAnswers answers;
        answers.then<QFileDialog>([path](QFileDialog* dialog) { chooseFile(dialog, path); });
        answers.then<QMessageBox>(recordThenOk(box));
        analysis()->findChild<QPushButton*>(QStringLiteral("saveResultsButton"))->click();
        QVERIFY(box.shown);
        QCOMPARE(box.message(), QStringLiteral("Unable to write file \"%1\".").arg(path));
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(tst_analysis_export)
#include "tst_analysis_export.moc"
