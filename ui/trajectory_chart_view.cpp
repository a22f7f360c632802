#include "trajectory_chart_view.h"

#include <QApplication>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPalette>
#include <QRubberBand>
#include <QValueAxis>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using chart_detail::kRunLength;
using chart_detail::RunSummary;

// Drags smaller than this in either direction are clicks.
constexpr int kMinDragPixels = 3;
// Rough room one axis mark and its label need, so marks stay readable at any window size.
constexpr double kPixelsPerMarkX = 90;
constexpr double kPixelsPerMarkY = 45;
constexpr int kLabelRoomX = 70;
constexpr int kLabelRoomY = 40;
// Pixel columns with no more points than this are drawn with all of them.
constexpr qsizetype kFewPoints = 8;

// The range an axis shows for the values seen: exactly lo..hi, except where that is no range. A single
// value v gets v - d .. v + d with d = max(1, |v| / 100), so the point sits in the middle with marks
// around it; no value at all gets -1..1, the origin in the middle, which is where every line starts.
// Values of both signs so far apart that the span exceeds the largest double (which Qt Charts cannot
// lay out) are shown only within half the largest double either side of zero.
std::pair<double, double> shownRange(double lo, double hi) {
    if (lo > hi) return {-1.0, 1.0};
    if (lo == hi) {
        const double d = std::max(1.0, std::abs(lo) / 100);
        return {lo - d, hi + d};
    }
    if (!std::isfinite(hi - lo)) {
        const double half = std::numeric_limits<double>::max() / 2;
        return {std::max(lo, -half), std::min(hi, half)};
    }
    return {lo, hi};
}

// Shows lo..hi on `axis`, marked at multiples of a 1, 2 or 5 x 10^k interval, about one mark per
// `pixelsPerMark` of `pixels`. Where the range is too narrow for the doubles to step through, only its
// ends are marked.
void showRange(QValueAxis* axis, double lo, double hi, double pixels, double pixelsPerMark) {
    const double marks = std::max(2.0, std::floor(pixels / pixelsPerMark));
    // Halves first: the span of a range near the double limits must not overflow.
    const double raw = (hi / 2 - lo / 2) / marks * 2;
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / base;
    const double step = base * (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10);
    // Near the double limits Qt's mark search can step past them and never end: mark only the ends there.
    constexpr double kMarkLimit = 1e300;
    const bool steps = std::isfinite(step) && step > 0 && lo + step != lo && hi - step != hi &&
                       std::abs(lo) < kMarkLimit && std::abs(hi) < kMarkLimit;
    // Two fixed marks while the range changes: the old interval over the new range (or the new interval
    // over the old one) could ask the axis for millions of marks.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickCount(2);
    axis->setRange(lo, hi);
    if (!steps) return;
    axis->setTickInterval(step);
    axis->setTickAnchor(std::ceil(lo / step) * step);
    axis->setTickType(QValueAxis::TicksDynamic);
}

void styleAxis(QValueAxis* axis) {
    axis->setTitleVisible(false);
    axis->setGridLineVisible(true);
    axis->setGridLinePen(QPen(Qt::black, 1, Qt::DotLine));
    axis->setMinorGridLineVisible(false);
    axis->setShadesVisible(false);
    axis->setLinePen(QPen(Qt::black, 1, Qt::SolidLine));
    axis->setLabelsBrush(Qt::black);
    axis->setLabelFormat(QStringLiteral("%.10g"));
}

