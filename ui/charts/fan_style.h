#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>
#include <array>

// The fan chart's look and the names of its parts, in one place: the chart draws with these pens and
// brushes, the legend paints its swatches with the same, and the tooltip and the legend name the parts
// with these words.
namespace fan_style {

// What the fan chart draws, in the legend's order.
enum class Part { OuterBand, InnerBand, Median, Expected, Real, Outside50, Outside90 };
inline constexpr std::array kParts = {Part::OuterBand, Part::InnerBand, Part::Median,   Part::Expected,
                                      Part::Real,      Part::Outside50, Part::Outside90};

// A band's or a strip mark's fill; Qt::NoBrush for a line.
QBrush fill(Part part);
// A line's pen, or the pen of a band's edges; Qt::NoPen for a strip mark.
QPen pen(Part part);
// True for the parts drawn as areas (the bands and the strip's marks), false for the lines.
bool isPatch(Part part);
// The part's name in the legend.
QString legendName(Part part);

// The chart's lines from the bottom up: the five quantiles of the paths, the expected running sum and
// the real series' running sum.
struct Line {
    QString id;   // the line's series name, for finding it
    QString tip;  // what its tooltip calls it
    QPen pen;
};
const std::array<Line, 7>& lines();
// The tooltip's name for the line whose series is named `id`; empty for an unknown one.
QString tipName(const QString& id);

}  // namespace fan_style
