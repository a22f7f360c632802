#include "model/results_json.h"

#include <nlohmann/json.hpp>

#include "model/description_json.h"

namespace markov {

namespace {

using json = nlohmann::ordered_json;

json fanJson(const std::vector<FanStep>& fan, const std::vector<double>& expected) {
    // One array per column rather than an object per step: a fan of a million steps stays a file that
    // tools read in one go.
    json steps = json::array();
    json mean = json::array();
    std::array<json, kFanPercents.size()> quantiles;
    for (json& q : quantiles)
        q = json::array();
    for (std::size_t n = 0; n < fan.size(); ++n) {
        steps.push_back(n + 1);
        mean.push_back(fan[n].mean);
        for (std::size_t q = 0; q < kFanPercents.size(); ++q)
            quantiles[q].push_back(fan[n].quantiles[q]);
    }
    json result = {{"step", steps}, {"mean", mean}};
    for (std::size_t q = 0; q < kFanPercents.size(); ++q)
        result["p" + std::to_string(kFanPercents[q])] = quantiles[q];
    result["expected_from_step_0"] = expected;
    return result;
}

json sourceJson(const ResultsSource& s) {
    json increments = json::array();
    for (std::size_t k = 1; k < s.increments.size(); ++k)
        increments.push_back(s.increments[k]);
    return {{"file", s.file.empty() ? json(nullptr) : json(s.file)},
            {"file_lines", s.fileLines},
            {"bounds", {s.bounds.r0, s.bounds.w1, s.bounds.w2, s.bounds.w3}},
            {"increments", s.incrementChoice},
            {"increment_values", increments},
            {"level", s.level},
            {"seed", s.seed},
            {"paths", s.paths},
            {"steps", s.steps},
            {"version", s.version},
            {"commands", s.commands}};
}

}  // namespace

std::string resultsJson(const ChainDescription* description, const std::vector<FanStep>& fan,
                        const std::vector<double>& expected, const ResultsSource& source) {
    json result = description ? json::parse(describeJson(*description)) : json::object();
    result["fan"] = fanJson(fan, expected);
    result["source"] = sourceJson(source);
    return result.dump(2) + "\n";
}

}  // namespace markov
