#pragma once

// What the trajectory chart's axes show: a range that covers the values seen, and marks at round
// intervals that stay readable at any window size.

#include <QSize>
#include <Qt>
#include <limits>
#include <utility>

class QValueAxis;

namespace axis_ticks {

// The smallest and largest finite value seen, empty (lo > hi) when there is none.
struct Interval {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v);  // a value that is not finite is left out
    void add(const Interval& other);
    bool empty() const { return lo > hi; }
};

// The range an axis shows for `values`: exactly lo..hi, except where that is no range. A single value v
// gets v - d .. v + d with d = max(1, |v| / 100), so the point sits in the middle with marks around it;
// no value at all gets -1..1, the origin in the middle, which is where every line starts. Values of both
// signs so far apart that the span exceeds the largest double (which Qt Charts cannot lay out) are shown
// only within half the largest double either side of zero.
std::pair<double, double> displayRange(const Interval& values);

// Shows `range` on `axis`, which runs along `orientation` of a chart view `viewSize` large, marked at
// multiples of a 1, 2 or 5 x 10^k interval, about one mark per room a mark and its label need. Where the
// range is too narrow for the doubles to step through, only its ends are marked.
void applyAxisRange(QValueAxis* axis, std::pair<double, double> range, Qt::Orientation orientation,
                    QSize viewSize);

}  // namespace axis_ticks
