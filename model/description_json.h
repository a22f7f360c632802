#pragma once

#include <string>

#include "model/chain_statistics.h"
#include "model/posterior.h"

namespace markov {

// The description as one JSON object with the keys of `describe --json`; none is null.
// With `posterior`, its figures under the key "posterior".
std::string describeJson(const ChainDescription& description, const PosteriorLongRun* posterior = nullptr);

}  // namespace markov
