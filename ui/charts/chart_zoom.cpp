/*
 * Turns the two ends of a mouse drag into a band in pixels, and two corners in chart values into
 * stored ranges that replace the full extent until undo().
 */
#include "ui/charts/chart_zoom.h"

#include <algorithm>

void ZoomDrag::extendTo(QPointF pointer, const QRectF& area) {
    end_ = QPointF(std::clamp(pointer.x(), area.left(), area.right()),
                   std::clamp(pointer.y(), area.top(), area.bottom()));
}

bool ZoomDrag::zooms() const {
    const QRectF dragged = band();
    return dragged.width() >= kMinPixels && dragged.height() >= kMinPixels;
}

bool ChartZoom::zoomInto(QPointF a, QPointF b, const axis_ticks::Interval& shownX,
                         const axis_ticks::Interval& shownY) {
    axis_ticks::Interval x;
    axis_ticks::Interval y;
    // Interval::add skips a value that is not finite, so one such coordinate leaves lo == hi and
    // the zoom is refused below.
    x.add(a.x());
    x.add(b.x());
    y.add(a.y());
    y.add(b.y());
    x.lo = std::max(x.lo, shownX.lo);
    x.hi = std::min(x.hi, shownX.hi);
    y.lo = std::max(y.lo, shownY.lo);
    y.hi = std::min(y.hi, shownY.hi);
    if (x.empty() || y.empty() || x.lo == x.hi || y.lo == y.hi) return false;
    zoomed_ = true;
    x_ = x;
    y_ = y;
    return true;
}
