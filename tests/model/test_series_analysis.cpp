#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/backtest.h"
#include "model/number_text.h"
#include "model/series_analysis.h"
#include "tests/model/failure.h"
#include "tests/model/model_fixture.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::kNoFailure;
using testing::ModelFixture;

// A series of `n` changes that a chain with memory makes: runs of rises and falls.
std::vector<std::string> seriesOf(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::student_t_distribution<double> tail(3.0);
    std::vector<std::string> lines;
    double drift = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        drift = 0.8 * drift + tail(generator);
        lines.push_back(printNumber(std::round(drift * 100) / 100, '.'));
    }
    return lines;
}

// Every symbol once, then W1 again: the estimation has every row.
const std::vector<std::string> kEverySymbol = {"-9", "-6", "-3", "-1", "0", "1", "3", "6", "9", "1"};

// The model converted and estimated the series as the window's commands do.
struct Converted {
    ModelFixture model;
    explicit Converted(const std::vector<std::string>& series) {
        for (const std::string& line : series)
            model.Memo1.append(line);
        model.KonwertujDane();
        estimate();
    }
    // As the window's command: a symbol without a successor fails it, the rows before it written.
    void estimate() {
        static_cast<void>(failureOf([&] { model.EstymujPrawdopodobienstwa(); }));
    }
    AnalysisRequest request() const {
        AnalysisRequest r;
        r.symbols = model.Memo2.text();
        r.observations = model.Memo1.text();
        r.table = model.StringGrid2;
        r.bounds = model.bounds();
        r.threads = 2;
        return r;
    }
};

TEST(ExpectedRunningSum, ByHandOnATwoStateTable) {
    ModelFixture model;
    // R0 goes to R0 or W1 with even odds; W1 always back to R0.
    model.setRow(5, {"0", "0", "0", "0", "0.5", "0.5", "0", "0", "0"});
    model.setRow(6, {"0", "0", "0", "0", "1", "0", "0", "0", "0"});
    const std::vector<double> sums =
        expectedRunningSums(model.StringGrid2, '.', increments(kDefaultBounds), 3);
    ASSERT_EQ(sums.size(), 4U);
    // Shares of W1 after steps 1, 2, 3: 1/2, 1/4, 3/8; W1 adds 1.25.
    EXPECT_DOUBLE_EQ(sums[0], 0.0);
    EXPECT_DOUBLE_EQ(sums[1], 0.625);
    EXPECT_DOUBLE_EQ(sums[2], 0.625 + 0.3125);
    EXPECT_DOUBLE_EQ(sums[3], 0.625 + 0.3125 + 0.375 * 1.25);
}

TEST(ExpectedRunningSum, AgreesWithTheLongRunFiguresAndWithManyWalks) {
    const Converted converted(seriesOf(5000, 7));
    AnalysisRequest request = converted.request();
    request.steps = "200";
    request.paths = 4000;
    AnalysisProgress progress;
    const SeriesAnalysis analysis = analyseSeries(request, progress);
    ASSERT_TRUE(analysis.description && analysis.description->longRun) << analysis.noDescription;
    ASSERT_EQ(analysis.expected.size(), 201U);
    // The walk's draws are multiples of 2^-32, so each of its probabilities may differ from the
    // estimate's by that much: at most 9 cells of increments up to 10 in each of 200 steps.
    EXPECT_NEAR(analysis.expected[200], analysis.description->longRun->expectedSum,
                200 * 9 * 10 * std::ldexp(1.0, -32));
    // 4000 paths: the mean lies within a few standard errors of the expectation.
    ASSERT_EQ(analysis.fan.size(), 200U);
    const FanStep& last = analysis.fan.back();
    const double spread = (last.quantiles[4] - last.quantiles[0]) / 3.29;
    EXPECT_NEAR(last.mean, analysis.expected[200], 4 * spread / std::sqrt(4000.0));
}

