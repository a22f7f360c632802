// Repaint cost of the chart window holding ten lines of a million points each: after a resize, a zoom,
// its undo and a reopening; the cost of adding one such line; and, for scale, Qt Charts drawing every
// point of ten lines of a tenth of that size; and the point tip's search on a line of ten million points.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <cstdint>
#include <memory>
#include <string_view>

#include "bench/bench_data.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/unit2.h"

namespace {

constexpr int kLines = 10;
constexpr std::size_t kPoints = 1'000'000;

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Trajectory points (i, running sum of the observations from `offset` on) for i = 0..points, the way
// the trajectory command builds them; the observations come from the shared benchmark data.
QList<QPointF> trajectoryPoints(std::size_t points, std::size_t offset) {
    static const std::vector<double> changes = [] {
        std::vector<double> values;
        const std::string text = markov::bench::observationText(kPoints);
        std::size_t position = 0;
        while (position < text.size()) {
            std::size_t end = text.find('\n', position);
            if (end == std::string::npos) end = text.size();
            try {
                values.push_back(
                    markov::parseNumber(std::string_view(text).substr(position, end - position), '.'));
            } catch (const markov::MarkovError&) {
                // A line that is no number adds no change.
            }
            position = end + 1;
        }
        if (values.empty()) values.push_back(1.0);
        return values;
    }();
    QList<QPointF> result;
    result.reserve(static_cast<qsizetype>(points) + 1);
    double y = 0;
    result.append(QPointF(0, 0));
    for (std::size_t i = 1; i <= points; ++i) {
        y += changes[(offset + i) % changes.size()];
        result.append(QPointF(static_cast<double>(i), y));
    }
    return result;
}

void addLine(TrajectoryChartView* view, const QList<QPointF>& points, int k) {
    auto* line = new QLineSeries();
    view->addSeries(line);
    line->setPen(QPen(QColor::fromHsv(k * 36 % 360, 255, 160), 1));
    line->replace(points);
}

// Lets the window lay itself out and paint, as the event loop would, then paints it once more in full.
void repaint(QWidget* form, TrajectoryChartView* view) {
    QApplication::processEvents();
    view->viewport()->repaint();
    benchmark::DoNotOptimize(form);
}

// The chart window of the program after ten runs of a million steps, built once for all benchmarks.
struct LoadedWindow {
    TForm2 form;
    TrajectoryChartView* view = form.Chart1;
    LoadedWindow() {
        for (int k = 0; k < kLines; ++k)
            addLine(view, trajectoryPoints(kPoints, k * 99991), k);
        form.show();
        repaint(&form, view);
    }
    // Made at first use and freed by main() while the application still exists.
    static inline std::unique_ptr<LoadedWindow> shared;
    static LoadedWindow& get() {
        if (!shared) shared = std::make_unique<LoadedWindow>();
        return *shared;
    }
};

void click(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPointF at) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void zoomIn(TrajectoryChartView* view) {
    const QRectF area = view->plotArea();
    const QPointF from = area.topLeft() + QPointF(area.width() * 0.3, area.height() * 0.2);
    const QPointF to = area.topLeft() + QPointF(area.width() * 0.6, area.height() * 0.8);
    click(view->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, from);
    click(view->viewport(), QEvent::MouseMove, Qt::LeftButton, to);
    click(view->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, to);
}

void undoZoom(TrajectoryChartView* view) {
    const QPointF at = view->plotArea().center();
    click(view->viewport(), QEvent::MouseButtonPress, Qt::RightButton, at);
    click(view->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, at);
}

void BM_RepaintAfterResize(benchmark::State& state) {
    LoadedWindow& window = LoadedWindow::get();
    bool large = false;
    for (auto _ : state) {
        large = !large;
        window.form.resize(large ? QSize(800, 600) : QSize(522, 390));
        repaint(&window.form, window.view);
    }
    window.form.resize(522, 390);
    repaint(&window.form, window.view);
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}

void BM_RepaintAfterZoom(benchmark::State& state) {
    LoadedWindow& window = LoadedWindow::get();
    for (auto _ : state) {
        zoomIn(window.view);
        repaint(&window.form, window.view);
        state.PauseTiming();
        undoZoom(window.view);
        repaint(&window.form, window.view);
        state.ResumeTiming();
    }
}

void BM_RepaintAfterZoomUndo(benchmark::State& state) {
    LoadedWindow& window = LoadedWindow::get();
    for (auto _ : state) {
        state.PauseTiming();
        zoomIn(window.view);
        repaint(&window.form, window.view);
        state.ResumeTiming();
        undoZoom(window.view);
        repaint(&window.form, window.view);
    }
}

void BM_RepaintAfterReopen(benchmark::State& state) {
    LoadedWindow& window = LoadedWindow::get();
    for (auto _ : state) {
        state.PauseTiming();
        window.form.hide();
        QApplication::processEvents();
        state.ResumeTiming();
        window.form.show();
        repaint(&window.form, window.view);
    }
}

// Adding one line of a million points to a shown window and painting it.
void BM_AddLine(benchmark::State& state) {
    const QList<QPointF> points = trajectoryPoints(kPoints, 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TForm2>();
        form->show();
        repaint(form.get(), form->Chart1);
        state.ResumeTiming();
        addLine(form->Chart1, points, 0);
        repaint(form.get(), form->Chart1);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}

// Qt Charts on its own, every point mapped and stroked: a resize and repaint of ten lines of
// state.range(0) points in a plain chart view of the same size.
void BM_QtChartsEveryPointResize(benchmark::State& state) {
    QChartView view(new QChart());
    view.resize(522, 390);
    auto* x = new QValueAxis();
    auto* y = new QValueAxis();
    view.chart()->addAxis(x, Qt::AlignBottom);
    view.chart()->addAxis(y, Qt::AlignLeft);
    view.chart()->legend()->hide();
    double low = 0;
    double high = 0;
    for (int k = 0; k < kLines; ++k) {
        const QList<QPointF> points = trajectoryPoints(static_cast<std::size_t>(state.range(0)), k * 99991);
        auto* line = new QLineSeries();
        view.chart()->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        line->replace(points);
        for (const QPointF& p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    }
    x->setRange(0, static_cast<double>(state.range(0)));
    y->setRange(low, high);
    view.show();
    QApplication::processEvents();
    bool large = false;
    for (auto _ : state) {
        large = !large;
        view.resize(large ? QSize(800, 600) : QSize(522, 390));
        QApplication::processEvents();
        view.viewport()->repaint();
    }
}

// The point tip's search on one line of ten million points that wanders over the whole plot area, so that
// every pixel column holds some 20,000 of them: 400 places in a 20 x 20 grid over the plot area per
// iteration. Point by point each place would take some 34 ms.
void BM_PointNear(benchmark::State& state) {
    TForm2 form;
    QList<QPointF> walk;
    walk.reserve(10'000'001);
    double value = 0;
    std::uint64_t noise = 88172645463325252ULL;
    for (int i = 0; i <= 10'000'000; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        const double scatter = static_cast<double>(noise >> 11) * 0x1p-53 - 0.5;
        value += scatter * 0.01 + (i % 2'000'000 < 1'000'000 ? 0.0004 : -0.0004);
        walk.append(QPointF(i, value));
    }
    addLine(form.Chart1, walk, 0);
    form.show();
    repaint(&form, form.Chart1);
    const QRectF area = form.Chart1->plotArea();
    int found = 0;
    for (auto _ : state) {
        for (int k = 0; k < 400; ++k) {
            const QPointF at(area.left() + (k % 20 + 0.5) * area.width() / 20,
                             area.top() + (k / 20 + 0.5) * area.height() / 20);
            if (form.Chart1->pointNear(at)) ++found;
        }
    }
    state.counters["found"] = found;
}

BENCHMARK(BM_RepaintAfterResize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterZoomUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterReopen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointNear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtChartsEveryPointResize)->Arg(100'000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LoadedWindow::shared.reset();
    return 0;
}
