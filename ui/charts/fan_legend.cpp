/*
 * Lays out and paints a legend as one widget without children: a grid filled row by row, each
 * column as wide as its widest entry. The layout is stored nowhere. gridAt works it out afresh
 * from a width, and heightForWidth, swatchRect and paintEvent all start from it, so the height
 * asked for and the entries painted agree at the same width. entryRect then places one entry, and
 * paintSwatch draws with the pens and fills of fan_style.
 */
#include "ui/charts/fan_legend.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "ui/charts/fan_chart_view.h"

namespace {

constexpr int kGap = 6;             // between a swatch and its name
constexpr int kColumnSpacing = 12;  // between the columns of entries
constexpr int kRowSpacing = 2;

}  // namespace

FanLegend::FanLegend(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Fewer columns mean more rows, so the height follows from the width and the layout has to be
    // told.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QStringList names;
    for (const fan_style::Part part : fan_style::kParts)
        names << fan_style::legendName(part);
    // The names are painted, not held by child labels, so a screen reader needs them as text here.
    setAccessibleDescription(names.join(QStringLiteral("; ")));
}

int FanLegend::entryWidth(fan_style::Part part) const {
    return kSwatchWidth + kGap + fontMetrics().horizontalAdvance(fan_style::legendName(part));
}

int FanLegend::rowHeight() const {
    return std::max(kSwatchHeight, fontMetrics().height());
}

// `columns` must be at least 1, since the index is divided by it. Entries go round the columns in
// turn: with 4 columns, entries 0 and 4 share column 0, which takes the wider one's width. The
// total starts as the gaps alone, here 3 * 12 = 36 pixels.
FanLegend::Grid FanLegend::gridOf(int columns) const {
    Grid grid{columns, QList<int>(columns, 0), kColumnSpacing * (columns - 1)};
    for (std::size_t i = 0; i < fan_style::kParts.size(); ++i) {
        int& widest = grid.widths[static_cast<int>(i) % columns];
        widest = std::max(widest, entryWidth(fan_style::kParts[i]));
    }
    for (const int w : grid.widths)
        grid.width += w;
    return grid;
}

FanLegend::Grid FanLegend::gridAt(int width) const {
    // The most columns whose widest entries fit side by side; one when none do.
    for (auto columns = static_cast<int>(fan_style::kParts.size()); columns > 1; --columns) {
        Grid grid = gridOf(columns);
        // Counting down from one column per entry, the first grid that fits has the most columns.
        if (grid.width <= width) return grid;
    }
    return gridOf(1);
}

int FanLegend::columnsAt(int width) const {
    return gridAt(width).columns;
}

QRect FanLegend::entryRect(const Grid& grid, std::size_t index) const {
    const int column = static_cast<int>(index) % grid.columns;
    const int row = static_cast<int>(index) / grid.columns;
    int x = 0;
    for (int c = 0; c < column; ++c)
        x += grid.widths[c] + kColumnSpacing;
    return QRect(x, row * (rowHeight() + kRowSpacing), grid.widths[column], rowHeight());
}

int FanLegend::heightForWidth(int width) const {
    const Grid grid = gridAt(width);
    const auto count = static_cast<int>(fan_style::kParts.size());
    // Rounded up, so that a partly filled last row counts: 7 entries in 4 columns give (7 + 3) / 4
    // = 2 rows, with one gap between them.
    const int rows = (count + grid.columns - 1) / grid.columns;
    return rows * rowHeight() + (rows - 1) * kRowSpacing;
}

// Half the parts, rounded up, go in the first row: (7 + 1) / 2 = 4 columns, which leaves 3 entries
// for the second.
QSize FanLegend::sizeHint() const {
    // Two rows, low under the chart.
    const int width = gridOf(static_cast<int>(fan_style::kParts.size() + 1) / 2).width;
    return QSize(width, heightForWidth(width));
}

QSize FanLegend::minimumSizeHint() const {
    const int width = gridOf(1).width;
    return QSize(width, heightForWidth(width));
}

QRect FanLegend::swatchRect(fan_style::Part part) const {
    const auto at = static_cast<std::size_t>(
        std::find(fan_style::kParts.begin(), fan_style::kParts.end(), part) - fan_style::kParts.begin());
    const QRect entry = entryRect(gridAt(width()), at);
    return QRect(entry.left(), entry.center().y() - kSwatchHeight / 2, kSwatchWidth, kSwatchHeight);
}

void FanLegend::paintSwatch(QPainter& painter, const QRect& box, fan_style::Part part) {
    using fan_style::Part;
    // Restored at the end, since paintEvent goes on to draw the name with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The chart's face behind, so that a translucent band looks as it does over the plot.
    painter.fillRect(box, QApplication::palette().color(QPalette::Button));
    switch (part) {
        case Part::InnerBand:
            // Inside the outer band, as in the chart.
            painter.fillRect(box, fan_style::fill(Part::OuterBand));
            [[fallthrough]];
        case Part::OuterBand: {
            // `part` is still InnerBand when control falls through, so the inner fill lands on the
            // outer one and the edges below take the inner band's pen.
            painter.fillRect(box, fan_style::fill(part));
            painter.setPen(fan_style::pen(part));
            painter.drawLine(box.topLeft(), box.topRight());
            painter.drawLine(box.bottomLeft(), box.bottomRight());
            break;
        }
        case Part::Outside50:
        case Part::Outside90: {
            const int h = FanChartView::kStripHeight;
            // QRect::bottom() is the last row inside the box, hence the + 1: in a box 12 high from
            // y = 0 it is 11, and a strip of 6 covers rows 6 to 11.
            painter.fillRect(QRect(box.left(), box.bottom() + 1 - h, box.width(), h), fan_style::fill(part));
            break;
        }
        case Part::Median:
        case Part::Expected:
        case Part::Real: {
            QPen pen = fan_style::pen(part);
            // A square cap, the default of a pen, would carry the line past the box at both ends.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const int y = box.center().y();
            painter.drawLine(QPoint(box.left(), y), QPoint(box.right() + 1, y));
            break;
        }
    }
    painter.restore();
}

void FanLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Grid grid = gridAt(width());
    for (std::size_t i = 0; i < fan_style::kParts.size(); ++i) {
        const fan_style::Part part = fan_style::kParts[i];
        const QRect entry = entryRect(grid, i);
        // swatchRect works out the grid again from the same width(), so the swatch and the name
        // fall in the same entry.
        paintSwatch(painter, swatchRect(part), part);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(entry.adjusted(kSwatchWidth + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         fan_style::legendName(part));
    }
}

void FanLegend::changeEvent(QEvent* event) {
    // The names' widths and the row height come from the font, so the layout has to ask for the
    // sizes again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}
