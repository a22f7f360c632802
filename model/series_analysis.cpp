#include "model/series_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>

#include "model/chain_spectrum.h"
#include "model/extended_precision.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "model/state_sums.h"
#include "model/transition_counts.h"
#include "model/tuple_counts.h"

namespace markov {

namespace {

// The prior describe --posterior takes by default, so that the window's intervals are the command's.
constexpr double kPosteriorPrior = 0.5;

void checkCancel(const AnalysisProgress& progress) {
    if (progress.cancel.load(std::memory_order_relaxed)) throw AnalysisCancelled{};
}

// The message of the failure being handled, for a sentence of its own; out of memory is passed on.
std::string failureText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return userMessage(std::current_exception());
    }
}

// Whether some body cell of `table` whose headers are symbols differs from what the estimation would
// write there from `counts`. Rows of a symbol without a successor have no estimate and are not compared.
bool tableDiffers(const CellGrid& table, const TransitionCounts& counts, char separator) {
    char text[kMaxNumberTextLength];
    for (int i = 1; i <= kStateCount; ++i) {
        const std::int32_t from = stateOfLine(table.cell(0, i));
        if (from == 0 || counts.singles(from) == 0) continue;
        for (int j = 1; j <= kStateCount; ++j) {
            const std::int32_t to = stateOfLine(table.cell(j, 0));
            if (to == 0) continue;
            const std::size_t length =
                printTransitionEstimate(text, counts.successors(from, to), counts.singles(from), separator);
            if (table.cell(j, i) != std::string_view(text, length)) return true;
        }
    }
    return false;
}

// Describes the lower box's symbols with the walk's steps by `inc`. Gives the states the walk from them
// can be in: those of the symbols, and W4 where a symbol is followed by a line that is no symbol.
std::array<bool, kTableSize> describeSymbols(const AnalysisRequest& request, std::int32_t steps,
                                             const Increments& inc, SeriesAnalysis& result) {
    const MemoryLines lines(request.symbols);
    TransitionCounts counts;
    TupleCounts runs;
    // The halves as compare --split 2 cuts them: lines 1..floor(L/2), then the rest.
    std::array<TransitionCounts, 2> halves;
    std::array<bool, kTableSize> reached{};
    const std::size_t middle = lines.count() / 2;
    for (std::size_t p = 0; p < lines.count(); ++p) {
        const std::int32_t state = stateOfLine(lines.line(p));
        if (state != 0) ++result.symbols;
        reached[static_cast<std::size_t>(state)] = true;
        counts.add(state);
        runs.add(state);
        halves[p < middle ? 0 : 1].addPair(state);
    }
    result.lines = counts.lines();
    for (std::int32_t from = 1; from <= kStateCount; ++from) {
        for (std::int32_t to = 1; to <= kStateCount; ++to)
            result.pairs += counts.successors(from, to);
        if (counts.successors(from, 0) > 0) reached[kStateCount] = true;
    }
    reached[0] = false;
    result.tableStale = tableDiffers(request.table, counts, request.separator);
    if (result.pairs == 0) {
        result.noDescription = result.symbols == 0
                                   ? "The lower box holds no symbols: load a series and convert it first."
                                   : "The lower box holds no symbol directly followed by another, so no "
                                     "transition can be counted.";
        return reached;
    }
    result.description = describeChain(counts, request.bounds, inc, request.level, steps);
    result.description->spectrum = chainSpectrum(walkMatrixOf(counts));
    if (request.posteriorDraws > 0) {
        try {
            result.posterior = posteriorLongRun(counts, inc, steps, request.posteriorDraws, kPosteriorPrior,
                                                request.seed, request.level, request.threads);
        } catch (const MarkovError&) {
            result.noPosterior = "No intervals on the long run: " + failureText();
        }
    }
    result.order = selectOrder(runs, 3);
    result.halves = homogeneityTest({halves[0].successorCounts(), halves[1].successorCounts()});
    return reached;
}

