#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <span>
#include <vector>

#include "ui/charts/trajectory_chart_view.h"

namespace markov {
struct FanStep;
}

// The analysis window's chart: a fan of simulated futures as two shaded bands (5-95 % and 25-75 %)
// with the median, the exact expected running sum and the real series' running sum as lines. Lines, axes
// and zoom are the trajectory chart's; the bands are painted under the lines, thinned per pixel column
// as the lines are (each column shows the lowest low and the highest high of its steps). The real series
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
    void showFan(const std::vector<markov::FanStep>& steps, const std::vector<double>& expected,
                 std::span<const double> real);
    void clearFan();

    static QColor outerBandColour();
    static QColor innerBandColour();
    static QColor medianColour();
    static QColor expectedColour();
    static QColor realColour();

    // The lines shown, for tests: p5, p25, p50, p75, p95, expected and real, the empty ones absent.
    QList<QLineSeries*> lines() const;

  protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Gives the real line the points that draw it at the range and width shown, if these changed.
    void thinRealLine();

    void paintBand(QPainter& painter, const std::vector<double>& low, const std::vector<double>& high,
                   const QColor& colour) const;

    std::vector<double> low5_, high95_, low25_, high75_;  // per step from 0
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
