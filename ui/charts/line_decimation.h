#pragma once

// Thinning a line of millions of points to the few per pixel column that paint the same pixels, so a
// redraw maps and strokes thousands of points instead of every one.

#include <QList>
#include <QPointF>
#include <span>
#include <vector>

namespace line_decimation {

// Points per run of a line's summary.
inline constexpr qsizetype kRunLength = 64;

// Pixel columns with no more points than this are drawn with all of them, whose turns would show.
inline constexpr qsizetype kFewPoints = 8;

// Of a run of kRunLength points of a line: the x of its first point, and its lowest and highest finite
// point (indices, -1 for none, and their y), so that a redraw finds pixel columns and takes whole runs
// without touching their points.
struct RunSummary {
    double firstX = 0;
    qsizetype low = -1;
    qsizetype high = -1;
    double lowY = 0;
    double highY = 0;
};

// A summary of each run of kRunLength points of `points`, the last run holding what is left.
std::vector<RunSummary> summarise(const QList<QPointF>& points);

// The points of `points`, ascending in x and summarised in `runs`, that paint the same polyline over
// x0..x1 drawn `columns` pixel columns wide: in each column its first, lowest, highest and last finite
// point, in their order (all its finite points where it has no more than kFewPoints points); outside
// x0..x1 only the nearest finite point on each side, for the segments crossing the edges.
QList<QPointF> columnPoints(const QList<QPointF>& points, const std::vector<RunSummary>& runs, double x0,
                            double x1, int columns);

// The points of `points` with both coordinates finite, in their order: a line whose x values are not in
// ascending order has no columns to merge and is drawn with all of these.
QList<QPointF> finitePoints(const QList<QPointF>& points);

// The line of `values` at steps 0, 1, ... thinned for x0..x1 drawn `columns` pixel columns wide: the
// points columnPoints would keep of the whole line, together with its first, last, lowest and highest
// finite point wherever they lie. A chart can hold this line in place of the whole one: its stand-in
// at that range and width is the same, and so is the line's extent. `values` is read, not copied.
QList<QPointF> stepPoints(std::span<const double> values, double x0, double x1, int columns);

}  // namespace line_decimation
