#pragma once

#include <optional>
#include <string>

#include "batch/byte_input.h"
#include "model/classification.h"
#include "model/order_selection.h"
#include "model/tuple_counts.h"

namespace markov::batch {

// The runs of up to five states of the lines of `input`, numbers classified by `bounds` or, without them,
// symbol lines.
TupleCounts countRuns(ByteInput& input, const std::optional<Bounds>& bounds, char separator);

// `order` in text: one tab-separated line per order (order, log-likelihood, parameters, AIC, BIC, and the
// test against the order below: G2, df, p; "-" for order 0), then the order BIC picks.
std::string orderText(const OrderSelection& selection, char separator);

// {"observations", "orders": [{"order", "log_likelihood", "parameters", "aic", "bic", "g2", "df", "p"}],
// "chosen"}, the test's keys null for order 0.
std::string orderJson(const OrderSelection& selection);

}  // namespace markov::batch
