#include <QApplication>
#include <QChart>
#include <QLineSeries>
#include <QPalette>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>

#include "tests/ui/chart_access.h"
#include "ui/charts/line_decimation.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/unit2.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMaxDouble = std::numeric_limits<double>::max();

using Points = QList<QPointF>;

struct Range {
    double lo;
    double hi;
    bool operator==(const Range&) const = default;
};

char* toString(const Range& r) {
    return QTest::toString(QStringLiteral("%1..%2").arg(r.lo, 0, 'g', 17).arg(r.hi, 0, 'g', 17));
}

Range rangeOf(TrajectoryChartView* view, Qt::Orientation orientation) {
    QValueAxis* axis = chart_access::axis(view->chart(), orientation);
    return axis ? Range{axis->min(), axis->max()} : Range{kNaN, kNaN};
}

// Puts a line on the chart the way the trajectory command does: add, colour, one replace.
QLineSeries* addLine(TrajectoryChartView* view, const Points& points, const QColor& colour = QColor()) {
    auto* line = new QLineSeries();
    view->addSeries(line);
    if (colour.isValid()) line->setPen(QPen(colour, 1));
    line->replace(points);
    return line;
}

Points trajectory(int count, double (*value)(int)) {
    Points points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(i, value(i)));
    return points;
}

// A point of the plot area at fractions of its width and height from its top left.
QPoint inPlot(TrajectoryChartView* view, double fx, double fy) {
    const QRectF area = view->plotArea();
    return QPoint(qRound(area.left() + fx * area.width()), qRound(area.top() + fy * area.height()));
}

// Where a value is drawn in the viewport.
QPoint toPixel(TrajectoryChartView* view, QPointF value) {
    const QRectF area = view->plotArea();
    const Range x = rangeOf(view, Qt::Horizontal);
    const Range y = rangeOf(view, Qt::Vertical);
    return QPoint(qRound(area.left() + (value.x() - x.lo) / (x.hi - x.lo) * area.width()),
                  qRound(area.bottom() - (value.y() - y.lo) / (y.hi - y.lo) * area.height()));
}

void drag(TrajectoryChartView* view, QPoint from, QPoint to) {
    QWidget* target = view->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, (from + to) / 2);
    QTest::mouseMove(target, to);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

void rightClick(TrajectoryChartView* view, QPoint at) {
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
}

int pixelsOf(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) ++count;
    return count;
}

// A shown chart window whose chart has settled, for the tests that click or look at it.
struct ShownForm {
    TForm2 form;
    TrajectoryChartView* view = form.Chart1;
    ShownForm() {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("chart window not exposed");
        QTRY_VERIFY(!view->plotArea().isEmpty());
    }
};

// How many pixel columns of `area` hold the colour.
int columnsWith(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        if (pixelsOf(image, QRect(x, area.top(), 1, area.height()), colour) > 0) ++count;
    return count;
}

// The colour covering most of `area`.
QRgb commonest(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    QRgb best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(best)) best = it.key();
    return best;
}

// What line_decimation::columnPoints keeps of an ascending line, found the slow way: each point's column
// on its own, then per column its first, lowest, highest and last point of finite y (the first of equal
// ones), or all of them in a column of few points; beyond the columns the nearest finite point each side.
Points pointsByColumn(const Points& points, double x0, double x1, int columns) {
    const double scale = columns / (x1 / 2 - x0 / 2);
    const auto columnOf = [&](qsizetype i) { return std::floor((points[i].x() / 2 - x0 / 2) * scale); };
    const auto finite = [&](qsizetype i) {
        return std::isfinite(points[i].x()) && std::isfinite(points[i].y());
    };
    const qsizetype n = points.size();
    Points out;
    qsizetype i = 0;
    while (i < n && columnOf(i) < 0)
        ++i;
    for (qsizetype k = i - 1; k >= 0; --k) {
        if (!finite(k)) continue;
        out.append(points[k]);
        break;
    }
    while (i < n && columnOf(i) < columns) {
        const qsizetype start = i;
        const double column = columnOf(i);
        QList<qsizetype> kept;
        for (; i < n && columnOf(i) == column; ++i)
            if (std::isfinite(points[i].y())) kept.append(i);
        if (i - start > line_decimation::kFewPoints && !kept.isEmpty()) {
            qsizetype low = kept.front();
            qsizetype high = low;
            for (qsizetype k : kept) {
                if (points[k].y() < points[low].y()) low = k;
                if (points[k].y() > points[high].y()) high = k;
            }
            kept = {kept.front(), low, high, kept.back()};
            std::sort(kept.begin(), kept.end());
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        }
        for (qsizetype k : kept)
            out.append(points[k]);
    }
    for (; i < n; ++i) {
        if (!finite(i)) continue;
        out.append(points[i]);
        break;
    }
    return out;
}

// Values that jump about without pattern, for lines whose extremes lie anywhere in a column.
double noise(int i) {
    return (i * 7919 % 1009) / 100.0 - 5;
}

#if !defined(__SANITIZE_ADDRESS__)
// While set, allocations through operator new of at least this many bytes fail: the view runs out of
// memory where its own containers grow, and Qt's small objects and its malloc'd data are left alone.
std::atomic<std::size_t> failingFrom{std::numeric_limits<std::size_t>::max()};

struct LargeAllocationsFail {
    explicit LargeAllocationsFail(std::size_t bytes) { failingFrom = bytes; }
    ~LargeAllocationsFail() { failingFrom = std::numeric_limits<std::size_t>::max(); }
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};
#endif

// noise for any step: noise's products overflow int past step 271000.
double scatter(int i) {
    return double(std::int64_t(i) * 7919 % 1009) / 100.0 - 5;
}

// The point tip's label while it shows, else nullptr.
QWidget* tipLabel() {
    if (!QToolTip::isVisible()) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    return nullptr;
}

// Moves the pointer to `at` of the view's viewport as a user does: a move of the window system's
// pointer, which Qt delivers to the widget under it and times its tooltip by. (QTest::mouseMove on a
// widget only places the cursor, which the offscreen platform reports to no one.)
void restPointer(TrajectoryChartView* view, QPoint at) {
    QWindow* window = view->window()->windowHandle();
    QTest::mouseMove(window, window->mapFromGlobal(view->viewport()->mapToGlobal(at)));
}

// Paints the view now: the plot area fits the axes' labels of the lines added since the last paint.
void settle(TrajectoryChartView* view) {
    view->viewport()->repaint();
    QCoreApplication::processEvents();
}

