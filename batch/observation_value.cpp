/*
 * Takes the lines that the inline fast path turns down, and rethrows a parse failure with the
 * line's number added.
 */
#include "batch/observation_value.h"

#include <string>

#include "model/markov_error.h"

namespace markov::batch {

// Kept out of line so that the counting loops that inline its callers stay small.
[[gnu::noinline]] double otherObservationValue(const LineReader& reader, std::string_view line,
                                               char separator) {
    if (reader.overlong()) {
        throw MarkovError::atLine(reader.lineNumber(), "a line of more than " +
                                                           std::to_string(LineReader::kMaxLineBytes) +
                                                           " bytes is an invalid float");
    }
    try {
        return parseNumber(line, separator);
    } catch (const MarkovError& error) {
        // The parser quotes the line as the window holds it: decoded, not as raw bytes.
        std::string message = error.message();
        try {
            parseNumber(windowText(line), separator);
        } catch (const MarkovError& decoded) {
            // Should the decoded text parse after all, the message of the first failure stands.
            message = decoded.message();
        }
        throw MarkovError::atLine(reader.lineNumber(), message);
    }
}

}  // namespace markov::batch
