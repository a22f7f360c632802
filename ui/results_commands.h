#pragma once

#include <QString>
#include <QStringList>

#include "model/series_analysis.h"
#include "ui/analysis_snapshot.h"

// `word` as one word of a POSIX shell, whatever it holds: in single quotes, each ' closed, escaped and
// reopened. Words of only safe characters stay bare.
QString shellQuoted(const QString& word);

// A number as its shortest text that reads back as the same double, with '.': what markov-batch reads
// under any --decimal-comma.
QString exactNumber(double x);

// The markov-batch commands that repeat the figures of `analysis` from what `source` describes: describe
// --json over the file loaded with the bounds, level, steps and increments of the figures, and simulate
// --paths with the fan's seed, paths, steps and increments over the table the fan was drawn from, which
// the command holds itself (a here-document), so that the fan repeats whatever the table's origin. None
// for a part that is not there. The file's name is quoted for a POSIX shell.
QStringList repeatCommands(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source);

// Why the describe command may not repeat the figures: no file loaded, the lower box not one conversion
// of it, or a table that is no longer its estimate. Empty when it does.
QString repeatCaveat(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source);

// The table `source` holds, as simulate reads it: its cells by tabs, its rows by line feeds.
QString tableText(const AnalysisSnapshot& source);

// The one-line simulate --paths command that repeats the fan shown, its bounds and seed included, over
// the table saved as table.txt (the main window's Ctrl+A, Ctrl+C); empty without a fan.
QString fanCommandLine(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source);

// The lines a saved or copied picture of the fan carries above it: its title, its paths, steps and seed,
// its bounds, its increments. The title alone without a fan.
QStringList fanCaption(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source);
