// Any bytes as the --bounds option: four finite numbers whose printed texts read back to themselves, a
// usage error, or the number parser's failure.
#include <cmath>
#include <cstdint>
#include <string>

#include "batch/commands.h"
#include "fuzz/fuzz_check.h"
#include "model/classification.h"
#include "model/markov_error.h"
#include "model/number_text.h"

using markov::fuzz::check;

namespace {

void parse(std::string_view text, char separator) {
    try {
        const markov::Bounds bounds = markov::batch::parseBounds(text, separator);
        for (const double bound : {bounds.r0, bounds.w1, bounds.w2, bounds.w3}) {
            check(std::isfinite(bound));
            // The printed bound (15 significant digits) reads back to a number that prints the same.
            const std::string printed = markov::printNumber(bound, separator);
            check(markov::printNumber(markov::parseNumber(printed, separator), separator) == printed);
        }
    } catch (const markov::batch::UsageError&) {
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::Other);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parse(text, '.');
    parse(text, ',');
    return 0;
}
