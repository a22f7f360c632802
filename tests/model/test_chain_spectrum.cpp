// The walk's figures of mixing against closed forms for small chains and against plain long double
// computations (tests/model/chain_reference.h) for random ones and the sample series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/chain_spectrum.h"
#include "model/chain_statistics.h"
#include "model/classification.h"
#include "model/file_text.h"
#include "model/line_rule.h"
#include "model/number_text.h"
#include "tests/model/chain_reference.h"

namespace markov {
namespace {

using testing::LongSquare;

constexpr std::int32_t S1 = 4, R0 = 5, W1 = 6, W2 = 7;

struct Entry {
    std::int32_t from;
    std::int32_t to;
    double p;
};

WalkMatrix matrixOf(const std::vector<Entry>& entries) {
    WalkMatrix p{};
    for (const Entry& e : entries)
        p[static_cast<std::size_t>(e.from)][static_cast<std::size_t>(e.to)] = e.p;
    return p;
}

double binaryEntropy(double x) {
    return x <= 0 || x >= 1 ? 0.0 : -x * std::log2(x) - (1 - x) * std::log2(1 - x);
}

// R0 -> W1 with p, W1 -> R0 with q: eigenvalues 1 and 1 - p - q, stationary (q, p) / (p + q), every
// start's distance from it max(p, q) / (p + q) |1 - p - q|^t, Kemeny's constant 1 / (p + q).
TEST(ChainSpectrumTest, TwoStatesMatchTheirClosedForms) {
    struct Case {
        double p;
        double q;
    };
    for (const Case c : {Case{0.3, 0.2}, Case{0.9, 0.7}, Case{0.05, 0.1}, Case{0.5, 0.5}, Case{0.999, 0.001},
                         Case{0.01, 0.013}}) {
        SCOPED_TRACE("p " + std::to_string(c.p) + ", q " + std::to_string(c.q));
        const ChainSpectrum s =
            chainSpectrum(matrixOf({{R0, R0, 1 - c.p}, {R0, W1, c.p}, {W1, R0, c.q}, {W1, W1, 1 - c.q}}));
        ASSERT_EQ(s.states, (std::vector<std::int32_t>{R0, W1}));
        const double lambda = 1 - c.p - c.q;
        const double sum = c.p + c.q;
        EXPECT_NEAR(*s.slem, std::abs(lambda), 1e-12);
        EXPECT_NEAR(*s.spectralGap, 1 - std::abs(lambda), 1e-12);
        EXPECT_NEAR(*s.kemeny, 1 / sum, 1e-9 / sum);
        EXPECT_NEAR(*s.entropyRate, c.q / sum * binaryEntropy(c.p) + c.p / sum * binaryEntropy(c.q), 1e-12);
        std::int64_t t = 0;
        for (double d = std::max(c.p, c.q) / sum; d > 0.25; d *= std::abs(lambda))
            ++t;
        EXPECT_EQ(s.mixingTime, t);
        EXPECT_EQ(s.note, "");
    }
}

// Figures that do not exist say why, and those that do keep their closed forms.
TEST(ChainSpectrumTest, PeriodicAndReducibleWalksHaveNoMixingTime) {
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        std::vector<std::int32_t> states;
        std::string noteHas;
        std::optional<double> kemeny;
        double entropyRate;
    };
    const std::vector<Case> cases = {
        // A cycle of three: eigenvalues the cube roots of 1, Kemeny's constant (3 - 1) / 2.
        {"cycle", {{R0, W1, 1}, {W1, W2, 1}, {W2, R0, 1}}, {R0, W1, W2}, "period 3", 1.0, 0.0},
        // Period 2 without a plain cycle: R0 <-> {W1, S1}.
        {"bipartite",
         {{R0, W1, 0.25}, {R0, S1, 0.75}, {W1, R0, 1}, {S1, R0, 1}},
         {S1, R0, W1},
         "period 2",
         1.5,
         0.5 * binaryEntropy(0.25)},
        // R0 ends in W1 or in S1, each absorbing: the walk has two long runs.
        {"two ends",
         {{R0, R0, 0.5}, {R0, W1, 0.3}, {R0, S1, 0.2}, {W1, W1, 1}, {S1, S1, 1}},
         {S1, R0, W1},
         "more than one closed class (S1; W1)",
         std::nullopt,
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChainSpectrum s = chainSpectrum(matrixOf(c.entries));
        EXPECT_EQ(s.states, c.states);
        EXPECT_FALSE(s.mixingTime);
        EXPECT_NE(s.note.find(c.noteHas), std::string::npos) << s.note;
        EXPECT_EQ(s.slem, 1.0);
        EXPECT_EQ(s.spectralGap, 0.0);
        ASSERT_EQ(s.kemeny.has_value(), c.kemeny.has_value());
        if (c.kemeny) {
            EXPECT_NEAR(*s.kemeny, *c.kemeny, 1e-12);
        }
        EXPECT_NEAR(*s.entropyRate, c.entropyRate, 1e-15);
    }
}

// R0 passes on to the closed class {W1, W2} and never comes back: one long run, which the walk mixes into
// from every start, R0 included. Eigenvalues 0.6 (R0's), 1 and -1/2; R0 is the slowest start, at 0.36
// after two steps and 0.216 after three.
TEST(ChainSpectrumTest, TransientStatesMixIntoTheirClosedClass) {
    const WalkMatrix p = matrixOf({{R0, R0, 0.6}, {R0, W1, 0.4}, {W1, W1, 0.5}, {W1, W2, 0.5}, {W2, W1, 1}});
    const ChainSpectrum s = chainSpectrum(p);
    EXPECT_EQ(s.states, (std::vector<std::int32_t>{R0, W1, W2}));
    EXPECT_NEAR(*s.slem, 0.6, 1e-12);
    EXPECT_NEAR(*s.kemeny, 2.5 + 2.0 / 3, 1e-12);
    EXPECT_EQ(s.mixingTime, 3);
    // In the long run W1 holds 2/3, each of its rows' entropy one bit.
    EXPECT_NEAR(*s.entropyRate, 2.0 / 3, 1e-15);
    const LongSquare block = testing::blockOf(testing::squareOf(p), s.states);
    EXPECT_EQ(s.mixingTime, testing::steppedMixingTime(block, {0.0L, 2.0L / 3, 1.0L / 3}, 100));
}

// A state the walk reaches without a row of its own leaves every figure none; N-step rows are none from
// the states that can reach it, and whole from those that cannot.
TEST(ChainSpectrumTest, StateWithoutRowLeavesNoFigures) {
    const WalkMatrix p = matrixOf({{R0, R0, 0.5}, {R0, W1, 0.5}, {W2, W2, 1}});
    const ChainSpectrum s = chainSpectrum(p, 4);
    EXPECT_FALSE(s.slem);
    EXPECT_FALSE(s.mixingTime);
    EXPECT_FALSE(s.entropyRate);
    EXPECT_FALSE(s.kemeny);
    EXPECT_NE(s.note.find("W1, which no line follows"), std::string::npos) << s.note;
    ASSERT_TRUE(s.nStep);
    EXPECT_FALSE(s.nStep->table[R0]);
    EXPECT_FALSE(s.nStep->table[W1]);
    ASSERT_TRUE(s.nStep->table[W2]);
    EXPECT_EQ((*s.nStep->table[W2])[W2], 1.0);
}

// A random walk's matrix over all nine states, each entry kept with chance `density`, rows normalised;
// R0 reaches everything through its own full row and everything returns to R0.
WalkMatrix randomMatrix(std::mt19937_64& random, double density) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    WalkMatrix p{};
    for (std::size_t i = 1; i <= static_cast<std::size_t>(kStateCount); ++i) {
        double sum = 0.0;
        for (std::size_t j = 1; j <= static_cast<std::size_t>(kStateCount); ++j) {
            const bool kept = i == R0 || j == R0 || uniform(random) < density;
            p[i][j] = kept ? uniform(random) : 0.0;
            sum += p[i][j];
        }
        for (std::size_t j = 1; j <= static_cast<std::size_t>(kStateCount); ++j)
            p[i][j] /= sum;
    }
    return p;
}

// Every figure against the plain computation, over dense and sparse random walks.
TEST(ChainSpectrumTest, RandomWalksAgreeWithPlainComputation) {
    std::mt19937_64 random(20261218);
    for (int draw = 0; draw < 40; ++draw) {
        SCOPED_TRACE("draw " + std::to_string(draw));
        const WalkMatrix p = randomMatrix(random, draw % 2 == 0 ? 0.9 : 0.15);
        const std::int64_t steps = draw % 7 * 5 + 1;
        const ChainSpectrum s = chainSpectrum(p, steps);
        const LongSquare square = testing::squareOf(p);
        const std::vector<long double> pi = testing::stationaryByPowers(square);
        EXPECT_NEAR(*s.slem, static_cast<double>(testing::slemByPowers(square, pi)), 1e-9);
        EXPECT_NEAR(*s.kemeny, static_cast<double>(testing::kemenyByTrace(square, pi)), 1e-9);
        EXPECT_NEAR(*s.entropyRate, static_cast<double>(testing::entropyRateOf(square, pi)), 1e-12);
        EXPECT_EQ(s.mixingTime, testing::steppedMixingTime(square, pi, 1000));
        const LongSquare power = testing::steppedPower(square, steps);
        for (std::size_t i = 0; i < power.size(); ++i) {
            ASSERT_TRUE(s.nStep->table[i + 1]);
            for (std::size_t j = 0; j < power.size(); ++j)
                EXPECT_NEAR((*s.nStep->table[i + 1])[j + 1], static_cast<double>(power[i][j]), 1e-12);
        }
    }
}

// A slow walk's mixing time takes many doublings and a long bisection: R0 <-> W1 with 1e-6 each way mixes
// in about 0.35e6 steps, which the closed form gives exactly.
TEST(ChainSpectrumTest, SlowWalkMixingTimeIsExact) {
    const double e = 1e-6;
    const ChainSpectrum s =
        chainSpectrum(matrixOf({{R0, R0, 1 - e}, {R0, W1, e}, {W1, R0, e}, {W1, W1, 1 - e}}));
    // 1/2 (1 - 2e)^t <= 1/4: t >= ln 2 / -ln(1 - 2e).
    const auto t = static_cast<std::int64_t>(std::ceil(std::log(2.0L) / -std::log1p(-2.0L * e)));
    EXPECT_EQ(s.mixingTime, t);
    // A walk slower than the bound says so.
    const double tiny = 1e-9;
    const ChainSpectrum stuck =
        chainSpectrum(matrixOf({{R0, R0, 1 - tiny}, {R0, W1, tiny}, {W1, R0, tiny}, {W1, W1, 1 - tiny}}));
    EXPECT_FALSE(stuck.mixingTime);
    EXPECT_NE(stuck.note.find("more than 10000000 steps"), std::string::npos) << stuck.note;
}

// The sample series: the walk's matrix is the long run's, whose stationary law the entropy rate weighs.
TEST(ChainSpectrumTest, SampleSeriesAgreesWithLongRun) {
    std::ifstream in(MARKOV_EXAMPLES_DIR "/observations.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    TransitionCounts counts;
    forEachLine(decodeFileText(bytes.str()),
                [&](std::string_view line) { counts.add(stateOf(parseNumber(line, '.'), kDefaultBounds)); });
    const ChainDescription d = describeChain(counts, kDefaultBounds, 0.95, 20);
    ASSERT_TRUE(d.longRun);
    const WalkMatrix p = walkMatrixOf(counts);
    const ChainSpectrum s = chainSpectrum(p, 100);
    std::vector<long double> pi;
    for (const std::int32_t state : s.states)
        pi.push_back(d.longRun->stationary[static_cast<std::size_t>(state)]);
    const LongSquare block = testing::blockOf(testing::squareOf(p), s.states);
    EXPECT_NEAR(*s.entropyRate, static_cast<double>(testing::entropyRateOf(block, pi)), 1e-12);
    EXPECT_NEAR(*s.slem, static_cast<double>(testing::slemByPowers(block, pi)), 1e-9);
    EXPECT_NEAR(*s.kemeny, static_cast<double>(testing::kemenyByTrace(block, pi)), 1e-9);
    EXPECT_EQ(s.mixingTime, testing::steppedMixingTime(block, pi, 1000));
    // A hundred steps on, every start has all but forgotten itself.
    for (const std::int32_t from : s.states) {
        ASSERT_TRUE(s.nStep->table[static_cast<std::size_t>(from)]);
        for (const std::int32_t to : s.states)
            EXPECT_NEAR((*s.nStep->table[static_cast<std::size_t>(from)])[static_cast<std::size_t>(to)],
                        d.longRun->stationary[static_cast<std::size_t>(to)], 1e-12);
    }
}

}  // namespace
}  // namespace markov
