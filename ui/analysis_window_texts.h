#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/series_analysis.h"

// The analysis window's sentences, in English as the program's messages are.

// The symbol of state 1..9.
QString symbolText(std::int32_t state);

// What the walk does under `choice`, to follow "The walk": "steps by the midpoints of the states'
// intervals", or by the means.
QString incrementsText(markov::IncrementChoice choice);

// What the figures describe: the file last loaded, the bounds of the last conversion (before any, what
// `boundBoxes` hold), the increments the walk steps by, the symbols and the fan's paths and steps.
QString sourceText(const markov::SeriesAnalysis& analysis, const QString& file, qint64 fileLines,
                   bool converted, const markov::Bounds& bounds, const QStringList& boundBoxes,
                   char separator, std::int32_t paths);

// Said before any conversion: that none has run, and the texts of the R0, W1, W2 and W3 boxes.
QString noConversionText(const QStringList& boundBoxes);

// Warnings on what the figures mix: the symbols of several conversions in the lower box, a table that is
// not the estimate of the symbols now, lines that are no symbols, states that keep their midpoints for
// want of numbers when the means were chosen. Empty when there is none.
QString warningText(const markov::SeriesAnalysis& analysis,
                    const std::vector<std::optional<markov::Bounds>>& conversions, char separator);

// The tooltip of cell [row i, column j] (1..9 each): the count, the probability and its interval.
QString cellTip(const markov::ChainDescription& d, int i, int j, char separator);

// Where the increment of state `k` (1..9) shown comes from.
QString incrementTip(const markov::SeriesAnalysis& analysis, int k);

// Why the long-run figure of `row` (0 stationary share, 1 return time, 2 steps from R0) is none for
// state `k`.
QString missingFigureTip(const markov::ChainDescription& d, int row, int k);

// The drift and the expected running sum (with their posterior intervals where `posterior` is given),
// how fast the walk mixes, and the two tests with their readings, one per line, with what is missing said
// in words.
QString figuresText(const markov::ChainDescription& d, const markov::PosteriorLongRun* posterior,
                    char separator);

// Why there are no intervals on the long run, or how many posterior draws lacked one; empty when every
// draw had its long run.
QString posteriorNoteText(const markov::SeriesAnalysis& analysis);

// Where the fan starts, how it holds the real series and the chance of a fall, one per line; empty when
// there is none of them.
QString fanFiguresText(const markov::SeriesAnalysis& analysis, char separator);

// Why a typed seed is refused.
QString seedRefusal(const QString& text);

// The first line while the boxes hold other choices than those of the figures shown.
QString staleText();

// A one-line reading of a test's p-value.
QString independenceReading(const std::optional<double>& p);
QString secondOrderReading(const std::optional<double>& p);

// Which chain the symbols favour (the order BIC picks, the halves compared) and the bounds the data
// suggest, one per line; empty when there is neither.
QString chainText(const markov::SeriesAnalysis& analysis, char separator);
