/*
 * Reduces a line to a few points per pixel column. summarise goes over the points once;
 * columnPoints then uses the runs to find where each column starts and to take its lowest and
 * highest points. The runs must come from the very list they are passed with, since they hold
 * indices into it. stepPoints makes the same choice from bare values whose x is their index, which
 * needs no runs. In both, a column is a half-open range of indices, and the end of one is the
 * start of the next.
 */
#include "ui/charts/line_decimation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace line_decimation {

namespace {

// Both coordinates count, for an infinite x keeps the order ascending yet cannot be drawn. Inside
// the columns x lies between x0 and x1, so only y is tested there.
bool isFinite(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Lowest and highest finite y among points[from, to), as indices (-1 where there is none), taking
// whole runs from their summaries in `runs`.
void extremes(const QPointF* points, const std::vector<RunSummary>& runs, qsizetype from, qsizetype to,
              qsizetype& low, qsizetype& high) {
    low = -1;
    high = -1;
    double lowY = std::numeric_limits<double>::infinity();
    double highY = -lowY;
    // Strict comparisons keep the earliest of equal values. The two tests are separate because the
    // first finite point is both the lowest and the highest so far.
    const auto take = [&](qsizetype i, double y) {
        if (y < lowY) {
            lowY = y;
            low = i;
        }
        if (y > highY) {
            highY = y;
            high = i;
        }
    };
    const auto scan = [&](qsizetype a, qsizetype b) {
        for (qsizetype i = a; i < b; ++i)
            if (std::isfinite(points[i].y())) take(i, points[i].y());
    };
    // The range splits into loose points, whole runs and loose points again: for 70 to 300, points
    // 70 to 127 are scanned, runs 2 and 3 answer for 128 to 255, and 256 to 299 are scanned.
    // Inside a single run, as for 70 to 100, both bounds become 100 and the first scan does it
    // all.
    const qsizetype firstWhole = std::min(to, (from + kRunLength - 1) / kRunLength * kRunLength);
    const qsizetype endWhole = std::max(firstWhole, to / kRunLength * kRunLength);
    scan(from, firstWhole);
    for (qsizetype r = firstWhole / kRunLength; r < endWhole / kRunLength; ++r) {
        const RunSummary& run = runs[static_cast<std::size_t>(r)];
        // A run without a finite point still has 0 as its lowY and highY, which must not take
        // part.
        if (run.low < 0) continue;
        take(run.low, run.lowY);
        take(run.high, run.highY);
    }
    scan(endWhole, to);
}

}  // namespace

std::vector<RunSummary> summarise(const QList<QPointF>& points) {
    const QPointF* const all = points.constData();
    const qsizetype n = points.size();
    // Rounded up: 130 points make 3 runs, the last one of 2 points.
    std::vector<RunSummary> runs(static_cast<std::size_t>((n + kRunLength - 1) / kRunLength));
    for (qsizetype i = 0; i < n; ++i) {
        RunSummary& run = runs[static_cast<std::size_t>(i / kRunLength)];
        // Taken before y is tested, because the search for a column needs the x of each run, even
        // of one with no finite y.
        if (i % kRunLength == 0) run.firstX = all[i].x();
        const double y = all[i].y();
        if (!std::isfinite(y)) continue;
        if (run.low < 0 || y < run.lowY) {
            run.low = i;
            run.lowY = y;
        }
        if (run.high < 0 || y > run.highY) {
            run.high = i;
            run.highY = y;
        }
    }
    return runs;
}

QList<QPointF> columnPoints(const QList<QPointF>& points, const std::vector<RunSummary>& runs, double x0,
                            double x1, int columns) {
    const QPointF* const all = points.constData();
    const qsizetype n = points.size();
    // Column of x: (x - x0) * columns / (x1 - x0), taken in halves so that no span overflows.
    const double half0 = x0 / 2;
    // Needs x0 < x1. For 0 to 100 over 50 columns the scale is 50 / 50 = 1, and x = 3 gives 1.5,
    // which is in column 1.
    const double scale = columns / (x1 / 2 - half0);
    const auto before = [&](double x, double column) { return (x / 2 - half0) * scale < column; };
    // The first point from `from` on in `column` or a later one. It lies close to `from`, so a galloping
    // search over the runs' first x finds its run, which is then searched alone: the points are too
    // many to jump about in without missing the cache at every step.
    const auto startOf = [&](qsizetype from, double column) {
        const qsizetype count = static_cast<qsizetype>(runs.size());
        const qsizetype next = from / kRunLength + 1;  // the run after the one holding `from`
        qsizetype lo = next;
        qsizetype probe = next;
        // Probes next, next + 1, next + 2, next + 4 and so on until a run starts in the column or
        // later. From point 10, with the wanted point inside run 4, that is runs 1, 2, 3 and 5,
        // which leaves run 4 between lo and probe.
        for (qsizetype reach = 1;
             probe < count && before(runs[static_cast<std::size_t>(probe)].firstX, column); reach *= 2) {
            lo = probe + 1;
            probe = next + reach;
        }
        probe = std::min(probe, count);
        const auto startsBefore = [&](const RunSummary& run) { return before(run.firstX, column); };
        // The - 1 steps back to the last run that starts before the column, since the column may
        // begin inside it. If it does not, the search below stops at that run's end, which is the
        // next run's first point.
        const qsizetype run =
            std::partition_point(runs.begin() + lo, runs.begin() + probe, startsBefore) - runs.begin() - 1;
        // In the run that holds `from`, the points before `from` belong to earlier columns and
        // must not be found again.
        const qsizetype first = std::max(from, run * kRunLength);
        const qsizetype last = std::min(n, (run + 1) * kRunLength);
        return std::partition_point(all + first, all + last,
                                    [&](const QPointF& p) { return before(p.x(), column); }) -
               all;
    };

    QList<QPointF> out;
    // An estimate, not a limit: a column with few points can add up to kFewPoints of them instead
    // of four.
    out.reserve(std::min<qsizetype>(n, 4 * qsizetype(columns) + 2));
    qsizetype start = startOf(0, 0);
    for (qsizetype i = start - 1; i >= 0; --i) {
        if (!isFinite(all[i])) continue;
        out.append(all[i]);
        break;
    }
    // A point at x1 is in none of these columns: over 0 to 100 in 50 columns its place is 50. It
    // is left to the search after the loop, which adds it as the neighbour on the right.
    for (int c = 0; c < columns; ++c) {
        const qsizetype end = startOf(start, c + 1);
        if (end - start <= kFewPoints) {
            for (qsizetype i = start; i < end; ++i)
                if (std::isfinite(all[i].y())) out.append(all[i]);
            start = end;
            continue;
        }
        qsizetype first = start;
        while (first < end && !std::isfinite(all[first].y()))
            ++first;
        if (first < end) {
            // The walk back needs no bound, since it stops at `first` at the latest.
            qsizetype last = end - 1;
            while (!std::isfinite(all[last].y()))
                --last;
            qsizetype low = -1;
            qsizetype high = -1;
            extremes(all, runs, first, last + 1, low, high);
            // None of these is -1, as the point at `first` is finite. Sorting puts the extremes in
            // the line's own order and equal indices side by side, so that each is added once:
            // first 100, low 140, high 120 and last 180 give 100, 120, 140, 180, and with low at
            // 100 just 100, 120, 180.
            qsizetype picked[] = {first, low, high, last};
            std::sort(std::begin(picked), std::end(picked));
            for (qsizetype k = 0; k < 4; ++k)
                if (k == 0 || picked[k] != picked[k - 1]) out.append(all[picked[k]]);
        }
        start = end;
    }
    for (qsizetype i = start; i < n; ++i) {
        if (!isFinite(all[i])) continue;
        out.append(all[i]);
        break;
    }
    return out;
}

QList<QPointF> stepPoints(std::span<const double> values, double x0, double x1, int columns) {
    const auto n = static_cast<qsizetype>(values.size());
    const auto y = [&](qsizetype i) { return values[static_cast<std::size_t>(i)]; };
    const auto point = [&](qsizetype i) { return QPointF(static_cast<double>(i), y(i)); };
    const auto finite = [&](qsizetype i) { return std::isfinite(y(i)); };
    // The columns as columnPoints finds them, so that both keep the same points.
    const double half0 = x0 / 2;
    const double scale = columns / (x1 / 2 - half0);
    const auto before = [&](qsizetype i, double column) {
        return (static_cast<double>(i) / 2 - half0) * scale < column;
    };
    // x is the index itself, so a plain binary search reads no values. Steps below lo lie before
    // the column, those from hi on do not.
    const auto startOf = [&](qsizetype from, double column) {
        qsizetype lo = from;
        qsizetype hi = n;
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (before(mid, column))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };

    // Indices rather than points, so that the steps of the extent can be sorted in and duplicates
    // dropped at the end.
    std::vector<qsizetype> kept;
    qsizetype start = startOf(0, 0);
    for (qsizetype i = start - 1; i >= 0; --i) {
        if (!finite(i)) continue;
        kept.push_back(i);
        break;
    }
    for (int c = 0; c < columns; ++c) {
        const qsizetype end = startOf(start, c + 1);
        if (end - start <= kFewPoints) {
            for (qsizetype i = start; i < end; ++i)
                if (finite(i)) kept.push_back(i);
            start = end;
            continue;
        }
        qsizetype first = start;
        while (first < end && !finite(first))
            ++first;
        if (first < end) {
            qsizetype last = end - 1;
            while (!finite(last))
                --last;
            qsizetype low = first;
            qsizetype high = first;
            // Ties go to the earliest step, as in extremes, so the pick is the same.
            for (qsizetype i = first + 1; i <= last; ++i) {
                if (!finite(i)) continue;
                if (y(i) < y(low)) low = i;
                if (y(i) > y(high)) high = i;
            }
            qsizetype picked[] = {first, low, high, last};
            std::sort(std::begin(picked), std::end(picked));
            kept.insert(kept.end(), std::begin(picked), std::end(picked));
        }
        start = end;
    }
    for (qsizetype i = start; i < n; ++i) {
        if (!finite(i)) continue;
        kept.push_back(i);
        break;
    }

    // The extent: the first and last steps (their x counts whatever their y), the lowest and highest
    // finite ones. Outside the columns they lie beyond the points kept there, where nothing is drawn.
    if (n > 0) {
        qsizetype low = -1;
        qsizetype high = -1;
        // Goes over all the values whatever range is shown, so the cost of a call grows with the
        // whole series.
        for (qsizetype i = 0; i < n; ++i) {
            if (!finite(i)) continue;
            if (low < 0 || y(i) < y(low)) low = i;
            if (high < 0 || y(i) > y(high)) high = i;
        }
        // An empty series must not get here: it would keep steps 0 and -1, and neither exists.
        kept.push_back(0);
        kept.push_back(n - 1);
        if (low >= 0) kept.push_back(low);
        if (high >= 0) kept.push_back(high);
    }
    // The steps of the extent were added last and out of order, and unique drops only equal
    // neighbours, so it needs the sort.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(kept.size()));
    for (const qsizetype i : kept)
        out.append(point(i));
    return out;
}

QList<QPointF> finitePoints(const QList<QPointF>& points) {
    QList<QPointF> out;
    out.reserve(points.size());
    std::copy_if(points.cbegin(), points.cend(), std::back_inserter(out), isFinite);
    return out;
}

}  // namespace line_decimation
