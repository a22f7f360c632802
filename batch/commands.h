#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"
#include "batch/counts_text.h"
#include "batch/output.h"
#include "model/classification.h"
#include "model/state_alphabet.h"
#include "model/transition_counts.h"
#include "model/tuple_counts.h"

namespace markov::batch {

// A command line that asks for something no command does; the user gets the usage text.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The four bounds of `--bounds`: numbers separated by ',' (by ';' where the separator is ',' and the
// list holds a ';'), each read by the number parser. Throws UsageError unless there are four, and the
// parser's MarkovError for a number it refuses.
Bounds parseBounds(std::string_view list, char separator);

// What --increments asks the walk to step by: the window's midpoints, each state's mean observation, or
// nine given values.
struct IncrementsChoice {
    enum class Kind { kMidpoints, kMeans, kGiven };
    Kind kind = Kind::kMidpoints;
    Increments given{};  // kGiven: by state number 1..9
};

// "midpoints", "mean", or nine numbers S4 to W4 separated as parseBounds separates the bounds. Throws
// UsageError for any other text.
IncrementsChoice parseIncrements(std::string_view text, char separator);

// How many lines of a series are in each state, by state number (0: lines that are no symbol).
using StateTally = std::array<std::int64_t, kTableSize>;

// The conversion command over a stream: one symbol per line of `input`, each followed by LF, written to
// `out` as the lines are read; returns how many lines went to each symbol. A line the number parser
// refuses throws a MarkovError at that line with the parser's message; the symbols of the lines before
// it have been written.
StateTally convertSeries(ByteInput& input, const Bounds& bounds, char separator, Output& out);

// The lines of each state that `counts` were counted over: a symbol's successors, and the last line,
// which has none.
StateTally tallyOf(const TransitionCounts& counts);

// Below this many observations the share of S4 and W4 says nothing about the file: a short series of
// changes falls there by chance.
inline constexpr std::int64_t kLevelsNoteMinimum = 20;

// A note for a series of numbers of which more than 95 % fall into S4 or W4, as levels (prices, an
// index) do under bounds made for their changes: "note: P % of the observations fall into S4 or W4: ...",
// P rounded down, suggesting `markov-batch changes`. Empty for other series and for fewer than
// kLevelsNoteMinimum observations.
std::string levelsNote(const StateTally& tally);

// Whether counting keeps the triples of consecutive states too, or only the pairs the estimation needs.
enum class Counted { kPairsAndTriples, kPairs };

// Successor counts of the series in `input`: its numbers classified under `bounds`, or, without bounds,
// its lines taken as symbols (a line that is none counting as a successor only). Reads the stream once;
// throws a MarkovError at the line of a number the parser refuses.
TransitionCounts countSeries(ByteInput& input, const std::optional<Bounds>& bounds, char separator,
                             Counted counted = Counted::kPairsAndTriples);

// The same over a file, in `jobs` parts read at once when it is a regular file of some size: the parts'
// counts merge with the pairs across their cuts, so the result equals that of one pass. The failure is
// that of the first failing part, at its line in the whole file; a regular file whose size or
// modification time changed while it was read fails as FileInput::checkUnchanged, before any part's.
TransitionCounts countFile(FileInput& file, const std::optional<Bounds>& bounds, char separator, int jobs,
                           Counted counted = Counted::kPairsAndTriples);

// Every figure a counts file holds (the pairs, triples, runs of five and, for numbers, each state's sums)
// of the series of `file`, counted as countFile counts.
CountsFile countFileFully(FileInput& file, const std::optional<Bounds>& bounds, char separator, int jobs);

// Every figure a counts file holds, of the lines of one part of a series read from `input`, which starts
// the series when `atStreamStart`: the part that countFileFully counts on each of its threads.
CountsFile countPartFully(ByteInput& input, bool atStreamStart, const std::optional<Bounds>& bounds,
                          char separator);

// The runs of up to five states of the series of `file`, counted as countFile counts.
TupleCounts countFileRuns(FileInput& file, const std::optional<Bounds>& bounds, char separator, int jobs);

// The merged counts of the counts files `names`, in order, all read before anything is written. A file
// that is no counts file, holds bounds other than the files before it, or whose counts do not fit when
// added fails with a MarkovError naming the file and its line.
CountsFile mergeCountsFiles(const std::vector<std::string>& names, char separator);

// Writes the estimation table of `counts` as the window's copy of it gives it. When a symbol has no
// successor, writes nothing and throws the estimation's MarkovError, saying which symbol it is.
void writeEstimates(const TransitionCounts& counts, char separator, Output& out);

// The trajectory length as the window reads its length box: the integer parser's value of `text`; throws
// its MarkovError for a text it refuses, and "Range check error" for a negative length.
std::int32_t parseSteps(std::string_view text);

// The trajectory command over a table in its text form: reads the table (at most 1 MiB), then writes the
// values of points 1..steps of the walk from R0, each followed by LF, as the steps are drawn, with the
// walk's `increments` (the window's are increments(bounds)) and its generator seeded with `seed`. A body cell
// the parser refuses throws a MarkovError at its line of the table, after the points before it.
void simulateTrajectory(std::int32_t steps, ByteInput& table, std::uint32_t seed,
                        const Increments& increments, char separator, Output& out);

}  // namespace markov::batch
