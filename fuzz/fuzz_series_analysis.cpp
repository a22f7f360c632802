// Any output list, observation list, table and length box through the analysis window's analysis: each
// part is there or says why not, the counts agree with the lines, the running sum has a point per line
// from 0, the fan a step per step of the length box with ordered quantiles, and a table just estimated
// in full from the output list is never called stale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/table_text.h"
#include "fuzz/fuzz_check.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/series_analysis.h"
#include "model/transition_counts.h"

using markov::fuzz::check;

namespace {

// The next part of the input: up to the next byte 0xFF, or the rest.
std::string_view nextPart(std::string_view& rest) {
    const std::size_t end = rest.find('\xFF');
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    markov::AnalysisRequest request;
    request.paths = 1 + data[0] % 5;
    request.seed = data[0];
    request.threads = 1 + (data[1] & 1U);
    request.separator = (data[1] & 2U) != 0 ? ',' : '.';
    request.level = (data[1] >> 2) / 64.0 + 1.0 / 128.0;
    // Half the inputs step by the upper box's means.
    if ((data[0] & 0x80U) != 0) request.increments = markov::IncrementChoice::kMeans;
    bool estimated = (data[1] & 0x80U) == 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    request.symbols = std::string(nextPart(rest));
    request.observations = std::string(nextPart(rest));
    request.steps = std::string(nextPart(rest));
    // Short fans: a length past a thousand steps is cut to a thousand, one past the limit kept as it is.
    try {
        const std::int32_t steps = markov::parseInteger(request.steps);
        if (steps > 1000 && steps <= markov::kMaxFanSteps) request.steps = "1000";
    } catch (const markov::MarkovError&) {
    }
    // Few posterior draws keep an input fast; some inputs forecast from the last line and ask for a fall.
    request.posteriorDraws = 20;
    request.forecast = (data[0] & 0x40U) != 0;
    request.forecastSteps = request.steps;
    if ((data[0] & 0x20U) != 0) request.loss = "3";
    const markov::MemoryLines symbolLines(request.symbols);
    const markov::TransitionCounts counts = markov::countLines(symbolLines);
    if (estimated) {
        try {
            counts.writeEstimates(request.table, request.separator);
        } catch (const markov::MarkovError&) {
            // Rows from the first symbol without successors on keep their empty cells: a table that
            // differs from the estimate of the symbols whose rows have one.
            estimated = false;
        }
    } else {
        try {
            request.table = markov::batch::readTable(rest);
        } catch (const markov::MarkovError&) {
            return 0;
        }
    }

    markov::AnalysisProgress progress;
    const markov::SeriesAnalysis result = markov::analyseSeries(request, progress);
    check(progress.done.load() <= progress.total.load());

    check(result.lines == static_cast<std::int64_t>(symbolLines.count()) && result.symbols <= result.lines);
    check(result.pairs >= 0 && result.pairs <= std::max<std::int64_t>(0, result.lines - 1));
    check(result.description.has_value() == (result.pairs > 0));
    check(result.description.has_value() == result.noDescription.empty());
    if (result.description) check(result.description->observations == result.lines);
    if (estimated) check(!result.tableStale);
    // The increments used are the midpoints, or each state's mean where the upper box gives one; the
    // description steps by them.
    check(result.incrementChoice == request.increments);
    const markov::Increments midpoints = markov::increments(request.bounds);
    for (std::int32_t state = 1; state <= markov::kStateCount; ++state) {
        const double used = result.increments[static_cast<std::size_t>(state)];
        if (request.increments == markov::IncrementChoice::kMidpoints) {
            check(used == midpoints[static_cast<std::size_t>(state)]);
        } else if (used != midpoints[static_cast<std::size_t>(state)]) {
            check(markov::stateOf(used, request.bounds) == state);
        }
    }
    if (result.description) check(result.description->increments == result.increments);
    if (result.fall) check(result.fall->probability >= 0.0 && result.fall->probability <= 1.0);
    if (result.coverage) {
        check(!result.forecast && result.coverage->steps <= static_cast<std::int64_t>(result.fan.size()));
        check(result.coverage->inside50 <= result.coverage->steps &&
              result.coverage->inside90 <= result.coverage->steps);
    }

    const markov::MemoryLines observationLines(request.observations);
    if (result.noRunningSum.empty()) {
        check(result.runningSum.size() == observationLines.count() + 1 && result.runningSum.front() == 0.0);
        for (const double x : result.runningSum)
            check(!std::isnan(x));
    } else {
        check(result.runningSum.empty());
    }

    if (result.noFan.empty()) {
        const auto steps = static_cast<std::size_t>(markov::parseInteger(request.steps));
        check(result.fan.size() == steps && result.expected.size() == steps + 1);
        check(result.expected.front() == 0.0);
        for (const markov::FanStep& step : result.fan) {
            check(std::isfinite(step.mean));
            check(std::is_sorted(step.quantiles.begin(), step.quantiles.end()));
        }
        for (const double e : result.expected)
            check(std::isfinite(e));
    } else {
        check(result.fan.empty() && result.expected.empty());
    }
    return 0;
}
