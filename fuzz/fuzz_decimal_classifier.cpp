// The state of a line by its digits against the state of the full parser's double: the same state for
// every text the parser takes, under bounds read from the input or set at the text's own value and its
// neighbours, whatever bytes follow the text.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "model/classification.h"
#include "model/decimal_classifier.h"
#include "model/markov_error.h"
#include "model/number_text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::optional<double> parsed(std::string_view text, char separator) {
    try {
        return markov::parseNumber(text, separator);
    } catch (const markov::MarkovError&) {
        return std::nullopt;
    }
}

void compare(const markov::Bounds& bounds, std::string_view text, char separator) {
    const markov::DecimalClassifier classify(bounds);
    const std::optional<double> x = parsed(text, separator);
    for (const char after : {'\0', '7', '.', ','}) {
        std::string buffer(text);
        buffer.append(markov::kNumberReadAhead, after);
        markov::detail::PlainDecimal decimal;
        if (!markov::parsePlainNumberWithReadAhead(std::string_view(buffer.data(), text.size()), separator,
                                                   decimal))
            continue;
        check(x.has_value());
        check(classify(decimal) == markov::stateOf(*x, bounds));
    }
    if (x) check(classify(*x) == markov::stateOf(*x, bounds));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool ownValue = (data[0] & 1) != 0;
    const char separator = (data[0] & 2) != 0 ? ',' : '.';
    ++data;
    --size;
    markov::Bounds bounds = markov::kDefaultBounds;
    if (!ownValue) {
        // The bounds' bits from the input: any double, NaN, infinities and negatives included.
        if (size < 32) return 0;
        std::array<double, 4> b{};
        std::memcpy(b.data(), data, sizeof b);
        bounds = {.r0 = b[0], .w1 = b[1], .w2 = b[2], .w3 = b[3]};
        data += 32;
        size -= 32;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.size() > 64) return 0;
    if (ownValue) {
        // Bounds at the text's own value and one step to either side, where a threshold one off shows.
        const std::optional<double> x = parsed(text, separator);
        if (!x || !std::isfinite(*x)) return 0;
        const double a = std::fabs(*x);
        std::array<double, 4> b = {std::nextafter(a, 0.0), a, std::nextafter(a, INFINITY), a * 10};
        std::sort(b.begin(), b.end());
        bounds = {.r0 = b[0], .w1 = b[1], .w2 = b[2], .w3 = b[3]};
    }
    compare(bounds, text, separator);
    return 0;
}
