// The chart's rules that need no widget: which point the pointer rests on, and the zoom.
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "ui/charts/chart_zoom.h"
#include "ui/charts/line_decimation.h"
#include "ui/charts/point_search.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The width of a range from -kMaxDouble to kMaxDouble overflows to infinity, which the widest rows
// below rely on.
constexpr double kMaxDouble = std::numeric_limits<double>::max();
// In pixels, and inclusive: a point exactly 5 away is still found.
constexpr double kReach = 5;

using Points = QList<QPointF>;
using Span = std::pair<double, double>;

// 0..100 on both axes over a square of 100 pixels at (10, 20): the value (x, y) is drawn at pixel
// (10 + x, 120 - y).
const point_search::Scale kUnitScale{
    .area = QRectF(10, 20, 100, 100), .xMin = 0, .xMax = 100, .yMin = 0, .yMax = 100};

// Pixel y grows downwards, hence the subtraction: the value (20, 20) is drawn at (30, 100).
QPointF unitPixel(double x, double y) {
    return {10 + x, 120 - y};
}

// What the chart view knows of a line: x never decreases and holds no NaN.
bool ascending(const Points& points) {
    // Starting at minus infinity lets any first x pass except NaN.
    double previous = -kInf;
    for (const QPointF& p : points) {
        // Written as a negated <= so that NaN, which fails every comparison, is rejected; x <
        // previous would let it through. Equal neighbours pass, and an empty line counts as
        // ascending.
        if (!(previous <= p.x())) return false;
        previous = p.x();
    }
    return true;
}

// The lines as the search reads them, with or without their summaries, kept alive beside the spans.
struct SearchedLines {
    std::vector<std::vector<line_decimation::RunSummary>> runs;
    std::vector<point_search::Line> lines;
    // The points are not copied. The lines refer into the list passed in, so it must outlive this
    // object.
    SearchedLines(const QList<Points>& all, bool summarised) {
        // Room for every line up front, so adding summaries does not reallocate the outer vector
        // while earlier lines refer to its contents.
        runs.reserve(static_cast<std::size_t>(all.size()));
        for (const Points& points : all) {
            // Without summaries an empty vector is still added, so runs and lines share their
            // indices.
            const auto& summary = runs.emplace_back(summarised ? line_decimation::summarise(points)
                                                               : std::vector<line_decimation::RunSummary>());
            lines.push_back({.points = std::span(points.constData(), static_cast<std::size_t>(points.size())),
                             .ascending = ascending(points),
                             .runs = summary});
        }
    }
};

// The default of -1 and -1 stands for no hit, so hits and misses go through the same QCOMPARE.
struct Found {
    qsizetype line = -1;
    qsizetype index = -1;
    bool operator==(const Found&) const = default;
};

// QCOMPARE finds this overload through the argument's namespace and prints both indices on a
// mismatch. QtTest frees the returned array.
char* toString(const Found& found) {
    return QTest::toString(QStringLiteral("line %1, point %2").arg(found.line).arg(found.index));
}

Found found(const std::optional<point_search::Hit>& hit) {
    return hit ? Found{static_cast<qsizetype>(hit->line), hit->index} : Found{};
}

// Values that jump about without pattern.
double scatter(int i) {
    // Gives 0 to 99.9, inside the unit scale, and repeats every 1009 values: 1 gives 856 / 10.09 =
    // 84.8, and 2 gives 703 / 10.09 = 69.7. The values are the same on each run, so a failure can
    // be repeated.
    return double(std::int64_t(i) * 7919 % 1009) / 10.09;
}

}  // namespace

// QtTest stores column values in QVariant, which needs the types declared, and the macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(point_search::Scale)
Q_DECLARE_METATYPE(Found)

class tst_ChartRules : public QObject {
    Q_OBJECT
  private slots:
    void nearestPoint_data();
    void nearestPoint();
    void foundPointIsWhereItIsDrawn();
    void searchByXFindsWhatEveryPointFinds_data();
    void searchByXFindsWhatEveryPointFinds();
    void zoomInto_data();
    void zoomInto();
    void undoShowsTheLinesWholeAfterAnyZooms();
    void zoomDrag_data();
    void zoomDrag();
};

