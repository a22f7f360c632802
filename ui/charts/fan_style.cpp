/*
 * Maps each part to a colour and builds the brushes, the pens and the table of lines from it, so
 * that a changed colour reaches them all. isPatch decides which parts get a brush. The switches
 * have no default label: a new part needs a case in each, or it gets the fallback after the
 * switch.
 */
#include "ui/charts/fan_style.h"

namespace fan_style {

namespace {

// The fourth number is the alpha, out of 255: the bands let what lies under them show through, and
// the colours without one are opaque.
QColor colour(Part part) {
    switch (part) {
        case Part::OuterBand:
            return {120, 160, 220, 90};
        case Part::InnerBand:
            return {60, 110, 200, 110};
        case Part::Median:
            return {20, 50, 140};
        case Part::Expected:
            return Qt::black;
        case Part::Real:
            return {220, 90, 0};
        case Part::Outside50:
            return {240, 190, 60};
        case Part::Outside90:
            return {200, 0, 0};
    }
    return Qt::black;
}

}  // namespace

QBrush fill(Part part) {
    return isPatch(part) ? QBrush(colour(part)) : QBrush(Qt::NoBrush);
}

QPen pen(Part part) {
    switch (part) {
        // A band's edges are its quantiles' lines, a shade darker than its fill.
        case Part::OuterBand:
        case Part::InnerBand:
            // darker(130) divides the brightness by 1.3 and keeps the alpha: the outer band's 220
            // becomes 169, still at alpha 90.
            return QPen(colour(part).darker(130), 1);
        case Part::Median:
            return QPen(colour(part), 2);
        case Part::Expected:
            return QPen(colour(part), 1, Qt::DashLine);
        case Part::Real:
            return QPen(colour(part), 2);
        case Part::Outside50:
        case Part::Outside90:
            return Qt::NoPen;
    }
    return Qt::NoPen;
}

bool isPatch(Part part) {
    // Told by exclusion, so a new part counts as a patch, and gets a fill, until it is named here
    // as a line.
    return part != Part::Median && part != Part::Expected && part != Part::Real;
}

QString legendName(Part part) {
    switch (part) {
        case Part::OuterBand:
            return QStringLiteral("pasmo 90 %");
        case Part::InnerBand:
            return QStringLiteral("pasmo 50 %");
        case Part::Median:
            return QStringLiteral("mediana");
        case Part::Expected:
            return QStringLiteral("suma oczekiwana");
        case Part::Real:
            return QStringLiteral("suma rzeczywista");
        case Part::Outside50:
            return QStringLiteral("pasek: poza 50 %");
        case Part::Outside90:
            return QStringLiteral("pasek: poza 90 %");
    }
    return {};
}

const std::array<Line, 7>& lines() {
    // Made at the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::array<Line, 7> all = {
        Line{QStringLiteral("p5"), QStringLiteral("kwantyl 5 %"), pen(Part::OuterBand)},
        Line{QStringLiteral("p25"), QStringLiteral("kwantyl 25 %"), pen(Part::InnerBand)},
        Line{QStringLiteral("p50"), QStringLiteral("mediana"), pen(Part::Median)},
        Line{QStringLiteral("p75"), QStringLiteral("kwantyl 75 %"), pen(Part::InnerBand)},
        Line{QStringLiteral("p95"), QStringLiteral("kwantyl 95 %"), pen(Part::OuterBand)},
        Line{QStringLiteral("expected"), QStringLiteral("suma oczekiwana"), pen(Part::Expected)},
        Line{QStringLiteral("real"), QStringLiteral("suma rzeczywista"), pen(Part::Real)},
    };
    return all;
}

QString tipName(const QString& id) {
    for (const Line& line : lines()) {
        // The match is exact, case included, so a series has to carry a line's id, not its tip.
        if (line.id == id) return line.tip;
    }
    return {};
}

}  // namespace fan_style
