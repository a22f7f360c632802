#pragma once

#include <QList>
#include <QPointF>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/charts/fan_style.h"
#include "ui/charts/trajectory_chart_view.h"

namespace markov {
struct FanStep;
}

// The analysis window's chart: a fan of simulated futures as two shaded bands (5-95 % and 25-75 %)
// with the median, the exact expected running sum and the real series' running sum as lines. Lines, axes
// and zoom are the trajectory chart's; the bands are painted under the lines, thinned per pixel column
// as the lines are (each column shows the lowest low and the highest high of its steps). Pens, fills and
// names are fan_style's, which the legend shares. The real series
// may have tens of millions of points, too many for Qt Charts to hold twice: its line holds only the
// points that draw it at the range and width shown (line_decimation::stepPoints), redone when either
// changes.
class FanChartView : public TrajectoryChartView {
    Q_OBJECT
  public:
    explicit FanChartView(QWidget* parent = nullptr);

    // Shows the fan of `steps` (step 1 first; step 0 is 0 for every path), the expected running sum for
    // steps 0.. and the real series' running sum for points 0..; an empty one is left out. `real` is
    // read, not copied: it must stay as it is until the next showFan or clearFan.
    // The fan and its expectation start at `origin` (step 0 at x = origin.x(), every value raised by
    // origin.y()), for a forecast from the real series' last point. `inside` (bits 0 and 1: the real sum
    // inside the 25-75 % and the 5-95 % band at step n + 1) marks, in a strip along the plot's foot, the
    // steps where the real sum is outside; it is read, not copied, as `real` is.
    void showFan(const std::vector<markov::FanStep>& steps, const std::vector<double>& expected,
                 std::span<const double> real, QPointF origin = {},
                 std::span<const std::uint8_t> inside = {});
    void clearFan();

    // The strip's height in pixels.
    static constexpr int kStripHeight = 6;

    // The lines shown, for tests: p5, p25, p50, p75, p95, expected and real, the empty ones absent.
    QList<QLineSeries*> lines() const;

    // The axes' titles.
    static QString stepTitle();
    static QString sumTitle();

    // "<the line's name>, krok <x>: <y>", the numbers as pointTip prints them.
    QString tipOf(const NearPoint& near) const override;

  protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Gives the real line the points that draw it at the range and width shown, if these changed.
    void thinRealLine();

    void paintBand(QPainter& painter, const std::vector<double>& low, const std::vector<double>& high,
                   const QBrush& fill) const;
    void paintStrip(QPainter& painter, const QRectF& plot) const;

    std::vector<double> low5_, high95_, low25_, high75_;  // per step from 0
    double originX_ = 0.0;                                // the x of step 0
    std::span<const std::uint8_t> inside_;                // held by the caller
    std::span<const double> real_;                        // the real series, held by the caller
    QLineSeries* realLine_ = nullptr;
    struct Thinned {
        double x0 = 0;
        double x1 = 0;
        int columns = 0;
        bool operator==(const Thinned&) const = default;
    };
    Thinned thinned_;  // what the real line's points were chosen for
};
