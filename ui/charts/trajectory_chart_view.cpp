#include "ui/charts/trajectory_chart_view.h"

#include <QChart>
#include <QChildEvent>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QLineSeries>
#include <QList>
#include <QLocale>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolTip>
#include <QValueAxis>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>

#include "model/number_text.h"
#include "ui/charts/chart_style.h"
#include "ui/charts/line_decimation.h"
#include "ui/charts/point_search.h"

using axis_ticks::Interval;

namespace {

// Runs `work` for a slot or an event handler of the view, out of which no exception may pass into Qt's
// code. Running out of memory ends the work where it was and returns false: the caller keeps what it
// showed and tries again later. Any other exception is a fault, and ends the program here.
template <typename Work>
bool withinMemory(Work&& work) noexcept {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

struct TrajectoryChartView::Line {
    const QObject* object = nullptr;      // the line as a QObject, to know it by while it is destroyed
    const QLineSeries* source = nullptr;  // on the data chart, with all its points
    QLineSeries* drawn = nullptr;         // its stand-in on the shown chart
    Interval x;
    Interval y;
    bool ascending = true;                          // x never decreases and holds no NaN
    std::vector<line_decimation::RunSummary> runs;  // of an ascending line, redone at the first redraw
    bool runsStale = true;                          // after a change of its points
};

TrajectoryChartView::TrajectoryChartView(QWidget* parent)
    : QChartView(new QChart(), parent),
      axisX_(new QValueAxis()),
      axisY_(new QValueAxis()),
      shown_(new QChart()),
      shownX_(new QValueAxis()),
      shownY_(new QValueAxis()),
      rubberBand_(new QRubberBand(QRubberBand::Rectangle, viewport())) {
    QChart* data = chart();
    chart_style::styleChart(data, axisX_, axisY_);
    chart_style::styleChart(shown_, shownX_, shownY_);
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
    layOut();
    scheduleRedraw();
}

TrajectoryChartView::~TrajectoryChartView() {
    // The lines go with the data chart after this, when nothing of the view is left to hear of it.
    if (lineHolder_) lineHolder_->removeEventFilter(this);
    for (const Line& known : lines_)
        QObject::disconnect(known.object, nullptr, this, nullptr);
    QObject::disconnect(shown_, nullptr, this, nullptr);
}

void TrajectoryChartView::addSeries(QLineSeries* line) {
    if (known(line)) return;
    // Heard before the line is known, so the view never holds a line whose going it would miss.
    connect(line, &QObject::destroyed, this, &TrajectoryChartView::forgetLine);
    auto* drawn = new QLineSeries(shown_);
    shown_->addSeries(drawn);
    drawn->attachAxis(shownX_);
    drawn->attachAxis(shownY_);
    Line& added = lines_.emplace_back();
    added.object = line;
    added.source = line;
    added.drawn = drawn;
    connect(line, &QXYSeries::penChanged, drawn, &QXYSeries::setPen);
    connect(line, &QAbstractSeries::visibleChanged, drawn, [line, drawn] {
        // Out of memory: the stand-in keeps its visibility until the next change.
        withinMemory([&] { drawn->setVisible(line->isVisible()); });
    });

    chart()->addSeries(line);
    // Qt Charts tells of no line leaving a chart, but the chart gives the line up: the object that holds
    // the chart's lines loses a child.
    if (!lineHolder_ && line->parent()) {
        lineHolder_ = line->parent();
        lineHolder_->installEventFilter(this);
    }
    line->attachAxis(axisX_);
    line->attachAxis(axisY_);
    // After addSeries: adding applies the chart theme's colours, and a line is black until told otherwise.
    line->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    line->setPointsVisible(false);
    line->setPointLabelsVisible(false);
    // Marked for OpenGL, a line's points are handed on as they are: otherwise Qt Charts maps and paths
    // every point of it whenever they change (bench/NOTES.md), for a chart nothing shows.
    line->setUseOpenGL(true);
    trackPoints(line);
    remeasure(*known(line));
    refresh();
}

TrajectoryChartView::Line* TrajectoryChartView::known(const QObject* line) {
    const auto it =
        std::find_if(lines_.begin(), lines_.end(), [line](const Line& l) { return l.object == line; });
    return it == lines_.end() ? nullptr : &*it;
}

void TrajectoryChartView::forgetLine(const QObject* line) {
    const Line* gone = known(line);
    if (!gone) return;
    QLineSeries* drawn = gone->drawn;
    lines_.erase(lines_.begin() + (gone - lines_.data()));
    QObject::disconnect(line, nullptr, this, nullptr);
    // Deleted either way: a stand-in still on the shown chart takes itself off it.
    withinMemory([&] { shown_->removeSeries(drawn); });
    delete drawn;
    refresh();
}

bool TrajectoryChartView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineHolder_ && event->type() == QEvent::ChildRemoved) {
        const QObject* child = static_cast<QChildEvent*>(event)->child();
        const QList<QAbstractSeries*> onChart = chart()->series();
        const bool left = std::none_of(onChart.cbegin(), onChart.cend(),
                                       [child](const QAbstractSeries* series) { return series == child; });
        if (left) forgetLine(child);
    }
    return QChartView::eventFilter(watched, event);
}