// Rows give the lines, the scale, the pointer in pixels and the expected line and point. Later
// lines lie on top. Distance decides first; among equals the top line wins, and within a line the
// earliest point.
void tst_ChartRules::nearestPoint_data() {
    QTest::addColumn<QList<Points>>("lines");
    QTest::addColumn<point_search::Scale>("scale");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<Found>("expected");

    const Points diagonal = {{10, 10}, {20, 20}, {30, 30}};
    const Found none;
    QTest::addRow("on a point") << QList<Points>{diagonal} << kUnitScale << unitPixel(20, 20) << Found{0, 1};
    // The pointer is 2.9 pixels from the first point and 1.1 from the second.
    QTest::addRow("the nearer of two")
        << QList<Points>{{{10, 50}, {14, 50}}} << kUnitScale << unitPixel(12.9, 50) << Found{0, 1};
    QTest::addRow("exactly at reach")
        << QList<Points>{{{50, 50}}} << kUnitScale << unitPixel(55, 50) << Found{0, 0};
    QTest::addRow("just beyond reach")
        << QList<Points>{{{50, 50}}} << kUnitScale << unitPixel(55.01, 50) << none;
    // Within reach along each axis, but 5.09 pixels away.
    QTest::addRow("beyond reach diagonally")
        << QList<Points>{{{50, 50}}} << kUnitScale << unitPixel(53.6, 53.6) << none;
    QTest::addRow("equally near: the first point")
        << QList<Points>{{{44, 50}, {46, 50}}} << kUnitScale << unitPixel(45, 50) << Found{0, 0};
    QTest::addRow("the same point twice: the top line's")
        << QList<Points>{diagonal, diagonal} << kUnitScale << unitPixel(20, 20) << Found{1, 1};
    QTest::addRow("equally near: the top line's")
        << QList<Points>{{{48, 50}}, {{52, 50}}} << kUnitScale << unitPixel(50, 50) << Found{1, 0};
    // Being on top settles ties only: the lower line's point is 0.5 pixels away, the top one's
    // 2.5.
    QTest::addRow("nearer under the top line")
        << QList<Points>{{{50, 50}}, {{53, 50}}} << kUnitScale << unitPixel(50.5, 50) << Found{0, 0};
    QTest::addRow("the top line out of reach")
        << QList<Points>{diagonal, {{90, 90}}} << kUnitScale << unitPixel(30, 30) << Found{0, 2};
    QTest::addRow("no lines") << QList<Points>{} << kUnitScale << unitPixel(20, 20) << none;
    QTest::addRow("an empty line") << QList<Points>{Points{}} << kUnitScale << unitPixel(20, 20) << none;
    QTest::addRow("an empty line on top")
        << QList<Points>{diagonal, Points{}} << kUnitScale << unitPixel(20, 20) << Found{0, 1};
    // x falls and then rises again, so the points cannot be narrowed down by x. The last point is
    // one pixel away, but the second lies exactly under the pointer.
    QTest::addRow("not ascending") << QList<Points>{{{30, 30}, {20, 20}, {10, 10}, {20, 21}}} << kUnitScale
                                   << unitPixel(20, 20) << Found{0, 1};
    // Only the last point has two finite coordinates; the others must be passed over without
    // spoiling the comparison of distances.
    QTest::addRow("not finite, not ascending")
        << QList<Points>{{{50, kNaN}, {kNaN, 50}, {50, kInf}, {-kInf, 50}, {52, 50}}} << kUnitScale
        << unitPixel(50, 50) << Found{0, 4};
    // Here x is in order, so the line is searched as an ascending one and has to skip the y values
    // that are not finite.
    QTest::addRow("not finite y, ascending") << QList<Points>{{{50, kNaN}, {50, kInf}, {52, 50}}}
                                             << kUnitScale << unitPixel(50, 50) << Found{0, 2};
    // The pointer lies exactly on the point at 101, but that is outside the range and not drawn,
    // so the one at 100, a pixel away, is found.
    QTest::addRow("past the ranges, nearer")
        << QList<Points>{{{99, 50}, {100, 50}, {101, 50}}} << kUnitScale << unitPixel(101, 50) << Found{0, 1};
    QTest::addRow("past the ranges only")
        << QList<Points>{{{101, 50}, {102, 50}}} << kUnitScale << unitPixel(100, 50) << none;
    // The pointer itself may lie outside the area: the origin is 3 pixels off on each axis, 4.24
    // in all, and within reach.
    QTest::addRow("pointer outside the plot area")
        << QList<Points>{{{0, 0}, {5, 0}}} << kUnitScale << unitPixel(-3, -3) << Found{0, 0};

    // 40..60 on both axes, five pixels a unit: a zoom into the middle of the unit scale.
    const point_search::Scale zoomed{
        .area = QRectF(10, 20, 100, 100), .xMin = 40, .xMax = 60, .yMin = 40, .yMax = 60};
    Points walk;
    // Point i has the value (i, i), so an expected index can be read as a value.
    for (int i = 0; i <= 100; ++i)
        walk.append(QPointF(i, i));
    // 100 pixels over 20 units make 5 a unit: (50, 50) is drawn at (60, 70).
    const auto zoomedPixel = [](double x, double y) {
        return QPointF(10 + (x - 40) * 5, 120 - (y - 40) * 5);
    };
    QTest::addRow("zoomed, on a point")
        << QList<Points>{walk} << zoomed << zoomedPixel(50, 50) << Found{0, 50};
    // Point 50 is 0.6 units off on each axis, 4.24 pixels in all; point 51 is 0.4 units off, 2.83
    // pixels.
    QTest::addRow("zoomed, between points")
        << QList<Points>{walk} << zoomed << zoomedPixel(50.6, 50.6) << Found{0, 51};
    // Step 39 is drawn 4.2 pixels from the pointer, outside the ranges; step 40 at 2.8 inside.
    QTest::addRow("zoomed, the corner")
        << QList<Points>{walk} << zoomed << zoomedPixel(39.6, 39.6) << Found{0, 40};
    // Step 39 is 0.71 pixels away but outside the ranges. Step 40 is inside, at 4.5 pixels on each
    // axis, or 6.36 in all, and beyond reach.
    QTest::addRow("zoomed, only past the corner")
        << QList<Points>{walk} << zoomed << zoomedPixel(39.2, 39.2) + QPointF(-0.5, 0.5) << none;

    // Taking xMax - xMin directly gives infinity, and dividing by it would put the value 0 at the
    // left edge and turn the corner into NaN. The rows expect them at (60, 70) and (110, 20), 1
    // and 2.83 pixels from their pointers.
    const point_search::Scale widest{.area = QRectF(10, 20, 100, 100),
                                     .xMin = -kMaxDouble,
                                     .xMax = kMaxDouble,
                                     .yMin = -kMaxDouble,
                                     .yMax = kMaxDouble};
    QTest::addRow("ranges of every double, the middle")
        << QList<Points>{{{0, 0}}} << widest << QPointF(61, 70) << Found{0, 0};
    QTest::addRow("ranges of every double, the corner")
        << QList<Points>{{{kMaxDouble, kMaxDouble}}} << widest << QPointF(108, 22) << Found{0, 0};

    // A plot area or a range of zero width has no mapping between values and pixels, so nothing is
    // found, even for a line that is otherwise hit.
    point_search::Scale noArea = kUnitScale;
    noArea.area.setWidth(0);
    QTest::addRow("no area") << QList<Points>{diagonal} << noArea << unitPixel(20, 20) << none;
    point_search::Scale noRange = kUnitScale;
    noRange.xMax = noRange.xMin;
    QTest::addRow("no range") << QList<Points>{diagonal} << noRange << unitPixel(20, 20) << none;
    QTest::addRow("pointer not a number")
        << QList<Points>{diagonal} << kUnitScale << QPointF(kNaN, 100) << none;
}

