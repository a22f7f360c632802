/*
 * Turns the results of an analysis into the sentences, tooltips and warnings the user reads.
 * Callers hand over an analysis or a chain description, usually with the separator its numbers are
 * printed with. The longer texts gather their parts in a QStringList and join them, so a part
 * without data drops out and leaves no gap. A missing optional figure is either left out or
 * replaced by the reason it is missing. No function keeps state or touches a widget, so they can
 * be called in any order; the small helpers settle how bounds, p-values and tests are worded.
 */
#include "ui/analysis_window_texts.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "model/number_text.h"
#include "model/posterior.h"
#include "model/state_alphabet.h"

namespace {

// Real-valued figures go through here so that one text uses the same separator throughout; whole
// counts go through QString::arg or QString::number and take no separator.
QString number(double x, char separator) {
    return QString::fromStdString(markov::printNumber(x, separator));
}

// The values go in through one arg call with several strings, which fills the markers in a single
// pass, so inserted text is never searched for markers.
QString boundsText(const markov::Bounds& b, char separator) {
    return QStringLiteral("R0 %1, W1 %2, W2 %3, W3 %4")
        .arg(number(b.r0, separator), number(b.w1, separator), number(b.w2, separator),
             number(b.w3, separator));
}

// The bounds as the main window's boxes hold them, typed, whether they read as numbers or not.
QString boxesText(const QStringList& boxes) {
    const QStringList names = {QStringLiteral("R0"), QStringLiteral("W1"), QStringLiteral("W2"),
                               QStringLiteral("W3")};
    QStringList parts;
    // Stops at the shorter of the two lists, so a list with fewer than four boxes gives a shorter
    // text instead of reading past its end. The typed text is appended as it is, not parsed: an
    // empty box gives just "W1 ".
    for (qsizetype k = 0; k < std::min(names.size(), boxes.size()); ++k)
        parts << names[k] + QLatin1Char(' ') + boxes[k];
    return parts.join(QStringLiteral(", "));
}

QString pText(const std::optional<double>& p, char separator) {
    if (!p) return QStringLiteral("no p-value");
    if (*p < 0.001) return QStringLiteral("p < 0.001");
    return QStringLiteral("p = %1").arg(number(*p, separator));
}

QString fewObservations() {
    return QStringLiteral(
        "few observations: the test says little (more than a fifth of the expected counts below 5, or one "
        "below 1).");
}

// One line for one test, built from both statistics and a reading the caller has already worded.
// Without degrees of freedom there is nothing to compare, so the statistics and the reading are
// dropped and the line says why.
QString testLine(const QString& name, const markov::OrderTest& t, const QString& reading, char separator) {
    if (t.df <= 0) {
        return QStringLiteral("%1: no test, since fewer than two rows or columns of the counts hold a count.")
            .arg(name);
    }
    // Where the chi-squared approximation is doubtful a confident reading would mislead.
    const QString said = t.doubtful() ? fewObservations() : reading;
    // The overload of arg that takes several values accepts only strings, hence QString::number
    // for the degrees of freedom.
    return QStringLiteral("%1: X² = %2 (%3), G² = %4 (%5), %6 degrees of freedom. %7")
        .arg(name, number(t.pearson, separator), pText(t.pPearson, separator), number(t.g2, separator),
             pText(t.pG2, separator), QString::number(t.df), said);
}

}  // namespace

