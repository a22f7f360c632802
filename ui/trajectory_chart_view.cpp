#include "trajectory_chart_view.h"

#include <QChart>
#include <QLineSeries>

TrajectoryChartView::TrajectoryChartView(QWidget* parent) : QChartView(new QChart(), parent) {}

void TrajectoryChartView::addSeries(QLineSeries* line) { chart()->addSeries(line); }