void tst_ChartRules::nearestPoint() {
    QFETCH(QList<Points>, lines);
    QFETCH(point_search::Scale, scale);
    QFETCH(QPointF, pointer);
    QFETCH(Found, expected);
    // The summaries only spare reading points: the answer is the same with them.
    for (const bool summarised : {false, true}) {
        const SearchedLines searched(lines, summarised);
        QCOMPARE(found(point_search::nearestPoint(searched.lines, scale, pointer, kReach)), expected);
    }
    const SearchedLines searched(lines, true);
    // A negative reach finds nothing, even with the pointer exactly on a point.
    QVERIFY(!point_search::nearestPoint(searched.lines, scale, pointer, -1));
}

void tst_ChartRules::foundPointIsWhereItIsDrawn() {
    const QList<Points> lines = {{{10, 10}, {20, 20.5}, {30, 30}}};
    const SearchedLines searched(lines, false);
    // The pointer is deliberately beside the point, 1.12 pixels off, so returning the pointer's
    // own place would fail the checks below.
    const auto hit = point_search::nearestPoint(searched.lines, kUnitScale, unitPixel(21, 21), kReach);
    QVERIFY(hit.has_value());
    QCOMPARE(hit->value, QPointF(20, 20.5));
    QCOMPARE(hit->position, unitPixel(20, 20.5));
}

