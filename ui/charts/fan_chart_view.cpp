/*
 * Draws a fan of simulated paths: quantile, expected and real lines as chart series, and the
 * shaded bands and the strip along the bottom by hand in the view's background. showFan fills the
 * data chart and keeps the outer and inner quantiles for painting; each paint first thins the real
 * line to the axis range and plot width shown, then the background maps the kept values through
 * the shown chart's axes. Step n of the fan lies at x = originX_ + n throughout. The real series
 * and the inside flags are held as views, so the caller's storage must outlive their display.
 */
#include "ui/charts/fan_chart_view.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <utility>

#include "model/fan_simulation.h"
#include "ui/charts/line_decimation.h"

namespace {

// The line of `values` over steps 0.. from x = `x0`, in `pen`; none for no values.
QLineSeries* lineOf(FanChartView& view, const std::vector<double>& values, const QPen& pen,
                    const QString& name, double x0) {
    if (values.empty()) return nullptr;
    auto* line = new QLineSeries(view.chart());
    line->setName(name);
    view.addSeries(line);
    line->setPen(pen);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t n = 0; n < values.size(); ++n)
        points.append(QPointF(x0 + static_cast<double>(n), values[n]));
    // One replace() tells the chart of the new points once, where appending them to the line would
    // do so for every point.
    line->replace(points);
    return line;
}

}  // namespace

FanChartView::FanChartView(QWidget* parent) : TrajectoryChartView(parent) {
    // The bands are painted in the view's background, under the chart, which must let them through.
    shownChart()->setBackgroundVisible(false);
    shownChart()->setPlotAreaBackgroundVisible(false);
    // Titled on both charts, so that whoever reads the data chart's axes finds them too.
    for (QChart* each : {chart(), shownChart()}) {
        for (const auto& [alignment, title] :
             {std::pair{Qt::Horizontal, stepTitle()}, std::pair{Qt::Vertical, sumTitle()}}) {
            for (QAbstractAxis* axis : each->axes(alignment)) {
                axis->setTitleText(title);
                axis->setTitleFont(font());
                axis->setTitleBrush(Qt::black);
                axis->setTitleVisible(true);
            }
        }
    }
}

QString FanChartView::stepTitle() {
    return QStringLiteral("krok");
}
QString FanChartView::sumTitle() {
    return QStringLiteral("suma zmian");
}

// A line without a tip name, or no line at all, falls back to the base class's tip.
QString FanChartView::tipOf(const NearPoint& near) const {
    const QString name = near.line ? fan_style::tipName(near.line->name()) : QString();
    if (name.isEmpty()) return TrajectoryChartView::tipOf(near);
    return QStringLiteral("%1, krok %2: %3")
        .arg(name, numberText(near.value.x()), numberText(near.value.y()));
}

// Drops the pointer to the real line before removeAllSeries() deletes the series behind it, so
// thinRealLine finds null and not a dead line. The bands are no chart items, hence the explicit
// repaint request at the end.
void FanChartView::clearFan() {
    realLine_ = nullptr;
    real_ = {};
    chart()->removeAllSeries();
    low5_.clear();
    high95_.clear();
    low25_.clear();
    high75_.clear();
    originX_ = 0.0;
    inside_ = {};
    viewport()->update();
}

