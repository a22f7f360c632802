/*
 * Checks that doubles and 32-bit integers turn into text and back by the rules the tables below
 * spell out, with either '.' or ',' as decimal separator. Tables pin exact texts, values and
 * failure messages; seeded random samples then print and reparse numbers to bound the loss. Later
 * tests hold the fast paths to a slower reference: the plain-decimal parser to std::from_chars,
 * the read-ahead parser to parseNumber, and the cents printer to the full printer. A fast path may
 * decline an input, but a result it does give must match the reference exactly. Failures are
 * compared as message strings obtained through failureOf, with kNoFailure standing for success.
 */
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/number_printing.h"
#include "model/plain_decimal.h"
#include "tests/model/failure.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::kNoFailure;

constexpr char kSeparators[] = {'.', ','};

// Works on its own copy, so the tables can keep one '.' form and derive the ',' form from it. Text
// without a '.' comes back unchanged.
std::string withSeparator(std::string text, char separator) {
    for (char& c : text) {
        if (c == '.') c = separator;
    }
    return text;
}

// The whole message is compared, so the text must appear between the quotes exactly as it was
// passed, outer blanks included.
std::string invalidFloat(const std::string& text) {
    return "\"" + text + "\" is an invalid float";
}
std::string invalidInteger(const std::string& text) {
    return "\"" + text + "\" is an invalid integer";
}

// One value and its exact expected text; the ',' variant is derived from it by withSeparator.
struct PrintCase {
    double value;
    const char* text;  // with '.' as separator
};

