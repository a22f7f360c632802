// Any double's bits through the printer: text the parser reads back, with either separator, to the value
// within the printed precision. The same to a chosen number of significant digits, in either form, with
// 17 reading back exactly; an interpolation between two doubles reads back between their 15-digit
// values, as either of them at its ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "model/decimal_text.h"
#include "model/markov_error.h"
#include "model/number_printing.h"
#include "model/number_text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void roundTrip(double x, char separator) {
    const std::string text = markov::printNumber(x, separator);
    check(!text.empty() && text.size() <= markov::kMaxNumberTextLength);
    if (std::isnan(x)) return check(text == "NaN");
    if (std::isinf(x)) return check(text == (x < 0 ? "-Inf" : "Inf"));
    const double back = markov::parseNumber(text, separator);  // a failure here escapes and is reported
    const double magnitude = std::fabs(x);
    // 15 significant digits; the fixed form below 1 keeps only 14 places after the point.
    double allowed = magnitude * (5e-15 + std::numeric_limits<double>::epsilon()) +
                     std::numeric_limits<double>::denorm_min();
    if (magnitude >= 1e-5 && magnitude < 1) allowed += 1e-14;
    check(std::fabs(back - x) <= allowed);
    // The fast path for whole cents writes what the full printer writes.
    char fast[markov::kMaxNumberTextLength];
    char full[markov::kMaxNumberTextLength];
    const std::size_t length = markov::detail::printCents(fast, x, separator);
    if (length != 0)
        check(std::string_view(fast, length) ==
              std::string_view(full, markov::detail::printNumberInFull(full, x, separator)));
}

// The text of a double that is not finite, as every printer writes it.
std::string_view notFiniteText(double x) {
    return std::isnan(x) ? "NaN" : x < 0 ? "-Inf" : "Inf";
}

// To `digits` significant digits, the value read back is within half a unit of the last digit: at most
// 5 * 10^-digits of the value, and exactly the value at 17.
void roundTripSignificant(double x, int digits, char separator) {
    for (const std::string& text :
         {markov::printSignificant(x, digits, separator), markov::printScientific(x, digits, separator)}) {
        check(!text.empty() && text.size() <= markov::kMaxDecimalTextLength);
        if (!std::isfinite(x)) {
            check(text == notFiniteText(x));
            continue;
        }
        const double magnitude = std::fabs(x);
        const double allowed =
            magnitude * (5 * std::pow(10.0, -digits) * (1 + 1e-9) + std::numeric_limits<double>::epsilon()) +
            std::numeric_limits<double>::denorm_min();
        double back = 0.0;
        try {
            back = markov::parseNumber(text, separator);
        } catch (const markov::MarkovError& error) {
            // Rounded up past the largest double's printed form, which is all the parser takes.
            check(error.message() == "Floating point overflow" &&
                  magnitude + allowed >= std::numeric_limits<double>::max());
            continue;
        }
        check(std::fabs(back - x) <= allowed);
        if (digits == 17) check(back == x);
    }
    if (std::isfinite(x) && x != 0.0)
        check(markov::printScientific(x, digits, separator).find('E') != std::string::npos);
}

// An interpolation is formed from its ends to 15 significant digits: it reads back between those, as
// either of them at its ends.
void checkInterpolation(double a, double b, int hundredths, char separator) {
    const std::string text = markov::printInterpolation(a, b, hundredths, separator);
    check(!text.empty() && text.size() <= markov::kMaxDecimalTextLength);
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    const double from = markov::parseNumber(markov::printSignificant(a, 15, separator), separator);
    const double to = markov::parseNumber(markov::printSignificant(b, 15, separator), separator);
    const double back = markov::parseNumber(text, separator);
    check(std::min(from, to) <= back && back <= std::max(from, to));
    if (hundredths == 0) check(back == from);
    if (hundredths == 100) check(back == to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    for (const double value : {x, std::nearbyint(x) / 100.0}) {
        roundTrip(value, '.');
        roundTrip(value, ',');
    }
    if (size < 2 * sizeof(double) + 1) return 0;
    double y;
    std::memcpy(&y, data + sizeof x, sizeof y);
    const std::uint8_t choice = data[2 * sizeof(double)];
    const char separator = (choice & 0x80U) != 0 ? ',' : '.';
    roundTripSignificant(x, 1 + choice % 17, separator);
    checkInterpolation(x, y, choice % 101, separator);
    checkInterpolation(x, y, 0, separator);
    checkInterpolation(x, y, 100, separator);
    return 0;
}
