#pragma once

// The mouse zoom of a chart as values: the drag that chooses a rectangle, and the ranges it shows.

#include <QPointF>
#include <QRectF>

#include "ui/charts/axis_ticks.h"

// A left-button drag over a plot area, in viewport pixels: where it began and where the pointer is,
// held inside the area.
class ZoomDrag {
  public:
    // Narrower or lower than this, in pixels, the drag was a click.
    static constexpr double kMinPixels = 3;

    // A drag begun at `origin`, a point of the plot area.
    explicit ZoomDrag(QPointF origin) : origin_(origin), end_(origin) {}

    // Follows the pointer to `pointer`, held inside `area`.
    void extendTo(QPointF pointer, const QRectF& area);
    // The rectangle dragged over, whichever way the drag went.
    QRectF band() const { return QRectF(origin_, end_).normalized(); }
    // True when the band is at least kMinPixels wide and high.
    bool zooms() const;

  private:
    QPointF origin_;
    QPointF end_;
};

// The ranges a chart shows: the full extent of its lines, or a rectangle of values zoomed into. Kept
// apart from the axes, so that new lines, resizes and reopening the window leave a zoom as it is.
class ChartZoom {
  public:
    bool isZoomed() const { return zoomed_; }

    // Zooms into the values between the opposite corners `a` and `b`, held inside `shownX` and `shownY`,
    // the ranges shown now (pixel rounding at the plot area's edges must not reach past them). Returns
    // false and keeps what was when that leaves no range in either direction, which is also the case
    // for a corner with a coordinate that is not finite, or a range narrower than the doubles tell apart.
    bool zoomInto(QPointF a, QPointF b, const axis_ticks::Interval& shownX,
                  const axis_ticks::Interval& shownY);
    // Back to the full extent of the lines, whatever zooms came before.
    void undo() { zoomed_ = false; }

    // The values to show: the zoom's while zoomed, else the lines' `all`.
    axis_ticks::Interval x(const axis_ticks::Interval& all) const { return zoomed_ ? x_ : all; }
    axis_ticks::Interval y(const axis_ticks::Interval& all) const { return zoomed_ ? y_ : all; }

  private:
    bool zoomed_ = false;
    axis_ticks::Interval x_;
    axis_ticks::Interval y_;
};