// Worked example for the cut: 7/78 is 0.0897435897435897..., which rounds at the 15th decimal to
// 0.089743589743590 and is cut to 0.08974358974359. 2/3 is not below 0.1, so it is only cut and
// ends in 6, not 7. For the width rule, 1e14 has 15 digits and stays fixed, while -1e14 needs 16
// characters with its sign and becomes -1E14. 999999999999999.6 rounds up to a 16-digit number and
// so also takes the exponent form. Negative zero prints without its sign.
const PrintCase kPrintCases[] = {
    // Zero and short values.
    {0.0, "0"},
    {-0.0, "0"},
    {3.0, "3"},
    {0.25, "0.25"},
    {-4.75, "-4.75"},
    {100.0, "100"},
    {0.1, "0.1"},
    {0.1 + 0.2, "0.3"},
    {12345.678, "12345.678"},
    {1.0000000000000002, "1"},
    // From 0.1 to 1 everything past 14 decimals is lost, unrounded; 1 or more keep 15 rounded digits.
    {1.0 / 3.0, "0.33333333333333"},
    {2.0 / 3.0, "0.66666666666666"},
    {-2.0 / 3.0, "-0.66666666666666"},
    {1.0 + 2.0 / 3.0, "1.66666666666667"},
    {0.123456789012345678, "0.12345678901234"},
    // Below 0.1 the value is rounded once, at its 15th decimal, then cut.
    {1.23456789012345e-5, "0.0000123456789"},
    {7.0 / 78.0, "0.08974358974359"},
    {17.0 / 528.0, "0.03219696969697"},
    {1.0 / 29.0, "0.03448275862069"},
    {-7.0 / 78.0, "-0.08974358974359"},
    {0.0999999999999999, "0.1"},
    {-0.0999999999999999, "-0.1"},
    {1.99999999999999e-5, "0.00002"},
    {0.01234567890123949, "0.01234567890123"},  // rounding at 15 digits first would give ...124
    {0.99999999999999995, "1"},
    // The 1e-5 boundary.
    {1e-5, "0.00001"},
    {-1e-5, "-0.00001"},
    {9.99999999999999e-6, "9.99999999999999E-6"},
    {std::nextafter(1e-5, 0.0), "1E-5"},
    {5e-6, "5E-6"},
    {0.000001, "1E-6"},
    {-1e-10, "-1E-10"},
    // Fifteen characters before the separator, a minus sign counted.
    {1e14, "100000000000000"},
    {-1e14, "-1E14"},
    {-99999999999999.0, "-99999999999999"},
    {123456789012345.6, "123456789012346"},
    {999999999999999.4, "999999999999999"},
    {999999999999999.6, "1E15"},
    {999999999999999.9, "1E15"},
    {1e15, "1E15"},
    {1234567890123456.0, "1.23456789012346E15"},
    {1.5e20, "1.5E20"},
    {1e22, "1E22"},
    {-123456789012345678.0, "-1.23456789012346E17"},
    // Range ends.
    {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    {-std::numeric_limits<double>::max(), "-1.79769313486232E308"},
    {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
    {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-324"},
    {4e-320, "3.99995546873073E-320"},
    {std::numeric_limits<double>::infinity(), "Inf"},
    {-std::numeric_limits<double>::infinity(), "-Inf"},
    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
};

TEST(PrintNumber, FollowsTheGeneralLayout) {
    for (const char separator : kSeparators) {
        for (const PrintCase& c : kPrintCases) {
            const std::string expected = withSeparator(c.text, separator);
            SCOPED_TRACE(expected);
            char buffer[kMaxNumberTextLength];
            const std::size_t length = printNumberTo(buffer, c.value, separator);
            // The string is built from the returned length, so the check does not depend on a
            // terminating zero in the buffer.
            EXPECT_EQ(std::string(buffer, length), expected);
            EXPECT_EQ(printNumber(c.value, separator), expected);
        }
    }
}

// Shows the effect of cutting instead of rounding between 0.1 and 1: a third is read back as
// 0.33333333333333, and three of them make 0.99999999999999. Rounding anywhere in that chain could
// bring the sum to 1.
TEST(PrintNumber, ThreePrintedThirdsSumBelowOne) {
    const double third = parseNumber(printNumber(1.0 / 3.0, '.'), '.');
    const double sum = third + third + third;
    EXPECT_LT(sum, 1.0);
    EXPECT_EQ(printNumber(sum, '.'), "0.99999999999999");
}

// The expected value is a double literal or limit, so a case demands the exact double and not
// merely a close one.
struct ParseCase {
    const char* text;
    double value;
};

// Accepted alike with either separator since '.' is always the decimal point.
const ParseCase kCommonParseCases[] = {
    {"0.5", 0.5},
    {" 7 ", 7.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"+.5", 0.5},
    {"-5.", -5.0},
    {"1e5", 1e5},
    {"1E+05", 1e5},
    {"-2.5e-3", -2.5e-3},
    {"12", 12.0},
    {"000000123", 123.0},
    {"\t\r\n12.5\r\n", 12.5},
    {"\x01\x1f"
     "5\x1f",
     5.0},
    {"0.1", 0.1},
    {"2.2250738585072011e-308", 2.2250738585072011e-308},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"1.79769313486232E308", std::numeric_limits<double>::max()},
    {"-1.79769313486232E308", -std::numeric_limits<double>::max()},
    {"1.7976931348623159e308", std::numeric_limits<double>::max()},
    {"4e-320", 4e-320},
    {"3e-324", std::numeric_limits<double>::denorm_min()},
    {"2e-324", 0.0},
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"1e-99999999999999999999", 0.0},
    {"1e-18446744073709551616", 0.0},
    {"0e99999999999999999999", 0.0},
    {"1e000000000000000000005", 1e5},
    {"0.000000000000000000000000000000000000000001e42", 1.0},
    {"10000000000000000000000000000000000000000000e-43", 1.0},
};

// Texts that need ',' as the separator. "1,000" gives 1.0 because the comma is a decimal point
// here and not a thousands mark.
const ParseCase kCommaParseCases[] = {
    {"0,5", 0.5}, {" 1,25 ", 1.25}, {",5", 0.5}, {"5,", 5.0}, {"-2,5e-3", -2.5e-3}, {"1,000", 1.0},
};

TEST(ParseNumber, AcceptsTheDecimalGrammar) {
    for (const char separator : kSeparators) {
        for (const ParseCase& c : kCommonParseCases) {
            SCOPED_TRACE(std::string(c.text) + " with " + separator);
            const double value = parseNumber(c.text, separator);
            EXPECT_EQ(value, c.value);
            // 0.0 and -0.0 compare equal, so the sign is checked separately. "-1e-400" is the case
            // that needs it: it underflows to zero but must keep its minus.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        }
    }
    // Run with ',' only, since a comma is refused when the separator is '.', as the rejection test
    // shows for "0,5" and "1,000".
    for (const ParseCase& c : kCommaParseCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseNumber(c.text, ','), c.value);
    }
}

TEST(ParseNumber, RejectsOtherTextQuotingItAsPassed) {
    // Blanks and control bytes up to 0x1f are dropped at the ends in the accepted cases, but 0x7f
    // is not, and a blank between characters of the number is refused. Literals such as "\xC2\xA0"
    // "5" are split because a hex escape takes in as many hex digits as follow it, so an adjoining
    // 5 would become part of the escape.
    const char* const rejectedByBoth[] = {
        "",
        "   ",
        "1e",
        "1e+",
        "1e-",
        "e5",
        ".e5",
        ".",
        "+",
        "-",
        "--1",
        "+-1",
        "1 000",
        "0x10",
        "0x1p3",
        "Inf",
        "NaN",
        "inf",
        "nan",
        "infinity",
        "1.2.3",
        "1e5.0",
        "1e5e5",
        "1d5",
        "1_000",
        "5 .5",
        " abc ",
        "\xC2\xA0"
        "5",
        "5\x7f",
        "1e 5",
        "\xD9\xA3",
    };
    for (const char separator : kSeparators) {
        for (const char* text : rejectedByBoth) {
            SCOPED_TRACE(std::string(text) + " with " + separator);
            // The expected message holds the untrimmed text, so " abc " must be quoted with both
            // of its blanks.
            EXPECT_EQ(failureOf([&] { parseNumber(text, separator); }), invalidFloat(text));
        }
    }
    // Only the first separator is read as the point, and the message shows the text before that.
    for (const char* text : {"0,5,5", "0,5.5", "0.5,5", "1,2e3,", ",", "1,5 ,"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf([&] { parseNumber(text, ','); }), invalidFloat(text));
    }
    // A NUL inside the text stays in the message (a C string would end there).
    const std::string withNul(",\0\0-5", 5);
    // The explicit length 5 above keeps the bytes after the first NUL; built from the bare
    // literal, the string would be just ",". The message must then carry all five bytes.
    EXPECT_EQ(failureOf([&] { parseNumber(withNul, '.'); }), "\"" + withNul + "\" is an invalid float");
    EXPECT_EQ(failureOf([] { parseNumber("0,5", '.'); }), invalidFloat("0,5"));
    EXPECT_EQ(failureOf([] { parseNumber("1,000", '.'); }), invalidFloat("1,000"));
}

// The limit counts the characters as passed, before blanks are trimmed or leading zeros skipped.
// So 250 blanks and 5 digits are accepted, and one more blank makes the same number invalid.
TEST(ParseNumber, LimitsTheTextTo255CharactersAsPassed) {
    const std::string digits255(255, '1');
    EXPECT_EQ(parseNumber(digits255, '.'), std::strtod(digits255.c_str(), nullptr));
    const std::string digits256(256, '1');
    EXPECT_EQ(failureOf([&] { parseNumber(digits256, '.'); }), invalidFloat(digits256));

    const std::string padded255 = std::string(250, ' ') + "12345";
    EXPECT_EQ(parseNumber(padded255, '.'), 12345.0);
    const std::string padded256 = " " + padded255;
    EXPECT_EQ(failureOf([&] { parseNumber(padded256, '.'); }), invalidFloat(padded256));

    const std::string leadingZeros255 = std::string(252, '0') + "1e5";
    EXPECT_EQ(parseNumber(leadingZeros255, '.'), 1e5);
    // Mantissa and exponent must be combined before judging the range: the 1 stands at the 201st
    // decimal, so the value is 1e-201 * 1e205 = 1e4. The next case goes the other way, with 1e249
    // * 1e-249 = 1, and is exactly 255 characters long.
    const std::string longFraction = "0." + std::string(200, '0') + "1e205";
    EXPECT_EQ(parseNumber(longFraction, '.'), 1e4);
    const std::string longMantissa = "1" + std::string(249, '0') + "e-249";
    EXPECT_EQ(parseNumber(longMantissa, '.'), 1.0);
    const std::string leadingZeros300 = std::string(296, '0') + "1e5";
    EXPECT_EQ(failureOf([&] { parseNumber(leadingZeros300, '.'); }), invalidFloat(leadingZeros300));
}

TEST(ParseNumber, FailsBeyondTheDoubleRange) {
    // The upper limit lies a little above the largest double. "1.79769313486232E308", which is how
    // max() prints, exceeds max() but is accepted as max() in kCommonParseCases, so that printed
    // text can be read back. "1.797693134862321e308" is just past it and overflows.
    const char* const overflowing[] = {
        "1e400",
        "-1e400",
        "1e309",
        "10000e305",
        "1e99999999999999999999",
        "1e18446744073709551616",
        "1.8e308",
        "1.797693134862321e308",
        "-1.79769313486233E308",
    };
    for (const char* text : overflowing) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf([&] { parseNumber(text, '.'); }), "Floating point overflow");
    }
    EXPECT_EQ(parseNumber("1e308", '.'), 1e308);
    // Overflow depends on the value and not on the written exponent: 0.0001e312 is 1e308 and fits,
    // while 10000e305 above is 1e309 and fails.
    EXPECT_EQ(parseNumber("0.0001e312", '.'), 1e308);
}

