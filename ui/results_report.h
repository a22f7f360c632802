#pragma once

#include <QString>

#include "ui/results_files.h"

// How a report is written: XHTML with its pictures as inline SVG, or the rich text that Qt's document
// prints, with the fan as an image resource named "fan" and the heat map as coloured cells.
enum class ReportFlavour { Xhtml, Printed };

// The report of the figures shown: the source, the fan and the heat map of the probabilities, the tables
// (the fan's at 21 evenly spaced steps), the figures and tests with their readings, and at the end the
// markov-batch commands that repeat them. Every text from outside (file names, table cells) is escaped.
QString reportHtml(const ResultsInput& input, ReportFlavour flavour);

// The report as one self-contained XHTML file: `xmllint --noout` finds it well-formed.
void writeReportHtml(const QString& path, const ResultsInput& input);
// The report as a PDF of A4 pages, its text (the tables included) text in the PDF, not pictures of it.
void writeReportPdf(const QString& path, const ResultsInput& input);
