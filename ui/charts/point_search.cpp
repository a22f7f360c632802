/*
 * Finds the point drawn nearest to a pointer, measured in pixels. The pointer and the reach are
 * first turned into a window of values, and only points inside it are mapped to pixels and
 * measured. In a line ascending in x, two binary searches bound the candidates and the run
 * summaries let whole runs be passed over; other lines are gone through in full. The best distance
 * so far is shared by all the lines.
 */
#include "ui/charts/point_search.h"

#include <algorithm>
#include <cmath>

namespace point_search {

std::optional<Hit> nearestPoint(std::span<const Line> lines, const Scale& scale, QPointF pointer,
                                double reach) {
    const QRectF& area = scale.area;
    const double x0 = scale.xMin;
    const double x1 = scale.xMax;
    const double y0 = scale.yMin;
    const double y1 = scale.yMax;
    // Written as negations so that a NaN in a range or in the reach is turned away too.
    if (area.isEmpty() || !(x0 < x1) || !(y0 < y1) || !(reach >= 0)) return std::nullopt;
    // A pointer of NaN would measure every point NaN pixels away, which no comparison rejects.
    if (!std::isfinite(pointer.x()) || !std::isfinite(pointer.y())) return std::nullopt;
    // Pixels per half unit, since the values are halved: 400 pixels for 0 to 100 make 400 / 50 =
    // 8, and x = 25 lands 12.5 * 8 = 100 pixels from the left.
    const double perX = area.width() / (x1 / 2 - x0 / 2);
    const double perY = area.height() / (y1 / 2 - y0 / 2);
    const auto pixelX = [&](double x) { return area.left() + (x / 2 - x0 / 2) * perX; };
    const auto pixelY = [&](double y) { return area.bottom() - (y / 2 - y0 / 2) * perY; };
    // The values within reach, no farther than the ranges shown; in halves too, which round exactly as
    // whole values would where those do not overflow.
    const double xa = std::max(x0, 2 * (x0 / 2 + (pointer.x() - reach - area.left()) / perX));
    // At 8 pixels per half unit, a pointer 100 pixels in with a reach of 10 gives a window from
    // 22.5 to 27.5.
    const double xb = std::min(x1, 2 * (x0 / 2 + (pointer.x() + reach - area.left()) / perX));
    const double ya = std::max(y0, 2 * (y0 / 2 + (area.bottom() - pointer.y() - reach) / perY));
    const double yb = std::min(y1, 2 * (y0 / 2 + (area.bottom() - pointer.y() + reach) / perY));
    // The window is empty when the pointer is farther than `reach` outside the area.
    if (!(xa <= xb) || !(ya <= yb)) return std::nullopt;

    std::optional<Hit> best;
    // Starting from the reach turns away the corners of the window, where x and y are each near
    // enough but the distance is not.
    double bestSquare = reach * reach;
    const auto consider = [&](std::size_t line, const QPointF* points, qsizetype i) {
        const QPointF& p = points[i];
        // Also false for NaN.
        if (!(p.x() >= xa && p.x() <= xb && p.y() >= ya && p.y() <= yb)) return;
        const QPointF at(pixelX(p.x()), pixelY(p.y()));
        const double dx = at.x() - pointer.x();
        const double dy = at.y() - pointer.y();
        const double square = dx * dx + dy * dy;
        // While there is no best, a point exactly at the reach is taken; later an equal one loses
        // to the one found first.
        if (square > bestSquare || (best && square == bestSquare)) return;
        bestSquare = square;
        best = Hit{line, i, p, at};
    };
    // The top line first, so that it keeps its points against equally near ones of the lines under it.
    for (std::size_t l = lines.size(); l-- > 0;) {
        const Line& line = lines[l];
        const QPointF* const points = line.points.data();
        const auto n = static_cast<qsizetype>(line.points.size());
        if (!line.ascending) {
            for (qsizetype i = 0; i < n; ++i)
                consider(l, points, i);
            continue;
        }
        const qsizetype from =
            std::partition_point(points, points + n, [xa](const QPointF& p) { return p.x() < xa; }) - points;
        const qsizetype to =
            std::partition_point(points + from, points + n, [xb](const QPointF& p) { return p.x() <= xb; }) -
            points;
        const qsizetype runLength = line_decimation::kRunLength;
        // Runs too few to cover the points, as an empty list is, go unused and the points are
        // tested one by one.
        const bool summarised = static_cast<qsizetype>(line.runs.size()) * runLength >= n;
        for (qsizetype i = from; i < to;) {
            const qsizetype run = i / runLength;
            const qsizetype runEnd = std::min(to, (run + 1) * runLength);
            if (summarised) {
                const line_decimation::RunSummary& summary = line.runs[static_cast<std::size_t>(run)];
                // The summary speaks for the whole run even where `from` or `to` cuts it: if the
                // run misses ya to yb, so does the part.
                if (summary.low < 0 || summary.highY < ya || summary.lowY > yb) {
                    i = runEnd;
                    continue;
                }
            }
            for (; i < runEnd; ++i)
                consider(l, points, i);
        }
    }
    return best;
}

}  // namespace point_search