void tst_ChartRules::searchByXFindsWhatEveryPointFinds_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<point_search::Scale>("scale");
    QTest::addColumn<qsizetype>("summarisedPoints");

    // Hundreds of points a pixel column, whose extremes lie anywhere in a run.
    Points dense;
    // 400 points to each unit of x, which is one pixel on the unit scale; x runs from 0 to just
    // under 100.
    for (int i = 0; i < 40000; ++i)
        dense.append(QPointF(i / 400.0, scatter(i)));
    QTest::addRow("dense") << dense << kUnitScale << dense.size();
    // 4 units over 100 pixels leave about 16 points to a pixel column, and the y range cuts off
    // values above and below.
    const point_search::Scale zoomed{
        .area = QRectF(10, 20, 100, 100), .xMin = 30, .xMax = 34, .yMin = 20, .yMax = 70};
    QTest::addRow("dense, zoomed") << dense << zoomed << dense.size();
    // Runs of no finite y have no extremes; a run holding one has them there.
    Points gaps = dense;
    // Later lines overrule earlier ones: point 77 becomes infinite, not NaN. Only y changes, so
    // the line stays ascending.
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        if (i % 7 == 0) gaps[i].setY(kNaN);
        if (i % 11 == 0) gaps[i].setY(kInf);
        // Points 6400 to 8959 have no finite y at all, which leaves a gap in the line from x = 16
        // to 22.4.
        if (i >= 64 * 100 && i < 64 * 140) gaps[i].setY(kNaN);
        // Of points 12800 to 15359 only 14085 keeps its y. It is divisible by neither 7 nor 11, so
        // the lines above left it finite, and the search must still find it among its neighbours.
        if (i >= 64 * 200 && i < 64 * 240 && i != 64 * 220 + 5) gaps[i].setY(-kInf);
    }
    QTest::addRow("not finite") << gaps << kUnitScale << gaps.size();
    // Summaries of fewer points than the line holds, as of a line that has grown since: not used.
    QTest::addRow("summaries of half the line") << dense << kUnitScale << dense.size() / 2;
}

// Asks the same question three ways for each pointer: by reading every point, by narrowing down on
// x, and with the summaries as well. The first answer is the reference for the other two.
void tst_ChartRules::searchByXFindsWhatEveryPointFinds() {
    QFETCH(Points, points);
    QFETCH(point_search::Scale, scale);
    QFETCH(qsizetype, summarisedPoints);
    const std::vector<line_decimation::RunSummary> runs =
        line_decimation::summarise(points.first(summarisedPoints));
    const std::span<const QPointF> all(points.constData(), static_cast<std::size_t>(points.size()));
    // Point by point, the plain search that the rows of nearestPoint pin down.
    const point_search::Line everyPoint{.points = all, .ascending = false, .runs = {}};
    // Same points, but marked ascending, which allows the search to skip those too far away in x.
    const point_search::Line byX{.points = all, .ascending = true, .runs = {}};
    const point_search::Line byRuns{.points = all, .ascending = true, .runs = runs};
    const QRectF& area = scale.area;
    int hits = 0;
    for (int k = 0; k < 900; ++k) {
        // A grid of 30 by 30 pointers: k % 30 picks the column and k / 30 the row. It starts 6
        // pixels outside the area, beyond reach, so misses are compared as well as hits. On the
        // unit scale x runs from 4.37 to 116.37.
        const QPointF pointer(area.left() - 6 + (k % 30) * (area.width() + 12) / 29.0 + 0.37,
                              area.top() - 6 + (k / 30) * (area.height() + 12) / 29.0 + 0.21);
        const Found expected = found(point_search::nearestPoint({&everyPoint, 1}, scale, pointer, kReach));
        QCOMPARE(found(point_search::nearestPoint({&byX, 1}, scale, pointer, kReach)), expected);
        QCOMPARE(found(point_search::nearestPoint({&byRuns, 1}, scale, pointer, kReach)), expected);
        if (expected.line >= 0) ++hits;
    }
    // The grid meets the line often enough to mean something.
    QVERIFY2(hits > 100, qPrintable(QString::number(hits)));
}

