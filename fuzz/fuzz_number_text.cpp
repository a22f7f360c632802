// Any bytes through both parsers: a value, or our failure with exactly the documented message.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "markov_error.h"
#include "number_text.h"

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parseAsFloat(text, '.');
    parseAsFloat(text, ',');
    try {
        markov::parseInteger(text);
    } catch (const markov::MarkovError& error) {
        check(error.message() == "\"" + std::string(text) + "\" is an invalid integer");
    }
    return 0;
}
