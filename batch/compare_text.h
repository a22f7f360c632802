#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/byte_input.h"
#include "model/classification.h"
#include "model/homogeneity.h"
#include "model/transition_counts.h"

namespace markov::batch {

// The successor counts of a whole series' counts.
SuccessorCounts successorsOf(const TransitionCounts& counts);

// The successor counts of `parts` consecutive parts of the series of `file`: of L lines, part i holds
// lines floor((i - 1) L / parts) + 1 to floor(i L / parts), and the pair across a cut belongs to neither.
// A regular file is read twice (its lines, then its states); a stream once, its states kept.
std::vector<SuccessorCounts> splitSeries(FileInput& file, int parts, const std::optional<Bounds>& bounds,
                                         char separator);

// `compare` in text: the statistics and their p-values, then each row's part, largest first.
std::string compareText(const HomogeneityTest& test, char separator);

// {"g2", "pearson", "df", "p_g2", "p_pearson", "rows": [{"state", "g2", "pearson", "df"}]}; a p-value
// without a degree of freedom is null.
std::string compareJson(const HomogeneityTest& test);

}  // namespace markov::batch
