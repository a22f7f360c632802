#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/classification.h"
#include "model/memory_stores.h"
#include "model/series_analysis.h"

class QTableWidget;

// Everything an analysis reads of the main window, copied at one moment so that the analysis can run
// beside the window while it goes on.
struct AnalysisSnapshot {
    // The stores' copies as the main window holds them. The level, the paths, the seed, the fan's steps
    // and the threads are the analysis window's own choices: it sets them, the main window leaves them at
    // their defaults (its length box is the trajectory's alone). Whether the table is still the estimate of
    // the symbols is decided from these copies by the analysis itself, off the window's thread.
    markov::AnalysisRequest request;
    // The file the load command last read, and its lines; an empty path before any.
    QString file;
    qint64 fileLines = 0;
    // The bounds of each conversion whose symbols the lower box holds, oldest first; none for symbols that
    // were there before the first of them. Empty before a conversion.
    std::vector<std::optional<markov::Bounds>> conversions;
    // The texts of the R0, W1, W2 and W3 boxes as typed, which the next conversion reads.
    QStringList boundBoxes;
};

// The texts of every cell of `table`, headers included, as the model reads them.
markov::MemoryGrid copyOfTable(QTableWidget& table);