struct IntegerCase {
    const char* text;
    std::int32_t value;
};

TEST(ParseInteger, AcceptsSignsAndBasePrefixes) {
    // '$', 'x' and "0x" introduce hexadecimal, '%' binary and '&' octal, so "%101" is 5 and "&17"
    // is 8 + 7 = 15. A minus sign stands before the prefix and negates the signed 32-bit result:
    // $FFFFFFFF is -1, so -$FFFFFFFF is 1. -$80000000 stays at the minimum, since its negation
    // does not fit in 32 bits. Leading zeros do not use up the digit allowance.
    const IntegerCase cases[] = {
        {"20", 20},
        {"  20", 20},
        {"\t 20", 20},
        {"+5", 5},
        {"-5", -5},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"0000000000000000000000000000000000000001", 1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"$1A", 26},
        {"$1a", 26},
        {"x1A", 26},
        {"X1a", 26},
        {"0x7FFFFFFF", 2147483647},
        {"0X10", 16},
        {"0x0", 0},
        {"-$1", -1},
        {"%101", 5},
        {"&17", 15},
        {"$00000000000000000000FF", 255},
        // Prefixed values are 32 bits taken as signed.
        {"$FFFFFFFF", -1},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"-$80000000", std::numeric_limits<std::int32_t>::min()},
        {"-$FFFFFFFF", 1},
        {"%11111111111111111111111111111111", -1},
        {"&37777777777", -1},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(c.text), c.value);
    }
}