TEST(ExpectedRunningSum, FailsOnlyForARowTheWalkReaches) {
    ModelFixture model;
    model.setRow(5, {"0", "0", "0", "0", "0.5", "0.5", "0", "0", "0"});
    model.setRow(6, {"0", "0", "0", "0", "1", "0", "0", "0", "0"});
    // S4's row is never reached, and after a running sum of 1 no cell is read.
    model.setRow(1, {"x", "x", "x", "x", "x", "x", "x", "x", "x"});
    model.setRow(5, {"0", "0", "0", "0", "0.5", "0.5", "x", "x", "x"});
    EXPECT_EQ(failureOf([&] { expectedRunningSums(model.StringGrid2, '.', increments(kDefaultBounds), 5); }),
              kNoFailure);
    model.setRow(6, {"0", "0", "0", "0", "0.5", "bad", "0", "0", "0"});
    const std::string failure =
        failureOf([&] { expectedRunningSums(model.StringGrid2, '.', increments(kDefaultBounds), 5); });
    EXPECT_NE(failure, kNoFailure);
    EXPECT_NE(failure.find("bad"), std::string::npos) << failure;
}

TEST(Fan, EachPathIsTheTrajectoryOfItsSeed) {
    const Converted converted(seriesOf(5000, 7));
    AnalysisRequest request = converted.request();
    request.steps = "30";
    request.paths = 7;
    request.seed = 4294967290U;  // the seeds wrap past 2^32
    AnalysisProgress progress;
    const SeriesAnalysis analysis = analyseSeries(request, progress);
    ASSERT_EQ(analysis.fan.size(), 30U) << analysis.noFan;

    // Each path alone, as the trajectory command draws it with that seed.
    std::vector<std::vector<double>> paths;
    for (std::uint32_t k = 0; k < 7; ++k) {
        ModelFixture model;
        model.StringGrid2 = converted.model.StringGrid2;
        model.setBounds(0.5, 2, 5, 8);
        model.seedRandom(request.seed + k);
        model.LiczbaObserwacji = 30;
        model.WyznaczTrajektorie();
        paths.push_back(model.Trajektoria);
    }
    for (std::size_t step = 1; step <= 30; ++step) {
        std::vector<double> values;
        for (const auto& path : paths)
            values.push_back(path[step]);
        std::sort(values.begin(), values.end());
        const FanStep& figures = analysis.fan[step - 1];
        // Type 7 with 7 values: 5 % at h = 0.3, 25 % at 1.5, the median the 4th, 75 % at 4.5, 95 % at 5.7.
        EXPECT_DOUBLE_EQ(figures.quantiles[0], values[0] + 0.3 * (values[1] - values[0])) << step;
        EXPECT_DOUBLE_EQ(figures.quantiles[1], values[1] + 0.5 * (values[2] - values[1])) << step;
        EXPECT_DOUBLE_EQ(figures.quantiles[2], values[3]) << step;
        EXPECT_DOUBLE_EQ(figures.quantiles[3], values[4] + 0.5 * (values[5] - values[4])) << step;
        EXPECT_NEAR(figures.quantiles[4], values[5] + 0.7 * (values[6] - values[5]), 1e-12) << step;
    }
}

TEST(Fan, QuantilesAreThoseOfAllPathsSortedAtEveryStep) {
    // Many paths over several blocks on two threads, their values tied and spread apart in turn.
    const Converted converted(seriesOf(5000, 7));
    const Increments inc = increments(kDefaultBounds);
    constexpr std::int32_t kPaths = 101;
    constexpr std::size_t kSteps = 700;
    FanSimulation fan(converted.model.StringGrid2, '.', inc, kPaths, 11);
    std::vector<FanStep> figures;
    while (figures.size() < kSteps)
        fan.advance(kSteps - figures.size(), 2, figures);
    std::vector<std::vector<double>> paths;
    for (std::int32_t k = 0; k < kPaths; ++k) {
        FanSimulation one(converted.model.StringGrid2, '.', inc, 1, 11U + static_cast<std::uint32_t>(k));
        std::vector<FanStep> steps;
        while (steps.size() < kSteps)
            one.advance(kSteps - steps.size(), 1, steps);
        std::vector<double>& values = paths.emplace_back();
        for (const FanStep& step : steps)
            values.push_back(step.mean);
    }
    for (std::size_t s = 0; s < kSteps; ++s) {
        std::vector<double> values;
        for (const auto& path : paths)
            values.push_back(path[s]);
        std::sort(values.begin(), values.end());
        // With 101 paths each quantile is one order statistic: rank 100 p.
        const std::array<std::size_t, 5> ranks = {5, 25, 50, 75, 95};
        for (std::size_t q = 0; q < 5; ++q)
            ASSERT_EQ(figures[s].quantiles[q], values[ranks[q]]) << "step " << s + 1 << ", quantile " << q;
    }
}

