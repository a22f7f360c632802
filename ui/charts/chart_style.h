#pragma once

// The look of the program's charts, shared by the chart a view shows and the one that holds its data.

class QChart;
class QValueAxis;

namespace chart_style {

// Styles `chart` as the program's charts look (the window's button face behind black axes and dotted
// grid lines, no title, no legend, no shadow) and adds `x` at its bottom and `y` at its left. Mark labels
// take the user's decimal separator, without digit grouping.
void styleChart(QChart* chart, QValueAxis* x, QValueAxis* y);

}  // namespace chart_style
