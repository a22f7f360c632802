/*
 * Suggests bounds for a series of observations and writes them as text or JSON. The sigma or
 * quantile routine gets a callable that delivers the whole series in runs, so it can read the
 * series more than once without knowing the source. A file with a known size is parsed again at
 * each reading, while other input is kept in memory at the first reading and replayed from there.
 */
#include "batch/bounds_text.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "batch/line_reader.h"
#include "batch/observation_value.h"
#include "model/markov_error.h"
#include "model/state_alphabet.h"

namespace markov::batch {

namespace {

constexpr std::size_t kRunLength = 4096;  // observations parsed before they are handed over

// Parses the observations of `input` and hands them to `each` a run at a time; at a line that fails, the
// values before it first, so that a fault `each` finds in them comes first, as in the file's order.
// `keep` also holds every value, when it is given.
void readObservations(ByteInput& input, char separator,
                      const std::function<void(std::span<const double>)>& each, std::vector<double>* keep) {
    LineReader reader(input);
    std::array<double, kRunLength> run{};
    std::size_t held = 0;
    const auto handOver = [&] {
        if (keep != nullptr)
            keep->insert(keep->end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(held));
        // The count is reset before `each` runs: if `each` throws a MarkovError inside the loop,
        // the handler below calls this again and passes an empty run instead of the same values
        // twice.
        const std::size_t count = held;
        held = 0;
        each(std::span<const double>(run.data(), count));
    };
    try {
        std::string_view line;
        while (reader.next(line)) {
            run[held++] = observationValue(reader, line, separator);
            if (held == run.size()) handOver();
        }
    } catch (const MarkovError&) {
        handOver();
        throw;
    }
    // Hands over the rest, which may be empty: 5000 observations arrive as 4096 and 904, but
    // exactly 4096 as a full run and one of none. `each` must therefore accept an empty run.
    handOver();
}

// The shortest text that reads back as `x`, with the decimal separator asked for.
std::string shortest(double x, char separator) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code is not looked at.
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), x).ptr;
    std::string result(text.data(), end);
    if (separator != '.') {
        for (char& c : result) {
            if (c == '.') c = separator;
        }
    }
    return result;
}

// The counts are indexed by state number, starting at 1, and the number of observations must not
// be zero.
double shareOf(const SuggestedBounds& suggested, std::size_t state) {
    return static_cast<double>(suggested.stateCounts[state]) / static_cast<double>(suggested.observations);
}

}  // namespace

SuggestedBounds suggestBounds(FileInput& file, const BoundsMethod& method, char separator) {
    SeriesRuns reading;
    std::vector<double> kept;
    bool read = false;
    if (file.regularSize() >= 0) {
        reading = [&file, separator](const std::function<void(std::span<const double>)>& each) {
            // A new range from offset 0 makes each reading start at the first line again.
            FileRangeInput range(file, 0, file.regularSize());
            readObservations(range, separator, each, nullptr);
            file.checkUnchanged();
        };
    } else {
        reading = [&](const std::function<void(std::span<const double>)>& each) {
            if (!read) {
                readObservations(file, separator, each, &kept);
                read = true;
            } else {
                // Later readings get the series as one run: 10000 values come first as 4096, 4096
                // and 1808, then as 10000 at once, so the receiver must not rely on a run's
                // length.
                each(kept);
            }
        };
    }
    return method.sigma ? sigmaBounds(reading, method.multiples) : quantileBounds(reading);
}

std::string boundsText(const SuggestedBounds& suggested, const BoundsMethod& method, char separator) {
    // With a decimal comma the bounds are parted by semicolons, as in 0,5;1,5, since a comma would
    // then be ambiguous; otherwise they read 0.5,1.5.
    const char between = separator == ',' ? ';' : ',';
    const Bounds& b = suggested.bounds;
    std::string text = shortest(b.r0, separator) + between + shortest(b.w1, separator) + between +
                       shortest(b.w2, separator) + between + shortest(b.w3, separator) + "\n";
    text += method.sigma ? "method\tsigma\nstandard deviation\t" +
                               shortest(suggested.standardDeviation, separator) + "\n"
                         : "method\tquantiles\n";
    text += "state\tobservations\tshare\n";
    for (std::size_t state = 1; state <= kStateCount; ++state) {
        text += std::string(symbolOfState(static_cast<std::int32_t>(state))) + "\t" +
                std::to_string(suggested.stateCounts[state]) + "\t" +
                shortest(shareOf(suggested, state), separator) + "\n";
    }
    return text;
}

std::string boundsJson(const SuggestedBounds& suggested, const BoundsMethod& method) {
    nlohmann::ordered_json json;
    json["method"] = method.sigma ? "sigma" : "quantiles";
    const Bounds& b = suggested.bounds;
    json["bounds"] = {b.r0, b.w1, b.w2, b.w3};
    json["observations"] = suggested.observations;
    nlohmann::ordered_json shares = nlohmann::ordered_json::object();
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    for (std::size_t state = 1; state <= kStateCount; ++state) {
        const std::string symbol(symbolOfState(static_cast<std::int32_t>(state)));
        counts[symbol] = suggested.stateCounts[state];
        shares[symbol] = shareOf(suggested, state);
    }
    json["counts"] = counts;
    json["shares"] = shares;
    // With quantiles these two keys are left out rather than set to null, so a reader has to look
    // at "method" first.
    if (method.sigma) {
        json["multiples"] = method.multiples;
        json["standard_deviation"] = suggested.standardDeviation;
    }
    return json.dump(2) + "\n";
}

}  // namespace markov::batch
