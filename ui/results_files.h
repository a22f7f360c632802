#pragma once

#include <QByteArray>
#include <QString>

#include "model/results_json.h"
#include "model/series_analysis.h"
#include "ui/analysis_snapshot.h"

class QWidget;

// What the analysis window's saved figures and report are made of: the figures shown, what they were
// made from, and the fan's chart to draw.
struct ResultsInput {
    const markov::SeriesAnalysis& analysis;
    const AnalysisSnapshot& source;
    QWidget& fanChart;
};

// The program's version, as markov-batch --version gives it.
QString programVersion();

// The source of the figures, with the commands that repeat them.
markov::ResultsSource resultsSource(const ResultsInput& input);

// Writes `bytes` to `path` whole or not at all: a failure leaves whatever was there and throws
// MarkovError "Unable to write file \"<path>\"".
void writeWhole(const QString& path, const QByteArray& bytes);

// The figures as one JSON object (resultsJson), written to `path`.
void writeResultsJson(const QString& path, const ResultsInput& input);

// One CSV file per table of resultTables (the fan's every step, numbers with '.') in `folder`, made if
// it is not there, each named after its table, fields quoted where they hold a comma, a quote or a line
// end; and source.csv with the source and the commands. Throws as writeWhole, or MarkovError "Unable to
// make the folder \"<folder>\"".
void writeResultsCsv(const QString& folder, const ResultsInput& input);

// A CSV record of `fields`, ended by CR LF.
QByteArray csvRecord(const QStringList& fields);