// Sums the upper box's numbers from 0 and, given `sums`, each state's under the request's bounds.
// Gives the state of the last number under the bounds, 0 when the upper box is no series.
std::int32_t sumSeries(const AnalysisRequest& request, SeriesAnalysis& result, StateSums* sums,
                       const AnalysisProgress& progress) {
    const MemoryLines lines(request.observations);
    const Classifier stateOfNumber(request.bounds);
    const std::size_t n = lines.count();
    result.runningSum.reserve(n + 1);
    result.runningSum.push_back(0.0);
    std::int32_t last = 0;
    for (std::size_t p = 0; p < n; ++p) {
        if ((p & 0xFFFF) == 0) checkCancel(progress);
        double x = 0.0;
        try {
            x = parseNumber(lines.line(p), request.separator);
        } catch (const MarkovError& error) {
            result.runningSum.clear();
            result.noRunningSum =
                "The upper box is no series of numbers, so the real series is not drawn: " +
                userMessage(std::make_exception_ptr(MarkovError::atLine(p + 1, error.message())));
            return 0;
        }
        result.runningSum.push_back(storedSum(x, result.runningSum.back()));
        last = stateOfNumber(x);
        if (sums != nullptr) sums->add(last, x);
    }
    if (n == 0) return 0;
    // Every line is a number: read again twice, which costs less memory than keeping the values.
    result.suggestedBounds = quantileBounds([&](const std::function<void(double)>& each) {
        for (std::size_t p = 0; p < n; ++p) {
            if ((p & 0xFFFF) == 0) checkCancel(progress);
            each(parseNumber(lines.line(p), request.separator));
        }
    });
    return last;
}

// The state of the lower box's last symbol, 0 for none.
std::int32_t lastSymbolState(const std::string& symbols) {
    const MemoryLines lines(symbols);
    for (std::size_t p = lines.count(); p > 0; --p) {
        if (const std::int32_t state = stateOfLine(lines.line(p - 1)); state != 0) return state;
    }
    return 0;
}

void drawFan(const AnalysisRequest& request, std::int32_t steps, SeriesAnalysis& result,
             AnalysisProgress& progress) {
    const Increments& inc = result.increments;
    try {
        result.expected = expectedRunningSums(request.table, request.separator, inc, steps, result.fanStart);
        FanSimulation fan(request.table, request.separator, inc, request.paths, request.seed,
                          result.fanStart);
        result.fan.reserve(static_cast<std::size_t>(steps));
        const auto total = static_cast<std::size_t>(steps);
        while (result.fan.size() < total) {
            checkCancel(progress);
            fan.advance(total - result.fan.size(), request.threads, result.fan);
            progress.done.store(2 + static_cast<std::int64_t>(result.fan.size()), std::memory_order_relaxed);
        }
    } catch (const MarkovError&) {
        result.fan.clear();
        result.expected.clear();
        result.noFan = "The fan cannot be drawn from the table: " + failureText();
    }
}

// The fall probability for the request's loss over the fan's steps from its start.
void estimateFall(const AnalysisRequest& request, std::int32_t steps, SeriesAnalysis& result,
                  AnalysisProgress& progress) {
    double loss = 0.0;
    try {
        loss = parseNumber(request.loss, request.separator);
    } catch (const MarkovError&) {
        result.noFall = "The loss box holds no loss: " + failureText();
        return;
    }
    if (!(loss > 0.0) || !std::isfinite(loss)) {
        result.noFall =
            "The loss is a fall of the running sum: a number above 0, such as 10; the loss box holds " +
            request.loss + ".";
        return;
    }
    try {
        // Its progress comes after the fan's steps, as much work again.
        const auto done = [&progress, steps](double share) {
            checkCancel(progress);
            progress.done.store(2 + steps + static_cast<std::int64_t>(share * steps),
                                std::memory_order_relaxed);
        };
        result.fall = fallProbability(request.table, request.separator, result.increments, result.fanStart,
                                      steps, loss, request.paths, request.seed, done);
    } catch (const MarkovError&) {
        result.noFall = "The fall probability cannot be found from the table: " + failureText();
    }
}

// The steps in `text` of the box `box`, or why there are none.
std::int32_t stepsIn(const std::string& text, const std::string& box, std::string& noSteps) {
    std::int32_t steps = 0;
    try {
        steps = parseInteger(text);
    } catch (const MarkovError&) {
        noSteps = "The " + box + " holds no number of steps: " + failureText();
        return 0;
    }
    if (steps < 1 || steps > kMaxFanSteps) {
        noSteps = "The fan takes 1 to " + std::to_string(kMaxFanSteps) + " steps; the " + box + " holds " +
                  std::to_string(steps) + ".";
        return 0;
    }
    return steps;
}

// The steps of the fan's steps box, or by default the real series' `changes` (at most
// kMaxDefaultFanSteps; none: kDefaultFanSteps);
// or why there are none.
std::int32_t stepsOf(const AnalysisRequest& request, std::int64_t changes, std::string& noSteps) {
    if (request.steps.empty())
        return changes > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(changes, kMaxDefaultFanSteps))
                           : kDefaultFanSteps;
    return stepsIn(request.steps, "fan's steps box", noSteps);
}

// The fan's steps: the steps box's, or for a forecast the forecast box's.
std::int32_t fanStepsOf(const AnalysisRequest& request, std::int64_t changes, std::string& noSteps) {
    return request.forecast ? stepsIn(request.forecastSteps, "forecast's steps box", noSteps)
                            : stepsOf(request, changes, noSteps);
}