void TrajectoryChartView::trackPoints(QLineSeries* line) {
    const auto whole = [this, line] {
        if (Line* changed = known(line)) remeasure(*changed);
        refresh();
    };
    connect(line, &QXYSeries::pointAdded, this, [this, line, whole](int index) {
        Line* changed = known(line);
        if (!changed || index != line->count() - 1) return whole();
        const QPointF p = line->at(index);
        changed->x.add(p.x());
        changed->y.add(p.y());
        changed->ascending =
            changed->ascending && !std::isnan(p.x()) && (index == 0 || line->at(index - 1).x() <= p.x());
        changed->runsStale = true;  // the last run has grown, or a new one begun
        refresh();
    });
    connect(line, &QXYSeries::pointsReplaced, this, whole);
    connect(line, &QXYSeries::pointReplaced, this, whole);
    connect(line, &QXYSeries::pointRemoved, this, whole);
    connect(line, &QXYSeries::pointsRemoved, this, whole);
}

void TrajectoryChartView::replacePoints(QLineSeries* line, const QList<QPointF>& points) {
    if (Line* target = known(line)) {
        // The ranges the points will have, on the axes while the line still holds its old points; the
        // replace then changes no range, and its own measuring finds the same.
        measure(*target, points);
        // Out of memory: the replace below measures and lays out again, as after any replace.
        layoutStale_ = !withinMemory([this] { layOut(); });
    }
    line->replace(points);
}

void TrajectoryChartView::remeasure(Line& known) {
    // Held const: a loop over the temporary list would detach it, copying every point of the line.
    const QList<QPointF> points = known.source->points();
    measure(known, points);
}

void TrajectoryChartView::measure(Line& known, const QList<QPointF>& points) {
    known.x = Interval();
    known.y = Interval();
    known.ascending = true;
    known.runsStale = true;
    double previous = -std::numeric_limits<double>::infinity();
    for (const QPointF& p : points) {
        known.x.add(p.x());
        known.y.add(p.y());
        known.ascending = known.ascending && previous <= p.x();  // false for NaN too
        previous = p.x();
    }
}

void TrajectoryChartView::layOut() {
    if (shown_->size() != QSizeF(size())) {
        shown_->resize(size());
        setSceneRect(shown_->geometry());
    }
    Interval allX;
    Interval allY;
    for (const Line& known : lines_) {
        allX.add(known.x);
        allY.add(known.y);
    }
    const auto x = axis_ticks::displayRange(zoom_.x(allX));
    const auto y = axis_ticks::displayRange(zoom_.y(allY));
    for (QValueAxis* axis : {axisX_, shownX_})
        axis_ticks::applyAxisRange(axis, x, Qt::Horizontal, size());
    for (QValueAxis* axis : {axisY_, shownY_})
        axis_ticks::applyAxisRange(axis, y, Qt::Vertical, size());
}

void TrajectoryChartView::refresh() {
    layoutStale_ = !withinMemory([this] { layOut(); });
    scheduleRedraw();
}

void TrajectoryChartView::scheduleRedraw() {
    redrawPending_ = true;
    // Out of memory: the next paint, whatever asks for it, redraws.
    withinMemory([this] { viewport()->update(); });
}

void TrajectoryChartView::redrawLines() {
    redrawPending_ = false;
    const double x0 = shownX_->min();
    const double x1 = shownX_->max();
    const int columns = std::max(1, qCeil(shown_->plotArea().width()));
    for (Line& known : lines_) {
        const bool redrawn = withinMemory([&] {
            const QList<QPointF> points = known.source->points();
            if (!known.ascending) {
                known.drawn->replace(line_decimation::finitePoints(points));
                return;
            }
            if (known.runsStale) known.runs = line_decimation::summarise(points);
            known.runsStale = false;
            known.drawn->replace(line_decimation::columnPoints(points, known.runs, x0, x1, columns));
        });
        // Out of memory: this stand-in stays as it was, the others are redrawn, and the next paint
        // tries this one again.
        if (!redrawn) redrawPending_ = true;
    }
}

QRectF TrajectoryChartView::plotArea() const {
    return mapFromScene(shown_->mapToScene(shown_->plotArea())).boundingRect();
}

QPointF TrajectoryChartView::valueAt(const QPointF& viewportPos) const {
    return shown_->mapToValue(shown_->mapFromScene(mapToScene(viewportPos.toPoint())));
}

void TrajectoryChartView::zoomInto(const QRectF& viewportRect) {
    const Interval shownX{axisX_->min(), axisX_->max()};
    const Interval shownY{axisY_->min(), axisY_->max()};
    if (zoom_.zoomInto(valueAt(viewportRect.topLeft()), valueAt(viewportRect.bottomRight()), shownX, shownY))
        refresh();
}