void styleChart(QChart* chart, QValueAxis* x, QValueAxis* y) {
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    chart->setTitle(QString());
    chart->legend()->setVisible(false);
    chart->setBackgroundBrush(buttonFace);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setPlotAreaBackgroundBrush(buttonFace);
    chart->setPlotAreaBackgroundPen(QPen(Qt::black, 1, Qt::SolidLine));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(4, 8, 12, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // Mark labels use the user's decimal separator, without digit grouping.
    QLocale labels = QLocale::system();
    labels.setNumberOptions(QLocale::OmitGroupSeparator);
    chart->setLocale(labels);
    chart->setLocalizeNumbers(true);
    styleAxis(x);
    styleAxis(y);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
}

bool isFinite(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QList<QPointF> finitePoints(const QList<QPointF>& points) {
    QList<QPointF> out;
    out.reserve(points.size());
    std::copy_if(points.cbegin(), points.cend(), std::back_inserter(out), isFinite);
    return out;
}

// A summary of each run of kRunLength points of `points`.
std::vector<RunSummary> summarise(const QList<QPointF>& points) {
    const QPointF* const all = points.constData();
    const qsizetype n = points.size();
    std::vector<RunSummary> runs(static_cast<std::size_t>((n + kRunLength - 1) / kRunLength));
    for (qsizetype i = 0; i < n; ++i) {
        RunSummary& run = runs[static_cast<std::size_t>(i / kRunLength)];
        if (i % kRunLength == 0) run.firstX = all[i].x();
        const double y = all[i].y();
        if (!std::isfinite(y)) continue;
        if (run.low < 0 || y < run.lowY) {
            run.low = i;
            run.lowY = y;
        }
        if (run.high < 0 || y > run.highY) {
            run.high = i;
            run.highY = y;
        }
    }
    return runs;
}

// Lowest and highest finite y among points[from, to), as indices (-1 where there is none), taking
// whole runs from their summaries in `runs`.
void extremes(const QPointF* points, const std::vector<RunSummary>& runs, qsizetype from, qsizetype to,
              qsizetype& low, qsizetype& high) {
    low = -1;
    high = -1;
    double lowY = std::numeric_limits<double>::infinity();
    double highY = -lowY;
    const auto take = [&](qsizetype i, double y) {
        if (y < lowY) {
            lowY = y;
            low = i;
        }
        if (y > highY) {
            highY = y;
            high = i;
        }
    };
    const auto scan = [&](qsizetype a, qsizetype b) {
        for (qsizetype i = a; i < b; ++i)
            if (std::isfinite(points[i].y())) take(i, points[i].y());
    };
    const qsizetype firstWhole = std::min(to, (from + kRunLength - 1) / kRunLength * kRunLength);
    const qsizetype endWhole = std::max(firstWhole, to / kRunLength * kRunLength);
    scan(from, firstWhole);
    for (qsizetype r = firstWhole / kRunLength; r < endWhole / kRunLength; ++r) {
        const RunSummary& run = runs[static_cast<std::size_t>(r)];
        if (run.low < 0) continue;
        take(run.low, run.lowY);
        take(run.high, run.highY);
    }
    scan(endWhole, to);
}

// The points of `points`, ascending in x, that paint the same polyline over x0..x1 drawn `columns`
// pixel columns wide: in each column its first, lowest, highest and last finite point, in their order
// (all its finite points where it has no more than kFewPoints, whose turns would show); outside x0..x1
// only the nearest finite point on each side, for the segments crossing the edges.
QList<QPointF> columnPoints(const QList<QPointF>& points, const std::vector<RunSummary>& runs, double x0,
                            double x1, int columns) {
    const QPointF* const all = points.constData();
    const qsizetype n = points.size();
    // Column of x: (x - x0) * columns / (x1 - x0), taken in halves so that no span overflows.
    const double half0 = x0 / 2;
    const double scale = columns / (x1 / 2 - half0);
    const auto before = [&](double x, double column) { return (x / 2 - half0) * scale < column; };
    // The first point from `from` on in `column` or a later one. It lies close to `from`, so a galloping
    // search over the runs' first x finds its run, which is then searched alone: the points are too
    // many to jump about in without missing the cache at every step.
    const auto startOf = [&](qsizetype from, double column) {
        const qsizetype count = static_cast<qsizetype>(runs.size());
        const qsizetype next = from / kRunLength + 1;  // the run after the one holding `from`
        qsizetype lo = next;
        qsizetype probe = next;
        for (qsizetype reach = 1;
             probe < count && before(runs[static_cast<std::size_t>(probe)].firstX, column); reach *= 2) {
            lo = probe + 1;
            probe = next + reach;
        }
        probe = std::min(probe, count);
        const auto startsBefore = [&](const RunSummary& run) { return before(run.firstX, column); };
        const qsizetype run =
            std::partition_point(runs.begin() + lo, runs.begin() + probe, startsBefore) - runs.begin() - 1;
        const qsizetype first = std::max(from, run * kRunLength);
        const qsizetype last = std::min(n, (run + 1) * kRunLength);
        return std::partition_point(all + first, all + last,
                                    [&](const QPointF& p) { return before(p.x(), column); }) -
               all;
    };

    QList<QPointF> out;
    out.reserve(std::min<qsizetype>(n, 4 * qsizetype(columns) + 2));
    qsizetype start = startOf(0, 0);
    for (qsizetype i = start - 1; i >= 0; --i) {
        if (!isFinite(all[i])) continue;
        out.append(all[i]);
        break;
    }
    for (int c = 0; c < columns; ++c) {
        const qsizetype end = startOf(start, c + 1);
        if (end - start <= kFewPoints) {
            for (qsizetype i = start; i < end; ++i)
                if (std::isfinite(all[i].y())) out.append(all[i]);
            start = end;
            continue;
        }
        qsizetype first = start;
        while (first < end && !std::isfinite(all[first].y()))
            ++first;
        if (first < end) {
            qsizetype last = end - 1;
            while (!std::isfinite(all[last].y()))
                --last;
            qsizetype low = -1;
            qsizetype high = -1;
            extremes(all, runs, first, last + 1, low, high);
            qsizetype picked[] = {first, low, high, last};
            std::sort(std::begin(picked), std::end(picked));
            for (qsizetype k = 0; k < 4; ++k)
                if (k == 0 || picked[k] != picked[k - 1]) out.append(all[picked[k]]);
        }
        start = end;
    }
    for (qsizetype i = start; i < n; ++i) {
        if (!isFinite(all[i])) continue;
        out.append(all[i]);
        break;
    }
    return out;
}

}  // namespace

void TrajectoryChartView::Interval::add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

void TrajectoryChartView::Interval::add(const Interval& other) {
    lo = std::min(lo, other.lo);
    hi = std::max(hi, other.hi);
}

TrajectoryChartView::TrajectoryChartView(QWidget* parent)
    : QChartView(new QChart(), parent),
      axisX_(new QValueAxis()),
      axisY_(new QValueAxis()),
      shown_(new QChart()),
      shownX_(new QValueAxis()),
      shownY_(new QValueAxis()),
      rubberBand_(new QRubberBand(QRubberBand::Rectangle, viewport())) {
    QChart* data = chart();
    styleChart(data, axisX_, axisY_);
    styleChart(shown_, shownX_, shownY_);
    // In a scene of its own that nothing shows, at no size, the data chart neither maps nor paints any
    // of its points, whatever its axes do; the scene owns it from here on.
    scene()->removeItem(data);
    (new QGraphicsScene(this))->addItem(data);
    data->setMinimumSize(0, 0);
    data->resize(0, 0);
    scene()->addItem(shown_);
    shown_->resize(size());
    setSceneRect(shown_->geometry());
    connect(shown_, &QChart::plotAreaChanged, this, &TrajectoryChartView::scheduleRedraw);

    setRubberBand(QChartView::NoRubberBand);
    rubberBand_->hide();
    refreshRanges();
}

TrajectoryChartView::~TrajectoryChartView() = default;

void TrajectoryChartView::addSeries(QLineSeries* line) {
    auto* drawn = new QLineSeries();
    shown_->addSeries(drawn);
    drawn->attachAxis(shownX_);
    drawn->attachAxis(shownY_);
    lines_[line].drawn = drawn;
    connect(line, &QXYSeries::penChanged, drawn, &QXYSeries::setPen);
    connect(line, &QAbstractSeries::visibleChanged, drawn,
            [line, drawn] { drawn->setVisible(line->isVisible()); });

    chart()->addSeries(line);
    line->attachAxis(axisX_);
    line->attachAxis(axisY_);
    // After addSeries: adding applies the chart theme's colours, and a line is black until told otherwise.
    line->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    line->setPointsVisible(false);
    line->setPointLabelsVisible(false);
    // Marked for OpenGL, a line's points are handed on as they are: otherwise Qt Charts maps and paths
    // every point of it whenever they change, 100 ms a million points, for a chart nothing shows.
    line->setUseOpenGL(true);
    trackLine(line);
    remeasure(line);
    refreshRanges();
}

void TrajectoryChartView::trackLine(QLineSeries* line) {
    const auto whole = [this, line] {
        remeasure(line);
        refreshRanges();
    };
    connect(line, &QXYSeries::pointAdded, this, [this, line, whole](int index) {
        if (index != line->count() - 1) return whole();
        Line& known = lines_[line];
        const QPointF p = line->at(index);
        known.x.add(p.x());
        known.y.add(p.y());
        known.ascending =
            known.ascending && !std::isnan(p.x()) && (index == 0 || line->at(index - 1).x() <= p.x());
        refreshRanges();
    });
    connect(line, &QXYSeries::pointsReplaced, this, whole);
    connect(line, &QXYSeries::pointReplaced, this, whole);
    connect(line, &QXYSeries::pointRemoved, this, whole);
    connect(line, &QXYSeries::pointsRemoved, this, whole);
}

void TrajectoryChartView::remeasure(const QLineSeries* line) {
    Line& known = lines_[line];
    known.x = Interval();
    known.y = Interval();
    known.ascending = true;
    known.runsStale = true;
    double previous = -std::numeric_limits<double>::infinity();
    for (const QPointF& p : line->points()) {
        known.x.add(p.x());
        known.y.add(p.y());
        known.ascending = known.ascending && previous <= p.x();  // false for NaN too
        previous = p.x();
    }
}

void TrajectoryChartView::refreshRanges() {
    Interval allX;
    Interval allY;
    for (const Line& known : std::as_const(lines_)) {
        allX.add(known.x);
        allY.add(known.y);
    }
    const Interval& x = zoomed_ ? zoomX_ : allX;
    const Interval& y = zoomed_ ? zoomY_ : allY;
    const auto [x0, x1] = shownRange(x.lo, x.hi);
    const auto [y0, y1] = shownRange(y.lo, y.hi);
    // Marks from the view's size less the usual room for labels, not from the plot area: the plot area
    // depends on the labels, and marks chosen from it could change it back and forth.
    for (QValueAxis* axis : {axisX_, shownX_})
        showRange(axis, x0, x1, width() - kLabelRoomX, kPixelsPerMarkX);
    for (QValueAxis* axis : {axisY_, shownY_})
        showRange(axis, y0, y1, height() - kLabelRoomY, kPixelsPerMarkY);
    scheduleRedraw();
}

void TrajectoryChartView::scheduleRedraw() {
    redrawPending_ = true;
    viewport()->update();
}

void TrajectoryChartView::redrawLines() {
    redrawPending_ = false;
    const double x0 = shownX_->min();
    const double x1 = shownX_->max();
    const int columns = std::max(1, qCeil(shown_->plotArea().width()));
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        const QList<QPointF> points = it.key()->points();
        if (!it->ascending) {
            it->drawn->replace(finitePoints(points));
            continue;
        }
        if (it->runsStale) it->runs = summarise(points);
        it->runsStale = false;
        it->drawn->replace(columnPoints(points, it->runs, x0, x1, columns));
    }
}

