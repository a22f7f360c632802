// Any double's bits through the printer: text the parser reads back, with either separator, to the value
// within the printed precision.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    for (const double value : {x, std::nearbyint(x) / 100.0}) {
        roundTrip(value, '.');
        roundTrip(value, ',');
    }
    return 0;
}