// Where a value is drawn in the viewport, unrounded, in a plot area and ranges already read.
QPointF exactPixel(const QRectF& area, const Range& x, const Range& y, QPointF value) {
    return {area.left() + (value.x() / 2 - x.lo / 2) * (area.width() / (x.hi / 2 - x.lo / 2)),
            area.bottom() - (value.y() / 2 - y.lo / 2) * (area.height() / (y.hi / 2 - y.lo / 2))};
}

// The same in the view as it is.
QPointF exactPixel(TrajectoryChartView* view, QPointF value) {
    return exactPixel(view->plotArea(), rangeOf(view, Qt::Horizontal), rangeOf(view, Qt::Vertical), value);
}

// TrajectoryChartView::pointNear the slow way: every point of every visible line inside the ranges
// shown, the nearest within reach, the last line's and then the first point's of equally near ones.
struct SlowHit {
    qsizetype line = -1;
    qsizetype index = -1;
};
SlowHit nearestTheSlowWay(TrajectoryChartView* view, const QList<QLineSeries*>& lines, QPointF at) {
    const QRectF area = view->plotArea();
    const Range x = rangeOf(view, Qt::Horizontal);
    const Range y = rangeOf(view, Qt::Vertical);
    SlowHit best;
    double bestSquare = TrajectoryChartView::kPointReach * TrajectoryChartView::kPointReach;
    for (qsizetype l = lines.size() - 1; l >= 0; --l) {
        if (!lines[l]->isVisible()) continue;
        const Points points = lines[l]->points();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF p = points[i];
            if (!(p.x() >= x.lo && p.x() <= x.hi && p.y() >= y.lo && p.y() <= y.hi)) continue;
            const QPointF d = exactPixel(area, x, y, p) - at;
            const double square = d.x() * d.x() + d.y() * d.y();
            if (square > bestSquare || (best.line >= 0 && square == bestSquare)) continue;
            bestSquare = square;
            best = {l, i};
        }
    }
    return best;
}

// How a line leaves the chart.
enum class Removal { RemovedThenDeleted, RemovedAndKept, Deleted, AllRemoved };

}  // namespace

Q_DECLARE_METATYPE(Range)
Q_DECLARE_METATYPE(Removal)

// AddressSanitizer brings an operator new of its own, whose blocks this delete could not free.
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) {
    if (size >= failingFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#endif

class tst_TForm2 : public QObject {
    Q_OBJECT
  private slots:
    void window();
    void chartFollowsResize();
    void shownWhereDefined();
    void chartSettings();
    void lineDefaults();
    void ranges_data();
    void ranges();
    void replacePointsIsAReplace_data();
    void replacePointsIsAReplace();
    void linesKeepAllPoints();
    void zoomByDrag_data();
    void zoomByDrag();
    void zoomSurvivesNewLinesAndUndoCoversThem();
    void zoomSurvivesCloseAndResize();
    void zoomInsideZoomUndoesToFullExtent();
    void renderedLineColours();
    void denseLineShowsEveryExtreme();
    void pointsAppendedAfterAPaintAreDrawn();
    void removedLineLeavesTheChart_data();
    void removedLineLeavesTheChart();
    void paintOutOfMemoryKeepsLinesUntilTheNext();
    void columnPointsAreEachColumnsExtremes_data();
    void columnPointsAreEachColumnsExtremes();
    void zoomedViewDrawsLinesCrossingIt_data();
    void zoomedViewDrawsLinesCrossingIt();
    void restingOnALineShowsItsPoint();
    void tipOfTheTopLineAndOnlyOfVisibleOnes();
    void tipTextsAreTheWindowsNumbers();
    void pointNearIsTheNearestPoint_data();
    void pointNearIsTheNearestPoint();
};

void tst_TForm2::window() {
    TForm2 form;
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("Trajektoria"));
    QCOMPARE(form.objectName(), QStringLiteral("Form2"));
    QCOMPARE(form.geometry(), QRect(433, 205, 522, 390));
    // Sizeable: nothing pins the size.
    QVERIFY(form.minimumSize().width() < 522 && form.minimumSize().height() < 390);
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(!form.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));

    QVERIFY(form.Chart1 != nullptr);
    QCOMPARE(form.Chart1->objectName(), QStringLiteral("Chart1"));
    QCOMPARE(form.findChild<TrajectoryChartView*>(QStringLiteral("Chart1")), form.Chart1);
}

void tst_TForm2::chartFollowsResize() {
    ShownForm shown;
    QCOMPARE(shown.view->geometry(), shown.form.rect());
    const QRectF before = shown.view->plotArea();

    shown.form.resize(800, 600);
    QTRY_COMPARE(shown.view->geometry(), QRect(0, 0, 800, 600));
    QTRY_VERIFY(shown.view->plotArea().width() > before.width() + 200);
    QVERIFY(shown.view->plotArea().height() > before.height() + 150);

    shown.form.resize(300, 200);
    QTRY_COMPARE(shown.view->geometry(), QRect(0, 0, 300, 200));
}

void tst_TForm2::shownWhereDefined() {
    // A dialog with a parent is centred over it unless told where to go; this one is told.
    QWidget owner;
    owner.setGeometry(20, 20, 900, 700);
    owner.show();
    TForm2 form(&owner);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.geometry(), QRect(433, 205, 522, 390));
}

void tst_TForm2::chartSettings() {
    TForm2 form;
    QChart* chart = form.Chart1->chart();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);

    QVERIFY(chart->title().isEmpty());
    QVERIFY(!chart->legend()->isVisible());
    QCOMPARE(chart->backgroundBrush().color(), buttonFace);
    QVERIFY(chart->isPlotAreaBackgroundVisible());
    QCOMPARE(chart->plotAreaBackgroundBrush().color(), buttonFace);
    const QPen frame = chart->plotAreaBackgroundPen();
    QCOMPARE(frame.color(), QColor(Qt::black));
    QCOMPARE(frame.style(), Qt::SolidLine);
    QCOMPARE(frame.width(), 1);

    QCOMPARE(chart->axes().size(), 2);
    const struct {
        Qt::Orientation orientation;
        Qt::Alignment side;
    } axes[] = {{Qt::Horizontal, Qt::AlignBottom}, {Qt::Vertical, Qt::AlignLeft}};
    for (const auto& expected : axes) {
        QValueAxis* axis = chart_access::axis(chart, expected.orientation);
        QVERIFY(axis != nullptr);
        QCOMPARE(axis->alignment(), expected.side);
        QVERIFY(axis->isVisible());
        QVERIFY(!axis->isTitleVisible() || axis->titleText().isEmpty());
        QVERIFY(axis->isGridLineVisible());
        QCOMPARE(axis->gridLinePen().style(), Qt::DotLine);
        QCOMPARE(axis->gridLinePen().color(), QColor(Qt::black));
        QVERIFY(axis->labelsVisible());
    }
}