QRectF TrajectoryChartView::plotArea() const {
    return mapFromScene(shown_->mapToScene(shown_->plotArea())).boundingRect();
}

QPointF TrajectoryChartView::valueAt(const QPointF& viewportPos) const {
    return shown_->mapToValue(shown_->mapFromScene(mapToScene(viewportPos.toPoint())));
}

void TrajectoryChartView::zoomInto(const QRectF& viewportRect) {
    const QPointF topLeft = valueAt(viewportRect.topLeft());
    const QPointF bottomRight = valueAt(viewportRect.bottomRight());
    Interval x;
    Interval y;
    x.add(topLeft.x());
    x.add(bottomRight.x());
    y.add(topLeft.y());
    y.add(bottomRight.y());
    // Pixel rounding at the plot area's edges must not reach past what was shown.
    x.lo = std::max(x.lo, axisX_->min());
    x.hi = std::min(x.hi, axisX_->max());
    y.lo = std::max(y.lo, axisY_->min());
    y.hi = std::min(y.hi, axisY_->max());
    // A rectangle narrower than the doubles can tell apart is no zoom.
    if (x.empty() || y.empty() || x.lo == x.hi || y.lo == y.hi) return;
    zoomed_ = true;
    zoomX_ = x;
    zoomY_ = y;
    refreshRanges();
}

