/*
 * Checks that classifying a number straight from its decimal digits gives the same state as
 * parsing it to a double and applying stateOf. Each text goes through stateByDigits, which tries
 * the digit path first and falls back to parseNumber, and expectSameState compares the outcome
 * with the reference, refusals included. Three tests feed this check: hand-picked texts, decimals
 * close to the bounds, and random decimals. All of them run over the same bound sets, with one
 * DecimalClassifier built per set.
 */
#include "model/decimal_classifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/classification.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/plain_decimal.h"

namespace markov {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Ordered bounds with ties that only the rounded double settles (0.3 is below 3/10, 0.1 + 0.2 above it),
// bounds one step beside a short decimal, the extremes of the decimals' range, and bounds the classifier
// leaves to the test order (unordered, negative, NaN).
const std::vector<Bounds>& boundSets() {
    // Built once on first use, so the returned reference stays valid for all the tests.
    static const std::vector<Bounds> sets = {
        kDefaultBounds,
        {.r0 = 0, .w1 = 0, .w2 = 0, .w3 = 0},
        {.r0 = 0.1, .w1 = 0.3, .w2 = 0.1 + 0.2, .w3 = 1e-7 + 1},
        {.r0 = std::nextafter(0.5, 0.0),
         .w1 = std::nextafter(2.0, kInfinity),
         .w2 = std::nextafter(5.0, 0.0),
         .w3 = std::nextafter(8.0, kInfinity)},
        {.r0 = 1e-22, .w1 = 1e-15, .w2 = 999999999999999.0, .w3 = 1e300},
        {.r0 = 0.5, .w1 = 2, .w2 = 5, .w3 = kInfinity},
        {.r0 = 3, .w1 = 1, .w2 = 5, .w3 = 8},
        {.r0 = -1, .w1 = 2, .w2 = 5, .w3 = 8},
        {.r0 = std::numeric_limits<double>::quiet_NaN(), .w1 = 2, .w2 = 5, .w3 = 8},
    };
    return sets;
}

// The state through the digits where the fast path takes the text, else through the full parser's
// double; false when the full parser refuses the text.
bool stateByDigits(const DecimalClassifier& classify, const std::string& text, char separator,
                   std::int32_t& state) {
    // The bytes after the text are digits on purpose: if the parser took any of them as part of
    // the number, its value would change and the comparison could show it. The view below covers
    // the text alone, without this padding.
    std::string buffer = text + std::string(kNumberReadAhead, '7');
    detail::PlainDecimal decimal;
    if (parsePlainNumberWithReadAhead(std::string_view(buffer.data(), text.size()), separator, decimal)) {
        state = classify(decimal);
        return true;
    }
    try {
        // The same classifier also accepts a double, so a text the digit path declines still gets
        // its state from this object and not from stateOf.
        state = classify(parseNumber(text, separator));
        return true;
    } catch (const MarkovError&) {
        return false;
    }
}

// What every line is held to: the state of the full parser's double under the test order.
void expectSameState(const Bounds& bounds, const DecimalClassifier& classify, const std::string& text,
                     char separator) {
    std::int32_t fast = 0;
    const bool taken = stateByDigits(classify, text, separator, fast);
    try {
        const double x = parseNumber(text, separator);
        // Without this stop, a text that was wrongly refused would go on to compare the initial 0
        // as if it were a state. It ends this helper only; the calling test continues with its
        // next text.
        ASSERT_TRUE(taken) << text;
        EXPECT_EQ(fast, stateOf(x, bounds)) << '"' << text << "\" under " << bounds.r0 << ' ' << bounds.w1
                                            << ' ' << bounds.w2 << ' ' << bounds.w3;
    } catch (const MarkovError&) {
        EXPECT_FALSE(taken) << text;
    }
}

TEST(DecimalClassifierTest, TrickyTextsGiveTheStateOfTheirDouble) {
    // The double decides, not the written decimal. With the default bounds, -8.0000000000000000001
    // lies past -8, but it rounds to -8 and so is S3, not S4. Other entries sit on either side of
    // 15 digits and of 22 decimals, or are malformed. None is marked valid or invalid, because
    // parseNumber settles that for each separator.
    const std::vector<std::string> texts = {"0",
                                            "-0",
                                            "+0",
                                            "-0.0",
                                            "0.000",
                                            "00000000000002",
                                            "0.5",
                                            "-0.5",
                                            "0.50",
                                            "+0.5",
                                            "0.5000000000000001",
                                            "0.49999999999999999",
                                            "0.3",
                                            "0.30000000000000004",
                                            "0.1",
                                            "-0.3",
                                            "2",
                                            "2.",
                                            ".5",
                                            "-.5",
                                            "-2.000000",
                                            "2.0000000000001",
                                            "1.9999999999999999",
                                            "5",
                                            "-5",
                                            "4.99999999999999",
                                            "8",
                                            "8.000000000000001",
                                            "7.99999999999999999",
                                            "-8.0000000000000000001",
                                            "999999999999999",
                                            "-999999999999999",
                                            "1000000000000000",
                                            "99999999.9999999",
                                            "0.0000000000000000000001",
                                            "0.00000000000000000000001",
                                            "0.000000000000000000000100",
                                            "1e-22",
                                            "5e0",
                                            "0.5e1",
                                            "-8E+0",
                                            "1,5",
                                            "-0,5",
                                            "2,",
                                            " 2 ",
                                            "\t-8\r",
                                            "  0.5",
                                            "1.5.",
                                            "1..5",
                                            "--1",
                                            "+-1",
                                            "",
                                            " ",
                                            ".",
                                            "-",
                                            "inf",
                                            "nan",
                                            "0x10",
                                            "1 5",
                                            "123456789012345678901234"};
    for (const Bounds& bounds : boundSets()) {
        const DecimalClassifier classify(bounds);
        for (const std::string& text : texts) {
            // Both separators run on every text, since one such as 1,5 may be read differently
            // under each. Whatever the full parser decides, the digit path has to agree.
            expectSameState(bounds, classify, text, '.');
            expectSameState(bounds, classify, text, ',');
        }
    }
}

// Decimals one or two units of their last place beside every bound, at every number of decimals the fast
// path reads, both signs: where a threshold one off would show.
TEST(DecimalClassifierTest, DecimalsBesideEveryBoundAtEveryScale) {
    for (const Bounds& bounds : boundSets()) {
        const DecimalClassifier classify(bounds);
        for (const double bound : {bounds.r0, bounds.w1, bounds.w2, bounds.w3}) {
            // Written as a negated comparison so that NaN is skipped too, along with infinity and
            // 1e300. A plain >= test would let NaN through.
            if (!(std::fabs(bound) < 1e15)) continue;
            for (int fraction = 0; fraction <= 22; ++fraction) {
                // The bound as a whole number of units of the last decimal place: 0.5 with two
                // decimals gives 50, and the loop below then tries 0.48 to 0.52. The absolute
                // value suffices because each decimal is also tested with a minus sign.
                const double scaled = std::floor(std::fabs(bound) * std::pow(10.0, fraction));
                // More decimals only make the value larger, so the remaining scales can be
                // dropped. A bound of zero stays at 0 and runs through all 23 scales.
                if (scaled >= 1e15) break;
                // Counting in a double is exact here, as whole numbers up to 1e15 + 2 are far
                // below 2^53. The lower end stops at zero because the sign is added separately.
                for (double d = std::max(0.0, scaled - 2); d <= scaled + 2; ++d) {
                    // The integer cast matters: to_string on a double would append six decimals of
                    // its own.
                    std::string digits = std::to_string(static_cast<std::uint64_t>(d));
                    if (fraction > 0) {
                        // Pads with zeros until one digit is left in front of the point. For 3
                        // with two decimals, two zeros make 003, and the point then gives 0.03.
                        digits.insert(0,
                                      static_cast<std::size_t>(
                                          std::max(0, fraction + 1 - static_cast<int>(digits.size()))),
                                      '0');
                        digits.insert(digits.size() - static_cast<std::size_t>(fraction), ".");
                    }
                    expectSameState(bounds, classify, digits, '.');
                    // For zero this yields a negative zero such as -0.00, which must get the state
                    // of its double as well.
                    expectSameState(bounds, classify, "-" + digits, '.');
                }
            }
        }
    }
}

// Random decimals of every length and point position, against the double's state.
TEST(DecimalClassifierTest, RandomDecimalsGiveTheStateOfTheirDouble) {
    // The engine is shared by all bound sets, so each set gets different texts, while the fixed
    // seed keeps the whole sequence the same from run to run.
    std::mt19937_64 random(35);
    for (const Bounds& bounds : boundSets()) {
        const DecimalClassifier classify(bounds);
        for (int k = 0; k < 20000; ++k) {
            // Lengths run from 1 to 17 digits, and leading zeros are allowed, so a long text can
            // still hold a small number.
            const int length = 1 + static_cast<int>(random() % 17);
            std::string text;
            for (int i = 0; i < length; ++i)
                text += static_cast<char>('0' + random() % 10);
            // The position may be 0 or the full length, which gives forms such as .5 and 5. with
            // no digit on one side of the point.
            const auto point = static_cast<std::size_t>(random() % (text.size() + 1));
            // About one text in four keeps no point and is a whole number. The sign goes in last,
            // so it always stands in front of the digits and the point.
            if (random() % 4 != 0) text.insert(point, ".");
            if (random() % 2 != 0) text.insert(0, "-");
            expectSameState(bounds, classify, text, '.');
        }
    }
}

}  // namespace
}  // namespace markov