void FanChartView::showFan(const std::vector<markov::FanStep>& steps, const std::vector<double>& expected,
                           std::span<const double> real, QPointF origin,
                           std::span<const std::uint8_t> inside) {
    clearFan();
    const double x0 = origin.x();
    const double base = origin.y();
    std::array<std::vector<double>, 5> quantiles;
    if (!steps.empty()) {
        for (auto& q : quantiles) {
            q.reserve(steps.size() + 1);
            // Step 0 is the origin itself, where all five quantiles meet, so each list is one
            // longer than `steps`. With base 10 and a first step whose lowest quantile is -2, the
            // lowest list starts 10, 8.
            q.push_back(base);
        }
        for (const markov::FanStep& step : steps) {
            for (std::size_t k = 0; k < quantiles.size(); ++k)
                quantiles[k].push_back(base + step.quantiles[k]);
        }
    }
    // Unlike the quantiles, `expected` gets no point put in front: its first value is drawn at
    // step 0 and only raised by the base.
    std::vector<double> raised = expected;
    if (base != 0.0) {
        for (double& e : raised)
            e += base;
    }
    // The order of fan_style::lines() matters here: entries 0 to 4 are the quantiles in the order
    // of FanStep, 5 the expected line, 6 the real one.
    const auto& looks = fan_style::lines();
    for (std::size_t k = 0; k < quantiles.size(); ++k)
        lineOf(*this, quantiles[k], looks[k].pen, looks[k].id, x0);
    lineOf(*this, raised, looks[5].pen, looks[5].id, x0);
    if (!real.empty()) {
        real_ = real;
        realLine_ = new QLineSeries(chart());
        realLine_->setName(looks[6].id);
        addSeries(realLine_);
        realLine_->setPen(looks[6].pen);
        // Until the first paint, for the width the chart has now over the whole series: its extent is
        // the whole series' whatever the range, so the axes do not move when the paint thins it anew.
        thinned_ = {0, static_cast<double>(real.size() - 1), std::max(1, width())};
        realLine_->replace(line_decimation::stepPoints(real_, thinned_.x0, thinned_.x1, thinned_.columns));
    }
    // Moved only now, since lineOf reads the same lists above. The middle quantile is drawn as a
    // line alone and is not kept.
    low5_ = std::move(quantiles[0]);
    low25_ = std::move(quantiles[1]);
    high75_ = std::move(quantiles[3]);
    high95_ = std::move(quantiles[4]);
    originX_ = x0;
    inside_ = inside;
}

QList<QLineSeries*> FanChartView::lines() const {
    QList<QLineSeries*> found;
    for (QAbstractSeries* series : chart()->series()) {
        if (auto* line = qobject_cast<QLineSeries*>(series)) found.append(line);
    }
    return found;
}

void FanChartView::thinRealLine() {
    if (!realLine_) return;
    // A pending layout would leave plotArea() at its old size, and the line would be thinned for
    // the wrong width.
    shownChart()->layout()->activate();
    const auto axes = shownChart()->axes(Qt::Horizontal);
    const auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    if (!axis) return;
    const Thinned now{axis->min(), axis->max(),
                      std::max(1, static_cast<int>(std::ceil(shownChart()->plotArea().width())))};
    // Replacing the points can ask for another paint, so without this check painting could keep
    // setting itself off.
    if (now == thinned_) return;
    // Recorded in thinned_ only after the replacement: if this line throws, the old value stays
    // and the next paint sees a difference again.
    realLine_->replace(line_decimation::stepPoints(real_, now.x0, now.x1, now.columns));
    thinned_ = now;
}

void FanChartView::paintEvent(QPaintEvent* event) {
    // Out of memory keeps the points the line has, drawn as before, and the next paint tries again.
    try {
        thinRealLine();
    } catch (const std::bad_alloc&) {
    }
    TrajectoryChartView::paintEvent(event);
}

void FanChartView::drawBackground(QPainter* painter, const QRectF& rect) {
    const QColor face = QApplication::palette().color(QPalette::Button);
    painter->fillRect(rect, face);
    const QRectF plot = shownChart()->mapToScene(shownChart()->plotArea()).boundingRect();
    painter->save();
    painter->setClipRect(plot);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The inner band goes over the outer one and the strip over both, so this order must stay.
    paintBand(*painter, low5_, high95_, fan_style::fill(fan_style::Part::OuterBand));
    paintBand(*painter, low25_, high75_, fan_style::fill(fan_style::Part::InnerBand));
    paintStrip(*painter, plot);
    // Lifts the clip before the outline is drawn, as the pen's right and bottom edges fall just
    // outside the plot rectangle.
    painter->restore();
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(plot);
}