TEST(ParseInteger, RejectsOtherTextQuotingItAsPassed) {
    // Stricter about blanks than parseNumber: leading spaces and tabs pass, but a leading newline
    // or any trailing blank does not. Decimal text must fit the signed range, so 2147483648 is
    // refused although $80000000 is accepted. Out-of-range integers give the same "invalid
    // integer" message as malformed ones; there is no separate overflow failure.
    const char* const rejected[] = {
        "20 ",
        "20\t",
        "\n20",
        "1e3",
        "12.0",
        "2147483648",
        "-2147483649",
        "",
        "+",
        "-",
        "$",
        "0x",
        "x",
        "$1G",
        "%2",
        "&8",
        "ff",
        "- 5",
        "+-5",
        "$-1",
        "0x-1",
        "$ 1",
        "0xx1",
        "$0x1",
        "1_000",
        "$100000000",
        "99999999999999999999999999999",
        "%111111111111111111111111111111111",
        "\xD9\xA3",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf([&] { parseInteger(text); }), invalidInteger(text));
    }
}

// Largest distance between a finite double and the value its printed text parses back to. Rounding to
// 15 significant digits moves x by at most half a unit in its 15th digit, 5e-15 * |x|; reading back adds
// at most half an ulp (below 2^-52 * |x| for normal doubles, below denorm_min for subnormals). The fixed
// form of 1e-5 <= |x| < 1 also drops the digits past the 14th decimal, less than 1e-14 in all.
double roundTripTolerance(double x) {
    const double magnitude = std::fabs(x);
    // The added denorm_min matters for tiny values: for the smallest subnormal the product
    // underflows to 0, which would leave no room for error at all.
    double tolerance = magnitude * (5e-15 + std::ldexp(1.0, -52)) + std::numeric_limits<double>::denorm_min();
    // For 2/3 the cut loses about 6.7e-15, while the relative part allows only about 3.5e-15, so
    // without this allowance a correct print would count as a failure.
    if (magnitude >= 1e-5 && magnitude < 1.0) tolerance += 1e-14;
    return tolerance;
}

