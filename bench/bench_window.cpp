// The window commands on a large series, driving TForm1 on the offscreen platform, next to the same
// work done by hand on the same widgets and model functions, so each ratio compares like with like.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "bench/bench_data.h"
#include "model/file_text.h"
#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/stores/text_box.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

namespace {

// The model on in-memory stores with the window's default bounds, the observations given, and an empty
// output list.
struct MemoryModel : markov::MemoryStores {
    markov::MarkovModel model;
    explicit MemoryModel(std::string_view observations) {
        Memo1 = markov::MemoryLines(observations);
        Memo2.clear();
        model.bindStores(view());
    }
};

// What the conversion writes for these observations under the default bounds: the initial empty line,
// then a symbol a line.
std::string symbolText(const std::string& observations) {
    MemoryModel memory(observations);
    memory.Memo2.append("");
    memory.model.KonwertujDane();
    return memory.Memo2.text();
}

// A file of `lines` observations in `dir`.
QString writeObservationFile(const QTemporaryDir& dir, std::size_t lines) {
    const QString path = dir.filePath(QStringLiteral("observations.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const std::string text = markov::bench::observationText(lines);
    file.write(text.data(), qint64(text.size()));
    return path;
}

// A fresh pair of windows for each benchmark, so their costs do not mix.
struct Windows {
    std::unique_ptr<TForm1> form1 = std::make_unique<TForm1>();
    std::unique_ptr<TForm2> form2 = std::make_unique<TForm2>();
    Windows() {
        Form1 = form1.get();
        Form2 = form2.get();
    }
    ~Windows() {
        Form1 = nullptr;
        Form2 = nullptr;
    }
};

// New windows in place of `windows`, for a benchmark whose every iteration starts from a fresh window
// (lines would pile up on the chart otherwise).
Windows& freshWindows(std::optional<Windows>& windows) {
    windows.reset();
    return windows.emplace();
}

// Answers every modal window as soon as it shows: closes the colour dialog (a black line) and the chart
// window. An error box means the benchmark's data is wrong: it is printed and the run stops, rather than
// waiting for an answer that never comes.
class ModalAnswerer {
  public:
    ModalAnswerer() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                std::fprintf(stderr, "error box: %s\n", box->text().toLocal8Bit().constData());
                std::abort();
            }
            modal->close();
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// ---- What the widgets alone take for the same text: each command's own work done by hand ----

// Load by hand: read the file, decode it, put it into a full box.
void BM_LoadByHand(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeObservationFile(dir, static_cast<std::size_t>(state.range(0)));
    TextBox box;
    box.replaceAll(markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        box.replaceAll(
            markov::decodeFileText(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
        benchmark::DoNotOptimize(box.byteCount());
    }
}

// Conversion by hand: the box's text read, the model's conversion on memory stores, the symbols added
// to a box that holds one empty line.
void BM_ConvertByHand(benchmark::State& state) {
    TextBox observations;
    observations.replaceAll(markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    TextBox output;
    for (auto _ : state) {
        state.PauseTiming();
        output.replaceAll("\n");
        state.ResumeTiming();
        MemoryModel memory(observations.bytes());
        memory.model.KonwertujDane();
        output.appendAtEnd(memory.Memo2.text());
        benchmark::DoNotOptimize(output.byteCount());
    }
}

// Estimation by hand: the box's text read, the model's estimation into a memory table, its 81 cells
// written into a table widget.
void BM_EstimateByHand(benchmark::State& state) {
    TextBox output;
    output.replaceAll(symbolText(markov::bench::observationText(static_cast<std::size_t>(state.range(0)))));
    QTableWidget grid(10, 10);
    for (auto _ : state) {
        MemoryModel memory({});
        memory.Memo2 = markov::MemoryLines(output.bytes());
        memory.model.EstymujPrawdopodobienstwa();
        for (int row = 1; row < 10; ++row)
            for (int column = 1; column < 10; ++column)
                grid.setItem(
                    row, column,
                    new QTableWidgetItem(QString::fromStdString(memory.StringGrid2.cell(column, row))));
    }
}

// Trajectory by hand: the model's simulation on memory stores, the listing into a full box, the points
// into a new line of a fresh chart window that is shown and closed.
void BM_TrajectoryByHand(benchmark::State& state) {
    const std::string observations = markov::bench::observationText(100000);
    std::optional<Windows> windows;
    for (auto _ : state) {
        state.PauseTiming();
        freshWindows(windows).form1->Memo2->replaceAll(observations);
        MemoryModel memory(observations);
        markov::MarkovModel& model = memory.model;
        model.KonwertujDane();
        model.EstymujPrawdopodobienstwa();
        model.LiczbaObserwacji = static_cast<std::int32_t>(state.range(0));
        state.ResumeTiming();
        model.WyznaczTrajektorie();
        windows->form1->Memo2->replaceAll(memory.Memo2.text());
        auto* line = new QLineSeries(windows->form2->Chart1->chart());
        windows->form2->Chart1->addSeries(line);
        QList<QPointF> points;
        points.reserve(qsizetype(model.Trajektoria.size()));
        for (std::size_t i = 0; i < model.Trajektoria.size(); ++i)
            points.append(QPointF(double(i), model.Trajektoria[i]));
        line->replace(points);
        windows->form2->exec();
    }
}

// ---- The window's commands ----

void BM_Load(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeObservationFile(dir, static_cast<std::size_t>(state.range(0)));
    Windows windows;
    windows.form1->Memo1->replaceAll(
        markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        windows.form1->loadObservations(path);
        benchmark::DoNotOptimize(windows.form1->Memo1->byteCount());
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void BM_Convert(benchmark::State& state) {
    Windows windows;
    windows.form1->Memo1->replaceAll(
        markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        windows.form1->Memo2->replaceAll("\n");
        state.ResumeTiming();
        windows.form1->Button2Click();
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void BM_Estimate(benchmark::State& state) {
    Windows windows;
    windows.form1->Memo2->replaceAll(
        symbolText(markov::bench::observationText(static_cast<std::size_t>(state.range(0)))));
    for (auto _ : state)
        windows.form1->Button3Click();
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The trajectory command with its listing, chart line and windows, on fresh windows each time so that
// lines do not pile up across iterations; the chart window is shown and closed at once.
void BM_Trajectory(benchmark::State& state) {
    const std::string observations = markov::bench::observationText(100000);
    std::optional<Windows> windows;
    for (auto _ : state) {
        state.PauseTiming();
        freshWindows(windows).form1->Memo1->replaceAll(observations);
        windows->form1->Button2Click();  // the symbols fill Memo2, which the command then replaces
        windows->form1->Button3Click();
        windows->form1->LabeledEdit1->setText(QString::number(state.range(0)));
        state.ResumeTiming();
        windows->form1->Button4Click();
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The whole flow of a user on one series: load, convert, estimate, one trajectory as long as the series.
void BM_WholeFlow(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeObservationFile(dir, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Windows windows;
        windows.form1->loadObservations(path);
        windows.form1->Button2Click();
        windows.form1->Button3Click();
        windows.form1->LabeledEdit1->setText(QString::number(state.range(0)));
        windows.form1->Button4Click();
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// How long input waits while the boxes wrap in idle time after a load and a conversion: the longest
// gap between two timer events posted every 5 ms for two seconds, in ms.
void BM_InputWaitAfterCommands(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeObservationFile(dir, static_cast<std::size_t>(state.range(0)));
    double worst = 0;
    for (auto _ : state) {
        Windows windows;
        windows.form1->show();
        windows.form1->loadObservations(path);
        windows.form1->Button2Click();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, double(now - last));
            last = now;
        });
        tick.start();
        while (clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    state.counters["worst_wait_ms"] = worst;
}

// From nothing to a shown main window, as at start-up.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        Windows windows;
        windows.form1->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(windows.form1->isVisible());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK(BM_LoadByHand)->Apply(sizes);
BENCHMARK(BM_ConvertByHand)->Apply(sizes);
BENCHMARK(BM_EstimateByHand)->Apply(sizes);
BENCHMARK(BM_TrajectoryByHand)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_Convert)->Apply(sizes);
BENCHMARK(BM_Estimate)->Apply(sizes);
BENCHMARK(BM_Trajectory)->Apply(sizes);
BENCHMARK(BM_WholeFlow)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_InputWaitAfterCommands)->Apply(sizes)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ModalAnswerer answerer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