// Fills the area between two lists indexed by step. Only the length of `low` is checked, so `high`
// must be as long, as showFan makes them.
void FanChartView::paintBand(QPainter& painter, const std::vector<double>& low,
                             const std::vector<double>& high, const QBrush& fill) const {
    const auto axes = shownChart()->axes(Qt::Horizontal);
    const auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    const QRectF plot = shownChart()->plotArea();
    if (!axis || low.empty() || plot.width() < 1) return;
    const double x0 = axis->min();
    const double x1 = axis->max();
    const auto last = static_cast<double>(low.size() - 1);
    // One step more on either side lets the band run past the plot's edges, where the clip cuts
    // it. With originX_ 5 and an axis of 10..20, steps 4 to 16 are taken. A fan wholly out of view
    // clamps both ends to the same step and fills nothing.
    const double from = std::clamp(std::floor(x0 - originX_) - 1, 0.0, last);
    const double to = std::clamp(std::ceil(x1 - originX_) + 1, 0.0, last);
    const int columns = std::max(1, static_cast<int>(std::ceil(plot.width())));
    const auto position = [&](double x, double y) {
        return shownChart()->mapToScene(shownChart()->mapToPosition(QPointF(originX_ + x, y)));
    };

    QPolygonF upper;
    QPolygonF lower;
    if (to - from <= 2.0 * columns) {
        for (auto n = static_cast<std::size_t>(from); n <= static_cast<std::size_t>(to); ++n) {
            upper.append(position(static_cast<double>(n), high[n]));
            lower.append(position(static_cast<double>(n), low[n]));
        }
    } else {
        // Per pixel column the band's extent over its steps, so a million steps cost a few hundred points.
        const double width = (to - from) / columns;
        // n runs on from column to column, so no step is skipped or taken twice. A million steps
        // over 800 columns give 1250 a column: the first takes 0..1250 and draws at 625, the
        // second starts at 1251.
        auto n = static_cast<std::size_t>(from);
        for (int c = 0; c < columns; ++c) {
            const auto end = static_cast<std::size_t>(std::min(last, std::floor(from + (c + 1) * width)));
            // `end` never exceeds the last index, so passing this check also keeps the reads below
            // in range.
            if (n > end) continue;
            double lo = low[n];
            double hi = high[n];
            const double x = static_cast<double>(n + end) / 2;
            for (; n <= end; ++n) {
                lo = std::min(lo, low[n]);
                hi = std::max(hi, high[n]);
            }
            upper.append(position(x, hi));
            lower.append(position(x, lo));
        }
    }
    // The outline runs right along the top and back left along the bottom; unreversed, the two
    // edges would cross.
    std::reverse(lower.begin(), lower.end());
    QPainterPath band;
    band.addPolygon(upper + lower);
    band.closeSubpath();
    painter.fillPath(band, fill);
}

// Marks along the plot's bottom the steps whose flags are not 3. Entry n - 1 of inside_ belongs to
// step n, and step 0 has none.
void FanChartView::paintStrip(QPainter& painter, const QRectF& plot) const {
    const auto axes = shownChart()->axes(Qt::Horizontal);
    const auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    if (!axis || inside_.empty() || plot.width() < 1) return;
    const double x0 = axis->min();
    const double x1 = axis->max();
    if (!(x1 > x0)) return;
    const auto columns = static_cast<int>(std::ceil(plot.width()));
    const double perColumn = (x1 - x0) / columns;
    const QRectF strip(plot.left(), plot.bottom() - kStripHeight, plot.width(), kStripHeight);
    painter.fillRect(strip, QColor(255, 255, 255, 160));
    // Per pixel column the worst of its steps, so that one step outside stays seen at any zoom.
    const auto last = static_cast<double>(inside_.size());
    for (int c = 0; c < columns; ++c) {
        // The whole steps a to b that fall in this column, held to 1..last so that the index below
        // stays valid.
        const double a = std::max(1.0, std::ceil(x0 + c * perColumn - originX_));
        const double b = std::min(last, std::floor(x0 + (c + 1) * perColumn - originX_));
        // Both bits set means nothing to mark. ANDing keeps a bit only if every step in the column
        // has it: flags 3 and 1 give 1, which loses bit 2 and is painted as Outside90, while 2 is
        // painted as Outside50.
        int worst = 3;
        for (double n = a; n <= b; ++n)
            worst &= inside_[static_cast<std::size_t>(n) - 1];
        // A column narrower than a step shows the step it lies in.
        if (a > b) {
            // The step nearest the column's middle. With 0.1 step per column and originX_ 0,
            // column 34 spans 3.4..3.5, holds no whole step and takes step 3 from 3.45.
            const double n = std::round(x0 + (c + 0.5) * perColumn - originX_);
            if (n < 1 || n > last) continue;
            worst = inside_[static_cast<std::size_t>(n) - 1];
        }
        if (worst == 3) continue;
        const QBrush mark =
            fan_style::fill((worst & 2) == 0 ? fan_style::Part::Outside90 : fan_style::Part::Outside50);
        painter.fillRect(QRectF(plot.left() + c, strip.top(), 1, kStripHeight), mark);
    }
}
