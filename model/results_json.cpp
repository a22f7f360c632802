#include "model/results_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "model/description_json.h"

namespace markov {

namespace {

using json = nlohmann::ordered_json;

// A JSON number: the shortest text that reads back as `x`, as nlohmann writes it; null where x is not
// finite, as nlohmann writes that too.
void appendNumber(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), x).ptr;
    out.append(text.data(), end);
}

template <class Value>
void appendArray(std::string& out, const char* name, std::size_t count, Value&& value, bool last = false) {
    out += "    \"";
    out += name;
    out += "\": [";
    for (std::size_t n = 0; n < count; ++n) {
        if (n > 0) out += ',';
        value(out, n);
    }
    out += last ? "]\n" : "],\n";
}

// The fan as text written here rather than as nlohmann's values: a million steps of seven arrays took
// seconds as a tree, and one array per column on one line each keeps the file short.
std::string fanText(const std::vector<FanStep>& fan, const std::vector<double>& expected) {
    std::string out = "{\n";
    out.reserve(fan.size() * 8 * 20);
    appendArray(out, "step", fan.size(), [](std::string& o, std::size_t n) { o += std::to_string(n + 1); });
    appendArray(out, "mean", fan.size(),
                [&](std::string& o, std::size_t n) { appendNumber(o, fan[n].mean); });
    for (std::size_t q = 0; q < kFanPercents.size(); ++q) {
        const std::string name = "p" + std::to_string(kFanPercents[q]);
        appendArray(out, name.c_str(), fan.size(),
                    [&](std::string& o, std::size_t n) { appendNumber(o, fan[n].quantiles[q]); });
    }
    appendArray(
        out, "expected_from_step_0", expected.size(),
        [&](std::string& o, std::size_t n) { appendNumber(o, expected[n]); }, true);
    return out + "  }";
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
    // A placeholder at the top level, where no other text can read the same: strings escape their line
    // ends.
    result["fan"] = nullptr;
    result["source"] = sourceJson(source);
    std::string text = result.dump(2) + "\n";
    const std::string placeholder = "\n  \"fan\": null,\n";
    const std::size_t at = text.find(placeholder);
    return text.replace(at, placeholder.size(), "\n  \"fan\": " + fanText(fan, expected) + ",\n");
}

}  // namespace markov
