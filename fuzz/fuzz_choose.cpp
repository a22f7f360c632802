// Any bytes as a series file for the commands that choose the chain: the bounds from the file are those
// of its values read as convert reads them, or the same failure at the same line; the runs of five and
// the parts of --split are those of its states; their text and JSON forms are whole. A stream (the same
// bytes through a pipe-like input) gives what the regular file gives.
#include <unistd.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "batch/bounds_text.h"
#include "batch/byte_input.h"
#include "batch/commands.h"
#include "batch/compare_text.h"
#include "batch/order_text.h"
#include "batch/series_states.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/homogeneity.h"
#include "model/markov_error.h"
#include "model/order_selection.h"

using markov::fuzz::check;
using markov::fuzz::MemoryFile;

namespace {

// Holds either bounds or, when a MarkovError stopped the call, its message and line; on success
// the last two keep their defaults, so two outcomes can be compared field by field.
struct Outcome {
    std::optional<markov::SuggestedBounds> bounds;
    std::string failure;
    std::int64_t line = 0;
};

// Turns a MarkovError into data so that two readings can be set side by side. Any other exception
// passes through. When the call throws, the assignment never happens and bounds stays empty.
template <class Call>
Outcome outcomeOf(Call&& call) {
    Outcome outcome;
    try {
        outcome.bounds = call();
    } catch (const markov::MarkovError& error) {
        outcome.failure = error.message();
        outcome.line = error.line();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The pipe below is filled before anything reads from it, so the input must fit in its buffer
    // or write would block for good; 4096 bytes fit in a Linux pipe.
    if (size > 4096) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MemoryFile file(bytes);
    // The first byte picks the separator and is still read as part of the series: '1' (0x31, odd)
    // gives a comma, '2' (0x32) a point. The size is tested first because empty input has no
    // data[0].
    const char separator = size > 0 && data[0] % 2 == 1 ? ',' : '.';

    for (const bool sigma : {false, true}) {
        const markov::batch::BoundsMethod method{.sigma = sigma};
        const Outcome fromFile = outcomeOf([&] {
            markov::batch::FileInput input(file.name());
            return markov::batch::suggestBounds(input, method, separator);
        });
        // The same bytes through a pipe: read once, the values kept.
        const Outcome fromStream = outcomeOf([&] {
            int ends[2];
            check(pipe(ends) == 0);
            check(write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
            // With the write end still open, the reader would never see the end of the file and
            // would wait once the pipe was drained.
            close(ends[1]);
            const auto closeRead = [&ends] { close(ends[0]); };
            try {
                // Opening by this name needs ends[0] to be open still, so it is closed only after
                // the reading, on success and on failure alike; otherwise each run would use up a
                // descriptor.
                markov::batch::FileInput input("/proc/self/fd/" + std::to_string(ends[0]));
                // A negative size shows that the input isn't taken for a regular file, so the two
                // outcomes really come from different kinds of input.
                check(input.regularSize() < 0);
                markov::SuggestedBounds suggested = markov::batch::suggestBounds(input, method, separator);
                closeRead();
                return suggested;
            } catch (...) {
                closeRead();
                throw;
            }
        });
        // The two inputs have different names, so this holds only if the message itself doesn't
        // contain the name.
        check(fromFile.failure == fromStream.failure && fromFile.line == fromStream.line);
        check(fromFile.bounds.has_value() == fromStream.bounds.has_value());
        if (fromFile.bounds) check(fromFile.bounds->bounds == fromStream.bounds->bounds);
        if (!fromFile.bounds) {
            check(!fromFile.failure.empty());
            continue;
        }
        const markov::SuggestedBounds& suggested = *fromFile.bounds;
        std::int64_t counted = 0;
        for (const std::int64_t n : suggested.stateCounts)
            counted += n;
        check(counted == suggested.observations);
        const std::string text = markov::batch::boundsText(suggested, method, separator);
        // The newline required here also guarantees that the search for the first line's end below
        // finds one.
        check(!text.empty() && text.back() == '\n');
        // The first line reads back as the very bounds.
        check(markov::batch::parseBounds(text.substr(0, text.find('\n')), separator) == suggested.bounds);
        // Malformed JSON makes parse throw an exception that nothing here catches, which ends the
        // run as a finding too.
        const auto json = nlohmann::json::parse(markov::batch::boundsJson(suggested, method));
        check(json["observations"].get<std::int64_t>() == suggested.observations);
    }

    // Runs and parts of the symbol lines.
    for (const std::optional<markov::Bounds>& bounds :
         {std::optional<markov::Bounds>(), std::optional<markov::Bounds>(markov::kDefaultBounds)}) {
        // The reference for both commands below: the states in order, read from memory in pieces
        // of 3 bytes so that lines are split between reads. After a failure it holds only the
        // states before it, which no check then uses.
        std::vector<std::int32_t> states;
        std::string failure;
        try {
            markov::batch::TextInput input(bytes, 3);
            markov::batch::forEachState(input, bounds, separator,
                                        [&](std::int32_t s) { states.push_back(s); });
        } catch (const markov::MarkovError& error) {
            failure = error.message();
        }
        try {
            markov::batch::FileInput input(file.name());
            const markov::TupleCounts runs = markov::batch::countRuns(input, bounds, separator);
            // Reading the file must not succeed where reading the text failed. The handler below
            // covers the reverse: with failure empty, an error from any call in this block,
            // selectOrder included, breaks its comparison.
            check(failure.empty());
            markov::TupleCounts direct;
            for (const std::int32_t s : states)
                direct.add(s);
            check(runs.counts(5) == direct.counts(5));
            const auto selection = markov::selectOrder(runs, 3);
            check(selection.orders.size() == 4);
            check(nlohmann::json::parse(markov::batch::orderJson(selection))["orders"].size() == 4);
            check(!markov::batch::orderText(selection, separator).empty());
        } catch (const markov::MarkovError& error) {
            check(error.message() == failure);
        }
        for (const int parts : {2, 3}) {
            try {
                markov::batch::FileInput input(file.name());
                const auto periods = markov::batch::splitSeries(input, parts, bounds, separator);
                check(failure.empty());
                check(static_cast<int>(periods.size()) == parts);
                // The parts' pairs are the whole's less the parts - 1 pairs across the cuts.
                std::int64_t pairs = 0;
                for (const auto& period : periods) {
                    for (const auto& row : period)
                        for (const std::int64_t n : row)
                            pairs += n;
                }
                std::int64_t whole = 0;
                // A pair counts only if its earlier state isn't 0: states 3, 0, 5, 2 give 3-0 and
                // 5-2 but not 0-5, so whole is 2. Starting at 1 leaves an empty or one-state
                // series with no pairs.
                for (std::size_t i = 1; i < states.size(); ++i)
                    whole += states[i - 1] != 0 ? 1 : 0;
                // A range, since a pair across a cut may not have counted in the first place:
                // cutting 3, 0, 5, 2 in the middle loses only 0-5, and pairs stays 2, while
                // cutting 3, 4, 5, 2 there loses 4-5 and leaves 2 of 3.
                check(pairs <= whole && pairs >= whole - (parts - 1));
                const auto test = markov::homogeneityTest(periods);
                check(test.total.df >= 0);
                check(nlohmann::json::parse(markov::batch::compareJson(test))["df"].get<std::int64_t>() ==
                      test.total.df);
                check(!markov::batch::compareText(test, separator).empty());
            } catch (const markov::MarkovError& error) {
                // As with the runs, a series that reads without failure must also get through the
                // split and the test, however short it is, because an error would be compared with
                // an empty message.
                check(error.message() == failure);
            }
        }
    }
    return 0;
}
