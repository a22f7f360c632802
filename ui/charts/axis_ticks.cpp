#include "ui/charts/axis_ticks.h"

#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace axis_ticks {

namespace {

// Rough room one axis mark and its label need, so marks stay readable at any window size.
constexpr double kPixelsPerMarkX = 90;
constexpr double kPixelsPerMarkY = 45;
constexpr int kLabelRoomX = 70;
constexpr int kLabelRoomY = 40;

}  // namespace

void Interval::add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

void Interval::add(const Interval& other) {
    lo = std::min(lo, other.lo);
    hi = std::max(hi, other.hi);
}

std::pair<double, double> displayRange(const Interval& values) {
    const double lo = values.lo;
    const double hi = values.hi;
    if (values.empty()) return {-1.0, 1.0};
    if (lo == hi) {
        const double d = std::max(1.0, std::abs(lo) / 100);
        return {lo - d, hi + d};
    }
    if (!std::isfinite(hi - lo)) {
        const double half = std::numeric_limits<double>::max() / 2;
        return {std::max(lo, -half), std::min(hi, half)};
    }
    return {lo, hi};
}

void applyAxisRange(QValueAxis* axis, std::pair<double, double> range, Qt::Orientation orientation,
                    QSize viewSize) {
    const auto [lo, hi] = range;
    // Marks from the view's size less the usual room for labels, not from the plot area: the plot area
    // depends on the labels, and marks chosen from it could change it back and forth.
    const bool across = orientation == Qt::Horizontal;
    const double pixels = across ? viewSize.width() - kLabelRoomX : viewSize.height() - kLabelRoomY;
    const double marks = std::max(2.0, std::floor(pixels / (across ? kPixelsPerMarkX : kPixelsPerMarkY)));
    // Halves first: the span of a range near the double limits must not overflow.
    const double raw = (hi / 2 - lo / 2) / marks * 2;
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / base;
    const double step = base * (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10);
    // Near the double limits Qt's mark search can step past them and never end: mark only the ends there.
    constexpr double kMarkLimit = 1e300;
    const bool steps = std::isfinite(step) && step > 0 && lo + step != lo && hi - step != hi &&
                       std::abs(lo) < kMarkLimit && std::abs(hi) < kMarkLimit;
    // Two fixed marks while the range changes: the old interval over the new range (or the new interval
    // over the old one) could ask the axis for millions of marks.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickCount(2);
    axis->setRange(lo, hi);
    if (!steps) return;
    axis->setTickInterval(step);
    axis->setTickAnchor(std::ceil(lo / step) * step);
    axis->setTickType(QValueAxis::TicksDynamic);
}

}  // namespace axis_ticks