void TrajectoryChartView::undoZoom() {
    zoomed_ = false;
    refreshRanges();
}

// The chart view's own mouse handling is bypassed: its zoom would fight the ranges kept here.
void TrajectoryChartView::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (event->button() == Qt::LeftButton && plotArea().contains(pos)) {
        dragging_ = true;
        dragOrigin_ = pos;
        dragEnd_ = pos;
        rubberBand_->setGeometry(QRect(pos.toPoint(), QSize()));
        rubberBand_->show();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void TrajectoryChartView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    const QRectF area = plotArea();
    const QPointF pos = event->position();
    dragEnd_ = QPointF(std::clamp(pos.x(), area.left(), area.right()),
                       std::clamp(pos.y(), area.top(), area.bottom()));
    rubberBand_->setGeometry(QRectF(dragOrigin_, dragEnd_).normalized().toRect());
    event->accept();
}

void TrajectoryChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        mouseMoveEvent(event);
        dragging_ = false;
        rubberBand_->hide();
        const QRectF band = QRectF(dragOrigin_, dragEnd_).normalized();
        if (band.width() >= kMinDragPixels && band.height() >= kMinDragPixels) zoomInto(band);
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        undoZoom();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

// The chart view's own resize would lay the data chart out at the view's size; the shown chart is
// laid out instead.
void TrajectoryChartView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    shown_->resize(size());
    setSceneRect(shown_->geometry());
    refreshRanges();
}

void TrajectoryChartView::paintEvent(QPaintEvent* event) {
    if (redrawPending_) {
        // The plot area first, so that one redraw serves this paint.
        shown_->layout()->activate();
        redrawLines();
    }
    QGraphicsView::paintEvent(event);
}
