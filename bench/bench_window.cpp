// The window commands on a large series, driving TForm1 on the offscreen platform, next to what the Qt
// text box itself takes to show the same text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_data.h"
#include "markov_model.h"
#include "memory_stores.h"
#include "trajectory_chart_view.h"
#include "unit1.h"
#include "unit2.h"

namespace {

QString qtext(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// What the conversion writes for these observations under the default bounds: the initial empty line,
// then a symbol a line.
std::string symbolText(const std::string& observations) {
    markov::MemoryLines in(observations);
    markov::MemoryLines output;
    output.append("");
    markov::MemoryGrid table = markov::MemoryGrid::withSymbolHeaders();
    markov::MemoryText r0("0.5"), w1("2"), w2("5"), w3("8");
    markov::MarkovModel model;
    model.bindStores({&in, &output, &table, &r0, &w1, &w2, &w3});
    model.KonwertujDane();
    return output.text();
}

// The listing a trajectory command of `steps` steps writes, simulated on in-memory stores.
std::string trajectoryText(std::size_t steps) {
    markov::MemoryLines observations(markov::bench::observationText(100000));
    markov::MemoryLines output;
    markov::MemoryGrid table = markov::MemoryGrid::withSymbolHeaders();
    markov::MemoryText r0("0.5"), w1("2"), w2("5"), w3("8");
    markov::MarkovModel model;
    model.bindStores({&observations, &output, &table, &r0, &w1, &w2, &w3});
    model.KonwertujDane();
    model.EstymujPrawdopodobienstwa();
    model.LiczbaObserwacji = static_cast<std::int32_t>(steps);
    model.WyznaczTrajektorie();
    return output.text();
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

void BM_QtSetPlainText(benchmark::State& state) {
    const std::string text = markov::bench::observationText(static_cast<std::size_t>(state.range(0)));
    QPlainTextEdit edit;
    edit.setPlainText(qtext(text));  // the commands, too, replace a box that is already full
    for (auto _ : state) {
        edit.setPlainText(qtext(text));
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void BM_QtSetSymbolText(benchmark::State& state) {
    const std::string text =
        symbolText(markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    QPlainTextEdit edit;
    // The conversion appends its symbols to a box that holds one empty line.
    for (auto _ : state) {
        state.PauseTiming();
        edit.setPlainText(QStringLiteral("\n"));
        state.ResumeTiming();
        edit.setPlainText(qtext(text));
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
}

void BM_QtSetTrajectoryText(benchmark::State& state) {
    const std::string text = trajectoryText(static_cast<std::size_t>(state.range(0)));
    QPlainTextEdit edit;
    edit.setPlainText(qtext(text));  // the commands, too, replace a box that is already full
    for (auto _ : state) {
        edit.setPlainText(qtext(text));
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
}

void BM_Load(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeObservationFile(dir, static_cast<std::size_t>(state.range(0)));
    Windows windows;
    for (auto _ : state) {
        windows.form1->loadObservations(path);
        benchmark::DoNotOptimize(windows.form1->Memo1->document()->blockCount());
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void BM_Convert(benchmark::State& state) {
    Windows windows;
    windows.form1->Memo1->setPlainText(
        qtext(markov::bench::observationText(static_cast<std::size_t>(state.range(0)))));
    for (auto _ : state) {
        state.PauseTiming();
        windows.form1->Memo2->setPlainText(QStringLiteral("\n"));
        state.ResumeTiming();
        windows.form1->Button2Click();
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void BM_Estimate(benchmark::State& state) {
    Windows windows;
    windows.form1->Memo2->setPlainText(
        qtext(symbolText(markov::bench::observationText(static_cast<std::size_t>(state.range(0))))));
    for (auto _ : state)
        windows.form1->Button3Click();
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The trajectory command with its chart line; the chart window is shown and closed at once each time.
void BM_Trajectory(benchmark::State& state) {
    Windows windows;
    windows.form1->Memo1->setPlainText(qtext(markov::bench::observationText(100000)));
    windows.form1->Button2Click();
    windows.form1->Button3Click();
    windows.form1->LabeledEdit1->setText(QString::number(state.range(0)));
    for (auto _ : state)
        windows.form1->Button4Click();
    state.counters["lines"] = double(windows.form2->Chart1->chart()->series().size());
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
    b->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_QtSetPlainText)->Apply(sizes);
BENCHMARK(BM_QtSetSymbolText)->Apply(sizes);
BENCHMARK(BM_QtSetTrajectoryText)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_Convert)->Apply(sizes);
BENCHMARK(BM_Estimate)->Apply(sizes);
BENCHMARK(BM_Trajectory)->Apply(sizes);
BENCHMARK(BM_WholeFlow)->Apply(sizes)->Iterations(1);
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
