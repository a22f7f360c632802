#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/byte_input.h"
#include "model/backtest.h"
#include "model/classification.h"
#include "model/memory_stores.h"
#include "model/text_store.h"

namespace markov::batch {

// A series of observations with each one's state under the bounds it was read with.
struct BacktestSeries {
    std::vector<double> values;
    std::vector<std::int32_t> states;
};

// Every line of `input` as an observation, classified by `bounds`; a line that is no number fails at that
// line as convert does.
BacktestSeries readBacktestSeries(ByteInput& input, const Bounds& bounds, char separator);

// The table that estimate prints for the first `lines` lines of `series` (the pairs inside them only),
// into a grid with the nine symbols as headers. When a symbol has no successor there, throws estimate's
// MarkovError naming it.
MemoryGrid estimateTraining(const BacktestSeries& series, std::int64_t lines, char separator);

// A backtest in text: "origins", "horizon", "paths" and "training_lines" lines, then one tab-separated
// line per step (all of them, or with `summary` the last only): step, the shares inside the 50 % and
// 90 % bands each with its 95 % Wilson interval, the PIT mean, the KS distance and its p-value; then,
// with a loss, a "fall" header and line: loss, the model's probability, how (exact, or paths with the
// standard error), and the observed share.
std::string backtestText(const Backtest& backtest, bool summary, char separator);

// {"origins", "horizon", "paths", "training_lines", "steps": [{"step", "inside_50", "inside_50_wilson",
// "inside_90", "inside_90_wilson", "pit_mean", "ks", "p_ks"}], "fall": {"loss", "model", "method",
// "standard_error", "observed"}}, fall null without a loss; steps the last only with `summary`.
std::string backtestJson(const Backtest& backtest, bool summary);

}  // namespace markov::batch
