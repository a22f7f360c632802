#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/fan_simulation.h"

namespace markov {

// Where saved figures come from, so that a reader can tell what they describe and repeat them.
struct ResultsSource {
    std::string file;  // the file last loaded, as UTF-8; empty when none was
    std::int64_t fileLines = 0;
    Bounds bounds = kDefaultBounds;
    std::string incrementChoice;  // "midpoints" or "mean"
    Increments increments{};
    double level = 0.95;
    std::uint32_t seed = 0;
    std::int32_t paths = 0;
    std::int32_t steps = 0;             // of the fan
    std::string version;                // of the program
    std::vector<std::string> commands;  // the markov-batch commands that repeat the figures
};

// One JSON object: the keys of `describe --json` for `description` where there is one, then "fan" (the
// step numbers and, one array each, the paths' mean, their 5, 25, 50, 75 and 95 % quantiles as
// `simulate --paths` prints them for the same seed, and the expected running sum from step 0) and
// "source".
std::string resultsJson(const ChainDescription* description, const std::vector<FanStep>& fan,
                        const std::vector<double>& expected, const ResultsSource& source);

}  // namespace markov
