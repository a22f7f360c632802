#pragma once

#include "ui/results_files.h"

class QWidget;

// "zapisz wyniki": asks, in a dialog that is a child of `parent` named SaveResultsDialog, for a JSON file
// or a folder for the CSV tables, and writes them (writeResultsJson, writeResultsCsv). Cancel writes
// nothing. A name without a suffix under the JSON choice gets ".json". Throws as they do.
void saveResultsAs(QWidget& parent, const ResultsInput& input);

// "raport": asks, in a dialog named SaveReportDialog, for an HTML or a PDF file and writes the report
// there (writeReportHtml, writeReportPdf).
void saveReportAs(QWidget& parent, const ResultsInput& input);