// Combines hand-picked edge values with two random sets: one spread over all double bit patterns,
// one concentrated where the fixed layout applies.
std::vector<double> roundTripSamples() {
    std::vector<double> samples = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        1e-5,
        std::nextafter(1e-5, 0.0),
        1e14,
        -1e14,
        std::nextafter(1e15, 0.0),
        1e15,
        1.0 / 3.0,
        2.0 / 3.0,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::nextafter(std::numeric_limits<double>::max(), 0.0),
        std::numeric_limits<double>::min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
    };
    // The seed is fixed and the standard defines this engine's output exactly, so a failing sample
    // turns up again on the next run.
    std::mt19937_64 generator(20240517);
    for (int i = 0; i < 200000; ++i) {
        const double x = std::bit_cast<double>(generator());
        // Infinities and NaN print as words that parseNumber rejects, so they cannot take part in
        // a round trip.
        if (std::isfinite(x)) samples.push_back(x);
    }
    // Values near the fixed form's range, where the cut and the 1e-5 and 1e15 boundaries act.
    for (int i = 0; i < 200000; ++i) {
        // The shift leaves 53 random bits, as many as a double holds, and scaling by 2^-53 maps
        // them into [0, 1). The mantissa thus runs from 1 up to 10.
        const double mantissa = 1.0 + 9.0 * std::ldexp(static_cast<double>(generator() >> 11), -53);
        const std::uint64_t choice = generator();
        // The exponent runs from -7 to 17, which puts samples on both sides of 1e-5 and 1e15. The
        // cast to int must come before the subtraction, because unsigned arithmetic would wrap for
        // remainders below 7.
        const double x = mantissa * std::pow(10.0, static_cast<int>(choice % 25) - 7);
        samples.push_back((choice & 1024) != 0 ? -x : x);
    }
    return samples;
}

TEST(NumberTextRoundTrip, EveryPrintedValueParsesBackCloseAndStaysPut) {
    const std::vector<double> samples = roundTripSamples();
    for (const char separator : kSeparators) {
        int failures = 0;
        for (const double x : samples) {
            char buffer[kMaxNumberTextLength];
            // The printer fills the buffer while the constructor's arguments are evaluated, so the
            // characters are in place before the string copies them.
            const std::string text(buffer, printNumberTo(buffer, x, separator));
            double back = 0.0;
            const std::string failure = failureOf([&] { back = parseNumber(text, separator); });
            // Besides closeness, printing the value read back and parsing that text must give the
            // same double, so repeated saving cannot drift. The last term parses with ',' as
            // separator, which shows that text printed with '.' is accepted there too. A parse
            // failure ends the chain at its first term.
            const bool ok = failure == kNoFailure && std::fabs(back - x) <= roundTripTolerance(x) &&
                            parseNumber(printNumber(back, separator), separator) == back &&
                            parseNumber(withSeparator(text, '.'), ',') == back;
            // The counter moves only when a sample fails, because && stops at a passing one. Only
            // the first ten are described, in exact hexadecimal form; the total is checked after
            // the loop.
            if (!ok && ++failures <= 10) {
                ADD_FAILURE() << "x = " << std::hexfloat << x << " printed " << text << " read back " << back
                              << " " << failure;
            }
        }
        EXPECT_EQ(failures, 0) << "separator " << separator;
    }
}

}  // namespace
}  // namespace markov

