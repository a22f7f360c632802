/*
 * Checks how the model turns numbers into its nine states, S4 to S1, R0 and W1 to W4. The first
 * tests fix the state symbols, the increments WyznaczWartosci derives from the four bounds, and
 * the symbol ZamienNaSymbol picks for a number. ConversionTest runs the whole path: KonwertujDane
 * reads the bounds from the edit fields, then the lines of Memo1, and appends a symbol for each
 * line to the output. The last test needs no fixture and holds Classifier to the result of
 * stateOf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/classification.h"
#include "model/state_alphabet.h"
#include "tests/model/failure.h"
#include "tests/model/model_fixture.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::ModelFixture;

// Numbers run from the most negative state to the most positive, with R0 in the middle at 5. A
// number outside 1 to 9 gives an empty string, not an error.
TEST(AlphabetTest, NumbersToSymbols) {
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {1, "S4"},
        {2, "S3"},
        {3, "S2"},
        {4, "S1"},
        {5, "R0"},
        {6, "W1"},
        {7, "W2"},
        {8, "W3"},
        {9, "W4"},
        {0, ""},
        {10, ""},
        {-1, ""},
        {std::numeric_limits<std::int32_t>::min(), ""}};
    for (const auto& [number, symbol] : cases)
        EXPECT_EQ(MarkovModel::ZamienNumerNaStan(number), symbol) << number;
}

// An inner increment is the midpoint of its state's two bounds: with the defaults W1 gets (0.5 +
// 2) / 2 = 1.25 and W3 gets (5 + 8) / 2 = 6.5. W4 has no outer bound and gets the last bound plus
// 2, so 8 + 2 = 10, or 2 when the bounds are all zero.
struct IncrementCase {
    const char* name;
    double r0, w1, w2, w3;
    std::array<double, kStateCount> expected;  // states 1..9
};

class IncrementTest : public ::testing::TestWithParam<IncrementCase> {};

TEST_P(IncrementTest, RepresentativeIncrements) {
    const IncrementCase& c = GetParam();
    ModelFixture model;
    model.setBounds(c.r0, c.w1, c.w2, c.w3);
    model.WyznaczWartosci();
    for (std::size_t k = 1; k <= kStateCount; ++k)
        EXPECT_EQ(model.Wartosci[k], c.expected[k - 1]) << "state " << k;
    // S4..S1 mirror W4..W1.
    for (std::size_t k = 1; k <= 4; ++k)
        EXPECT_EQ(model.Wartosci[k], -model.Wartosci[kStateCount + 1 - k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, IncrementTest,
    ::testing::Values(
        IncrementCase{"Defaults", 0.5, 2, 5, 8, {-10, -6.5, -3.5, -1.25, 0, 1.25, 3.5, 6.5, 10}},
        IncrementCase{"AllZero", 0, 0, 0, 0, {-2, 0, 0, 0, 0, 0, 0, 0, 2}},
        // Extended-precision sums keep midpoints of huge bounds finite where a double sum would overflow.
        IncrementCase{"HugeBounds",
                      1e308,
                      1e308,
                      1e308,
                      1e308,
                      {-1e308, -1e308, -1e308, -1e308, 0, 1e308, 1e308, 1e308, 1e308}}),
    [](const auto& info) { return info.param.name; });

// A bound belongs to the state nearer zero: 2 is still W1 and 2.0000001 is W2, while -2 is S1 and
// -2.01 is S2.
TEST(ClassifierTest, DefaultBoundsAndTheirEdges) {
    ModelFixture model;
    model.setBounds(0.5, 2, 5, 8);
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "R0"},       {0.51, "W1"},   {2, "W1"},
        {2.0000001, "W2"}, {5, "W2"},      {5.5, "W3"},
        {8, "W3"},         {8.01, "W4"},   {1e308, "W4"},
        {-0.5, "R0"},      {-0.51, "S1"},  {-2, "S1"},
        {-2.01, "S2"},     {-5, "S2"},     {-5.01, "S3"},
        {-8, "S3"},        {-9, "S4"},     {0, "R0"},
        {-0.0, "R0"},      {1e-300, "R0"}, {-std::numeric_limits<double>::infinity(), "S4"}};
    for (const auto& [x, symbol] : cases)
        EXPECT_EQ(model.ZamienNaSymbol(x), symbol) << x;
}

TEST(ClassifierTest, UnorderedBoundsFollowTheTestOrder) {
    ModelFixture model;
    // W1 below R0: no positive value can be W1, values past R0 fall through to the next test.
    model.setBounds(3, 1, 5, 8);
    // 2 is past the W1 bound of 1 but within the R0 bound of 3, and R0 wins. 4 is past both and
    // lands within the W2 bound of 5; the negative side mirrors this.
    EXPECT_EQ(model.ZamienNaSymbol(2), "R0");
    EXPECT_EQ(model.ZamienNaSymbol(4), "W2");
    EXPECT_EQ(model.ZamienNaSymbol(-2), "R0");
    EXPECT_EQ(model.ZamienNaSymbol(-4), "S2");
    // A negative R0 bound: zero is no longer R0, and small positive values pass the first test.
    model.R0Prawy = -1;
    model.W1Prawy = 2;
    // No number lies between 1 and -1, so R0 cannot occur here. Zero then counts with the negative
    // side and becomes S1.
    EXPECT_EQ(model.ZamienNaSymbol(0), "S1");
    EXPECT_EQ(model.ZamienNaSymbol(0.5), "W1");
    EXPECT_EQ(model.ZamienNaSymbol(-1.5), "S1");
}

class ConversionTest : public ::testing::Test {
  protected:
    void load(const std::string& text) { model.Memo1 = MemoryLines(text); }
    // Runs the conversion and returns its error message, so that a test can go on to inspect what
    // the model kept from the steps before the error.
    std::string failure() {
        return failureOf([&] { model.KonwertujDane(); });
    }
    ModelFixture model;
};

// The bounds come from the fixture's own edit texts here, not from setBounds. The final count
// shows that the input lines survive the conversion.
TEST_F(ConversionTest, AppendsSymbolsAfterTheInitialEmptyLine) {
    load("1.5\n-0.2\n9\n-8\n");
    model.KonwertujDane();
    EXPECT_EQ(model.output(), (std::vector<std::string>{"", "W1", "R0", "W4", "S3"}));
    EXPECT_EQ(model.R0Prawy, 0.5);
    EXPECT_EQ(model.W1Prawy, 2);
    EXPECT_EQ(model.W2Prawy, 5);
    EXPECT_EQ(model.W3Prawy, 8);
    EXPECT_EQ(model.Memo1.count(), 4u);
}

TEST_F(ConversionTest, EmptyListStillCapturesTheBounds) {
    model.Edit1.setText("1");
    // Spaces around a bound do not matter: this reads as 20.
    model.Edit4.setText(" 20 ");
    model.KonwertujDane();
    EXPECT_EQ(model.R0Prawy, 1);
    EXPECT_EQ(model.W3Prawy, 20);
    EXPECT_EQ(model.output(), std::vector<std::string>{""});
}

TEST_F(ConversionTest, SecondRunAppendsTheSameBlockAgain) {
    load("0\n3\n");
    model.KonwertujDane();
    model.KonwertujDane();
    // Output is not cleared between runs, and the empty line stays a single one at the start.
    EXPECT_EQ(model.output(), (std::vector<std::string>{"", "R0", "W2", "R0", "W2"}));
}

// Bounds are read in order and each is stored before the next is read. The failure at Edit3
// therefore leaves the first two set and the last two at 0.
TEST_F(ConversionTest, RefusedBoundStopsBeforeAnySymbol) {
    load("1\n");
    model.Edit3.setText("abc");
    EXPECT_EQ(failure(), "\"abc\" is an invalid float");
    EXPECT_EQ(model.R0Prawy, 0.5);
    EXPECT_EQ(model.W1Prawy, 2);
    EXPECT_EQ(model.W2Prawy, 0);
    EXPECT_EQ(model.W3Prawy, 0);
    EXPECT_EQ(model.output(), std::vector<std::string>{""});
}

// Symbols are appended as the lines are read, so the W1 for 1 survives the failure at x, and 3
// gets no symbol.
TEST_F(ConversionTest, RefusedObservationKeepsEarlierSymbols) {
    load("1\nx\n3\n");
    EXPECT_EQ(failure(), "\"x\" is an invalid float");
    EXPECT_EQ(model.output(), (std::vector<std::string>{"", "W1"}));
}

TEST_F(ConversionTest, ObservationFailuresQuoteTheLineAsItStands) {
    // An empty line is refused, not skipped, and outer spaces stay in the message. 1e400 is well
    // formed but beyond the range of double, so it has a message of its own. The byte order mark
    // is split from the 1 because a hex escape would otherwise take in that digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\" is an invalid float"},
        {" 1 000 ", "\" 1 000 \" is an invalid float"},
        {"1e400", "Floating point overflow"},
        {"\xEF\xBB\xBF"
         "1",
         "\"\xEF\xBB\xBF"
         "1\" is an invalid float"},
    };
    for (const auto& [line, message] : cases) {
        // Output accumulates, so each case needs its own model. The leading 2 gives the W1 that
        // must remain after the failure.
        ModelFixture fresh;
        fresh.Memo1 = MemoryLines("2\n" + line + "\n");
        EXPECT_EQ(failureOf([&] { fresh.KonwertujDane(); }), message) << line;
        EXPECT_EQ(fresh.output(), (std::vector<std::string>{"", "W1"})) << line;
    }
}

TEST_F(ConversionTest, CommaSeparatorReadsBothForms) {
    // The separator applies to the bounds as well as the observations, so it is set before the
    // conversion reads either.
    model.setDecimalSeparator(',');
    model.Edit1.setText("0,5");
    load("0,7\n0.4\n-2,5\n");
    model.KonwertujDane();
    EXPECT_EQ(model.R0Prawy, 0.5);
    EXPECT_EQ(model.output(), (std::vector<std::string>{"", "W1", "R0", "S2"}));
}

// These are too small even for a subnormal double and become zero, which is R0. Unlike 1e400, this
// is no error.
TEST_F(ConversionTest, TinyValuesUnderflowToZero) {
    load("1e-400\n-1e-400\n");
    model.KonwertujDane();
    EXPECT_EQ(model.output(), (std::vector<std::string>{"", "R0", "R0"}));
}

}  // namespace
}  // namespace markov

namespace markov {
namespace {

// Counting the bounds passed gives the test order's state wherever the bounds allow counting, and the
// test order itself elsewhere: random values and every bound's edge, on ordered, equal, zero and
// unordered bounds.
TEST(ClassifierTest, CountingEqualsTheTestOrder) {
    const std::vector<Bounds> boundSets = {kDefaultBounds,
                                           {.r0 = 0, .w1 = 0, .w2 = 0, .w3 = 0},
                                           {.r0 = 0, .w1 = 1, .w2 = 1, .w3 = 3},
                                           {.r0 = 1e-300, .w1 = 1e-10, .w2 = 1, .w3 = 1e300},
                                           {.r0 = 3, .w1 = 1, .w2 = 5, .w3 = 2},
                                           {.r0 = -1, .w1 = 2, .w2 = 5, .w3 = 8},
                                           {.r0 = 0.5, .w1 = 2, .w2 = 5, .w3 = -8}};
    // The fixed seed repeats the same engine sequence on every run. The range reaches past the
    // outermost default bound of 8 on both sides, so random values can land in all nine states
    // there.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> wide(-12.0, 12.0);
    for (const Bounds& b : boundSets) {
        const Classifier classify(b);
        // NaN compares false with every bound, so it shows whether both ways agree when no
        // comparison holds.
        std::vector<double> values = {0.0,
                                      -0.0,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      1e-320,
                                      -1e-320};
        for (const double bound : {b.r0, b.w1, b.w2, b.w3}) {
            // The neighbouring doubles on each side of an edge would expose a comparison that is
            // strict where it should be inclusive, or the reverse.
            for (const double edge : {bound, -bound}) {
                values.push_back(edge);
                values.push_back(std::nextafter(edge, 1e308));
                values.push_back(std::nextafter(edge, -1e308));
            }
        }
        for (int k = 0; k < 20000; ++k)
            values.push_back(wide(random));
        for (const double x : values)
            ASSERT_EQ(classify(x), stateOf(x, b))
                << x << " under " << b.r0 << " " << b.w1 << " " << b.w2 << " " << b.w3;
    }
}

}  // namespace
}  // namespace markov