// The real series' changes: the numbers summed, 0 when the upper box is no series.
std::int64_t changesOf(const SeriesAnalysis& result) {
    return result.runningSum.empty() ? 0 : static_cast<std::int64_t>(result.runningSum.size()) - 1;
}

bool pathsInRange(const AnalysisRequest& request) {
    return request.paths >= 1 && request.paths <= kMaxFanPaths;
}

}  // namespace

FanCoverage fanCoverage(const std::vector<FanStep>& fan, const std::vector<double>& real) {
    FanCoverage coverage;
    const std::size_t steps = real.empty() ? 0 : std::min(fan.size(), real.size() - 1);
    coverage.steps = static_cast<std::int64_t>(steps);
    coverage.inside.resize(steps);
    for (std::size_t j = 0; j < steps; ++j) {
        const std::array<double, 5>& q = fan[j].quantiles;
        const double x = real[j + 1];
        const bool in50 = q[1] <= x && x <= q[3];
        const bool in90 = q[0] <= x && x <= q[4];
        coverage.inside50 += in50 ? 1 : 0;
        coverage.inside90 += in90 ? 1 : 0;
        coverage.inside[j] = static_cast<std::uint8_t>((in50 ? 1 : 0) | (in90 ? 2 : 0));
    }
    return coverage;
}

std::int32_t fanSteps(const AnalysisRequest& request) {
    const std::string& text = request.observations;
    auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    std::string noSteps;
    const std::int32_t steps = fanStepsOf(request, lines, noSteps);
    return pathsInRange(request) ? steps : 0;
}

SeriesAnalysis analyseSeries(const AnalysisRequest& request, AnalysisProgress& progress) {
    SeriesAnalysis result;
    // Until the series is read, the work of a fan as long as the upper box.
    const auto fanWorkOf = [&request](std::int32_t steps) -> std::int64_t {
        return (request.loss.empty() ? 1 : 2) * static_cast<std::int64_t>(steps);
    };
    progress.total.store(2 + fanWorkOf(fanSteps(request)), std::memory_order_relaxed);

    // The series first: the means it gives are the steps of the description.
    checkCancel(progress);
    const bool means = request.increments == IncrementChoice::kMeans;
    StateSums sums;
    const std::int32_t lastState = sumSeries(request, result, means ? &sums : nullptr, progress);
    progress.done.store(1, std::memory_order_relaxed);
    const Increments midpoints = increments(request.bounds);
    // A series cut short by a line that is no number gives no means.
    const bool summed = means && result.noRunningSum.empty();
    result.incrementChoice = request.increments;
    result.increments = summed ? meanIncrements(sums, midpoints) : midpoints;
    const std::int32_t steps = stepsOf(request, changesOf(result), result.noSteps);
    result.steps = result.noSteps.empty() ? steps : 0;
    std::string noFanSteps;
    const std::int32_t fanLength = fanStepsOf(request, changesOf(result), noFanSteps);
    progress.total.store(2 + (noFanSteps.empty() ? fanWorkOf(fanLength) : 0), std::memory_order_relaxed);

    checkCancel(progress);
    const std::array<bool, kTableSize> reached =
        describeSymbols(request, result.steps, result.increments, result);
    if (means) {
        for (std::int32_t state = 1; state <= kStateCount; ++state) {
            if (reached[static_cast<std::size_t>(state)] && (!summed || sums.count(state) == 0))
                result.midpointStates.push_back(state);
        }
    }
    progress.done.store(2, std::memory_order_relaxed);
    if (request.forecast) {
        // From the last number's state, or without a series from the last symbol's.
        const std::int32_t last = lastState != 0 ? lastState : lastSymbolState(request.symbols);
        result.forecast = true;
        result.fanStart = last != 0 ? last : kStateR0;
        if (!result.runningSum.empty()) {
            result.fanOrigin = static_cast<std::int64_t>(result.runningSum.size()) - 1;
            result.fanBase = result.runningSum.back();
        }
    }
    if (!noFanSteps.empty()) {
        result.noFan = noFanSteps;
    } else if (!pathsInRange(request)) {
        result.noFan = "The fan takes 1 to " + std::to_string(kMaxFanPaths) + " paths.";
    } else {
        drawFan(request, fanLength, result, progress);
        if (!result.forecast && !result.fan.empty() && result.runningSum.size() > 1)
            result.coverage = fanCoverage(result.fan, result.runningSum);
        if (!result.fan.empty() && !request.loss.empty()) estimateFall(request, fanLength, result, progress);
    }
    return result;
}

}  // namespace markov
