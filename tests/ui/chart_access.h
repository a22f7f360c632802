#pragma once

// What the window tests read of a chart: its lines and its value axes.

#include <QAbstractAxis>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QValueAxis>

namespace chart_access {

// The chart's lines, in the order they were added.
inline QList<QLineSeries*> lines(const QChart* chart) {
    QList<QLineSeries*> result;
    for (QAbstractSeries* series : chart->series()) {
        if (auto* line = qobject_cast<QLineSeries*>(series)) result << line;
    }
    return result;
}

// The chart's value axis along `orientation`, or nullptr.
inline QValueAxis* axis(const QChart* chart, Qt::Orientation orientation) {
    const QList<QAbstractAxis*> axes = chart->axes(orientation);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.front());
}

}  // namespace chart_access