// The symbol comes as a string_view, which need not end in a null character, so its length is
// passed along with its data.
QString symbolText(std::int32_t state) {
    const std::string_view s = markov::symbolOfState(state);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Worded as the end of a sentence: sourceText puts "The walk " before it and a full stop after it.
QString incrementsText(markov::IncrementChoice choice) {
    return choice == markov::IncrementChoice::kMeans
               ? QStringLiteral("steps by each state's mean of the upper box's numbers")
               : QStringLiteral("steps by the midpoints of the states' intervals");
}

// One paragraph in a fixed order: file, bounds, increments, lower box, fan. Only the fan's
// sentence can be missing; the file and the bounds have a sentence for the case that there is none
// yet.
QString sourceText(const markov::SeriesAnalysis& analysis, const QString& file, qint64 fileLines,
                   bool converted, const markov::Bounds& bounds, const QStringList& boundBoxes,
                   char separator, std::int32_t paths) {
    QStringList parts;
    // Only the file's name is shown, without its directories.
    parts << (file.isEmpty()
                  ? QStringLiteral("No file loaded yet.")
                  : QStringLiteral("File: %1, %2 lines.").arg(QFileInfo(file).fileName()).arg(fileLines));
    parts << (converted
                  ? QStringLiteral("Bounds of the last conversion: %1.").arg(boundsText(bounds, separator))
                  : noConversionText(boundBoxes));
    parts << QStringLiteral("The walk %1.").arg(incrementsText(analysis.incrementChoice));
    parts << QStringLiteral("Lower box: %1 lines, %2 symbols, %3 pairs of symbols.")
                 .arg(analysis.lines)
                 .arg(analysis.symbols)
                 .arg(analysis.pairs);
    // The fan's size is its number of steps; the number of paths is not read from the analysis and
    // so comes as a parameter.
    if (!analysis.fan.empty()) {
        parts << QStringLiteral("Fan: %1 paths of %2 steps.").arg(paths).arg(analysis.fan.size());
    }
    return parts.join(QLatin1Char(' '));
}

QString noConversionText(const QStringList& boundBoxes) {
    // The bounds in force before a conversion are no user's choice: what matters is what the boxes hold.
    return QStringLiteral("No conversion has run yet; the bound boxes hold %1.").arg(boxesText(boundBoxes));
}

// Each condition that holds adds one line, independently of the others, so the result is empty
// when there is nothing to warn of.
QString warningText(const markov::SeriesAnalysis& analysis,
                    const std::vector<std::optional<markov::Bounds>>& conversions, char separator) {
    QStringList warnings;
    // A single conversion needs no warning, and neither does a box without symbols, whatever was
    // converted before. An entry without bounds stands for symbols that came from no conversion;
    // it is still counted and listed in its place.
    if (conversions.size() > 1 && analysis.symbols > 0) {
        QStringList each;
        for (const auto& bounds : conversions)
            each << (bounds ? boundsText(*bounds, separator) : QStringLiteral("symbols from elsewhere"));
        warnings << QStringLiteral(
                        "The lower box holds the symbols of %1 conversions (%2), counted as one series: "
                        "empty it and convert again to describe one.")
                        .arg(conversions.size())
                        .arg(each.join(QStringLiteral("; then ")));
    }
    if (analysis.tableStale) {
        warnings << QStringLiteral(
            "The main window's table is not the estimate of the lower box's symbols now: "
            "estimate again. The fan is drawn from the table as it is.");
    }
    // The box starts with one empty line, which is no symbol and changes no count.
    const std::int64_t others = analysis.lines - analysis.symbols - 1;
    // With 101 lines and 98 symbols, 101 - 98 - 1 leaves 2 lines to report. When each line is a
    // symbol the difference is -1, which the test for more than 0 keeps quiet too.
    if (analysis.symbols > 0 && others > 0) {
        warnings << QStringLiteral(
                        "%1 lines of the lower box are no symbols; a symbol before one of them is "
                        "counted as followed by no symbol.")
                        .arg(others);
    }
    if (!analysis.midpointStates.empty()) {
        QStringList states;
        for (const std::int32_t s : analysis.midpointStates)
            states << symbolText(s);
        warnings << QStringLiteral(
                        "The upper box holds no number of %1 under these bounds, though the walk can reach "
                        "%2: there it steps by the midpoint. Convert again for means from the series of the "
                        "symbols.")
                        .arg(states.join(QStringLiteral(", ")),
                             states.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    return warnings.join(QLatin1Char('\n'));
}

// Tells where the step of state k comes from. With means chosen, a state listed in midpointStates
// is the exception that falls back to its midpoint; with midpoints chosen, the list plays no part
// and only the two open-ended states and R0 need words of their own.
QString incrementTip(const markov::SeriesAnalysis& analysis, int k) {
    const QString state = symbolText(k);
    const bool kept = std::find(analysis.midpointStates.begin(), analysis.midpointStates.end(), k) !=
                      analysis.midpointStates.end();
    if (analysis.incrementChoice == markov::IncrementChoice::kMeans && !kept)
        return QStringLiteral("The mean of the upper box's numbers of %1.").arg(state);
    // The state's name is needed twice, but one arg is enough: it replaces each occurrence of the
    // lowest-numbered marker.
    if (analysis.incrementChoice == markov::IncrementChoice::kMeans)
        return QStringLiteral("The midpoint of %1's interval: the upper box holds no number of %1.")
            .arg(state);
    if (k == markov::kStateR0) return QStringLiteral("0 for R0.");
    // The outermost states have an interval open on one side and so no midpoint. With a W3 bound
    // of 5 the texts describe a step of 7 for W4 and, mirrored, -7 for S4.
    if (k == markov::kStateCount) return QStringLiteral("W4 has no upper bound: the bound of W3 and 2 more.");
    if (k == 1) return QStringLiteral("S4 has no lower bound: minus the bound of W3, and 2 less.");
    return QStringLiteral("The midpoint of %1's interval.").arg(state);
}

// Row i is the state left and column j the state entered; both index the tables directly by state
// number.
QString cellTip(const markov::ChainDescription& d, int i, int j, char separator) {
    const auto row = static_cast<std::size_t>(i);
    const auto column = static_cast<std::size_t>(j);
    const QString move = QStringLiteral("%1 to %2").arg(symbolText(i), symbolText(j));
    // A row without successors has no moves to give a share of, so the tip ends here instead of
    // saying "0 of 0 moves".
    if (d.successors[row] == 0)
        return QStringLiteral("%1: %2 is never followed by a line.").arg(move, symbolText(i));
    QString tip =
        QStringLiteral("%1: %2 of %3 moves").arg(move).arg(d.counts[row][column]).arg(d.successors[row]);
    if (const auto& p = d.probabilities[row][column])
        tip += QStringLiteral(", probability %1").arg(number(*p, separator));
    // Probability and interval are added separately, each only if present, and the full stop comes
    // last so that the sentence closes properly in all cases. The level is a fraction: 0.95 is
    // shown as 95 %.
    if (const auto& interval = d.intervals[row][column]) {
        tip += QStringLiteral(", %1 % interval %2 to %3")
                   .arg(number(100 * d.level, separator), number(interval->lower, separator),
                        number(interval->upper, separator));
    }
    return tip + QLatin1Char('.');
}

// Explains a dash in the long-run table. If the whole long run is missing, the reason is the same
// for each cell, and row and k are not looked at. Otherwise row 1 is explained by the chance of
// coming back, and other rows by whether the state can be reached from R0.
QString missingFigureTip(const markov::ChainDescription& d, int row, int k) {
    if (!d.longRun) {
        QStringList missing;
        for (const std::int32_t s : d.missingRows)
            missing << symbolText(s);
        return QStringLiteral(
                   "No long-run figures: %1 has no row (it is never followed by another line), and the "
                   "walk from R0 can reach it.")
            .arg(missing.join(QStringLiteral(", ")));
    }
    if (row == 1) {
        return QStringLiteral(
                   "%1 is not in a closed class that the walk from R0 reaches: once left it may never "
                   "come back, or it is never reached.")
            .arg(symbolText(k));
    }
    return QStringLiteral("The walk from R0 may never reach %1.").arg(symbolText(k));
}

// The limits are strict, so p = 0.05 exactly counts as no sign and p = 0.001 as "seems to".
// Without a p-value the reading is empty, and testLine then ends after the degrees of freedom.
QString independenceReading(const std::optional<double>& p) {
    if (!p) return QString();
    if (*p < 0.001) return QStringLiteral("p < 0.001: the next move depends on the last one.");
    if (*p < 0.05) return QStringLiteral("p < 0.05: the next move seems to depend on the last one.");
    return QStringLiteral("p >= 0.05: no sign that the next move depends on the last one.");
}

// Uses the same limits as independenceReading, so the two test lines can be compared; here a small
// p speaks against one step of memory, not for it.
QString secondOrderReading(const std::optional<double>& p) {
    if (!p) return QString();
    if (*p < 0.001)
        return QStringLiteral(
            "p < 0.001: the move before the last matters too; one step of memory misses it.");
    if (*p < 0.05) return QStringLiteral("p < 0.05: the move before the last seems to matter too.");
    return QStringLiteral("p >= 0.05: one step of memory seems enough.");
}

namespace {

// " (95 % interval a to b)" for a posterior figure that has one, else nothing.
QString posteriorInterval(const markov::PosteriorLongRun* posterior, const markov::PosteriorFigure& f,
                          char separator) {
    // The null check comes first because f is then only a placeholder; a figure with just one of
    // its two limits is treated as having no interval.
    if (posterior == nullptr || !f.lower || !f.upper) return QString();
    return QStringLiteral(" (%1 % interval %2 to %3)")
        .arg(number(100 * posterior->level, separator), number(*f.lower, separator),
             number(*f.upper, separator));
}

// The note explains whichever figure is missing: the gap, which ends the text at once, or only the
// mixing time, which leaves the rest of the line standing.
QString mixingText(const markov::ChainSpectrum& s, char separator) {
    if (!s.spectralGap)
        return QStringLiteral("How fast the walk mixes: unknown, %1.").arg(QString::fromStdString(s.note));
    // slem is read without a check of its own, so a spectrum that has a spectral gap must have
    // slem set as well.
    QString line = QStringLiteral("Spectral gap %1 (second-largest eigenvalue modulus %2); ")
                       .arg(number(*s.spectralGap, separator), number(*s.slem, separator));
    if (s.mixingTime) {
        line +=
            QStringLiteral("mixing time %1 %2 (to a total-variation distance of 1/4 from the worst start)")
                .arg(*s.mixingTime)
                .arg(*s.mixingTime == 1 ? QStringLiteral("step") : QStringLiteral("steps"));
    } else {
        line += QStringLiteral("no mixing time: %1").arg(QString::fromStdString(s.note));
    }
    if (s.entropyRate)
        line += QStringLiteral("; entropy rate %1 bits per step").arg(number(*s.entropyRate, separator));
    return line + QLatin1Char('.');
}

}  // namespace

// The long-run lines come first, or the one reason they are missing, and the two tests follow in
// either case because they need no long run.
QString figuresText(const markov::ChainDescription& d, const markov::PosteriorLongRun* posterior,
                    char separator) {
    QStringList lines;
    if (d.longRun) {
        // The arguments are evaluated before posteriorInterval can test the pointer, so the
        // conditional keeps a null posterior from being dereferenced; the empty figure it passes
        // instead is never read.
        lines << QStringLiteral("Drift per step in the long run: %1%2.")
                     .arg(
                         number(d.longRun->drift, separator),
                         posteriorInterval(
                             posterior, posterior ? posterior->drift : markov::PosteriorFigure{}, separator));
        lines << QStringLiteral("Expected running sum after %1 steps from R0: %2%3.")
                     .arg(d.steps)
                     .arg(number(d.longRun->expectedSum, separator),
                          posteriorInterval(posterior,
                                            posterior ? posterior->expectedSum : markov::PosteriorFigure{},
                                            separator));
        // One state without a figure is enough to need the explanation, so each flag adds its line
        // at most once however many dashes the table shows. States are numbered from 1, so the
        // loop runs up to and including kStateCount and leaves out index 0.
        bool noReturn = false;
        bool noPassage = false;
        for (std::int32_t s = 1; s <= markov::kStateCount; ++s) {
            noReturn = noReturn || !d.longRun->recurrence[static_cast<std::size_t>(s)];
            noPassage = noPassage || !d.longRun->firstPassageFromR0[static_cast<std::size_t>(s)];
        }
        if (noReturn) {
            lines << QStringLiteral(
                "A return time is - for a state outside the closed class the walk from R0 "
                "ends in: it may never come back.");
        }
        if (noPassage)
            lines << QStringLiteral("Steps from R0 are - for a state the walk from R0 may never reach.");
        if (posterior) {
            lines
                << QStringLiteral(
                       "The intervals are equal-tailed over %1 tables drawn from the posterior of the counts "
                       "(prior %2 on each cell), with the fan's seed.")
                       .arg(posterior->draws)
                       .arg(number(posterior->prior, separator));
        }
        if (d.spectrum) lines << mixingText(*d.spectrum, separator);
    } else {
        // Without a long run missingFigureTip ignores its row and state, so the zeros are mere
        // fillers.
        lines << missingFigureTip(d, 0, 0);
    }
    // The reading follows Pearson's p-value alone, though the line prints that of G² too; the two
    // can fall on different sides of a limit.
    lines << testLine(QStringLiteral("First order against independent moves"), d.independence,
                      independenceReading(d.independence.pPearson), separator);
    lines << testLine(QStringLiteral("Second order against first order"), d.secondOrder,
                      secondOrderReading(d.secondOrder.pPearson), separator);
    return lines.join(QLatin1Char('\n'));
}

// Up to three lines, each for a result that may be absent, so the text is empty when the analysis
// has none of them.
QString chainText(const markov::SeriesAnalysis& analysis, char separator) {
    QStringList lines;
    if (analysis.order) {
        // Orders 0 and 1 have their own wording, and each higher one shares the last.
        lines << QStringLiteral("BIC favours order %1: %2.")
                     .arg(analysis.order->chosen)
                     .arg(analysis.order->chosen == 0 ? QStringLiteral("the moves look independent")
                          : analysis.order->chosen == 1
                              ? QStringLiteral("one step of memory is enough")
                              : QStringLiteral("the moves remember more than one step"));
    }
    if (analysis.halves) {
        const markov::OrderTest& t = analysis.halves->total;
        if (t.df <= 0) {
            lines << QStringLiteral("First half against second half: no test, since no row is seen in both.");
        } else {
            QString line =
                QStringLiteral("First half against second half: G² = %1 (%2), %3 degrees of freedom.")
                    .arg(number(t.g2, separator), pText(t.pG2, separator), QString::number(t.df));
            if (t.doubtful()) line += QStringLiteral(" ") + fewObservations();
            // Only the first row is named, so the rows must arrive with the one that differs most
            // in front.
            if (!analysis.halves->rows.empty()) {
                line += QStringLiteral(" The row that differs most: %1.")
                            .arg(symbolText(analysis.halves->rows.front().state));
            }
            lines << line;
        }
    }
    if (analysis.suggestedBounds) {
        lines << QStringLiteral("Bounds from the data (the quantiles of |x| at 1/9, 3/9, 5/9 and 7/9): %1.")
                     .arg(boundsText(analysis.suggestedBounds->bounds, separator));
    }
    return lines.join(QLatin1Char('\n'));
}

// A stated reason for having no posterior comes before all else. Otherwise there is a note only if
// some drawn tables gave no long run: with 2000 draws of which 1990 have one, it reads "10 of
// 2000". When all have one, the result is empty.
QString posteriorNoteText(const markov::SeriesAnalysis& analysis) {
    if (!analysis.noPosterior.empty()) return QString::fromStdString(analysis.noPosterior);
    if (!analysis.posterior || analysis.posterior->withLongRun == analysis.posterior->draws) return QString();
    return QStringLiteral(
               "%1 of %2 posterior tables can reach a state that no line follows; the intervals are those of "
               "the others.")
        .arg(analysis.posterior->draws - analysis.posterior->withLongRun)
        .arg(analysis.posterior->draws);
}

// Three independent lines: where a forecast starts, how well the bands hold the real series, and
// the chance of a fall.
QString fanFiguresText(const markov::SeriesAnalysis& analysis, char separator) {
    QStringList lines;
    if (analysis.forecast && !analysis.fan.empty()) {
        // An origin above 0 is the line of the real series the fan continues, and only then is
        // there a running sum to quote; otherwise the start state is all that is known.
        lines << (analysis.fanOrigin > 0
                      ? QStringLiteral("Forecast: %1 steps from the real series' last line (line %2, %3, "
                                       "running sum %4).")
                            .arg(analysis.fan.size())
                            .arg(analysis.fanOrigin)
                            .arg(symbolText(analysis.fanStart), number(analysis.fanBase, separator))
                      : QStringLiteral(
                            "Forecast: %1 steps from %2, the state of the lower box's last symbol; "
                            "the upper box holds no series.")
                            .arg(analysis.fan.size())
                            .arg(symbolText(analysis.fanStart)));
    }
    // The check for more than 0 shared steps also keeps percent from dividing by zero. With 45 of
    // 60 steps inside, it gives 100 * 45 / 60 = 75.
    if (const auto& c = analysis.coverage; c && c->steps > 0) {
        const auto percent = [&](std::int64_t inside) {
            return number(100.0 * static_cast<double>(inside) / static_cast<double>(c->steps), separator);
        };
        lines << QStringLiteral(
                     "The real running sum lies inside the 25-75 % band at %1 % of the %2 steps the fan and "
                     "the series share, and inside the 5-95 % band at %3 %.")
                     .arg(percent(c->inside50))
                     .arg(c->steps)
                     .arg(percent(c->inside90));
    }
    if (const auto& f = analysis.fall) {
        // The number of paths and the standard error are given only for a simulated chance, as an
        // exact one has no sampling error.
        const QString how = f->exact ? QStringLiteral("exact, by the sums on the increments' grid")
                                     : QStringLiteral("from %1 paths, standard error %2")
                                           .arg(f->paths)
                                           .arg(number(f->standardError, separator));
        lines << QStringLiteral("Chance of a fall of %1 or more within %2 steps from %3: %4 (%5).")
                     .arg(number(f->loss, separator))
                     .arg(f->horizon)
                     .arg(symbolText(analysis.fanStart), number(f->probability, separator), how);
    }
    return lines.join(QLatin1Char('\n'));
}

// Repeats the refused text in quotes, so that stray spaces or letters can be seen. The upper limit
// is the largest value of the 32-bit unsigned type the seed is kept in.
QString seedRefusal(const QString& text) {
    return QStringLiteral("The seed box holds \"%1\", no seed: a whole number from 0 to 4294967295.")
        .arg(text);
}

// Names both ways out because they differ: Enter keeps the seed, so only the changed boxes alter
// the fan, while the other draws a new one.
QString staleText() {
    return QStringLiteral(
        "Stale: the figures below are not those of the boxes as they are now; press Enter in the seed or "
        "steps box to compute them with the seed shown, or odśwież for a new seed.");
}
