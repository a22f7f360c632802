/*
 * Passes on each line's state before reading the next line, so the callback has already had the
 * earlier states when a later line fails.
 */
#include "batch/series_states.h"

#include <string_view>

#include "batch/line_reader.h"
#include "batch/observation_value.h"
#include "model/state_alphabet.h"

namespace markov::batch {

void forEachState(ByteInput& input, const std::optional<Bounds>& bounds, char separator,
                  const std::function<void(std::int32_t)>& each) {
    LineReader reader(input);
    std::string_view line;
    if (!bounds) {
        // An overlong line counts as state 0 without a look at its text, so it keeps its place in
        // the series.
        while (reader.next(line))
            each(reader.overlong() ? 0 : stateOfLine(line));
        return;
    }
    const Classifier classify(*bounds);
    while (reader.next(line))
        each(classify(observationValue(reader, line, separator)));
}

}  // namespace markov::batch
