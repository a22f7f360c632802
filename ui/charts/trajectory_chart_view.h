#pragma once

#include <QChartView>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "ui/charts/chart_zoom.h"

class QLineSeries;
class QRubberBand;
class QValueAxis;

// A chart of lines over a bottom x and a left y axis. The axes show the finite extent of every point of
// every line (axis_ticks::displayRange), or the zoom: a left drag over the plot area zooms into the
// rectangle (ZoomDrag), a right click shows everything again. Resting the pointer near a point of a
// visible line shows its step and value in a tooltip. Points with a coordinate that is not finite are
// not drawn; the line joins their neighbours. Out of memory in a slot, an event handler or a paint keeps
// what was shown and is tried again at the next paint; no exception leaves the view.
//
// chart() is the data chart, which owns the lines and holds the ranges on its axes but is never laid
// out: Qt Charts maps and strokes every point of a line it lays out (bench/NOTES.md). The chart shown is
// a second one, styled the same, which draws for each line a stand-in of only the points that paint
// its pixels per column (line_decimation), redone at the next paint after any change.
class TrajectoryChartView : public QChartView {
    Q_OBJECT
  public:
    explicit TrajectoryChartView(QWidget* parent = nullptr);
    ~TrajectoryChartView() override;

    // Adds `line` (owned by the chart from then on) as the top line, drawn with a black solid pen of
    // width 1 until its pen is changed. Points put into it later, in any way, are covered by the axes at
    // once and drawn at the next paint. A line that leaves the chart (removeSeries, removeAllSeries, or
    // deleted) takes its stand-in along, and the ranges then cover the lines that are left.
    void addSeries(QLineSeries* line);

    // The same as line->replace(points), in fewer copies: the axes are set to cover the new points
    // before the line takes them. Qt Charts copies every point of a line marked for OpenGL at each change
    // of its points and at each change of an axis range, so a replace followed by the ranges' change
    // copies them three times; this once. Out of memory is met as after a replace.
    void replacePoints(QLineSeries* line, const QList<QPointF>& points);

    // The drawn plot area in viewport coordinates: where a drag zooms and where the lines are drawn.
    // (The data chart's own plotArea() is empty.)
    QRectF plotArea() const;

    // True between a zoom and its undo.
    bool isZoomed() const { return zoom_.isZoomed(); }

    // How near, in pixels, the pointer must come to a point for its tip.
    static constexpr double kPointReach = 5;

    // A point of a line, found where it is drawn.
    struct NearPoint {
        const QLineSeries* line = nullptr;
        qsizetype index = -1;  // in the line's points
        QPointF value;         // the point: step and value
        QPointF position;      // where it is drawn, in viewport coordinates
    };

    // point_search::nearestPoint over the visible lines as drawn now: the point inside the ranges shown
    // drawn nearest to `viewportPos`, no farther than `reach` pixels; of equally near ones the last added
    // line's, then its first. Every point of the lines is a candidate, not only their stand-ins.
    std::optional<NearPoint> pointNear(const QPointF& viewportPos, double reach = kPointReach) const;

    // The tip of a point: "step <x>: <y>", both numbers as the window prints them (markov::printNumber)
    // with the decimal separator of the axes' labels (the data chart's locale's). In English, like the
    // program's messages.
    QString pointTip(const QPointF& value) const;
    // The tip shown for `near`: pointTip of its value here; views whose lines have names say which.
    virtual QString tipOf(const NearPoint& near) const { return pointTip(near.value); }
    // `value` as the window prints it (markov::printNumber), with the axes' labels' decimal separator.
    QString numberText(double value) const;

  protected:
    // The chart the window shows, in the view's scene: for views that draw more than the lines.
    QChart* shownChart() const { return shown_; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Shows or hides the point tip at a tooltip event, so the search runs when the pointer rests, not at
    // every move; the rest as QGraphicsView does.
    bool viewportEvent(QEvent* event) override;
    // Hears of lines leaving the data chart.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Line;  // what is known of one line of the data chart

    void trackPoints(QLineSeries* line);
    Line* known(const QObject* line);
    void forgetLine(const QObject* line);
    static void remeasure(Line& known);
    static void measure(Line& known, const QList<QPointF>& points);
    // Lays the shown chart out at the view's size and shows on both charts' axes the ranges of every
    // line, or of the zoom. Throws std::bad_alloc when out of memory.
    void layOut();
    // After a change of the lines, the zoom or the size: the ranges at once, for whoever reads the axes
    // next, and new stand-ins at the next paint. Out of memory leaves the ranges to the next paint.
    void refresh();
    void scheduleRedraw();
    void redrawLines();
    void zoomInto(const QRectF& viewportRect);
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

    ChartZoom zoom_;
    QRubberBand* rubberBand_ = nullptr;
    std::optional<ZoomDrag> drag_;  // while the left button drags
};
