#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <vector>

#include "ui/charts/trajectory_chart_view.h"

namespace markov {
struct FanStep;
}

// The analysis window's chart: a fan of simulated futures as two shaded bands (5-95 % and 25-75 %)
// with the median, the exact expected running sum and the real series' running sum as lines. Lines, axes
// and zoom are the trajectory chart's; the bands are painted under the lines, thinned per pixel column
// as the lines are (each column shows the lowest low and the highest high of its steps).
class FanChartView : public TrajectoryChartView {
    Q_OBJECT
  public:
    explicit FanChartView(QWidget* parent = nullptr);

    // Shows the fan of `steps` (step 1 first; step 0 is 0 for every path), the expected running sum for
    // steps 0.. and the real series' running sum for points 0..; an empty one is left out.
    void showFan(const std::vector<markov::FanStep>& steps, const std::vector<double>& expected,
                 const std::vector<double>& real);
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

  private:
    void paintBand(QPainter& painter, const std::vector<double>& low, const std::vector<double>& high,
                   const QColor& colour) const;

    std::vector<double> low5_, high95_, low25_, high75_;  // per step from 0
};
