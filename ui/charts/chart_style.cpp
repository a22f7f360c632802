/*
 * Gives a chart its colours, margins, number format and two axes in one pass. styleChart takes the
 * fill from the application palette at the moment of the call, so a later palette change does not
 * reach a chart already styled. Both axes pass through styleAxis before they are added, and from
 * then on the chart owns them.
 */
#include "ui/charts/chart_style.h"

#include <QApplication>
#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <QPalette>
#include <QValueAxis>

namespace chart_style {

namespace {

void styleAxis(QValueAxis* axis) {
    axis->setTitleVisible(false);
    axis->setGridLineVisible(true);
    axis->setGridLinePen(QPen(Qt::black, 1, Qt::DotLine));
    axis->setMinorGridLineVisible(false);
    axis->setShadesVisible(false);
    axis->setLinePen(QPen(Qt::black, 1, Qt::SolidLine));
    axis->setLabelsBrush(Qt::black);
    // Ten significant digits hide the rounding of computed marks: 0.30000000000000004 is labelled
    // 0.3.
    axis->setLabelFormat(QStringLiteral("%.10g"));
}

}  // namespace

void styleChart(QChart* chart, QValueAxis* x, QValueAxis* y) {
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    chart->setTitle(QString());
    chart->legend()->setVisible(false);
    chart->setBackgroundBrush(buttonFace);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setPlotAreaBackgroundBrush(buttonFace);
    chart->setPlotAreaBackgroundPen(QPen(Qt::black, 1, Qt::SolidLine));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(4, 8, 12, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // Mark labels use the user's decimal separator, without digit grouping.
    QLocale labels = QLocale::system();
    labels.setNumberOptions(QLocale::OmitGroupSeparator);
    chart->setLocale(labels);
    chart->setLocalizeNumbers(true);
    styleAxis(x);
    styleAxis(y);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
}

}  // namespace chart_style
