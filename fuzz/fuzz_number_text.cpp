// Any bytes through both parsers: a value, or our failure with exactly the documented message.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/plain_decimal.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void parseAsFloat(std::string_view text, char separator) {
    try {
        const double value = markov::parseNumber(text, separator);
        check(std::isfinite(value));
        check(text.size() <= 255);
    } catch (const markov::MarkovError& error) {
        const std::string& message = error.message();
        check(message == "\"" + std::string(text) + "\" is an invalid float" ||
              message == "Floating point overflow");
    }
}

}  // namespace

// The plain-decimal dispatch's double is from_chars' own, bit for bit, whatever bytes follow the text.
void plainAgreesWithFromChars(std::string_view text) {
    for (const char after : {'\0', '7', '.', ','}) {
        std::string buffer(text);
        buffer.append(markov::detail::kPlainDecimalPadding, after);
        double fast = 0.0;
        if (!markov::detail::parsePaddedPlainDecimal(buffer.data(), text.size(), '.', fast)) continue;
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        double slow = 0.0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), slow);
        check(result.ec == std::errc() && result.ptr == digits.data() + digits.size());
        check(std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(slow));
    }
}

// The read-ahead path gives parseNumber's value or leaves the text to it, whatever bytes follow the text;
// parsing with it gives parseNumber's value or failure.
void readAheadAgreesWithParseNumber(std::string_view text, char separator) {
    if (text.size() > 64) return;
    for (const char after : {'\0', '7', '.', ','}) {
        std::string buffer(text);
        buffer.append(markov::kNumberReadAhead, after);
        double fast = 0.0;
        if (!markov::parsePlainNumberWithReadAhead(std::string_view(buffer.data(), text.size()), separator,
                                                   fast))
            continue;
        const double slow = markov::parseNumber(text, separator);  // throws, and so aborts, if it refuses
        check(std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(slow));
    }
    // The whole parse with read-ahead: parseNumber's value, or its failure.
    std::string buffer(text);
    buffer.append(markov::kNumberReadAhead, '9');
    const std::string_view padded(buffer.data(), text.size());
    std::string failure;
    double slow = 0.0;
    try {
        slow = markov::parseNumber(text, separator);
    } catch (const markov::MarkovError& error) {
        failure = error.message();
    }
    try {
        const double fast = markov::parseNumberWithReadAhead(padded, separator);
        check(failure.empty() && std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(slow));
    } catch (const markov::MarkovError& error) {
        check(error.message() == failure);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plainAgreesWithFromChars(text);
    readAheadAgreesWithParseNumber(text, '.');
    readAheadAgreesWithParseNumber(text, ',');
    parseAsFloat(text, '.');
    parseAsFloat(text, ',');
    try {
        markov::parseInteger(text);
    } catch (const markov::MarkovError& error) {
        check(error.message() == "\"" + std::string(text) + "\" is an invalid integer");
    }
    return 0;
}