TEST(SeriesAnalysis, DescribesTheSymbolsAndSumsTheSeries) {
    const Converted converted(kEverySymbol);
    AnalysisProgress progress;
    const SeriesAnalysis analysis = analyseSeries(converted.request(), progress);
    EXPECT_EQ(analysis.symbols, 10);
    EXPECT_EQ(analysis.lines, 11);  // the empty line the box starts with, then the symbols
    EXPECT_EQ(analysis.pairs, 9);
    ASSERT_TRUE(analysis.description);
    EXPECT_FALSE(analysis.tableStale);
    EXPECT_EQ(analysis.runningSum, (std::vector<double>{0, -9, -15, -18, -19, -19, -18, -15, -9, 0, 1}));
    EXPECT_EQ(analysis.noRunningSum, "");
    EXPECT_EQ(progress.done.load(), progress.total.load());
}

TEST(SeriesAnalysis, SaysWhyAPartIsMissingAndKeepsTheOthers) {
    const Converted converted(kEverySymbol);
    struct Case {
        const char* name;
        void (*change)(AnalysisRequest&);
        const char* noDescription;
        const char* noRunningSum;
        const char* noFan;
    };
    const Case cases[] = {
        {"no symbols", [](AnalysisRequest& r) { r.symbols = "\n1.25\n"; }, "holds no symbols", "", ""},
        {"one symbol", [](AnalysisRequest& r) { r.symbols = "\nW1\n"; }, "no symbol directly followed", "",
         ""},
        {"a word in the series", [](AnalysisRequest& r) { r.observations = "1\nabc\n2\n"; }, "", "line 2",
         ""},
        {"no steps", [](AnalysisRequest& r) { r.steps = "ten"; }, "", "", "fan's steps box holds no number"},
        {"too long", [](AnalysisRequest& r) { r.steps = "1000001"; }, "", "", "1 to 1000000 steps"},
        {"a bad cell", [](AnalysisRequest& r) { r.table.setCell(5, 6, "?"); }, "", "", "cannot be drawn"},
    };
    for (const Case& c : cases) {
        AnalysisRequest request = converted.request();
        c.change(request);
        AnalysisProgress progress;
        const SeriesAnalysis analysis = analyseSeries(request, progress);
        const auto says = [](const std::string& text, const char* part) {
            return *part == '\0' ? text.empty() : text.find(part) != std::string::npos;
        };
        EXPECT_TRUE(says(analysis.noDescription, c.noDescription))
            << c.name << ": " << analysis.noDescription;
        EXPECT_EQ(analysis.description.has_value(), *c.noDescription == '\0') << c.name;
        EXPECT_TRUE(says(analysis.noRunningSum, c.noRunningSum)) << c.name << ": " << analysis.noRunningSum;
        EXPECT_EQ(analysis.runningSum.empty(), *c.noRunningSum != '\0') << c.name;
        EXPECT_TRUE(says(analysis.noFan, c.noFan)) << c.name << ": " << analysis.noFan;
        EXPECT_EQ(analysis.fan.empty(), *c.noFan != '\0') << c.name;
    }
}