void tst_TForm2::lineDefaults() {
    TForm2 form;
    QChart* chart = form.Chart1->chart();
    QLineSeries* first = addLine(form.Chart1, {{0, 0}, {1, 2}});
    QLineSeries* second = addLine(form.Chart1, {{0, 0}, {1, -2}}, QColor(0, 0, 0x80));

    QCOMPARE(chart->series(), (QList<QAbstractSeries*>{first, second}));
    QCOMPARE(first->chart(), chart);
    // Owned by the chart: its parent chain leads there.
    QObject* owner = first->parent();
    while (owner && owner != chart)
        owner = owner->parent();
    QCOMPARE(owner, chart);
    QCOMPARE(first->pen().color(), QColor(Qt::black));
    QCOMPARE(first->pen().width(), 1);
    QCOMPARE(first->pen().style(), Qt::SolidLine);
    QCOMPARE(second->pen().color(), QColor(0, 0, 0x80));
    for (QLineSeries* line : {first, second}) {
        QVERIFY(!line->pointsVisible());
        QVERIFY(!line->pointLabelsVisible());
        QVERIFY(line->name().isEmpty());
        QCOMPARE(line->attachedAxes().size(), 2);
        QVERIFY(line->attachedAxes().contains(chart_access::axis(chart, Qt::Horizontal)));
        QVERIFY(line->attachedAxes().contains(chart_access::axis(chart, Qt::Vertical)));
    }
}

void tst_TForm2::ranges_data() {
    QTest::addColumn<QList<Points>>("lines");
    QTest::addColumn<Range>("x");
    QTest::addColumn<Range>("y");

    // Maximum from the first line, minimum from the second, x from the longer.
    QTest::addRow("lines of 21 and 51 points")
        << QList<Points>{trajectory(21, [](int i) { return i - 10.0; }),
                         trajectory(51, [](int i) { return (i % 10) * -2.5; })}
        << Range{0, 50} << Range{-22.5, 10};
    QTest::addRow("ranges grow with later lines only where they reach further")
        << QList<Points>{{{0, 0}, {10, 4}, {20, -3}}, {{0, 0}, {5, 7}}, {{0, 0}, {30, 1}}} << Range{0, 30}
        << Range{-3, 7};
    QTest::addRow("fractional values are not rounded")
        << QList<Points>{{{0, 0}, {1, 0.1234}, {2, -0.0071}}} << Range{0, 2} << Range{-0.0071, 0.1234};
    QTest::addRow("a single point at the origin") << QList<Points>{{{0, 0}}} << Range{-1, 1} << Range{-1, 1};
    QTest::addRow("a flat line") << QList<Points>{{{0, 5}, {10, 5}}} << Range{0, 10} << Range{4, 6};
    QTest::addRow("a flat line far from zero")
        << QList<Points>{{{0, -3e6}, {4, -3e6}}} << Range{0, 4} << Range{-3.03e6, -2.97e6};
    QTest::addRow("a line without points") << QList<Points>{{}} << Range{-1, 1} << Range{-1, 1};
    QTest::addRow("no line at all") << QList<Points>{} << Range{-1, 1} << Range{-1, 1};
    QTest::addRow("overflowed values are left out")
        << QList<Points>{{{0, 0}, {1, 3}, {2, kInf}, {3, -kInf}, {4, kNaN}, {5, -2}}} << Range{0, 5}
        << Range{-2, 3};
    QTest::addRow("a line that is all overflow")
        << QList<Points>{{{0, kInf}, {1, kNaN}}, {{0, 0}, {1, 1}}} << Range{0, 1} << Range{0, 1};
    QTest::addRow("values near the double limits, of one sign")
        << QList<Points>{{{0, -1e308}, {1, -1.7e308}, {2, -kInf}}} << Range{0, 2} << Range{-1.7e308, -1e308};
    QTest::addRow("values near the double limits, spanning more than a double")
        << QList<Points>{{{0, 0}, {1, 1.5e308}, {2, -1.7e308}, {3, kInf}}} << Range{0, 3}
        << Range{-kMaxDouble / 2, kMaxDouble / 2};
    QTest::addRow("a span the largest double just holds")
        << QList<Points>{{{0, -0.8e308}, {1, 0.9e308}}} << Range{0, 1} << Range{-0.8e308, 0.9e308};
}

void tst_TForm2::ranges() {
    QFETCH(QList<Points>, lines);
    QFETCH(Range, x);
    QFETCH(Range, y);

    ShownForm shown;
    for (const Points& points : lines)
        addLine(shown.view, points);

    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), x);
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), y);

    // Marks lie inside the range at a readable interval that divides their anchor.
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QValueAxis* axis = chart_access::axis(shown.view->chart(), orientation);
        if (axis->tickType() == QValueAxis::TicksFixed) {
            QCOMPARE(axis->tickCount(), 2);
            continue;
        }
        const double step = axis->tickInterval();
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        QVERIFY2(
            std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9,
            qPrintable(QString::number(step)));
        QVERIFY(axis->tickAnchor() >= axis->min() && axis->tickAnchor() <= axis->max());
        const double multiple = axis->tickAnchor() / step;
        QVERIFY(std::abs(multiple - std::round(multiple)) < 1e-6);
        const double marks = (axis->max() / 2 - axis->min() / 2) / step * 2;
        QVERIFY2(marks >= 1 && marks <= 20, qPrintable(QString::number(marks)));
    }

    // Whatever the values, the chart can still be laid out and painted.
    QCoreApplication::processEvents();
    QVERIFY(!shown.view->grab().isNull());
}

void tst_TForm2::replacePointsIsAReplace_data() {
    ranges_data();
}