namespace markov {
namespace {

// The plain-decimal dispatch with '.' on a text that zero bytes follow.
bool parsePlainDecimal(std::string_view text, double& value) {
    // Copies the text so that zero bytes follow it whatever lay behind the caller's view. The
    // length handed on excludes this padding, and the copy must live until the parse returns.
    std::string padded(text);
    padded.append(detail::kPlainDecimalPadding, '\0');
    return detail::parsePaddedPlainDecimal(padded.data(), text.size(), '.', value);
}

double fromChars(std::string text) {
    // std::from_chars does not accept a leading plus sign, so it is removed from the local copy.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Guards the reference itself: if from_chars stopped early, its value would belong to only
    // part of the text.
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

// Digits of every length up to 17, the point at every place in them, with and without a sign and zeros in
// front: the fast path takes what it may and gives from_chars' double, bit for bit; parseNumber agrees.
TEST(PlainDecimalTest, EqualsFromCharsAtEveryLengthAndPointPosition) {
    std::mt19937_64 random(20261217);
    for (std::size_t length = 1; length <= 17; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string digits;
            for (std::size_t k = 0; k < length; ++k)
                digits.push_back(static_cast<char>('0' + random() % 10));
            // Every fourth round adds three leading zeros, which lengthen the text without adding
            // significant digits.
            if (round % 4 == 0) digits.insert(0, "000");
            for (std::size_t point = 0; point <= digits.size(); ++point) {
                for (const char* sign : {"", "-", "+"}) {
                    std::string text = sign + digits;
                    // When the point position is past the last digit, even rounds write a trailing
                    // point, as in "123.", and odd rounds write none, so plain integers are
                    // covered as well. The sign's length is added to keep the point among the
                    // digits.
                    if (point < digits.size() || round % 2 == 0) text.insert(std::strlen(sign) + point, ".");
                    const std::size_t firstNonzero = digits.find_first_not_of('0');
                    // Counts from the first nonzero digit to the end, trailing zeros included:
                    // "000120" has three. All zeros count as none.
                    const std::size_t significant =
                        firstNonzero == std::string::npos ? 0 : digits.size() - firstNonzero;
                    const std::size_t fraction =
                        text.find('.') == std::string::npos ? 0 : digits.size() - point;
                    double fast = 0.0;
                    const bool taken = parsePlainDecimal(text, fast);
                    // Refusing a text within these bounds is as much a failure as taking one
                    // outside them. Integers of up to 15 digits and powers of ten up to 10^22 are
                    // exact as doubles, so one division of the two rounds correctly. The digits
                    // here number at most 20, so only the first bound is crossed.
                    EXPECT_EQ(taken, significant <= 15 && fraction <= 22) << text;
                    const double expected = fromChars(text);
                    if (taken) {
                        // Comparing bits also tells -0.0 from 0.0, which == does not.
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(expected))
                            << text;
                    }
                    // Checked for refused texts as well, so the switch between fast and full
                    // parsing must not show in the result.
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(parseNumber(text, '.')),
                              std::bit_cast<std::uint64_t>(expected))
                        << text;
                }
            }
        }
    }
}

// The read-ahead path against parseNumber: random texts of the bytes that matter near its edges, each
// followed by bytes that would change the number if they were read as part of it. Where it takes a text,
// the value is parseNumber's, bit for bit; parseNumberWithReadAhead gives parseNumber's value or failure.
TEST(ReadAheadTest, AgreesWithParseNumberWhateverFollows) {
    std::mt19937_64 random(1712);
    // Forty of the fifty characters are digits, so many random texts are valid numbers or nearly
    // so, while the rest supply points, signs, blanks and exponents.
    const std::string alphabet = "0123456789012345678901234567890123456789..,,-+ \te\r";
    std::vector<std::string> texts = {"1.5",
                                      "1,5",
                                      "-0",
                                      "+.5",
                                      "5.",
                                      ".",
                                      "-",
                                      "",
                                      " 12.25\t",
                                      "1.2.3",
                                      "1,2.3",
                                      "12345678",
                                      "1234567.8",
                                      "123456789.1234567",
                                      "1234567890123456",
                                      "0.000000000000000000001",
                                      std::string(300, ' ') + "1"};
    for (int k = 0; k < 20000; ++k) {
        std::string text;
        const auto length = static_cast<std::size_t>(random() % 21);
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % alphabet.size()]);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        for (const char separator : kSeparators) {
            for (const char after : {'\0', '9', '.', ','}) {
                // The read-ahead functions may read kNumberReadAhead bytes past the view, so that
                // many must exist behind it. With '9' there, "1.5" would become 1.5999... if those
                // bytes were counted as digits.
                std::string buffer = text + std::string(kNumberReadAhead, after);
                const std::string_view view(buffer.data(), text.size());
                double fast = 0.0;
                double full = 0.0;
                const std::string expected = failureOf([&] { full = parseNumber(text, separator); });
                // Declining is allowed here, but taking a text that parseNumber refuses is not.
                if (parsePlainNumberWithReadAhead(view, separator, fast)) {
                    ASSERT_EQ(expected, kNoFailure) << text;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(full)) << text;
                }
                double ahead = 0.0;
                // The failure must match word for word, so the quoted text may not include the
                // bytes behind the view.
                ASSERT_EQ(failureOf([&] { ahead = parseNumberWithReadAhead(view, separator); }), expected)
                    << text;
                if (expected == kNoFailure) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(ahead), std::bit_cast<std::uint64_t>(full))
                        << text;
                }
            }
        }
    }
}

