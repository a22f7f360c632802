#pragma once

#include <string>

#include "model/chain_statistics.h"

namespace markov::batch {

// The description as readable tab-separated sections, numbers in the window's number texts with
// `separator`, "-" for a figure that is none; with `digits` from 1 to 17, numbers to that many significant
// digits instead (printSignificantTo). P-values are always in exponent form, to 15 significant digits or
// `digits`; one that underflowed to 0 reads "<4.9E-324".
std::string describeText(const ChainDescription& description, char separator, int digits = 0);

// The description as one JSON object with the keys of `describe --json`; none is null.
std::string describeJson(const ChainDescription& description);

// The note for standard error when the long-run figures are none, naming the states without a row; empty
// when there are figures.
std::string longRunNote(const ChainDescription& description);

}  // namespace markov::batch