// a and b are opposite corners in axis values, not pixels. x and y are the ranges expected after a
// zoom; where zooms is false they are empty and not compared.
void tst_ChartRules::zoomInto_data() {
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("zooms");
    QTest::addColumn<Span>("x");
    QTest::addColumn<Span>("y");

    QTest::addRow("top left to bottom right")
        << QPointF(10, 90) << QPointF(30, 60) << true << Span(10, 30) << Span(60, 90);
    QTest::addRow("bottom right to top left")
        << QPointF(30, 60) << QPointF(10, 90) << true << Span(10, 30) << Span(60, 90);
    // Corners are cut to what is shown: -5 becomes 0 and 100.5 becomes 100.
    QTest::addRow("held inside the ranges shown")
        << QPointF(-5, 100.5) << QPointF(30, 60) << true << Span(0, 30) << Span(60, 100);
    QTest::addRow("no width") << QPointF(10, 90) << QPointF(10, 60) << false << Span() << Span();
    QTest::addRow("no height") << QPointF(10, 90) << QPointF(30, 90) << false << Span() << Span();
    QTest::addRow("outside the ranges shown")
        << QPointF(110, 50) << QPointF(120, 60) << false << Span() << Span();
    // Cut to the range, x runs from 100 to 100. That has no width, so it is refused like a flat
    // rectangle.
    QTest::addRow("touching the ranges shown")
        << QPointF(100, 50) << QPointF(120, 60) << false << Span() << Span();
    QTest::addRow("a corner not a number")
        << QPointF(kNaN, 50) << QPointF(30, 60) << false << Span() << Span();
    // An infinite corner is refused, not cut to the edge as a finite one outside would be.
    QTest::addRow("a corner infinite") << QPointF(10, 50) << QPointF(30, -kInf) << false << Span() << Span();
}

void tst_ChartRules::zoomInto() {
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(bool, zooms);
    QFETCH(Span, x);
    QFETCH(Span, y);
    const axis_ticks::Interval shown{0, 100};
    // Unlike shown and every zoomed range in the rows, so a result shows whether it came from the
    // lines' extent or from the zoom.
    const axis_ticks::Interval all{-7, 7};
    // Pairs can be compared by QCOMPARE as one value, both ends together.
    const auto span = [](const axis_ticks::Interval& i) { return Span(i.lo, i.hi); };

    ChartZoom fresh;
    QVERIFY(!fresh.isZoomed());
    QCOMPARE(span(fresh.x(all)), span(all));
    // The return value tells whether this call zoomed, which for a fresh object equals isZoomed().
    QCOMPARE(fresh.zoomInto(a, b, shown, shown), zooms);
    QCOMPARE(fresh.isZoomed(), zooms);
    QCOMPARE(span(fresh.x(all)), zooms ? x : span(all));
    QCOMPARE(span(fresh.y(all)), zooms ? y : span(all));

    // Over an earlier zoom: replaced by one, kept by no zoom.
    ChartZoom earlier;
    // Sets x to 1..2 and y to 3..4, the ranges expected again below when the second zoom is
    // refused.
    QVERIFY(earlier.zoomInto({1, 3}, {2, 4}, shown, shown));
    QCOMPARE(earlier.zoomInto(a, b, shown, shown), zooms);
    // True even after a refusal, because the earlier zoom still holds.
    QVERIFY(earlier.isZoomed());
    QCOMPARE(span(earlier.x(all)), zooms ? x : Span(1, 2));
    QCOMPARE(span(earlier.y(all)), zooms ? y : Span(3, 4));
}