// Without steps typed, the fan and the expected running sum take as many steps as the real series has
// changes (up to kMaxDefaultFanSteps), or kDefaultFanSteps when the upper box holds no series; a forecast
// keeps its own steps.
TEST(SeriesAnalysis, DefaultStepsAreThoseOfTheRealSeries) {
    const Converted converted(seriesOf(700, 3));
    struct Case {
        const char* name;
        void (*change)(AnalysisRequest&);
        std::int32_t steps;
        std::size_t fan;
    };
    const Case cases[] = {
        {"the series", [](AnalysisRequest&) {}, 700, 700},
        {"typed", [](AnalysisRequest& r) { r.steps = "30"; }, 30, 30},
        {"no series", [](AnalysisRequest& r) { r.observations.clear(); }, kDefaultFanSteps, kDefaultFanSteps},
        {"a word in the series", [](AnalysisRequest& r) { r.observations = "1\nabc\n2\n"; }, kDefaultFanSteps,
         kDefaultFanSteps},
        {"a long series",
         [](AnalysisRequest& r) {
             r.observations.clear();
             for (int k = 0; k <= kMaxDefaultFanSteps; ++k)
                 r.observations += "1\n";
             r.paths = 1;
         },
         kMaxDefaultFanSteps, kMaxDefaultFanSteps},
        {"a forecast", [](AnalysisRequest& r) { r.forecast = true, r.forecastSteps = "40"; }, 700, 40},
        {"bad steps", [](AnalysisRequest& r) { r.steps = "0"; }, 0, 0},
    };
    for (const Case& c : cases) {
        AnalysisRequest request = converted.request();
        request.posteriorDraws = 0;
        c.change(request);
        AnalysisProgress progress;
        const SeriesAnalysis analysis = analyseSeries(request, progress);
        EXPECT_EQ(analysis.steps, c.steps) << c.name;
        EXPECT_EQ(analysis.fan.size(), c.fan) << c.name;
        ASSERT_TRUE(analysis.description) << c.name;
        EXPECT_EQ(analysis.description->steps, c.steps) << c.name;
        if (c.steps > 0 && !request.forecast) {
            ASSERT_EQ(analysis.expected.size(), c.fan + 1) << c.name;
            const double sum = analysis.description->longRun->expectedSum;
            EXPECT_NEAR(analysis.expected.back(), sum, 1e-6 * (1 + std::abs(sum))) << c.name;
        }
        EXPECT_EQ(progress.done.load(), progress.total.load()) << c.name;
        EXPECT_EQ(analysis.noSteps.empty(), c.steps > 0) << c.name;
    }
}

TEST(SeriesAnalysis, SeesATableThatIsNotTheEstimateOfTheSymbols) {
    Converted converted(kEverySymbol);
    AnalysisProgress progress;
    EXPECT_FALSE(analyseSeries(converted.request(), progress).tableStale);
    // A second conversion appends more symbols; the table is that of the first.
    converted.model.KonwertujDane();
    EXPECT_TRUE(analyseSeries(converted.request(), progress).tableStale);
    converted.estimate();
    EXPECT_FALSE(analyseSeries(converted.request(), progress).tableStale);
}

// The mean of each state's numbers in `series` under `bounds`, summed in long double by the test's
// order of states rather than the model's classifier; none for a state without numbers.
std::array<std::optional<double>, kTableSize> stateMeans(const std::vector<std::string>& series,
                                                         const Bounds& bounds) {
    std::array<long double, kTableSize> sums{};
    std::array<int, kTableSize> counts{};
    for (const std::string& line : series) {
        const double x = parseNumber(line, '.');
        const auto state = static_cast<std::size_t>(stateOf(x, bounds));
        sums[state] += x;
        ++counts[state];
    }
    std::array<std::optional<double>, kTableSize> means;
    for (std::size_t s = 1; s < means.size(); ++s) {
        if (counts[s] > 0) means[s] = static_cast<double>(sums[s] / counts[s]);
    }
    return means;
}

