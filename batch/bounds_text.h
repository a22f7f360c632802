#pragma once

#include <array>
#include <string>

#include "batch/byte_input.h"
#include "model/bounds_from_data.h"

namespace markov::batch {

// How `bounds` suggests them.
struct BoundsMethod {
    bool sigma = false;                                 // else the quantiles of |x|
    std::array<double, 4> multiples = {0.25, 1, 2, 3};  // of the standard deviation, for sigma
};

// The suggestion for the observations of `file` (FILE or "-"), one number a line as convert reads them.
// A regular file is read twice from its descriptor and must not change meanwhile; a stream is read once
// and its values kept for the second reading.
SuggestedBounds suggestBounds(FileInput& file, const BoundsMethod& method, char separator);

// The text form: the four bounds as --bounds takes them on the first line (shortest texts that read back
// as the same doubles; ';' between them with the decimal comma), then each state's share of the
// observations, tab-separated.
std::string boundsText(const SuggestedBounds& suggested, const BoundsMethod& method, char separator);

// The JSON form: {"method", "bounds", "observations", "shares": {"S4": ...}, and for sigma "multiples" and
// "standard_deviation"}.
std::string boundsJson(const SuggestedBounds& suggested, const BoundsMethod& method);

}  // namespace markov::batch
