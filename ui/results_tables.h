#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/series_analysis.h"

// One table of the saved figures: a file's worth of CSV, a table of the report.
struct ResultTable {
    QString name;   // the CSV file's name without its suffix: counts, probabilities, ...
    QString title;  // a line saying what the table holds
    QStringList header;
    QList<QStringList> rows;
    // Per body cell, the probability its heat is drawn with, where the table is a heat map.
    QList<QList<std::optional<double>>> heat;
};

// The tables of `analysis`, numbers in the window's number texts with `separator` (as markov-batch
// describe and simulate --paths print them with '.'), "-" for a figure that is none: the counts with
// each row's successors, the probabilities with their intervals, the long run, the tests, the orders and
// the fan, each where there is one. `fanRows` limits the fan's table to that many evenly spaced steps,
// the last included (0: every step); `withFan` false leaves it out.
std::vector<ResultTable> resultTables(const markov::SeriesAnalysis& analysis, char separator,
                                      std::size_t fanRows = 0, bool withFan = true);