// The trajectory command's way of putting the points in, the axes set before the line takes them, ends
// where a replace does: the same points, ranges, marks and picture, also when a line's points are
// replaced again.
void tst_TForm2::replacePointsIsAReplace() {
    QFETCH(QList<Points>, lines);
    ShownForm replaced;
    ShownForm viaView;
    QList<QLineSeries*> added;
    for (const Points& points : lines) {
        addLine(replaced.view, points);
        auto* line = new QLineSeries();
        viaView.view->addSeries(line);
        viaView.view->replacePoints(line, points);
        added.append(line);
    }
    if (!lines.isEmpty()) {
        const Points again = trajectory(31, [](int i) { return i * 0.5 - 4; });
        chart_access::lines(replaced.view->chart()).front()->replace(again);
        viaView.view->replacePoints(added.front(), again);
    }

    const QList<QLineSeries*> expected = chart_access::lines(replaced.view->chart());
    const QList<QLineSeries*> got = chart_access::lines(viaView.view->chart());
    QCOMPARE(got.size(), expected.size());
    for (qsizetype k = 0; k < got.size(); ++k)
        QCOMPARE(got[k]->points(), expected[k]->points());
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QCOMPARE(rangeOf(viaView.view, orientation), rangeOf(replaced.view, orientation));
        const QValueAxis* want = chart_access::axis(replaced.view->chart(), orientation);
        const QValueAxis* have = chart_access::axis(viaView.view->chart(), orientation);
        QCOMPARE(have->tickType(), want->tickType());
        QCOMPARE(have->tickCount(), want->tickCount());
        QCOMPARE(have->tickInterval(), want->tickInterval());
        QCOMPARE(have->tickAnchor(), want->tickAnchor());
    }
    QCoreApplication::processEvents();
    QCOMPARE(viaView.view->grab().toImage(), replaced.view->grab().toImage());
}

void tst_TForm2::linesKeepAllPoints() {
    ShownForm shown;
    QList<Points> given;
    for (int k = 1; k <= 3; ++k) {
        Points points;
        for (int i = 0; i <= 20000; ++i)
            points.append(QPointF(i, std::sin(i * 0.01 * k) * k));
        given.append(points);
        addLine(shown.view, points, QColor::fromHsv(k * 100, 255, 200));
    }
    drag(shown.view, inPlot(shown.view, 0.3, 0.3), inPlot(shown.view, 0.5, 0.6));
    QVERIFY(shown.view->isZoomed());
    shown.form.resize(700, 500);
    QTRY_VERIFY(!shown.view->grab().isNull());

    const QList<QLineSeries*> lines = chart_access::lines(shown.view->chart());
    QCOMPARE(lines.size(), given.size());
    for (int k = 0; k < given.size(); ++k)
        QCOMPARE(lines[k]->points(), given[k]);
}

void tst_TForm2::zoomByDrag_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("zooms");

    QTest::addRow("down and right") << QPointF(0.2, 0.25) << QPointF(0.6, 0.75) << true;
    QTest::addRow("up and left") << QPointF(0.6, 0.75) << QPointF(0.2, 0.25) << true;
    QTest::addRow("past the plot area's edge") << QPointF(0.5, 0.5) << QPointF(1.5, 1.5) << true;
    QTest::addRow("a click") << QPointF(0.5, 0.5) << QPointF(0.5, 0.5) << false;
    QTest::addRow("a flat stroke") << QPointF(0.2, 0.5) << QPointF(0.8, 0.5) << false;
    QTest::addRow("starting outside the plot area") << QPointF(-0.2, 0.5) << QPointF(0.6, 0.8) << false;
}

void tst_TForm2::zoomByDrag() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, zooms);

    ShownForm shown;
    addLine(shown.view, trajectory(101, [](int i) { return i * 2.0 - 50; }));
    const Range fullX = rangeOf(shown.view, Qt::Horizontal);
    const Range fullY = rangeOf(shown.view, Qt::Vertical);
    QCOMPARE(fullX, (Range{0, 100}));
    QCOMPARE(fullY, (Range{-50, 150}));

    drag(shown.view, inPlot(shown.view, from.x(), from.y()), inPlot(shown.view, to.x(), to.y()));
    QCOMPARE(shown.view->isZoomed(), zooms);
    const Range x = rangeOf(shown.view, Qt::Horizontal);
    const Range y = rangeOf(shown.view, Qt::Vertical);
    if (!zooms) {
        QCOMPARE(x, fullX);
        QCOMPARE(y, fullY);
        return;
    }
    // The new ranges are what the rectangle covered, to within a pixel.
    const double left = std::clamp(std::min(from.x(), to.x()), 0.0, 1.0);
    const double right = std::clamp(std::max(from.x(), to.x()), 0.0, 1.0);
    const double top = std::clamp(std::min(from.y(), to.y()), 0.0, 1.0);
    const double bottom = std::clamp(std::max(from.y(), to.y()), 0.0, 1.0);
    const double pixelX = 100 / shown.view->plotArea().width();
    const double pixelY = 200 / shown.view->plotArea().height();
    QVERIFY2(std::abs(x.lo - 100 * left) < 2 * pixelX, qPrintable(QString::number(x.lo)));
    QVERIFY2(std::abs(x.hi - 100 * right) < 2 * pixelX, qPrintable(QString::number(x.hi)));
    QVERIFY2(std::abs(y.hi - (150 - 200 * top)) < 2 * pixelY, qPrintable(QString::number(y.hi)));
    QVERIFY2(std::abs(y.lo - (150 - 200 * bottom)) < 2 * pixelY, qPrintable(QString::number(y.lo)));
}

void tst_TForm2::zoomSurvivesNewLinesAndUndoCoversThem() {
    ShownForm shown;
    addLine(shown.view, trajectory(21, [](int i) { return i * 1.0; }));
    drag(shown.view, inPlot(shown.view, 0.25, 0.25), inPlot(shown.view, 0.75, 0.75));
    QVERIFY(shown.view->isZoomed());
    const Range zoomedX = rangeOf(shown.view, Qt::Horizontal);
    const Range zoomedY = rangeOf(shown.view, Qt::Vertical);
    QVERIFY(zoomedX.lo > 0 && zoomedX.hi < 20);

    addLine(shown.view, trajectory(51, [](int i) { return -3.0 * i; }), Qt::red);
    QLineSeries* third = addLine(shown.view, {}, Qt::blue);
    third->append(QPointF(60, 100));
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), zoomedX);
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), zoomedY);

    rightClick(shown.view, inPlot(shown.view, 0.5, 0.5));
    QVERIFY(!shown.view->isZoomed());
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), (Range{0, 60}));
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), (Range{-150, 100}));

    // Undo with nothing zoomed changes nothing.
    rightClick(shown.view, inPlot(shown.view, 0.5, 0.5));
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), (Range{0, 60}));
}

