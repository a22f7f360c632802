#pragma once

#include <QChartView>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "ui/charts/axis_ticks.h"

class QLineSeries;
class QRubberBand;
class QValueAxis;

// The trajectory chart: a chart view with a bottom x axis and a left y axis whose ranges cover exactly
// the smallest to the largest finite x and y over every point of every line (where that is no range,
// a sane one around it; see axis_ticks::displayRange).
//
// Two charts. chart() is the data chart: it owns the lines, each with all its points, and the two axes,
// which hold the ranges shown. It sits at no size in a scene of its own that nothing shows, because Qt
// Charts maps and strokes every point of a line it lays out, which takes seconds for millions of
// points; so its plotArea() is empty, and plotArea() of this view gives the drawn one. What the window
// shows is a second chart in the view's scene, styled the same, whose axes follow the data chart's and
// which draws for each line a stand-in with the line's pen: per pixel column of the plot area the
// line's first, lowest, highest and last point in that column, in the line's order (all of them where
// the column has only a few), which paints the same pixels as every point would. The stand-ins are
// redone before the next paint whenever the ranges, the plot area or a line's points change. A line
// whose x values are not in ascending order has no columns to merge and is drawn with all its points.
// Points with a non-finite coordinate are left out of the drawing; the line joins their neighbours.
//
// A line that leaves the data chart, taken off it (QChart::removeSeries, removeAllSeries) or deleted,
// takes its stand-in along, and the ranges then cover the lines that are left.
//
// Running out of memory in a redraw leaves the stand-ins it could not redo as they were, and the next
// paint tries them again; no exception leaves the view's slots and event handlers.
//
// Mouse zoom: a left-button drag over the plot area zooms into the dragged rectangle (in either
// direction; a drag under three pixels wide or high is taken as a click and ignored). A right click
// undoes the zoom and shows the full extent of every line, those added while zoomed included. The zoom
// is kept by the view, not by the axes, so new lines, resizes and closing the window leave it alone.
//
// Point tips: resting the pointer within kPointReach pixels of a drawn point of a visible line shows
// that point's step and value in a tooltip (pointTip); elsewhere no tip. The point is looked for among
// every point of the lines, not their stand-ins, when the pointer rests (Qt's tooltip event), not at
// every move, and in bounded time: an ascending line is searched by x for the few pixel columns within
// reach, and its runs (line_decimation::RunSummary) whose values all lie out of reach are passed over
// whole. A line whose x values are not ascending is searched point by point.
class TrajectoryChartView : public QChartView {
    Q_OBJECT
  public:
    explicit TrajectoryChartView(QWidget* parent = nullptr);
    ~TrajectoryChartView() override;

    // Adds `line` (owned by the chart from then on) as the chart's last line, attached to both axes,
    // drawn with a black solid pen of width 1 until its pen is changed. Points put into it later, in
    // any way, are covered by the axes at once and drawn at the next paint.
    void addSeries(QLineSeries* line);

    // The drawn plot area in viewport coordinates: where a drag zooms and where the lines are drawn.
    QRectF plotArea() const;

    // True between a zoom and its undo.
    bool isZoomed() const { return zoomed_; }

    // How near, in pixels, the pointer must come to a point for its tip.
    static constexpr double kPointReach = 5;

    // A point of a line, found where it is drawn.
    struct NearPoint {
        const QLineSeries* line = nullptr;
        qsizetype index = -1;  // in the line's points
        QPointF value;         // the point: step and value
        QPointF position;      // where it is drawn, in viewport coordinates
    };

    // Of the points of the visible lines that lie inside the ranges shown, the one drawn nearest to
    // `viewportPos`, no farther than `reach` pixels from it; of equally near ones the last added line's,
    // then its first. None when no point is that near.
    std::optional<NearPoint> pointNear(const QPointF& viewportPos, double reach = kPointReach) const;

    // The tip of a point: "step <x>: <y>", both numbers as the window prints them (markov::printNumber)
    // with the decimal separator of the axes' labels (the data chart's locale's). In English, like the
    // program's messages.
    QString pointTip(const QPointF& value) const;

  protected:
    // The chart the window shows, in the view's scene: for views that draw more than the lines.
    QChart* shownChart() const { return shown_; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Shows or hides the point tip at a tooltip event; the rest as QGraphicsView does.
    bool viewportEvent(QEvent* event) override;
    // Hears of lines leaving the data chart.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Line;  // what is known of one line of the data chart

    void trackPoints(QLineSeries* line);
    Line* known(const QObject* line);
    void forgetLine(const QObject* line);
    static void remeasure(Line& known);
    // Lays the shown chart out at the view's size and shows on both charts' axes the ranges of every
    // line, or of the zoom. Throws std::bad_alloc when out of memory.
    void layOut();
    // After a change of the lines, the zoom or the size: the ranges at once, for whoever reads the axes
    // next, and new stand-ins at the next paint. Out of memory leaves the ranges to the next paint.
    void refresh();
    void scheduleRedraw();
    void redrawLines();
    void zoomInto(const QRectF& viewportRect);
    void undoZoom();
    void startDrag(const QPointF& pos);
    void extendDrag(const QPointF& pos);
    void endDrag();
    QPointF valueAt(const QPointF& viewportPos) const;

    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QChart* shown_ = nullptr;
    QValueAxis* shownX_ = nullptr;
    QValueAxis* shownY_ = nullptr;
    std::vector<Line> lines_;        // in the order they were added
    QObject* lineHolder_ = nullptr;  // what holds the data chart's lines, watched for one leaving
    bool layoutStale_ = false;       // the last layOut ran out of memory
    bool redrawPending_ = false;     // the stand-ins are to be redone at the next paint

    bool zoomed_ = false;
    axis_ticks::Interval zoomX_;
    axis_ticks::Interval zoomY_;

    QRubberBand* rubberBand_ = nullptr;
    bool dragging_ = false;
    QPointF dragOrigin_;
    QPointF dragEnd_;
};
