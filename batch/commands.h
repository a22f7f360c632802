#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "byte_input.h"
#include "counts_text.h"
#include "markov_error.h"
#include "output.h"
#include "transition_counts.h"

namespace markov::batch {

// The bounds of the window's edit boxes as they start.
inline constexpr Bounds kDefaultBounds = {0.5, 2.0, 5.0, 8.0};

// A command line that asks for something no command does; the user gets the usage text.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure at a known line of the input: the message as the window shows it, the line apart.
class LineFailure : public MarkovError {
  public:
    LineFailure(std::int64_t line, const std::string& message) : MarkovError(message), line_(line) {}
    std::int64_t line() const { return line_; }

  private:
    std::int64_t line_;
};

// The four bounds of `--bounds`: numbers separated by ',' (by ';' where the separator is ',' and the
// list holds a ';'), each read by the number parser. Throws UsageError unless there are four, and the
// parser's MarkovError for a number it refuses.
Bounds parseBounds(std::string_view list, char separator);

// The conversion command over a stream: one symbol per line of `input`, each followed by LF, written to
// `out` as the lines are read. A line the number parser refuses throws LineFailure with the parser's
// message; the symbols of the lines before it have been written.
void convertSeries(ByteInput& input, const Bounds& bounds, char separator, Output& out);

// Successor counts of the series in `input`: its numbers classified under `bounds`, or, without bounds,
// its lines taken as symbols (a line that is none counting as a successor only). Reads the stream once;
// throws LineFailure for a number the parser refuses.
detail::TransitionCounts countSeries(ByteInput& input, const std::optional<Bounds>& bounds, char separator);

// The same over a file, in `jobs` parts read at once when it is a regular file of some size: the parts'
// counts merge with the pairs across their cuts, so the result equals that of one pass. The failure is
// that of the first failing part, at its line in the whole file.
detail::TransitionCounts countFile(FileInput& file, const std::optional<Bounds>& bounds, char separator,
                                   int jobs);

// Writes the estimation table of `counts` as the window's copy of it gives it. When a row's symbol has
// no successor, writes the table as the failed estimation left it (the cells before that one filled, the
// rest empty) and then throws the estimation's MarkovError.
void writeEstimates(const detail::TransitionCounts& counts, char separator, Output& out);

// The trajectory length as the window reads its length box: the integer parser's value of `text`; throws
// its MarkovError for a text it refuses, and "Range check error" for a negative length.
std::int32_t parseSteps(std::string_view text);

// The trajectory command over a table in its text form: reads the table (at most 1 MiB), then writes the
// values of points 1..steps of the walk from R0, each followed by LF, as the steps are drawn, with the
// window's increments for `bounds` and its generator seeded with `seed`. A body cell the parser refuses
// throws LineFailure at its line of the table, after the points before it.
void simulateTrajectory(std::int32_t steps, ByteInput& table, std::uint32_t seed, const Bounds& bounds,
                        char separator, Output& out);

// The seed the window takes at start-up: milliseconds since the computer started, cut to 32 bits.
std::uint32_t clockSeed();

}  // namespace markov::batch