void tst_TForm2::zoomSurvivesCloseAndResize() {
    ShownForm shown;
    addLine(shown.view, trajectory(41, [](int i) { return std::sin(i * 0.3) * 10; }));
    drag(shown.view, inPlot(shown.view, 0.1, 0.2), inPlot(shown.view, 0.4, 0.9));
    const Range zoomedX = rangeOf(shown.view, Qt::Horizontal);
    const Range zoomedY = rangeOf(shown.view, Qt::Vertical);

    // Closed by its close box and shown modally again, as the trajectory command does.
    shown.form.close();
    QVERIFY(!shown.form.isVisible());
    QTimer::singleShot(0, &shown.form, [&] {
        QVERIFY(shown.form.isVisible());
        shown.form.resize(640, 480);
        QTRY_COMPARE(shown.view->size(), QSize(640, 480));
        shown.form.close();
    });
    shown.form.exec();
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), zoomedX);
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), zoomedY);
    QVERIFY(shown.view->isZoomed());
}

void tst_TForm2::zoomInsideZoomUndoesToFullExtent() {
    ShownForm shown;
    addLine(shown.view, trajectory(201, [](int i) { return i * 0.5; }));
    drag(shown.view, inPlot(shown.view, 0.0, 0.0), inPlot(shown.view, 0.5, 0.5));
    const Range first = rangeOf(shown.view, Qt::Horizontal);
    drag(shown.view, inPlot(shown.view, 0.5, 0.5), inPlot(shown.view, 1.0, 1.0));
    const Range second = rangeOf(shown.view, Qt::Horizontal);
    QVERIFY(second.lo > first.lo && second.hi <= first.hi + 1e-9);
    QVERIFY(second.hi - second.lo < (first.hi - first.lo) * 0.6);

    rightClick(shown.view, inPlot(shown.view, 0.5, 0.5));
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), (Range{0, 200}));
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), (Range{0, 100}));
}

void tst_TForm2::renderedLineColours() {
    ShownForm shown;
    const QColor first(0x80, 0, 0x80);
    const QColor second(0, 0xa0, 0x40);
    QLineSeries* recoloured = addLine(shown.view, trajectory(11, [](int i) { return i * 1.0; }), first);
    addLine(shown.view, trajectory(11, [](int i) { return 10.0 - i; }), second);
    // Overflowed points neither stop the painting nor hide the line's finite part.
    addLine(shown.view, {{0, 5}, {2, kInf}, {4, kNaN}, {10, 5}}, Qt::blue);
    // Nor does a line whose x runs backwards.
    const QColor backwards(0x20, 0x80, 0x80);
    Points reversed;
    for (int i = 0; i <= 2000; ++i)
        reversed.append(QPointF(10 - i * 0.005, 2.5 + std::sin(i * 0.01) / 2));
    addLine(shown.view, reversed, backwards);

    const QImage image = shown.view->grab().toImage();
    const QRect plot = shown.view->plotArea().toAlignedRect();
    const QRect inside = plot.adjusted(2, 2, -2, -2);
    const QRect outsideTop(0, 0, image.width(), plot.top() - 1);
    // The line running backwards reaches its later crests and troughs, not merely its ends.
    for (int i : {785, 1099, 1413}) {
        const QPoint at = toPixel(shown.view, reversed[i]);
        QVERIFY2(pixelsOf(image, QRect(at - QPoint(2, 2), QSize(5, 5)), backwards.rgb()) > 0,
                 qPrintable(QString::number(i)));
    }
    // Each line runs across the whole plot area.
    for (QRgb colour : {first.rgb(), second.rgb(), QColor(Qt::blue).rgb(), backwards.rgb()}) {
        QVERIFY2(columnsWith(image, inside, colour) > inside.width() * 9 / 10,
                 qPrintable(QString::number(colour, 16)));
        QCOMPARE(pixelsOf(image, outsideTop, colour), 0);
    }
    // The plot area's face is the button face, and a black frame runs along its top edge.
    QCOMPARE(commonest(image, inside), QApplication::palette().color(QPalette::Button).rgb() & 0xffffff);
    const int span = plot.width() - 20;
    const int topEdge = std::max({pixelsOf(image, QRect(plot.left() + 10, plot.top() - 1, span, 1), 0),
                                  pixelsOf(image, QRect(plot.left() + 10, plot.top(), span, 1), 0),
                                  pixelsOf(image, QRect(plot.left() + 10, plot.top() + 1, span, 1), 0)});
    QVERIFY2(topEdge > span * 9 / 10, qPrintable(QString::number(topEdge)));

    // A pen changed after the points is drawn too.
    const QColor later(0xc0, 0x60, 0);
    recoloured->setColor(later);
    const QImage again = shown.view->grab().toImage();
    QCOMPARE(pixelsOf(again, inside, first.rgb()), 0);
    QVERIFY(pixelsOf(again, inside, later.rgb()) > plot.width() / 2);
}

void tst_TForm2::denseLineShowsEveryExtreme() {
    // Far more points than pixel columns: a band between -0.5 and 0.5 with one spike up and one down.
    constexpr int kSpike = 123457;
    constexpr int kDip = 54321;
    Points points = trajectory(200001, [](int i) { return (i * 7919 % 13) / 12.0 - 0.5; });
    points[kSpike].setY(10);
    points[kDip].setY(-10);
    ShownForm shown;
    const QColor colour(0, 0x60, 0xc0);
    addLine(shown.view, points, colour);

    const auto check = [&](const char* view) {
        const QImage image = shown.view->grab().toImage();
        const QRect plot = shown.view->plotArea().toAlignedRect();
        const QRect top(plot.left(), plot.top(), plot.width(), 3);
        const QRect bottom(plot.left(), plot.bottom() - 3, plot.width(), 3);
        const QRect middle(plot.left() + 2, plot.center().y(), plot.width() - 4, 1);
        QVERIFY2(pixelsOf(image, top, colour.rgb()) > 0, view);
        QVERIFY2(pixelsOf(image, bottom, colour.rgb()) > 0, view);
        QVERIFY2(pixelsOf(image, middle, colour.rgb()) > middle.width() * 9 / 10, view);
    };
    check("full view");
    if (QTest::currentTestFailed()) return;

    // Zoomed into x around both extremes and y around the band, the extremes leave through the edges.
    drag(shown.view, inPlot(shown.view, 0.2, 0.45), inPlot(shown.view, 0.7, 0.55));
    QVERIFY(rangeOf(shown.view, Qt::Horizontal).lo < kDip && rangeOf(shown.view, Qt::Horizontal).hi > kSpike);
    check("zoomed");
    if (QTest::currentTestFailed()) return;

    shown.form.resize(900, 650);
    QTRY_COMPARE(shown.view->size(), QSize(900, 650));
    check("resized");
}

