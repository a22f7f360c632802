#pragma once

#include <string>

#include "model/chain_statistics.h"
#include "model/description_json.h"
#include "model/posterior.h"

namespace markov::batch {

// The description as readable tab-separated sections, numbers in the window's number texts with
// `separator`, "-" for a figure that is none; with `digits` from 1 to 17, numbers to that many significant
// digits instead (printSignificantTo). P-values are always in exponent form, to 15 significant digits or
// `digits`; one that underflowed to 0 reads "<4.9E-324".
// With `posterior`, a section of its figures follows the long run.
std::string describeText(const ChainDescription& description, char separator, int digits = 0,
                         const PosteriorLongRun* posterior = nullptr);

// The JSON of `describe --json`, built in model/ so that the analysis window saves the same object.
using markov::describeJson;

// The note for standard error when the long-run figures are none, naming the states without a row; empty
// when there are figures.
std::string longRunNote(const ChainDescription& description);

// The note for standard error when some posterior draws have no long run: those can reach a state that no
// line follows (the prior gives every row's draw a way to each), named here; empty when every draw has one.
std::string posteriorNote(const ChainDescription& description, const PosteriorLongRun& posterior);

// The value of --prior: a positive finite number in the number texts with `separator`; 0.5 for an empty
// text. Throws UsageError naming --prior otherwise.
double parsePrior(const std::string& text, char separator);
// The note for standard error when the figures of mixing lack a mixing time or more, saying why; empty
// when they are whole, when none were asked for, and where longRunNote already speaks.
std::string mixingNote(const ChainDescription& description);

}  // namespace markov::batch
