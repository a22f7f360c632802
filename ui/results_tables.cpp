/*
 * Turns a finished series analysis into tables of ready text. resultTables() at the end is the
 * entry: it looks at which parts of the analysis hold something, calls one builder for each table
 * and so fixes their order. The builders compute no statistics; they copy figures into rows of
 * strings in the order of their header, with "-" standing for an absent figure. The separator is
 * handed down to wherever a fractional number is written. Symbols run from 1 to kStateCount and
 * index the analysis arrays directly, so slot 0 is not read.
 */
#include "ui/results_tables.h"

#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "ui/analysis_window_texts.h"

namespace {

// Goes through the shared number printer, so that a figure reads the same in each table; only the
// heat map rounds in its own way.
QString number(double x, char separator) {
    return QString::fromStdString(markov::printNumber(x, separator));
}

// Only an absent value gives the dash: a figure of zero is printed as a number.
QString figure(const std::optional<double>& x, char separator) {
    return x ? number(*x, separator) : QStringLiteral("-");
}

QString pValue(const std::optional<double>& p, char separator) {
    return figure(p, separator);
}

// Gives kStateCount + 1 columns. Rows under this header need the same number of cells, and a table
// with a further column appends its name, as countsTable() does.
QStringList symbolHeader(const QString& first) {
    QStringList header{first};
    for (std::int32_t s = 1; s <= markov::kStateCount; ++s)
        header << symbolText(s);
    return header;
}

// Only changes the type and shifts nothing: symbol 1 is read from index 1, so arrays indexed this
// way need at least kStateCount + 1 entries.
std::size_t at(std::int32_t s) {
    return static_cast<std::size_t>(s);
}

// The row's total is taken from the description's successors and not added up from the cells
// beside it.
ResultTable countsTable(const markov::ChainDescription& d) {
    ResultTable t{QStringLiteral("counts"),
                  QStringLiteral("Transition counts: row symbol followed by column"),
                  symbolHeader(QStringLiteral("from")) << QStringLiteral("successors"),
                  {},
                  {}};
    for (std::int32_t i = 1; i <= markov::kStateCount; ++i) {
        QStringList row{symbolText(i)};
        for (std::int32_t j = 1; j <= markov::kStateCount; ++j)
            row << QString::number(d.counts[at(i)][at(j)]);
        row << QString::number(d.successors[at(i)]);
        t.rows << row;
    }
    return t;
}

// One row for each ordered pair of symbols, kStateCount squared in all, so a pair that never
// occurred still has its row. The probability and its interval are tested separately, and either
// may be a dash without the other.
ResultTable probabilitiesTable(const markov::ChainDescription& d, char separator) {
    ResultTable t{QStringLiteral("probabilities"),
                  QStringLiteral("Transition probabilities with their Wilson intervals at level %1")
                      .arg(number(d.level, separator)),
                  {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("count"),
                   QStringLiteral("probability"), QStringLiteral("lower"), QStringLiteral("upper")},
                  {},
                  {}};
    for (std::int32_t i = 1; i <= markov::kStateCount; ++i) {
        for (std::int32_t j = 1; j <= markov::kStateCount; ++j) {
            const auto& p = d.probabilities[at(i)][at(j)];
            const auto& interval = d.intervals[at(i)][at(j)];
            t.rows << QStringList{symbolText(i),
                                  symbolText(j),
                                  QString::number(d.counts[at(i)][at(j)]),
                                  figure(p, separator),
                                  interval ? number(interval->lower, separator) : QStringLiteral("-"),
                                  interval ? number(interval->upper, separator) : QStringLiteral("-")};
        }
    }
    return t;
}

// The probabilities as a square, each cell coloured by its value.
ResultTable heatTable(const markov::ChainDescription& d, char separator) {
    ResultTable t{QStringLiteral("heat_map"),
                  QStringLiteral("Transition probabilities, row to column"),
                  symbolHeader(QStringLiteral("from")),
                  {},
                  {}};
    for (std::int32_t i = 1; i <= markov::kStateCount; ++i) {
        QStringList row{symbolText(i)};
        // The row's first cell is the symbol's name, which has no heat. The empty entry stands for
        // it and keeps heat[k] in step with row[k].
        QList<std::optional<double>> heat{std::nullopt};
        for (std::int32_t j = 1; j <= markov::kStateCount; ++j) {
            const auto& p = d.probabilities[at(i)][at(j)];
            // QString::number writes a point in any locale, which is then swapped for the
            // separator: 0.12345 becomes "0,123" with a comma. The heat keeps the unrounded value,
            // so colours are not limited to three decimals.
            row << (p ? QString::number(*p, 'f', 3).replace(u'.', QLatin1Char(separator))
                      : QStringLiteral("-"));
            heat << p;
        }
        t.rows << row;
        t.heat << heat;
    }
    return t;
}

// The description must be present, as it is dereferenced without a test; resultTables() calls this
// only after checking it.
ResultTable longRunTable(const markov::SeriesAnalysis& analysis, char separator) {
    const markov::ChainDescription& d = *analysis.description;
    ResultTable t{QStringLiteral("long_run"),
                  QStringLiteral("The walk from R0 in the long run; the increments it steps by"),
                  symbolHeader(QStringLiteral("figure")),
                  {},
                  {}};
    const std::optional<markov::LongRun>& run = d.longRun;
    // Adds one row, with `value` picking the figure for a symbol out of the long run. Without a
    // long run `value` is not called and the whole row is dashes, so the pickers need no test of
    // their own.
    const auto line = [&](const QString& name, auto&& value) {
        QStringList row{name};
        for (std::int32_t s = 1; s <= markov::kStateCount; ++s)
            row << (run ? figure(value(*run, at(s)), separator) : QStringLiteral("-"));
        t.rows << row;
    };
    // The stationary share is wrapped in an optional to suit figure(); the two pickers below hand
    // on their entries as they are.
    line(QStringLiteral("stationary"),
         [](const markov::LongRun& r, std::size_t s) { return std::optional<double>(r.stationary[s]); });
    line(QStringLiteral("recurrence"),
         [](const markov::LongRun& r, std::size_t s) { return r.recurrence[s]; });
    line(QStringLiteral("first passage from R0"),
         [](const markov::LongRun& r, std::size_t s) { return r.firstPassageFromR0[s]; });
    // The increments belong to the description and not to the long run, so this row has its
    // numbers even when the three above are dashes.
    QStringList increments{QStringLiteral("increments")};
    for (std::int32_t s = 1; s <= markov::kStateCount; ++s)
        increments << number(d.increments[at(s)], separator);
    t.rows << increments;
    return t;
}

ResultTable testsTable(const markov::ChainDescription& d, char separator) {
    ResultTable t{QStringLiteral("tests"),
                  QStringLiteral("Drift, expected running sum and the two tests with their readings"),
                  {QStringLiteral("figure"), QStringLiteral("value"), QStringLiteral("pearson"),
                   QStringLiteral("g2"), QStringLiteral("df"), QStringLiteral("p_pearson"),
                   QStringLiteral("p_g2"), QStringLiteral("reading")},
                  {},
                  {}};
    // Both figures come from the long run, so they are present or absent together.
    const std::optional<double> drift = d.longRun ? std::optional(d.longRun->drift) : std::nullopt;
    const std::optional<double> sum = d.longRun ? std::optional(d.longRun->expectedSum) : std::nullopt;
    // The empty strings fill the columns from pearson to reading: each row needs eight cells to
    // match the header.
    t.rows << QStringList{QStringLiteral("drift per step"), figure(drift, separator), {}, {}, {}, {}, {}, {}};
    t.rows << QStringList{QStringLiteral("expected sum after %1 steps").arg(d.steps),
                          figure(sum, separator),
                          {},
                          {},
                          {},
                          {},
                          {},
                          {}};
    // With no degrees of freedom both statistics become dashes and the reading is "no test", while
    // df itself is still printed. The order of the cases matters: "no test" comes before the
    // warning about few observations, and the given reading is used only when neither applies.
    const auto test = [&](const QString& name, const markov::OrderTest& test, const QString& reading) {
        const bool none = test.df <= 0;
        t.rows << QStringList{name,
                              {},
                              none ? QStringLiteral("-") : number(test.pearson, separator),
                              none ? QStringLiteral("-") : number(test.g2, separator),
                              QString::number(test.df),
                              pValue(test.pPearson, separator),
                              pValue(test.pG2, separator),
                              none              ? QStringLiteral("no test")
                              : test.doubtful() ? QStringLiteral("few observations: the test says little")
                                                : reading};
    };
    // The readings rest on the Pearson p-value, though the row shows the G2 one too. They are made
    // before the helper decides whether to use them.
    test(QStringLiteral("independence"), d.independence, independenceReading(d.independence.pPearson));
    test(QStringLiteral("second order"), d.secondOrder, secondOrderReading(d.secondOrder.pPearson));
    return t;
}

ResultTable ordersTable(const markov::OrderSelection& order, char separator) {
    ResultTable t{QStringLiteral("orders"),
                  QStringLiteral("Orders of chain: the order of the least BIC is marked"),
                  {QStringLiteral("order"), QStringLiteral("log_likelihood"), QStringLiteral("parameters"),
                   QStringLiteral("aic"), QStringLiteral("bic"), QStringLiteral("g2"), QStringLiteral("df"),
                   QStringLiteral("p")},
                  {},
                  {}};
    for (const markov::OrderFit& fit : order.orders) {
        // A fit may have no test, or a test without a p-value. Either way g2, df and p all become
        // dashes together.
        const bool tested = fit.test && fit.test->pG2;
        // The mark follows the stored choice, with no comparison of the BIC values here: if order
        // 2 was chosen, its cell reads "2 (BIC)".
        t.rows << QStringList{fit.order == order.chosen ? QStringLiteral("%1 (BIC)").arg(fit.order)
                                                        : QString::number(fit.order),
                              number(fit.logLikelihood, separator),
                              QString::number(fit.parameters),
                              number(fit.aic, separator),
                              number(fit.bic, separator),
                              tested ? number(fit.test->g2, separator) : QStringLiteral("-"),
                              tested ? QString::number(fit.test->df) : QStringLiteral("-"),
                              tested ? number(*fit.test->pG2, separator) : QStringLiteral("-")};
    }
    return t;
}

ResultTable fanTable(const markov::SeriesAnalysis& analysis, char separator, std::size_t fanRows) {
    ResultTable t{
        QStringLiteral("fan"),
        QStringLiteral("The fan per step: the paths' mean and quantiles, the expected running sum"),
        {QStringLiteral("step"), QStringLiteral("mean"), QStringLiteral("p5"), QStringLiteral("p25"),
         QStringLiteral("p50"), QStringLiteral("p75"), QStringLiteral("p95"), QStringLiteral("expected")},
        {},
        {}};
    const std::size_t steps = analysis.fan.size();
    // Steps count from 1. Step n is fan[n - 1] but expected[n], so the two arrays are offset by
    // one.
    const auto addStep = [&](std::size_t n) {
        const markov::FanStep& step = analysis.fan[n - 1];
        QStringList row{QString::number(n), number(step.mean, separator)};
        // The quantiles fill the columns p5 to p95 by position, so they must be five and in that
        // order.
        for (const double q : step.quantiles)
            row << number(q, separator);
        // The expected sums may end before the fan does; the steps beyond them get a dash.
        row << (n < analysis.expected.size() ? number(analysis.expected[n], separator) : QStringLiteral("-"));
        t.rows << row;
    };
    if (fanRows == 0 || fanRows >= steps) {
        for (std::size_t n = 1; n <= steps; ++n)
            addStep(n);
    } else {
        // Evenly spaced, the last step always there.
        for (std::size_t k = 1; k <= fanRows; ++k)
            addStep(std::max<std::size_t>(1, steps * k / fanRows));
    }
    return t;
}

}  // namespace

std::vector<ResultTable> resultTables(const markov::SeriesAnalysis& analysis, char separator,
                                      std::size_t fanRows, bool withFan) {
    std::vector<ResultTable> tables;
    if (analysis.description) {
        const markov::ChainDescription& d = *analysis.description;
        tables.push_back(countsTable(d));
        tables.push_back(heatTable(d, separator));
        tables.push_back(probabilitiesTable(d, separator));
        tables.push_back(longRunTable(analysis, separator));
        tables.push_back(testsTable(d, separator));
    }
    // The orders and the fan do not depend on the description, so either may appear without the
    // tables above. With none of the three the result is empty.
    if (analysis.order) tables.push_back(ordersTable(*analysis.order, separator));
    if (withFan && !analysis.fan.empty()) tables.push_back(fanTable(analysis, separator, fanRows));
    return tables;
}