// The drift and the expected running sum of the long run, and the fan's expectation, all step by the
// increments chosen: the midpoints by hand, or the series' own means per state.
TEST(Increments, DriftAndExpectationStepByTheChoice) {
    const std::vector<std::string> series = seriesOf(3000, 5);
    const Converted converted(series);
    const std::array<std::optional<double>, kTableSize> means = stateMeans(series, kDefaultBounds);
    // R0 0, the middles of (0.5, 2], (2, 5] and (5, 8], 8 + 2 for W4; negated below zero.
    const Increments midpoints = {0, -10, -6.5, -3.5, -1.25, 0, 1.25, 3.5, 6.5, 10};
    struct Case {
        const char* name;
        IncrementChoice choice;
        bool meansExpected;
    };
    const Case cases[] = {
        {"midpoints by default", AnalysisRequest{}.increments, false},
        {"midpoints", IncrementChoice::kMidpoints, false},
        {"means", IncrementChoice::kMeans, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisRequest request = converted.request();
        request.increments = c.choice;
        request.steps = "40";
        AnalysisProgress progress;
        const SeriesAnalysis analysis = analyseSeries(request, progress);
        ASSERT_TRUE(analysis.description && analysis.description->longRun) << analysis.noDescription;
        const LongRun& run = *analysis.description->longRun;
        EXPECT_EQ(analysis.incrementChoice, c.choice);
        EXPECT_TRUE(analysis.midpointStates.empty());
        double drift = 0;
        for (std::size_t s = 1; s < means.size(); ++s) {
            // A 3000-value series of heavy tails fills every state.
            ASSERT_TRUE(means[s]) << s;
            const double expected = c.meansExpected ? *means[s] : midpoints[s];
            EXPECT_DOUBLE_EQ(analysis.increments[s], expected) << s;
            EXPECT_EQ(analysis.description->increments[s], analysis.increments[s]) << s;
            drift += run.stationary[s] * expected;
        }
        EXPECT_NEAR(run.drift, drift, 1e-12);
        // The exact expectation and the one of the long-run figures agree up to the walk's draws, as in
        // AgreesWithTheLongRunFiguresAndWithManyWalks; the means of W4 and S4 may pass 10.
        ASSERT_EQ(analysis.expected.size(), 41U) << analysis.noFan;
        EXPECT_NEAR(analysis.expected[40], run.expectedSum, 40 * 9 * 20 * std::ldexp(1.0, -32));
    }
    // The means of these rounded changes lie inside their states' intervals but off their middles.
    AnalysisRequest request = converted.request();
    AnalysisProgress progress;
    const SeriesAnalysis byMidpoints = analyseSeries(request, progress);
    request.increments = IncrementChoice::kMeans;
    const SeriesAnalysis byMeans = analyseSeries(request, progress);
    EXPECT_NE(byMeans.description->longRun->drift, byMidpoints.description->longRun->drift);
    // The symbols' own figures do not depend on the steps.
    EXPECT_EQ(byMeans.description->probabilities, byMidpoints.description->probabilities);
    EXPECT_EQ(byMeans.description->longRun->stationary, byMidpoints.description->longRun->stationary);
}

TEST(Increments, TheFanWalksByTheMeansOnATwoStateTable) {
    ModelFixture model;
    // R0: 0.5 and 0.25, mean 0.375; W1: 0.75 and 1.25, mean 1 (its midpoint is 1.25).
    for (const char* x : {"0.5", "0.75", "0.25", "1.25"})
        model.Memo1.append(x);
    model.KonwertujDane();
    // R0 goes to R0 or W1 with even odds; W1 always back to R0.
    model.setRow(5, {"0", "0", "0", "0", "0.5", "0.5", "0", "0", "0"});
    model.setRow(6, {"0", "0", "0", "0", "1", "0", "0", "0", "0"});
    AnalysisRequest request;
    request.symbols = model.Memo2.text();
    request.observations = model.Memo1.text();
    request.table = model.StringGrid2;
    request.steps = "3";
    request.paths = 64;
    request.increments = IncrementChoice::kMeans;
    AnalysisProgress progress;
    const SeriesAnalysis analysis = analyseSeries(request, progress);
    // Shares of R0 after steps 1, 2, 3: 1/2, 3/4, 5/8; of W1 1/2, 1/4, 3/8.
    const std::vector<double> expected = {0, 0.6875, 1.21875, 1.828125};
    ASSERT_EQ(analysis.expected.size(), expected.size()) << analysis.noFan;
    for (std::size_t n = 0; n < expected.size(); ++n)
        EXPECT_DOUBLE_EQ(analysis.expected[n], expected[n]) << n;
    // After one step a path is at one mean or the other, and some paths at each.
    ASSERT_EQ(analysis.fan.size(), 3U);
    EXPECT_EQ(analysis.fan[0].quantiles[0], 0.375);
    EXPECT_EQ(analysis.fan[0].quantiles[4], 1.0);
    // The symbols alternate R0 W1 R0 W1: the long run is half of each mean.
    ASSERT_TRUE(analysis.description && analysis.description->longRun);
    EXPECT_EQ(analysis.description->longRun->drift, 0.6875);
}

// A state the walk can be in without a number in the upper box under the bounds keeps its midpoint,
// and is named.
TEST(Increments, AStateWithoutNumbersKeepsItsMidpoint) {
    const Converted converted(kEverySymbol);
    struct Case {
        const char* name;
        std::string observations;
        std::string symbols;  // none: those of the conversion
        std::vector<std::int32_t> midpointStates;
    };
    const Case cases[] = {
        {"every state has numbers", "", "", {}},
        // Changed after the conversion: no S4 and no W4 any more.
        {"the upper box changed", "-6\n-3\n-1\n0\n1\n3\n6\n1\n", "", {1, 9}},
        {"the upper box is no series", "1\nabc\n", "", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"the upper box is empty", "", "\nW1\nR0\n", {5, 6}},
        // W4 has no number, and the walk goes there when a symbol is followed by another line.
        {"a symbol before a line that is none", "1\n0\n", "\nW1\nR0\n-\n", {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisRequest request = converted.request();
        if (!c.observations.empty() || !c.symbols.empty()) request.observations = c.observations;
        if (!c.symbols.empty()) request.symbols = c.symbols;
        request.increments = IncrementChoice::kMeans;
        AnalysisProgress progress;
        const SeriesAnalysis analysis = analyseSeries(request, progress);
        EXPECT_EQ(analysis.midpointStates, c.midpointStates);
        const Increments midpoints = increments(kDefaultBounds);
        for (const std::int32_t state : c.midpointStates)
            EXPECT_EQ(analysis.increments[static_cast<std::size_t>(state)],
                      midpoints[static_cast<std::size_t>(state)])
                << state;
        // The same request by midpoints names none: every state keeps its midpoint there.
        request.increments = IncrementChoice::kMidpoints;
        EXPECT_TRUE(analyseSeries(request, progress).midpointStates.empty());
    }
}

// Bands of three steps against a real sum chosen inside, between and outside them, the bounds included.
TEST(Coverage, CountsTheStepsInsideEachBand) {
    // Quantiles 5, 25, 50, 75, 95 %.
    const std::vector<FanStep> fan = {{0.0, {-2, -1, 0, 1, 2}},
                                      {0.0, {-4, -2, 0, 2, 4}},
                                      {0.0, {-6, -3, 0, 3, 6}},
                                      {0.0, {-8, -4, 0, 4, 8}}};
    struct Case {
        const char* name;
        std::vector<double> real;  // from point 0
        std::int64_t steps, inside50, inside90;
        std::vector<std::uint8_t> inside;
    };
    const Case cases[] = {
        {"inside, between, on a bound, outside", {0, 0.5, 3, -6, 9}, 4, 1, 3, {3, 2, 2, 0}},
        {"a series shorter than the fan", {0, 1, -2}, 2, 2, 2, {3, 3}},
        {"a series of one point", {0}, 0, 0, 0, {}},
        {"no series", {}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FanCoverage coverage = fanCoverage(fan, c.real);
        EXPECT_EQ(coverage.steps, c.steps);
        EXPECT_EQ(coverage.inside50, c.inside50);
        EXPECT_EQ(coverage.inside90, c.inside90);
        EXPECT_EQ(coverage.inside, c.inside);
    }
}

// The analysis' coverage is that of its own fan and running sum; a forecast starts at the last line, in
// its state, and its fall probability is the exact one of the backtest from that state.
TEST(Forecast, StartsAtTheLastLineAndFallsAsTheBacktestSays) {
    const Converted converted(seriesOf(400, 5));
    AnalysisRequest request = converted.request();
    request.steps = "30";
    request.loss = "4";
    AnalysisProgress progress;
    const SeriesAnalysis first = analyseSeries(request, progress);
    ASSERT_EQ(first.fan.size(), 30u);
    ASSERT_TRUE(first.coverage);
    EXPECT_EQ(first.coverage->inside, fanCoverage(first.fan, first.runningSum).inside);
    EXPECT_EQ(first.fanStart, kStateR0);
    ASSERT_TRUE(first.fall);

    request.forecast = true;
    request.forecastSteps = "25";
    const SeriesAnalysis forecast = analyseSeries(request, progress);
    ASSERT_EQ(forecast.fan.size(), 25u);
    EXPECT_FALSE(forecast.coverage);
    const std::int32_t last = Classifier(kDefaultBounds)(parseNumber(seriesOf(400, 5).back(), '.'));
    EXPECT_EQ(forecast.fanStart, last);
    EXPECT_EQ(forecast.fanOrigin, 400);
    EXPECT_EQ(forecast.fanBase, forecast.runningSum.back());
    // Its first step's paths are one step from the last state: the expectation is that state's row.
    const auto p = walkProbabilities(request.table, '.');
    double expected = 0.0;
    for (std::size_t to = 1; to <= 9; ++to)
        expected += p[static_cast<std::size_t>(last)][to] * forecast.increments[to];
    EXPECT_NEAR(forecast.expected[1], expected, 1e-12);
    ASSERT_TRUE(forecast.fall);
    EXPECT_TRUE(forecast.fall->exact);
    const auto exact =
        exactFallProbabilities(p, forecast.increments, *incrementGrid(forecast.increments), 25, 4.0);
    EXPECT_EQ(forecast.fall->probability, (*exact)[static_cast<std::size_t>(last)]);
    EXPECT_EQ(forecast.fall->horizon, 25);
}

// Steps or a loss that are no such thing are said, and the rest of the analysis stays.
TEST(Forecast, RefusesBadStepsAndLosses) {
    const Converted converted(seriesOf(400, 5));
    struct Case {
        const char* name;
        std::string steps, loss;
        const char* noFan;
        const char* noFall;
    };
    const Case cases[] = {
        {"steps no number", "abc", "", "The forecast's steps box holds no number of steps", ""},
        {"no steps", "0", "", "The fan takes 1 to 1000000 steps; the forecast's steps box holds 0.", ""},
        {"too many steps", "1000001", "", "the forecast's steps box holds 1000001.", ""},
        {"loss no number", "10", "ten", "", "The loss box holds no loss"},
        {"loss below 0", "10", "-5", "", "a number above 0, such as 10; the loss box holds -5."},
        {"loss of 0", "10", "0", "", "the loss box holds 0."},
        {"loss infinite", "10", "1e999", "", "The loss box holds no loss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisRequest request = converted.request();
        request.forecast = true;
        request.forecastSteps = c.steps;
        request.loss = c.loss;
        AnalysisProgress progress;
        const SeriesAnalysis analysis = analyseSeries(request, progress);
        EXPECT_TRUE(analysis.description);
        EXPECT_EQ(analysis.runningSum.size(), 401u);
        EXPECT_NE(analysis.noFan.find(c.noFan), std::string::npos) << analysis.noFan;
        EXPECT_EQ(analysis.fan.empty(), *c.noFan != '\0') << analysis.noFan;
        EXPECT_NE(analysis.noFall.find(c.noFall), std::string::npos) << analysis.noFall;
        EXPECT_FALSE(analysis.fall);
    }
}

TEST(SeriesAnalysis, StopsWhenCancelled) {
    const Converted converted(seriesOf(100, 1));
    AnalysisRequest request = converted.request();
    AnalysisProgress progress;
    progress.cancel = true;
    EXPECT_THROW(analyseSeries(request, progress), AnalysisCancelled);
}

}  // namespace
}  // namespace markov