void tst_ChartRules::undoShowsTheLinesWholeAfterAnyZooms() {
    const axis_ticks::Interval shown{0, 100};
    ChartZoom zoom;
    QVERIFY(zoom.zoomInto({10, 10}, {50, 50}, shown, shown));
    // Zooms again within the first zoom, whose ranges are now the ones shown. One undo must clear
    // both, not step back to 10..50.
    QVERIFY(zoom.zoomInto({20, 20}, {30, 30}, axis_ticks::Interval{10, 50}, axis_ticks::Interval{10, 50}));
    zoom.undo();
    QVERIFY(!zoom.isZoomed());
    // The lines' extent as it is now, lines added while zoomed included.
    const axis_ticks::Interval grown{-3, 250};
    QCOMPARE(zoom.x(grown).lo, -3.0);
    QCOMPARE(zoom.y(grown).hi, 250.0);
    // Undoing with no zoom left changes nothing.
    zoom.undo();
    QVERIFY(!zoom.isZoomed());
}

// moves holds the pointer's places in order, in pixels; band is the expected rectangle, with its
// top left corner first whichever way the drag went.
void tst_ChartRules::zoomDrag_data() {
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<QRectF>("band");
    QTest::addColumn<bool>("zooms");

    QTest::addRow("down and right") << QPointF(20, 30) << QList<QPointF>{{40, 50}, {60, 80}}
                                    << QRectF(20, 30, 40, 50) << true;
    QTest::addRow("up and left") << QPointF(60, 80) << QList<QPointF>{{20, 30}} << QRectF(20, 30, 40, 50)
                                 << true;
    // The band follows the pointer's latest place, not the farthest: it shrinks from (90, 90) back
    // to 10 by 10.
    QTest::addRow("out and back") << QPointF(20, 30) << QList<QPointF>{{90, 90}, {30, 40}}
                                  << QRectF(20, 30, 10, 10) << true;
    // The plot area is 10..110 by 20..120.
    QTest::addRow("past the area") << QPointF(20, 30) << QList<QPointF>{{500, -40}} << QRectF(20, 20, 90, 10)
                                   << true;
    QTest::addRow("three pixels each way")
        << QPointF(20, 30) << QList<QPointF>{{23, 33}} << QRectF(20, 30, 3, 3) << true;
    // Both directions must be large enough. A height of 50 does not make up for a width of 2,
    // while 3 by 3 in the row above is a zoom.
    QTest::addRow("two pixels wide: a click")
        << QPointF(20, 30) << QList<QPointF>{{22, 80}} << QRectF(20, 30, 2, 50) << false;
    QTest::addRow("two pixels high: a click")
        << QPointF(20, 30) << QList<QPointF>{{80, 28}} << QRectF(20, 28, 60, 2) << false;
    // extendTo is not called at all, so the band is still empty at the origin.
    QTest::addRow("no move: a click") << QPointF(20, 30) << QList<QPointF>{} << QRectF(20, 30, 0, 0) << false;
}

void tst_ChartRules::zoomDrag() {
    QFETCH(QPointF, origin);
    QFETCH(QList<QPointF>, moves);
    QFETCH(QRectF, band);
    QFETCH(bool, zooms);
    ZoomDrag drag(origin);
    // The area limits the band: a pointer at (500, -40) counts as (110, 20), which from (20, 30)
    // gives a band 90 wide and 10 high.
    for (const QPointF& pointer : moves)
        drag.extendTo(pointer, QRectF(10, 20, 100, 100));
    QCOMPARE(drag.band(), band);
    QCOMPARE(drag.zooms(), zooms);
}

// Runs without an application object, which suffices while the rules use no widgets and no event
// loop.
QTEST_APPLESS_MAIN(tst_ChartRules)
#include "tst_chart_rules.moc"