TEST(PlainDecimalTest, LeavesEverythingElseToTheFullParser) {
    for (const char* text : {"", ".", "-", "+", "1e5", "1E-3", "1.2.3", "--1", "1-", " 1", "1 ", "1,5",
                             "0x10", "inf", "nan", "0.0000000000000000000000001", "1234567890123456",
                             // Bytes just outside the digits, and points, at every place of 16 bytes.
                             "1.2.", "..1", "1 2", "12a4", "1:", "/1", "-.", "+.", "123456789012345.6.",
                             "1.234567890123456", "99999999999999.99",
                             "\x7f"
                             "1",
                             "1\xff"}) {
        // 42.0 is a marker: a refused text must leave the output argument untouched, so that a
        // caller can go on to another parser.
        double value = 42.0;
        EXPECT_FALSE(parsePlainDecimal(text, value)) << text;
        EXPECT_EQ(value, 42.0);
    }
    for (const std::string_view text : {std::string_view("1\0"
                                                         "2",
                                                         3),
                                        std::string_view("-\0", 2)}) {
        // The views carry explicit lengths, so the zero byte belongs to the text. It must be
        // refused and not mistaken for the zero padding that marks the bytes after the end.
        double value = 42.0;
        EXPECT_FALSE(parsePlainDecimal(text, value));
    }
    // Zeros keep their sign, as from_chars gives them.
    double zero = 1.0;
    ASSERT_TRUE(parsePlainDecimal("-0.000", zero));
    // The comparison with 0.0 below holds for either zero, so only this line checks the minus. The
    // starting value 1.0 shows that the result was really written.
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_EQ(zero, 0.0);
}

}  // namespace
}  // namespace markov

namespace markov {
namespace {

// Lets a printer be passed as a function and returns its text as a string, cut to the length the
// printer reports.
std::string printedWith(std::size_t (*print)(char*, double, char), double x, char separator) {
    char text[kMaxNumberTextLength];
    return std::string(text, print(text, x, separator));
}

// Whole cents of every size, their neighbours and random doubles: where the fast path takes a value, it
// writes the full printer's text.
TEST(PrintCentsTest, WritesWhatTheFullPrinterWrites) {
    std::mt19937_64 random(1217);
    std::vector<double> values = {
        0.01, -0.01, 0.05, 0.1,   0.09, 0.99,   1.25, -2.5, 10, 100.5, 9999999999999.99, -9999999999999.99,
        1e13, 0.0,   -0.0, 0.015, 1e-5, 123.456};
    for (int k = 0; k < 200000; ++k) {
        const auto magnitude = static_cast<int>(random() % 16);
        // The remainder by 10^magnitude + 1 spreads the amounts over all sizes. Without it nearly
        // all would have 13 to 15 digits and small sums would hardly occur. The first remainder
        // keeps the cents below 1e15, so the values stay below 1e13.
        const auto cents = static_cast<double>(static_cast<std::int64_t>(random() % 1'000'000'000'000'000) %
                                               static_cast<std::int64_t>(std::pow(10.0, magnitude) + 1));
        const double x = (random() % 2 == 0 ? cents : -cents) / 100.0;
        values.push_back(x);
        // The next double up is usually not the nearest one to a whole number of cents; the fast
        // path may take or refuse it, but must not print it differently.
        values.push_back(std::nextafter(x, 1e300));
        values.push_back(std::bit_cast<double>(random()));
    }
    std::size_t taken = 0;
    for (const double x : values) {
        for (const char separator : {'.', ','}) {
            char text[kMaxNumberTextLength];
            const std::size_t length = detail::printCents(text, x, separator);
            // A length of zero is how printCents declines a value; no number has an empty text.
            if (length == 0) continue;
            ++taken;
            ASSERT_EQ(std::string(text, length), printedWith(&detail::printNumberInFull, x, separator)) << x;
        }
    }
    // Keeps the test from passing because the fast path declined nearly everything. Each value is
    // tried with two separators and about a third of them are whole cents, so taking just those
    // already gives about two thirds of values.size().
    EXPECT_GT(taken, values.size() / 2);
    // Not cents, or too large: left to the full printer.
    char text[kMaxNumberTextLength];
    for (const double x : {0.015, 1e13, 1e-5, 1.0 / 3, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(detail::printCents(text, x, '.'), 0u) << x;
}

}  // namespace
}  // namespace markov
