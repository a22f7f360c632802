/*
 * Collects the runs of states from a series, and prints an order selection as tab-separated text
 * or as JSON. Both printers first ask whether any order's test was simulated, and that one answer
 * decides whether the Monte Carlo column or key appears for every order. An order's test figures
 * are shown only when its test has a p-value for G2; otherwise dashes or nulls take their place,
 * so the rows keep one shape.
 */
#include "batch/order_text.h"

#include <nlohmann/json.hpp>

#include "batch/series_states.h"
#include "model/decimal_text.h"
#include "model/number_text.h"

namespace markov::batch {

TupleCounts countRuns(ByteInput& input, const std::optional<Bounds>& bounds, char separator) {
    TupleCounts runs;
    // States are added in the order of the lines, which is what makes them runs of neighbours.
    forEachState(input, bounds, separator, [&runs](std::int32_t state) { runs.add(state); });
    return runs;
}

namespace {

// The first order's test when Monte Carlo p-values were drawn: every order's are then.
const OrderTest* simulatedTest(const OrderSelection& selection) {
    // Draws above zero mark a simulated test. The pointer returned points into `selection`, so it
    // must not outlive it.
    for (const OrderFit& fit : selection.orders)
        if (fit.test && fit.test->monteCarloDraws > 0) return &*fit.test;
    return nullptr;
}

}  // namespace

std::string orderText(const OrderSelection& selection, char separator) {
    std::string text = "symbols\t" + std::to_string(selection.symbols) + "\n";
    const bool simulated = simulatedTest(selection) != nullptr;
    text += "order\tlog_likelihood\tparameters\taic\tbic\tg2\tdf\tp\tapproximation";
    text += simulated ? "\tmonte_carlo_p\n" : "\n";
    for (const OrderFit& fit : selection.orders) {
        text += std::to_string(fit.order) + "\t" + printNumber(fit.logLikelihood, separator) + "\t" +
                std::to_string(fit.parameters) + "\t" + printNumber(fit.aic, separator) + "\t" +
                printNumber(fit.bic, separator) + "\t";
        // A test without a p-value prints as no test at all: its G2 and df are left out too.
        if (fit.test && fit.test->pG2) {
            text += printNumber(fit.test->g2, separator) + "\t" + std::to_string(fit.test->df) + "\t" +
                    printScientific(*fit.test->pG2, 15, separator) + "\t" +
                    (fit.test->doubtful() ? "doubtful" : "fair");
            if (simulated) text += "\t" + printScientific(fit.test->monteCarloPG2, 15, separator);
            text += "\n";
        } else {
            // The five columns before end in a tab, so the dashes start without one: four fill g2
            // to approximation, a fifth monte_carlo_p, for 9 or 10 columns in all.
            text += simulated ? "-\t-\t-\t-\t-\n" : "-\t-\t-\t-\n";
        }
    }
    text += "chosen\t" + std::to_string(selection.chosen) + "\n";
    return text;
}

std::string orderJson(const OrderSelection& selection) {
    // The ordered kind keeps the keys as inserted, where the plain one would sort them.
    nlohmann::ordered_json json;
    json["observations"] = selection.symbols;
    const OrderTest* simulated = simulatedTest(selection);
    if (simulated != nullptr)
        json["monte_carlo"] = {{"draws", simulated->monteCarloDraws}, {"seed", simulated->monteCarloSeed}};
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    for (const OrderFit& fit : selection.orders) {
        nlohmann::ordered_json one;
        one["order"] = fit.order;
        one["log_likelihood"] = fit.logLikelihood;
        one["parameters"] = fit.parameters;
        one["aic"] = fit.aic;
        one["bic"] = fit.bic;
        const bool tested = fit.test && fit.test->pG2;
        // Both branches are wrapped to give the conditional one type, and the unchosen one is not
        // evaluated, so an absent test is never dereferenced.
        one["g2"] = tested ? nlohmann::ordered_json(fit.test->g2) : nlohmann::ordered_json(nullptr);
        one["df"] = tested ? nlohmann::ordered_json(fit.test->df) : nlohmann::ordered_json(nullptr);
        one["p"] = tested ? nlohmann::ordered_json(*fit.test->pG2) : nlohmann::ordered_json(nullptr);
        one["doubtful"] =
            tested ? nlohmann::ordered_json(fit.test->doubtful()) : nlohmann::ordered_json(nullptr);
        // Without a simulation the key is missing; with one, an untested order has it as null.
        if (simulated)
            one["monte_carlo_p"] = tested ? nlohmann::ordered_json(fit.test->monteCarloPG2) : nullptr;
        orders.push_back(one);
    }
    json["orders"] = orders;
    json["chosen"] = selection.chosen;
    return json.dump(2) + "\n";
}

}  // namespace markov::batch