void tst_TForm2::pointsAppendedAfterAPaintAreDrawn() {
    // Dense enough that pixel columns take whole runs from their summaries, the appended points too.
    constexpr int kFirst = 20000;
    constexpr int kAll = kFirst + 640;
    constexpr int kSpike = kFirst + 300;
    ShownForm shown;
    const QColor colour(0x30, 0x90, 0x30);
    QLineSeries* line = addLine(shown.view, trajectory(kFirst, [](int i) { return (i % 7) * 0.1; }), colour);
    QVERIFY(!shown.view->grab().isNull());

    // Appended one by one after the first paint, with a spike among them.
    for (int i = kFirst; i < kAll; ++i)
        line->append(QPointF(i, i == kSpike ? 10.0 : (i % 7) * 0.1));
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), (Range{0, kAll - 1}));
    const QImage image = shown.view->grab().toImage();
    const QRect plot = shown.view->plotArea().toAlignedRect();
    const QRect inside = plot.adjusted(2, 2, -2, -2);
    QVERIFY(columnsWith(image, inside, colour.rgb()) > inside.width() * 9 / 10);
    const QPoint spike = toPixel(shown.view, QPointF(kSpike, 10));
    QVERIFY(pixelsOf(image, QRect(spike.x() - 2, plot.top(), 5, 3), colour.rgb()) > 0);
}

void tst_TForm2::removedLineLeavesTheChart_data() {
    QTest::addColumn<Removal>("removal");
    QTest::addRow("removed, then deleted") << Removal::RemovedThenDeleted;
    QTest::addRow("removed and kept") << Removal::RemovedAndKept;
    QTest::addRow("deleted on the chart") << Removal::Deleted;
    QTest::addRow("all removed") << Removal::AllRemoved;
}

void tst_TForm2::removedLineLeavesTheChart() {
    QFETCH(Removal, removal);
    ShownForm shown;
    QChart* chart = shown.view->chart();
    const QColor stays(0x80, 0, 0x80);
    const QColor leaves(0, 0xa0, 0x40);
    QLineSeries* first = addLine(shown.view, trajectory(101, [](int i) { return i * 0.1; }), stays);
    // Reaching further than the first both ways, and dense, so it has run summaries once painted.
    QLineSeries* wide =
        addLine(shown.view, trajectory(20001, [](int i) { return i % 2 ? 50.0 : -50.0; }), leaves);
    QVERIFY(!shown.view->grab().isNull());

    switch (removal) {
        case Removal::RemovedThenDeleted:
            chart->removeSeries(wide);
            delete wide;
            break;
        case Removal::RemovedAndKept:
            chart->removeSeries(wide);
            break;
        case Removal::Deleted:
            delete wide;
            break;
        case Removal::AllRemoved:
            chart->removeAllSeries();
            break;
    }
    const bool none = removal == Removal::AllRemoved;
    QCOMPARE(chart_access::lines(chart), none ? QList<QLineSeries*>{} : QList<QLineSeries*>{first});
    const Range leftX = none ? Range{-1, 1} : Range{0, 100};
    const Range leftY = none ? Range{-1, 1} : Range{0, 10};
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), leftX);
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), leftY);
    if (removal == Removal::RemovedAndKept) {
        // Off the chart, its changes are not the chart's.
        wide->replace(trajectory(11, [](int i) { return i * 200.0 - 1000; }));
        QCOMPARE(rangeOf(shown.view, Qt::Vertical), leftY);
    }

    const auto drawnPixels = [&](const QColor& colour) {
        const QImage image = shown.view->grab().toImage();
        return pixelsOf(image, shown.view->plotArea().toAlignedRect().adjusted(2, 2, -2, -2), colour.rgb());
    };
    QCOMPARE(drawnPixels(leaves), 0);
    QCOMPARE(drawnPixels(stays) > 0, !none);

    // A new line, a zoom and its undo go on with the lines that are left.
    const QColor later(0, 0, 0xc0);
    addLine(shown.view, trajectory(51, [](int i) { return -2.0 * i; }), later);
    const Range withLaterX{0, none ? 50.0 : 100.0};
    const Range withLaterY{-100, none ? 0.0 : 10.0};
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), withLaterX);
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), withLaterY);
    QVERIFY(drawnPixels(later) > 0);
    drag(shown.view, inPlot(shown.view, 0.2, 0.2), inPlot(shown.view, 0.6, 0.6));
    QVERIFY(shown.view->isZoomed());
    QCOMPARE(drawnPixels(leaves), 0);
    rightClick(shown.view, inPlot(shown.view, 0.5, 0.5));
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), withLaterX);
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), withLaterY);
    QCOMPARE(drawnPixels(leaves), 0);

    if (removal == Removal::RemovedAndKept) {
        // Put back, it counts and shows again.
        shown.view->addSeries(wide);
        wide->setColor(leaves);
        QCOMPARE(rangeOf(shown.view, Qt::Vertical), (Range{-1000, 1000}));
        QVERIFY(drawnPixels(leaves) > 0);
        QCOMPARE(chart_access::lines(chart).size(), 3);
    }
}

void tst_TForm2::paintOutOfMemoryKeepsLinesUntilTheNext() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("allocations cannot be made to fail beside AddressSanitizer's operator new");
#else
    // Dense, so that a redraw first summarises the line's runs: one block of over 100 kB. The ends fix
    // the ranges at -2..2 whatever the halves do.
    constexpr int kPoints = 200001;
    const auto halves = [](double left, double right) {
        Points points = trajectory(kPoints, [](int) { return 0.0; });
        for (int i = 0; i < kPoints; ++i)
            points[i].setY(i == 0 ? -2 : i == kPoints - 1 ? 2 : i < kPoints / 2 ? left : right);
        return points;
    };
    ShownForm shown;
    const QColor colour(0xb0, 0x30, 0x30);
    QLineSeries* line = addLine(shown.view, halves(-1, 1), colour);
    const auto shows = [&](QPointF value) {
        const QImage image = shown.view->grab().toImage();
        const QPoint at = toPixel(shown.view, value);
        return pixelsOf(image, QRect(at - QPoint(2, 2), QSize(5, 5)), colour.rgb()) > 0;
    };
    QVERIFY(shows(QPointF(kPoints / 4, -1)));

    line->replace(halves(1, -1));
    QCOMPARE(rangeOf(shown.view, Qt::Vertical), (Range{-2, 2}));
    {
        const LargeAllocationsFail failing(64 * 1024);
        // The paint goes on and shows the line as it was drawn before.
        QVERIFY(shows(QPointF(kPoints / 4, -1)));
        QVERIFY(!shows(QPointF(kPoints / 4, 1)));
    }
    // The next paint redraws it.
    QVERIFY(shows(QPointF(kPoints / 4, 1)));
    QVERIFY(!shows(QPointF(kPoints / 4, -1)));