std::optional<TrajectoryChartView::NearPoint> TrajectoryChartView::pointNear(const QPointF& viewportPos,
                                                                             double reach) const {
    // Each list shares its line's points, copying none, and holds them while they are searched.
    std::vector<QList<QPointF>> held;
    std::vector<point_search::Line> searched;
    std::vector<const Line*> whose;
    held.reserve(lines_.size());
    searched.reserve(lines_.size());
    whose.reserve(lines_.size());
    for (const Line& known : lines_) {
        if (!known.source->isVisible()) continue;
        const QList<QPointF>& points = held.emplace_back(known.source->points());
        searched.push_back({.points = std::span(points.constData(), static_cast<std::size_t>(points.size())),
                            .ascending = known.ascending,
                            .runs = known.runsStale ? std::span<const line_decimation::RunSummary>()
                                                    : std::span(known.runs)});
        whose.push_back(&known);
    }
    const point_search::Scale scale{.area = plotArea(),
                                    .xMin = shownX_->min(),
                                    .xMax = shownX_->max(),
                                    .yMin = shownY_->min(),
                                    .yMax = shownY_->max()};
    const std::optional<point_search::Hit> hit =
        point_search::nearestPoint(searched, scale, viewportPos, reach);
    if (!hit) return std::nullopt;
    return NearPoint{whose[hit->line]->source, hit->index, hit->value, hit->position};
}

QString TrajectoryChartView::numberText(double value) const {
    // The data chart's locale, which the shown chart's labels share.
    const QString point = chart()->locale().decimalPoint();
    const char separator = point.size() == 1 && point.front().unicode() <= 0x7F
                               ? static_cast<char>(point.front().unicode())
                               : '.';
    return QString::fromStdString(markov::printNumber(value, separator));
}

QString TrajectoryChartView::pointTip(const QPointF& value) const {
    return QStringLiteral("step %1: %2").arg(numberText(value.x()), numberText(value.y()));
}

bool TrajectoryChartView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QChartView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    // Out of memory: no tip this time; the next rest tries again.
    const bool shown = withinMemory([&] {
        // The plot area as the next paint lays it out, should lines have come since the last.
        shown_->layout()->activate();
        const std::optional<NearPoint> near = pointNear(help->pos());
        if (!near) {
            QToolTip::hideText();
            help->ignore();
            return;
        }
        // The tip goes when the pointer leaves the point's reach; a rest nearer another point shows that
        // one's.
        const int reach = qCeil(kPointReach);
        const QPoint at = near->position.toPoint();
        QToolTip::showText(help->globalPos(), tipOf(*near), viewport(),
                           QRect(at - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1)));
        help->accept();
    });
    if (!shown) help->ignore();
    return true;
}

// The chart view's own mouse handling is bypassed: its zoom would fight the ranges kept here. Out of
// memory in a handler ends a drag, with no zoom.
void TrajectoryChartView::mousePressEvent(QMouseEvent* event) {
    const bool handled = withinMemory([&] {
        const QPointF pos = event->position();
        if (event->button() == Qt::LeftButton && plotArea().contains(pos)) {
            drag_.emplace(pos);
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
    });
    if (!handled) endDrag();
}

void TrajectoryChartView::mouseMoveEvent(QMouseEvent* event) {
    const bool handled = withinMemory([&] {
        if (!drag_) {
            QGraphicsView::mouseMoveEvent(event);
            return;
        }
        extendDrag(event->position());
        event->accept();
    });
    if (!handled) endDrag();
}

void TrajectoryChartView::mouseReleaseEvent(QMouseEvent* event) {
    const bool handled = withinMemory([&] {
        if (drag_ && event->button() == Qt::LeftButton) {
            extendDrag(event->position());
            const ZoomDrag done = *drag_;
            endDrag();
            if (done.zooms()) zoomInto(done.band());
            event->accept();
            return;
        }
        if (event->button() == Qt::RightButton) {
            zoom_.undo();
            refresh();
            event->accept();
            return;
        }
        QGraphicsView::mouseReleaseEvent(event);
    });
    if (!handled) endDrag();
}

void TrajectoryChartView::extendDrag(const QPointF& pos) {
    drag_->extendTo(pos, plotArea());
    rubberBand_->setGeometry(drag_->band().toRect());
}

void TrajectoryChartView::endDrag() {
    drag_.reset();
    withinMemory([this] { rubberBand_->hide(); });
}

// The chart view's own resize would lay the data chart out at the view's size; the shown chart is
// laid out instead.
void TrajectoryChartView::resizeEvent(QResizeEvent* event) {
    withinMemory([&] { QGraphicsView::resizeEvent(event); });
    refresh();
}

// Out of memory must not pass from here into Qt's painting: what could not be redone keeps what it
// showed before and is tried again at the next paint.
void TrajectoryChartView::paintEvent(QPaintEvent* event) {
    if (layoutStale_) layoutStale_ = !withinMemory([this] { layOut(); });
    if (redrawPending_) {
        // The plot area first, so that one redraw serves this paint.
        withinMemory([this] { shown_->layout()->activate(); });
        redrawLines();
    }
    withinMemory([&] { QGraphicsView::paintEvent(event); });
}
