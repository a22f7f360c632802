#pragma once

#include <QChartView>

class QLineSeries;

// The trajectory chart: a chart view whose axes always cover every point of every line.
class TrajectoryChartView : public QChartView {
    Q_OBJECT
public:
    explicit TrajectoryChartView(QWidget* parent = nullptr);

    // Adds `line` (owned by the chart from then on) as the chart's last line, attached to both axes.
    // Points appended to it later are covered by the axes at the next paint.
    void addSeries(QLineSeries* line);
};
