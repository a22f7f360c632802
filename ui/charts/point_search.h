#pragma once

// Finding the point of a chart's lines that the pointer rests on, from plain values: the lines' points
// and run summaries, the ranges shown and where they are drawn.

#include <QPointF>
#include <QRectF>
#include <optional>
#include <span>

#include "ui/charts/line_decimation.h"

namespace point_search {

// How values map to pixels: xMin..xMax spans `area` left to right, yMin..yMax bottom to top. A value's
// pixel is area.left() + (x / 2 - xMin / 2) * (area.width() / (xMax / 2 - xMin / 2)), and the same
// upwards for y: in halves, so that no span of the doubles overflows (as line_decimation does).
struct Scale {
    QRectF area;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;
};

// One drawn line as the search reads it.
struct Line {
    std::span<const QPointF> points;
    // x never decreases and holds no NaN: the line is searched by x, else point by point.
    bool ascending = false;
    // line_decimation::summarise of `points`, or empty. Summaries that cover fewer points than the line
    // holds are not used.
    std::span<const line_decimation::RunSummary> runs;
};

// The point found: which line (an index into the lines searched), which of its points, the point
// itself and its pixel.
struct Hit {
    std::size_t line = 0;
    qsizetype index = -1;
    QPointF value;
    QPointF position;
};

// Of the points of `lines` (drawn in that order, the last on top) that lie inside the ranges of
// `scale`, the one whose pixel is nearest to `pointer`, no farther than `reach` pixels; of equally near
// ones the topmost line's, then its first. None when no point is that near, when the scale has an empty
// area or no range, or when the pointer or `reach` is not a number. Points with a coordinate that is not
// finite are never found.
//
// Bounded by the points within reach, not the line's length: an ascending line is cut by binary search
// to the x within reach, and of its runs whose summary puts every finite y out of reach none is read.
std::optional<Hit> nearestPoint(std::span<const Line> lines, const Scale& scale, QPointF pointer,
                                double reach);

}  // namespace point_search