#endif
}

void tst_TForm2::columnPointsAreEachColumnsExtremes_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<int>("columns");
    using line_decimation::kRunLength;

    QTest::addRow("column edges inside runs") << trajectory(5000, noise) << 0.0 << 4999.0 << 37;
    QTest::addRow("one whole run a column")
        << trajectory(kRunLength * 40, noise) << 0.0 << double(kRunLength * 40) << 40;
    QTest::addRow("a view inside the line") << trajectory(5000, noise) << 1234.5 << 3210.25 << 53;
    using line_decimation::kFewPoints;
    for (qsizetype perColumn : {kFewPoints, kFewPoints + 1})
        QTest::addRow("%d points a column", int(perColumn))
            << trajectory(int(perColumn * 30), noise) << 0.0 << double(perColumn * 30) << 30;
    QTest::addRow("more columns than points") << trajectory(10, noise) << 0.0 << 9.0 << 500;
    QTest::addRow("equal values") << trajectory(3000, [](int) { return 2.0; }) << 0.0 << 2999.0 << 17;
    QTest::addRow("no points") << Points{} << 0.0 << 1.0 << 10;

    Points overflowed = trajectory(3000, noise);
    for (qsizetype i = 0; i < overflowed.size(); ++i) {
        // Three whole runs without a finite value, and overflow scattered over column ends.
        if (i >= 10 * kRunLength && i < 13 * kRunLength) overflowed[i].setY(kNaN);
        if (i % 97 == 0) overflowed[i].setY(kInf);
        if (i % 89 == 0) overflowed[i].setY(-kInf);
    }
    QTest::addRow("overflow in runs and at column ends") << overflowed << 0.0 << 2999.0 << 29;
    QTest::addRow("overflow beside the view") << overflowed << 700.0 << 1200.0 << 31;

    Points steps;
    for (int i = 0; i < 5000; ++i)
        steps.append(QPointF(i / 50, noise(i)));
    QTest::addRow("repeated x") << steps << 0.0 << 99.0 << 64;

    Points huge;
    for (int i = 0; i < 3000; ++i)
        huge.append(QPointF(-1.6e308 + i * 1e305, noise(i) * 1e307));
    QTest::addRow("x near the double limits") << huge << -1.7e308 << 1.7e308 << 41;

    Points infiniteEnds = trajectory(2000, noise);
    infiniteEnds.front().setX(-kInf);
    infiniteEnds.back().setX(kInf);
    QTest::addRow("infinite x at both ends") << infiniteEnds << 0.0 << 1999.0 << 45;
}

void tst_TForm2::columnPointsAreEachColumnsExtremes() {
    QFETCH(Points, points);
    QFETCH(double, x0);
    QFETCH(double, x1);
    QFETCH(int, columns);
    const Points kept =
        line_decimation::columnPoints(points, line_decimation::summarise(points), x0, x1, columns);
    QCOMPARE(kept, pointsByColumn(points, x0, x1, columns));
}

void tst_TForm2::zoomedViewDrawsLinesCrossingIt_data() {
    QTest::addColumn<Points>("points");

    QTest::addRow("no point inside the view") << Points{{0, 0}, {100, 100}};
    QTest::addRow("overflow beside the view") << Points{{0, 0}, {10, kNaN}, {90, kInf}, {100, 100}};
    QTest::addRow("dense beside the view, sparse across it")
        << trajectory(20001, [](int i) { return i < 10000 ? 0.0 : 100.0; });
}

void tst_TForm2::zoomedViewDrawsLinesCrossingIt() {
    QFETCH(Points, points);
    ShownForm shown;
    const QColor colour(0xa0, 0x20, 0x60);
    addLine(shown.view, points, colour);
    // The middle of the full view, which each line crosses with no point of its own in it.
    drag(shown.view, inPlot(shown.view, 0.4, 0.4), inPlot(shown.view, 0.6, 0.6));
    QVERIFY(shown.view->isZoomed());

    const QImage image = shown.view->grab().toImage();
    const QRect inside = shown.view->plotArea().toAlignedRect().adjusted(2, 2, -2, -2);
    QVERIFY(pixelsOf(image, inside, colour.rgb()) > inside.height() / 2);
}

void tst_TForm2::restingOnALineShowsItsPoint() {
    ShownForm shown;
    shown.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shown.form));
    // Steps 0..10, values far enough apart that each point has its own few pixels.
    addLine(shown.view, trajectory(11, [](int i) { return i * i / 4.0; }), QColor(0, 0x60, 0xc0));
    QCOMPARE(rangeOf(shown.view, Qt::Horizontal), (Range{0, 10}));
    settle(shown.view);

    // Three pixels right of and two above where step 6 (value 9) is drawn.
    const QPoint point = toPixel(shown.view, {6, 9});
    const QPoint near = point + QPoint(3, -2);
    restPointer(shown.view, near);
    QTRY_VERIFY(tipLabel() != nullptr);
    QCOMPARE(QToolTip::text(), QStringLiteral("step 6: 9"));
    // Shown by the pointer, as tooltips are.
    const QPoint pointer = shown.view->viewport()->mapToGlobal(near);
    const QRect label = tipLabel()->geometry();
    QVERIFY2(QLineF(label.topLeft(), pointer).length() < 60,
             qPrintable(QStringLiteral("tip at %1,%2, pointer at %3,%4")
                            .arg(label.left())
                            .arg(label.top())
                            .arg(pointer.x())
                            .arg(pointer.y())));

    // Along the line to step 7: its tip replaces the first.
    restPointer(shown.view, toPixel(shown.view, {7, 12.25}) + QPoint(-1, 1));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("step 7: 12.25"));
    QVERIFY(tipLabel() != nullptr);

    // Away from the line, in the plot area's top left, no tip, not even after the tooltip's wait.
    restPointer(shown.view, inPlot(shown.view, 0.1, 0.1));
    QTRY_VERIFY(tipLabel() == nullptr);
    QTest::qWait(1500);
    QVERIFY(tipLabel() == nullptr);
    // Nor just out of reach of a point: 8 pixels below step 2 (the line runs flat there, and its
    // neighbours are farther).
    restPointer(shown.view, toPixel(shown.view, {2, 1}) + QPoint(0, 8));
    QTest::qWait(1500);
    QVERIFY(tipLabel() == nullptr);
    // And back on a point, after a rest elsewhere.
    restPointer(shown.view, toPixel(shown.view, {10, 25}) + QPoint(-2, 2));
    QTRY_VERIFY(tipLabel() != nullptr);
    QCOMPARE(QToolTip::text(), QStringLiteral("step 10: 25"));
    // A press (the start of a zoom) takes the tip away.
    QTest::mousePress(shown.view->viewport(), Qt::LeftButton, {}, toPixel(shown.view, {10, 25}));
    QTRY_VERIFY(tipLabel() == nullptr);
    QTest::mouseRelease(shown.view->viewport(), Qt::LeftButton, {}, toPixel(shown.view, {10, 25}));
}

