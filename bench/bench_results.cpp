// The analysis window's figures taken out: the JSON, the CSV tables, the XHTML report and the PDF of the
// figures of a series of MARKOV_BENCH_LINES lines (1,000,000 by default), with a fan of 20 steps (the
// length box's default) and one of a million steps, the most the window draws.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_data.h"
#include "model/classification.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "ui/charts/fan_chart_view.h"
#include "ui/results_files.h"
#include "ui/results_report.h"

namespace {

std::size_t benchLines() {
    const QByteArray lines = qgetenv("MARKOV_BENCH_LINES");
    return lines.isEmpty() ? 1'000'000 : static_cast<std::size_t>(lines.toULongLong());
}

// A series, its symbols under the default bounds and a table to draw from, analysed with a fan of
// `steps` steps of 10 paths; the chart shows the fan.
struct Analysed {
    explicit Analysed(std::int32_t steps) {
        const std::string observations = markov::bench::observationText(benchLines());
        std::string symbols = "\n";
        for (std::size_t start = 0; start < observations.size();) {
            std::size_t end = observations.find('\n', start);
            if (end == std::string::npos) end = observations.size();
            const double x = markov::parseNumber(observations.substr(start, end - start), '.');
            symbols += markov::symbolOfState(markov::stateOf(x, markov::kDefaultBounds));
            symbols += '\n';
            start = end + 1;
        }
        markov::AnalysisRequest& r = snapshot.request;
        r.symbols = std::move(symbols);
        r.observations = observations;
        for (int row = 1; row <= markov::kStateCount; ++row)
            for (int column = 1; column <= markov::kStateCount; ++column)
                r.table.setCell(column, row, column == markov::kStateCount ? "0.2" : "0.1");
        r.steps = std::to_string(steps);
        r.paths = 10;
        r.seed = 7;
        r.threads = 3;
        snapshot.file = QStringLiteral("/tmp/series.txt");
        snapshot.fileLines = static_cast<qint64>(benchLines());
        markov::AnalysisProgress progress;
        analysis = markov::analyseSeries(r, progress);
        chart.resize(900, 500);
        chart.showFan(analysis.fan, analysis.expected, analysis.runningSum);
    }
    ResultsInput input() { return ResultsInput{analysis, snapshot, chart}; }

    AnalysisSnapshot snapshot;
    markov::SeriesAnalysis analysis;
    FanChartView chart;
};

Analysed& analysed(std::int32_t steps) {
    // Made at first use and freed by main() while the application still exists.
    static std::unique_ptr<Analysed> small;
    static std::unique_ptr<Analysed> large;
    std::unique_ptr<Analysed>& made = steps == 20 ? small : large;
    if (!made) made = std::make_unique<Analysed>(steps);
    return *made;
}

template <class Write>
void writeEach(benchmark::State& state, const QString& name, Write write) {
    Analysed& a = analysed(static_cast<std::int32_t>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    for (auto _ : state)
        write(path, a.input());
}

void BM_ResultsJson(benchmark::State& state) {
    writeEach(state, QStringLiteral("results.json"), writeResultsJson);
}
void BM_ResultsCsv(benchmark::State& state) {
    writeEach(state, QStringLiteral("tables"), writeResultsCsv);
}
void BM_ReportHtml(benchmark::State& state) {
    writeEach(state, QStringLiteral("report.html"), writeReportHtml);
}
void BM_ReportPdf(benchmark::State& state) {
    writeEach(state, QStringLiteral("report.pdf"), writeReportPdf);
}

BENCHMARK(BM_ResultsJson)->Arg(20)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResultsCsv)->Arg(20)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportHtml)->Arg(20)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportPdf)->Arg(20)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
