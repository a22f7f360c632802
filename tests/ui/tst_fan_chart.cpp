// The fan chart's own look: its axes' titles, its legend's swatches drawn as the chart draws each part,
// and its tooltip naming the line under the pointer.

#include <QApplication>
#include <QChart>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QImage>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>
#include <vector>

#include "model/fan_simulation.h"
#include "ui/charts/fan_chart_view.h"
#include "ui/charts/fan_legend.h"
#include "ui/charts/fan_style.h"

using fan_style::Part;
Q_DECLARE_METATYPE(fan_style::Part)

namespace {

// `count` steps whose quantiles stay at `base` + -10, -5, 0, 5, 10 from step 1 on.
std::vector<markov::FanStep> flatFan(std::size_t count, double base) {
    std::vector<markov::FanStep> steps(count);
    for (markov::FanStep& step : steps)
        step.quantiles = {base - 10, base - 5, base, base + 5, base + 10};
    return steps;
}

// The chart the view shows (not its data chart): the one that is laid out and drawn.
QChart* shownChart(FanChartView& view) {
    for (QGraphicsItem* item : view.scene()->items()) {
        if (auto* chart = dynamic_cast<QChart*>(item); chart && chart != view.chart()) return chart;
    }
    return nullptr;
}

// Where the point (x, y) is drawn in the view's viewport, by the ranges on the data chart's axes.
QPointF drawnAt(const FanChartView& view, QPointF value) {
    const auto* x = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Horizontal).first());
    const auto* y = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Vertical).first());
    const QRectF plot = view.plotArea();
    return {plot.left() + (value.x() - x->min()) / (x->max() - x->min()) * plot.width(),
            plot.bottom() - (value.y() - y->min()) / (y->max() - y->min()) * plot.height()};
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

}  // namespace

class tst_FanChart : public QObject {
    Q_OBJECT

  private slots:
    // The titles are on the axes the window shows, and drawn.
    void axesCarryTheirTitles() {
        FanChartView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showFan(flatFan(20, 0), {}, {});
        QChart* shown = shownChart(view);
        QVERIFY(shown);
        for (const auto& [alignment, title] : {std::pair{Qt::Horizontal, QStringLiteral("krok")},
                                               std::pair{Qt::Vertical, QStringLiteral("suma zmian")}}) {
            const auto axes = shown->axes(alignment);
            QCOMPARE(axes.size(), 1);
            QCOMPARE(axes.first()->titleText(), title);
            QVERIFY(axes.first()->isTitleVisible());
        }
        // The titles take room: the plot leaves more than the labels' width and height free.
        const QRectF plot = view.plotArea();
        QVERIFY(plot.bottom() < view.height() - 2 * view.fontMetrics().height());
        QVERIFY(plot.left() > 2 * view.fontMetrics().height());
    }