void tst_TForm2::tipOfTheTopLineAndOnlyOfVisibleOnes() {
    ShownForm shown;
    shown.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shown.form));
    QLineSeries* under = addLine(shown.view, trajectory(5, [](int i) { return i * 1.0; }));
    QLineSeries* top = addLine(shown.view, trajectory(5, [](int i) { return i * 1.0; }));
    settle(shown.view);
    const QPoint at = toPixel(shown.view, {2, 2});
    auto near = shown.view->pointNear(at);
    QVERIFY(near.has_value());
    QCOMPARE(near->line, top);
    QCOMPARE(near->index, 2);
    top->setVisible(false);
    near = shown.view->pointNear(at);
    QVERIFY(near.has_value());
    QCOMPARE(near->line, under);
    restPointer(shown.view, at);
    QTRY_VERIFY(tipLabel() != nullptr);
    QCOMPARE(QToolTip::text(), QStringLiteral("step 2: 2"));
    under->setVisible(false);
    QVERIFY(!shown.view->pointNear(at).has_value());
}

void tst_TForm2::tipTextsAreTheWindowsNumbers() {
    TForm2 form;
    QCOMPARE(form.Chart1->pointTip({123, 4.5}), QStringLiteral("step 123: 4.5"));
    QCOMPARE(form.Chart1->pointTip({20000000, -0.1}), QStringLiteral("step 20000000: -0.1"));
    QCOMPARE(form.Chart1->pointTip({0, 1.0 / 3}), QStringLiteral("step 0: 0.33333333333333"));
    QCOMPARE(form.Chart1->pointTip({1, 1e300}), QStringLiteral("step 1: 1E300"));
    // With the axes' labels in a locale whose separator is a comma, so is the tip's.
    form.Chart1->chart()->setLocale(QLocale(QLocale::Polish));
    QCOMPARE(form.Chart1->pointTip({7, -15.12}), QStringLiteral("step 7: -15,12"));
}

void tst_TForm2::pointNearIsTheNearestPoint_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("zoom");

    QTest::addRow("a few points") << trajectory(21, scatter) << false;
    // Hundreds of points a pixel column: the runs' summaries decide which points are looked at.
    QTest::addRow("dense") << trajectory(300001, scatter) << false;
    QTest::addRow("dense, zoomed") << trajectory(300001, scatter) << true;
    Points overflowed = trajectory(100001, scatter);
    for (qsizetype i = 0; i < overflowed.size(); ++i) {
        if (i % 7 == 0) overflowed[i].setY(kNaN);
        if (i % 11 == 0) overflowed[i].setY(kInf);
        if (i >= 64 * 100 && i < 64 * 140) overflowed[i].setY(kNaN);
    }
    QTest::addRow("overflow") << overflowed << false;
    Points unordered = trajectory(3001, scatter);
    std::reverse(unordered.begin(), unordered.end());
    std::swap(unordered[5], unordered[2000]);
    QTest::addRow("x not ascending") << unordered << false;
}

void tst_TForm2::pointNearIsTheNearestPoint() {
    QFETCH(Points, points);
    QFETCH(bool, zoom);
    ShownForm shown;
    const QList<QLineSeries*> lines = {
        addLine(shown.view, points, QColor(0x20, 0x80, 0x20)),
        addLine(shown.view, trajectory(1001, [](int i) { return i % 3 - 1.0; }))};
    if (zoom) drag(shown.view, inPlot(shown.view, 0.3, 0.3), inPlot(shown.view, 0.5, 0.6));
    // The summaries are made at the first paint; until then every point is looked at.
    for (const bool painted : {false, true}) {
        if (painted) settle(shown.view);
        const QRectF area = shown.view->plotArea();
        // Every place of a grid over the plot area and a little beyond it, and places a few pixels
        // from points of the first line spread over it.
        QList<QPointF> places;
        for (int k = 0; k < 400; ++k)
            places.append(QPointF(area.left() - 8 + (k % 20) * (area.width() + 16) / 19.0 + 0.37,
                                  area.top() - 8 + (k / 20) * (area.height() + 16) / 19.0 + 0.21));
        for (qsizetype k = 0; k < 60; ++k) {
            const QPointF point = points[k * (points.size() - 1) / 59];
            if (std::isfinite(point.x()) && std::isfinite(point.y()))
                places.append(exactPixel(shown.view, point) + QPointF(k % 7 - 3, k % 5 - 2.5));
        }
        int found = 0;
        for (const QPointF& at : places) {
            const SlowHit slow = nearestTheSlowWay(shown.view, lines, at);
            const auto near = shown.view->pointNear(at);
            QCOMPARE(near.has_value(), slow.line >= 0);
            if (!near) continue;
            ++found;
            QCOMPARE(near->line, lines[slow.line]);
            QCOMPARE(near->index, slow.index);
            QCOMPARE(near->value, lines[slow.line]->at(int(slow.index)));
            QVERIFY(QLineF(near->position, exactPixel(shown.view, near->value)).length() < 1e-6);
        }
        // The grid meets the lines often enough to mean something.
        QVERIFY2(found > 20, qPrintable(QString::number(found)));
    }
}

QTEST_MAIN(tst_TForm2)
#include "tst_tform2.moc"
