#pragma once

#include <QRect>
#include <QWidget>

#include "ui/charts/fan_style.h"

class QPainter;

// The fan chart's legend: a swatch of each part drawn as the chart draws it (a band as a patch between
// its edges, a line as a stretch of it in its pen, a strip mark as a piece of the strip) beside its
// name. The entries stand in a grid of as many columns as the width holds, never broken inside one.
class FanLegend : public QWidget {
    Q_OBJECT
  public:
    explicit FanLegend(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Where `part`'s swatch is drawn at the widget's present width.
    QRect swatchRect(fan_style::Part part) const;
    // The number of columns the entries take at `width`.
    int columnsAt(int width) const;

    static constexpr int kSwatchWidth = 28;
    static constexpr int kSwatchHeight = 12;

    // Paints `part`'s swatch into `box` as the chart draws that part.
    static void paintSwatch(QPainter& painter, const QRect& box, fan_style::Part part);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Grid {
        int columns = 1;
        QList<int> widths;  // of each column
        int width = 0;      // of them all, with the spacing between
    };
    Grid gridOf(int columns) const;
    Grid gridAt(int width) const;
    int entryWidth(fan_style::Part part) const;
    int rowHeight() const;
    QRect entryRect(const Grid& grid, std::size_t index) const;
};