    // Each line's swatch is a stretch of that line in its pen and nothing more: a solid line fills the
    // pen's width in rows, the dashed one shows the pen's dashes and gaps.
    void lineSwatchesAreDrawnWithTheLinesPens_data() {
        QTest::addColumn<Part>("part");
        QTest::addColumn<QString>("line");
        QTest::addRow("median") << Part::Median << QStringLiteral("p50");
        QTest::addRow("expected") << Part::Expected << QStringLiteral("expected");
        QTest::addRow("real") << Part::Real << QStringLiteral("real");
    }
    void lineSwatchesAreDrawnWithTheLinesPens() {
        QFETCH(Part, part);
        QFETCH(QString, line);
        // The pen the chart gives the line.
        FanChartView view;
        const std::vector<double> real = {0, 1, 2};
        view.showFan(flatFan(5, 0), {0, 0, 0, 0, 0, 0}, real);
        QPen pen;
        for (const QLineSeries* series : view.lines()) {
            if (series->name() == line) pen = series->pen();
        }
        QCOMPARE(pen, fan_style::pen(part));

        FanLegend legend;
        legend.resize(900, legend.heightForWidth(900));
        const QImage image = legend.grab().toImage();
        const QRect box = legend.swatchRect(part);
        const QColor face = QApplication::palette().color(QPalette::Button);
        QList<int> rows;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            int inked = 0;
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel == face) continue;
                QCOMPARE(pixel, pen.color());
                ++inked;
            }
            if (inked > 0) rows << y;
        }
        QCOMPARE(rows.size(), qRound(pen.widthF()));
        if (pen.style() == Qt::SolidLine) {
            for (int x = box.left(); x <= box.right(); ++x)
                QCOMPARE(image.pixelColor(x, rows.front()), pen.color());
            return;
        }
        // Dashes and gaps as long as the pen's pattern says, from the swatch's left edge.
        const QList<qreal> pattern = pen.dashPattern();
        int x = box.left();
        for (qsizetype k = 0; k < pattern.size() && x <= box.right(); ++k) {
            const bool dash = k % 2 == 0;
            const int length = qRound(pattern[k] * pen.widthF());
            for (int i = 0; i < length && x <= box.right(); ++i, ++x)
                QCOMPARE(image.pixelColor(x, rows.front()) == pen.color(), dash);
        }
    }

    // A band's swatch is the colour the band has in the chart (the inner band over the outer, as it lies),
    // between its edges in the edge lines' pen; a strip mark's is a piece of the strip in its colour.
    void patchSwatchesAreDrawnAsTheChartDrawsThem() {
        FanChartView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showFan(flatFan(40, 0), {}, {});
        const QImage chart = view.grab().toImage();
        FanLegend legend;
        legend.resize(900, legend.heightForWidth(900));
        const QImage swatches = legend.grab().toImage();

        // Inside each band, between two lines, away from step 0 and off the grid lines.
        for (const auto& [part, y] : {std::pair{Part::OuterBand, 7.7}, std::pair{Part::InnerBand, 2.7}}) {
            const QColor inChart = chart.pixelColor(drawnAt(view, QPointF(33.3, y)).toPoint());
            const QRect box = legend.swatchRect(part);
            QVERIFY2(near(swatches.pixelColor(box.center()), inChart),
                     qPrintable(swatches.pixelColor(box.center()).name() + u' ' + inChart.name()));
            // The edges' pen is translucent, as the band is: laid over the patch.
            const QColor pen = fan_style::pen(part).color();
            const QColor inside = swatches.pixelColor(box.center());
            const double a = pen.alphaF();
            const QColor edge = QColor::fromRgbF(pen.redF() * a + inside.redF() * (1 - a),
                                                 pen.greenF() * a + inside.greenF() * (1 - a),
                                                 pen.blueF() * a + inside.blueF() * (1 - a));
            for (const int y : {box.top(), box.bottom()}) {
                QVERIFY2(near(swatches.pixelColor(box.left() + 3, y), edge),
                         qPrintable(swatches.pixelColor(box.left() + 3, y).name() + u' ' + edge.name()));
            }
        }
        const QColor face = QApplication::palette().color(QPalette::Button);
        for (const Part part : {Part::Outside50, Part::Outside90}) {
            const QRect box = legend.swatchRect(part);
            const QColor mark = fan_style::fill(part).color();
            QCOMPARE(swatches.pixelColor(box.center().x(), box.bottom()), mark);
            QCOMPARE(swatches.pixelColor(box.center().x(), box.bottom() + 1 - FanChartView::kStripHeight),
                     mark);
            QCOMPARE(swatches.pixelColor(box.center().x(), box.bottom() - FanChartView::kStripHeight), face);
        }
    }

    // The legend keeps each entry whole: at any width its entries stand in full columns, and a narrower
    // legend only takes more rows.
    void legendEntriesStayWhole() {
        FanLegend legend;
        int rows = 0;
        for (const int width : {2000, 900, 600, 480, 300, 100}) {
            legend.resize(width, legend.heightForWidth(width));
            const int columns = legend.columnsAt(width);
            QVERIFY(columns >= 1);
            const int height = legend.heightForWidth(width);
            QVERIFY2(height >= rows, qPrintable(QString::number(width)));
            rows = height;
            // Each swatch inside the widget, none overlapping another.
            QList<QRect> seen;
            for (const Part part : fan_style::kParts) {
                const QRect box = legend.swatchRect(part);
                QVERIFY(QRect(0, 0, std::max(width, legend.minimumSizeHint().width()), height).contains(box));
                for (const QRect& other : seen)
                    QVERIFY(!other.intersects(box));
                seen << box;
            }
        }
        QCOMPARE(legend.columnsAt(2000), int(fan_style::kParts.size()));
        QCOMPARE(legend.columnsAt(1), 1);
    }

    // Resting on a point shows the line's name, its step and its value, as the window prints numbers,
    // with the decimal separator of the axes.
    void tooltipNamesTheLine_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("tip");
        const QLocale c = QLocale::c();
        const QLocale polish(QLocale::Polish);
        QTest::addRow("median") << c << QPointF(997, 716.75) << QStringLiteral("mediana, krok 997: 716.75");
        QTest::addRow("median, comma")
            << polish << QPointF(997, 716.75) << QStringLiteral("mediana, krok 997: 716,75");
        QTest::newRow("95 percent") << c << QPointF(990, 726.75)
                                    << QStringLiteral("kwantyl 95 %, krok 990: 726.75");
        QTest::newRow("5 percent") << c << QPointF(985, 706.75)
                                   << QStringLiteral("kwantyl 5 %, krok 985: 706.75");
        QTest::addRow("real") << c << QPointF(970, 485) << QStringLiteral("suma rzeczywista, krok 970: 485");
    }
    void tooltipNamesTheLine() {
        QFETCH(QLocale, locale);
        QFETCH(QPointF, point);
        QFETCH(QString, tip);
        FanChartView view;
        view.resize(700, 450);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.chart()->setLocale(locale);
        // A forecast of 20 steps from the real series' last point, 980; the real series flat but for one
        // point, so that its neighbours a fraction of a pixel away are not as near.
        std::vector<double> real(981, 0.0);
        real[970] = 485;
        real[980] = 490;
        view.showFan(flatFan(20, 716.75 - 490), {}, real, QPointF(980, 490));
        QApplication::processEvents();
        view.viewport()->repaint();
        const QPoint at = drawnAt(view, point).toPoint();
        QHelpEvent rest(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &rest);
        QCOMPARE(QToolTip::text(), tip);
        QToolTip::hideText();
    }
};

QTEST_MAIN(tst_FanChart)
#include "tst_fan_chart.moc"
