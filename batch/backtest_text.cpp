/*
 * Turns lines of observations into values with their states, estimates a transition table from the
 * leading lines, and writes a finished backtest as tab-separated text or as JSON. One index means
 * the same line in both vectors of a series. The two writers choose their steps through
 * shownSteps() and their intervals through shareInterval(), so both formats rest on the same
 * figures. The text prints numbers with the caller's separator, while the JSON takes the plain
 * doubles.
 */
#include "batch/backtest_text.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "batch/line_reader.h"
#include "batch/observation_value.h"
#include "model/chain_statistics.h"
#include "model/decimal_text.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/transition_counts.h"

namespace markov::batch {

BacktestSeries readBacktestSeries(ByteInput& input, const Bounds& bounds, char separator) {
    BacktestSeries series;
    LineReader reader(input);
    const Classifier classify(bounds);
    std::string_view line;
    while (reader.next(line)) {
        const double x = observationValue(reader, line, separator);
        series.values.push_back(x);
        series.states.push_back(classify(x));
    }
    return series;
}

MemoryGrid estimateTraining(const BacktestSeries& series, std::int64_t lines, char separator) {
    TransitionCounts counts;
    // States go in one at a time in line order, and stopping at `lines` keeps the pair that
    // crosses the end of the training part out: states 4, 5, 4 with `lines` 2 give the pair 4 to 5
    // alone. `lines` must not exceed the length of the series, as the index is not checked.
    for (std::int64_t i = 0; i < lines; ++i)
        counts.addPair(series.states[static_cast<std::size_t>(i)]);
    // 0 means that no state lacks a successor. The test comes before the table is built, because a
    // row without successors has no total to divide its counts by.
    if (const std::int32_t state = counts.firstStateWithoutSuccessor(); state != 0) {
        throw MarkovError("Invalid floating point operation: " + std::string(symbolOfState(state)) +
                          " is never followed by another line in the training lines, so its row cannot be "
                          "estimated");
    }
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    counts.writeEstimates(table, separator);
    return table;
}

namespace {

// The Wilson interval at 95 % of a band's share over the origins.
Interval shareInterval(std::int64_t inside, std::int64_t origins) {
    // Where no interval comes back, a default one stands in, so the writers have two bounds to
    // print in any case.
    return wilsonInterval(inside, origins, 0.95).value_or(Interval{});
}

std::vector<BacktestStep> shownSteps(const Backtest& backtest, bool summary) {
    if (!summary) return backtest.steps;
    // back() needs at least one step, so a backtest without steps must not be asked for its
    // summary.
    return {backtest.steps.back()};
}

}  // namespace

std::string backtestText(const Backtest& backtest, bool summary, char separator) {
    const auto share = [&](std::int64_t inside) {
        // Both counts become doubles before the division, as whole numbers would give 0 for every
        // share below one: 45 of 90 origins give 0.5. The number of origins must be above zero.
        return printNumber(static_cast<double>(inside) / static_cast<double>(backtest.origins), separator);
    };
    std::string text = "origins\t" + std::to_string(backtest.origins) + "\n";
    text += "horizon\t" + std::to_string(backtest.horizon) + "\n";
    text += "paths\t" + std::to_string(backtest.paths) + "\n";
    text += "training_lines\t" + std::to_string(backtest.trainingLines) + "\n";
    text += "step\tinside_50\tlow_50\thigh_50\tinside_90\tlow_90\thigh_90\tpit_mean\tks\tp_ks\n";
    for (const BacktestStep& step : shownSteps(backtest, summary)) {
        const Interval i50 = shareInterval(step.inside50, backtest.origins);
        const Interval i90 = shareInterval(step.inside90, backtest.origins);
        // The ten fields follow the order of the header line above, so a new column has to be
        // added in both places.
        text += std::to_string(step.step) + "\t" + share(step.inside50) + "\t" +
                printNumber(i50.lower, separator) + "\t" + printNumber(i50.upper, separator) + "\t" +
                share(step.inside90) + "\t" + printNumber(i90.lower, separator) + "\t" +
                printNumber(i90.upper, separator) + "\t" + printNumber(step.pitMean, separator) + "\t" +
                printNumber(step.ks, separator) + "\t" + printScientific(step.pKs, 15, separator) + "\n";
    }
    if (backtest.fall) {
        const BacktestFall& fall = *backtest.fall;
        text += "fall\tloss\tmodel\tmethod\tstandard_error\tobserved\n";
        // An exact probability has no standard error; the "-" fills its column, so the line keeps
        // six fields either way.
        text += "fall\t" + printNumber(fall.loss, separator) + "\t" + printNumber(fall.model, separator) +
                "\t" + (fall.exact ? "exact\t-" : "paths\t" + printNumber(fall.standardError, separator)) +
                "\t" + printNumber(fall.observed, separator) + "\n";
    }
    return text;
}

std::string backtestJson(const Backtest& backtest, bool summary) {
    // The ordered kind keeps keys in the order they are assigned, so moving an assignment below
    // changes the output.
    nlohmann::ordered_json json;
    json["origins"] = backtest.origins;
    json["horizon"] = backtest.horizon;
    json["paths"] = backtest.paths;
    json["training_lines"] = backtest.trainingLines;
    const auto count = static_cast<double>(backtest.origins);
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const BacktestStep& step : shownSteps(backtest, summary)) {
        const Interval i50 = shareInterval(step.inside50, backtest.origins);
        const Interval i90 = shareInterval(step.inside90, backtest.origins);
        nlohmann::ordered_json one;
        one["step"] = step.step;
        one["inside_50"] = static_cast<double>(step.inside50) / count;
        one["inside_50_wilson"] = {i50.lower, i50.upper};
        one["inside_90"] = static_cast<double>(step.inside90) / count;
        one["inside_90_wilson"] = {i90.lower, i90.upper};
        one["pit_mean"] = step.pitMean;
        one["ks"] = step.ks;
        one["p_ks"] = step.pKs;
        steps.push_back(one);
    }
    json["steps"] = steps;
    if (backtest.fall) {
        const BacktestFall& fall = *backtest.fall;
        // A braced list whose elements are all pairs led by a string becomes an object; the
        // two-number lists for the intervals above become arrays.
        json["fall"] = {{"loss", fall.loss},
                        {"model", fall.model},
                        {"method", fall.exact ? "exact" : "paths"},
                        {"standard_error", fall.exact ? nlohmann::ordered_json(nullptr)
                                                      : nlohmann::ordered_json(fall.standardError)},
                        {"observed", fall.observed}};
    } else {
        json["fall"] = nullptr;
    }
    return json.dump(2) + "\n";
}

}  // namespace markov::batch
