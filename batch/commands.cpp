/*
 * Turns a series, one observation a line, into states and counts them, and also converts, merges,
 * estimates and simulates from such data. A LineReader hands out the lines; with bounds each is
 * read as a number and classified, without them it is looked up as a state symbol. A large regular
 * file is cut just after line feeds, its parts are counted on threads of their own, and the
 * partial counts are appended in file order. The parsers of option texts, the note on price levels
 * and the walk that prints a trajectory stand beside this path and share its number separator.
 */
#include "batch/commands.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "batch/line_reader.h"
#include "batch/observation_value.h"
#include "batch/table_text.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/random_draws.h"
#include "model/state_alphabet.h"
#include "model/text_split.h"
#include "model/trajectory_walk.h"

namespace markov::batch {

namespace {

// Counts files are a few hundred bytes to a few megabytes; this bounds what a wrong file name can make us
// read. Version 3 holds at most 10^5 runs of about 30 bytes.
constexpr std::size_t kMaxCountsBytes = std::size_t{1} << 22;
// Below this a file is counted in one part: threads would cost more than they save.
constexpr std::int64_t kMinBytesPerPart = std::int64_t{1} << 20;
// How far past a planned cut the next line end is looked for before the cut is dropped.
constexpr std::int64_t kCutSearchBytes = std::int64_t{1} << 20;

// The input may be one part of a file, so the caller says whether it begins the series; only the
// first part does.
TransitionCounts countStream(ByteInput& input, bool atStreamStart, const std::optional<Bounds>& bounds,
                             char separator, Counted counted) {
    LineReader reader(input, atStreamStart);
    TransitionCounts counts;
    const auto add = [&](std::int32_t state) {
        if (counted == Counted::kPairs) {
            counts.addPair(state);
        } else {
            counts.add(state);
        }
    };
    std::string_view line;
    if (!bounds) {
        // An overlong line is counted as state 0 without being looked up, so it still takes its
        // place in the sequence.
        while (reader.next(line))
            add(reader.overlong() ? 0 : stateOfLine(line));
    } else {
        const DecimalClassifier classify(*bounds);
        reader.forEachLine(
            [&](std::string_view text) { add(observationState(reader, text, separator, classify)); });
    }
    return counts;
}

// Byte offsets that cut `file` into about `parts` parts, each cut just after an LF, which always ends a
// line: the file's start, the cuts, its end.
std::vector<std::int64_t> cutsOf(const FileInput& file, int parts) {
    const std::int64_t size = file.regularSize();
    std::vector<std::int64_t> cuts{0};
    std::vector<char> block(std::size_t{1} << 16);
    for (int k = 1; k < parts; ++k) {
        // For 10,000,000 bytes in 4 parts the planned cuts are 2,500,000, 5,000,000 and 7,500,000.
        // The search for an earlier line end may have run past the next planned cut; starting from
        // the last cut then keeps the offsets rising.
        std::int64_t position = std::max(cuts.back(), size / parts * k);
        FileRangeInput range(file, position, std::min(size, position + kCutSearchBytes));
        // When the range ends without a line feed no cut is added, so the result can describe
        // fewer parts than were asked for.
        for (std::size_t got = 0; (got = range.read(block.data(), block.size())) > 0;) {
            const void* found = std::memchr(block.data(), '\n', got);
            if (found != nullptr) {
                // `position` is the file offset of the block's first byte. With the block at 1000
                // and the line feed at index 24 the cut is 1025, which leaves the line feed in the
                // earlier part.
                const std::int64_t cut = position + (static_cast<const char*>(found) - block.data()) + 1;
                // A line feed that is the file's last byte would give a cut equal to the size, and
                // with it an empty last part.
                if (cut < size) cuts.push_back(cut);
                break;
            }
            position += static_cast<std::int64_t>(got);
        }
    }
    cuts.push_back(size);
    return cuts;
}

CountsFile readCountsFile(const std::string& name, char separator) {
    // Opened outside the try, so an error from opening passes on as it was thrown, while one from
    // reading or parsing gets the file's name below.
    FileInput input(name);
    try {
        return readCounts(readAll(input, kMaxCountsBytes, "this is no counts file: it is too long"),
                          separator);
    } catch (const MarkovError& error) {
        throw error.inFile(name);
    }
}

}  // namespace

Bounds parseBounds(std::string_view list, char separator) {
    // With a decimal comma, "0;0,5;1;2" is split at the semicolons into 0, 0,5, 1 and 2. A list
    // without any semicolon, such as "0,1,2,3", is still split at its commas and so can hold whole
    // numbers only.
    const char between = separator == ',' && list.find(';') != std::string_view::npos ? ';' : ',';
    const std::vector<std::string_view> fields = splitAt(list, between);
    const std::optional<Bounds> bounds = boundsFromFields(fields, separator);
    if (!bounds) {
        throw UsageError("--bounds takes four numbers R0,W1,W2,W3 (with --decimal-comma: R0;W1;W2;W3), not " +
                         std::to_string(fields.size()));
    }
    return *bounds;
}

IncrementsChoice parseIncrements(std::string_view text, char separator) {
    IncrementsChoice choice;
    // The choice as constructed stands for the midpoints, so nothing has to be set.
    if (text == "midpoints") return choice;
    if (text == "mean") {
        choice.kind = IncrementsChoice::Kind::kMeans;
        return choice;
    }
    const char between = separator == ',' && text.find(';') != std::string_view::npos ? ';' : ',';
    const std::vector<std::string_view> fields = splitAt(text, between);
    // Builds the error without throwing it, so that a wrong count and an unreadable number share
    // one message.
    const auto refuse = [&] {
        return UsageError(
            "--increments takes mean, midpoints or nine numbers V1,...,V9 for S4 to W4 (with "
            "--decimal-comma separated by ';'), not \"" +
            std::string(text) + "\"");
    };
    // The count is checked before the loop, whose index i + 1 would otherwise run past the nine
    // states.
    if (fields.size() != static_cast<std::size_t>(kStateCount)) throw refuse();
    choice.kind = IncrementsChoice::Kind::kGiven;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
            // The index is the state's number: the first field goes to 1 (S4), the ninth to 9
            // (W4). Index 0 is not set here.
            choice.given[i + 1] = parseNumber(fields[i], separator);
        } catch (const MarkovError&) {
            throw refuse();
        }
    }
    return choice;
}

StateTally convertSeries(ByteInput& input, const Bounds& bounds, char separator, Output& out) {
    LineReader reader(input);
    const DecimalClassifier classify(bounds);
    StateTally tally{};
    std::string_view line;
    while (reader.next(line)) {
        const std::int32_t state = observationState(reader, line, separator, classify);
        ++tally[static_cast<std::size_t>(state)];
        const std::string_view symbol = symbolOfState(state);
        // Relies on the symbol of every state, 0 included, having two characters; with the line
        // feed they go out in one write.
        const char text[3] = {symbol[0], symbol[1], '\n'};
        out.write(std::string_view(text, 3));
    }
    return tally;
}

StateTally tallyOf(const TransitionCounts& counts) {
    StateTally tally{};
    std::int64_t symbols = 0;
    for (std::int32_t state = 1; state <= kStateCount; ++state) {
        // `singles` leaves out the final line, so its state is added here. For the lines S4, W4,
        // S4 the tally is 2 for S4 and 1 for W4.
        tally[static_cast<std::size_t>(state)] = counts.singles(state) + (counts.last() == state ? 1 : 0);
        symbols += tally[static_cast<std::size_t>(state)];
    }
    // What the nine states do not account for is state 0, so the tally's entries add up to the
    // number of lines.
    tally[0] = counts.lines() - symbols;
    return tally;
}

std::string levelsNote(const StateTally& tally) {
    // Counts restored from files may be near int64's limit: the share is taken in doubles.
    double lines = 0.0;
    for (const std::int64_t n : tally)
        lines += static_cast<double>(n);
    if (lines < static_cast<double>(kLevelsNoteMinimum)) return {};
    // States 1 and kStateCount are the two outermost, S4 and W4, where prices land when the bounds
    // are meant for changes.
    const double share = (static_cast<double>(tally[1]) + static_cast<double>(tally[kStateCount])) / lines;
    // A share of exactly 0.95 gives no note. The cast in the text cuts off decimals, so 0.967 is
    // shown as 96 %.
    if (!(share > 0.95)) return {};
    return "note: " + std::to_string(static_cast<int>(share * 100.0)) +
           " % of the observations fall into S4 or W4: the file may hold levels (prices) rather than "
           "changes; `markov-batch changes` makes changes of a column of levels, and `markov-batch bounds` "
           "suggests bounds that fill the nine states";
}

TransitionCounts countSeries(ByteInput& input, const std::optional<Bounds>& bounds, char separator,
                             Counted counted) {
    return countStream(input, true, bounds, separator, counted);
}

namespace {

// These overloads let the template countInParts handle its three kinds of counts alike.
std::int64_t linesOf(const TransitionCounts& counts) {
    return counts.lines();
}
std::int64_t linesOf(const TupleCounts& counts) {
    return counts.lines();
}
std::int64_t linesOf(const CountsFile& counts) {
    return counts.counts.lines();
}
void appendPart(TransitionCounts& whole, const TransitionCounts& part) {
    whole.append(part);
}
void appendPart(TupleCounts& whole, const TupleCounts& part) {
    whole.append(part);
}
void appendPart(CountsFile& whole, const CountsFile& part) {
    appendCounts(whole, part);
}

// The counts of `file` by `count` (of a part, and whether it starts the file), in `jobs` parts read at
// once when it is a regular file of some size, merged in order.
template <typename Counts, typename CountPart>
Counts countInParts(FileInput& file, int jobs, const CountPart& count) {
    const std::int64_t size = file.regularSize();
    // A negative size means no regular file, which is read in one go. With 8 jobs, 3,500,000 bytes
    // make 3 parts, as 1,048,576 goes into them three times; with 2 jobs they make 2.
    const int parts = size < 0 ? 1 : static_cast<int>(std::min<std::int64_t>(jobs, size / kMinBytesPerPart));
    if (parts <= 1) return count(file, true);

    const std::vector<std::int64_t> cuts = cutsOf(file, parts);
    // Each thread fills one Part of its own, with either counts or a failure, so no lock is
    // needed.
    struct Part {
        std::optional<Counts> counts;
        std::exception_ptr failure;
    };
    // One entry for each pair of neighbouring cuts. The vector has its full size before the first
    // thread starts, since growing it later would move entries being written.
    std::vector<Part> results(cuts.size() - 1);
    {
        // The jthreads join when this block ends, so the results are complete before anything
        // below reads them.
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            // `k` is captured by copy because the loop goes on changing it; what is captured by
            // reference outlives the threads.
            threads.emplace_back([&, k] {
                try {
                    FileRangeInput range(file, cuts[k], cuts[k + 1]);
                    results[k].counts.emplace(count(range, k == 0));
                } catch (...) {
                    // An exception that left the thread's function would end the program, so it is
                    // kept and rethrown after the join.
                    results[k].failure = std::current_exception();
                }
            });
        }
    }
    // A file that changed gives counts of neither version, and may have failed for that.
    file.checkUnchanged();
    std::optional<Counts> whole;
    // Going through the parts in file order reports the failure that comes first in the file,
    // whichever thread failed first.
    for (Part& part : results) {
        if (part.failure) {
            try {
                std::rethrow_exception(part.failure);
            } catch (const MarkovError& failure) {
                throw failure.movedOn(whole ? linesOf(*whole) : 0);
            }
        }
        if (!whole) {
            whole = std::move(part.counts);
        } else {
            // Order matters here: a transition may span the cut, from the last line of one part to
            // the first of the next.
            appendPart(*whole, *part.counts);
        }
    }
    // There is a value here, because the cuts hold at least the file's start and end and so make
    // at least one part.
    return std::move(*whole);
}

// Every figure a counts file holds, of the lines of one part.
CountsFile countStreamFully(ByteInput& input, bool atStreamStart, const std::optional<Bounds>& bounds,
                            char separator) {
    LineReader reader(input, atStreamStart);
    // `sums` stays absent for a series of symbols, which carry no numbers to add up.
    CountsFile result{.counts = {}, .bounds = bounds, .runs = TupleCounts{}};
    TransitionCounts& counts = result.counts;
    TupleCounts& runs = *result.runs;
    std::string_view line;
    if (!bounds) {
        while (reader.next(line)) {
            const std::int32_t state = reader.overlong() ? 0 : stateOfLine(line);
            counts.add(state);
            runs.add(state);
        }
        return result;
    }
    StateSums& sums = result.sums.emplace();
    const DecimalClassifier classify(*bounds);
    reader.forEachLine([&](std::string_view text) {
        // The state from the digits: it need not wait for the division that makes the sum's value.
        detail::PlainDecimal decimal;
        double x = 0.0;
        std::int32_t state = 0;
        if (!reader.overlong() && parsePlainNumberWithReadAhead(text, separator, decimal)) [[likely]] {
            x = decimal.value();
            state = classify(decimal);
        } else {
            // Overlong lines and whatever the plain parser does not take come here, where the
            // state is classified from the double instead of the digits.
            x = otherObservationValue(reader, text, separator);
            state = classify(x);
        }
        // The three figures get the same state for the same line, so that they describe one
        // series.
        counts.add(state);
        runs.add(state);
        sums.add(state, x);
    });
    return result;
}

TupleCounts countRunsOfStream(ByteInput& input, bool atStreamStart, const std::optional<Bounds>& bounds,
                              char separator) {
    LineReader reader(input, atStreamStart);
    TupleCounts runs;
    std::string_view line;
    if (!bounds) {
        while (reader.next(line))
            runs.add(reader.overlong() ? 0 : stateOfLine(line));
        return runs;
    }
    const DecimalClassifier classify(*bounds);
    while (reader.next(line))
        runs.add(observationState(reader, line, separator, classify));
    return runs;
}

}  // namespace

TransitionCounts countFile(FileInput& file, const std::optional<Bounds>& bounds, char separator, int jobs,
                           Counted counted) {
    return countInParts<TransitionCounts>(file, jobs, [&](ByteInput& part, bool atStart) {
        return countStream(part, atStart, bounds, separator, counted);
    });
}

// Counts a single part for a caller that does its own cutting and merging, and that must say
// whether the part begins the stream.
CountsFile countPartFully(ByteInput& input, bool atStreamStart, const std::optional<Bounds>& bounds,
                          char separator) {
    return countStreamFully(input, atStreamStart, bounds, separator);
}

CountsFile countFileFully(FileInput& file, const std::optional<Bounds>& bounds, char separator, int jobs) {
    return countInParts<CountsFile>(file, jobs, [&](ByteInput& part, bool atStart) {
        return countStreamFully(part, atStart, bounds, separator);
    });
}

TupleCounts countFileRuns(FileInput& file, const std::optional<Bounds>& bounds, char separator, int jobs) {
    return countInParts<TupleCounts>(file, jobs, [&](ByteInput& part, bool atStart) {
        return countRunsOfStream(part, atStart, bounds, separator);
    });
}

// Joins the files in the order of `names`, as if their series followed one another. No names give
// empty counts.
CountsFile mergeCountsFiles(const std::vector<std::string>& names, char separator) {
    CountsFile merged;
    std::string boundsFrom;
    for (const std::string& name : names) {
        const CountsFile part = readCountsFile(name, separator);
        if (part.bounds) {
            // A file without bounds goes with any others. If the first has none, the second has
            // some and the third has different ones, the error is raised for the third and names
            // the second.
            if (merged.bounds && *merged.bounds != *part.bounds) {
                throw MarkovError::atLine(
                    kBoundsLine, "its numbers were classified with other bounds than those of " + boundsFrom)
                    .inFile(name);
            }
            if (!merged.bounds) boundsFrom = name;
            merged.bounds = part.bounds;
        }
        try {
            // Compares addresses, not texts, so a first name that is given again later is still
            // appended. The first file is copied, which also settles whether `merged` starts with
            // runs and sums.
            if (&name == &names.front()) {
                merged.counts = part.counts;
                merged.runs = part.runs;
                merged.sums = part.sums;
            } else {
                appendCounts(merged, part);
            }
        } catch (const MarkovError& error) {
            const std::string message = error.message() + " to those of the files before it";
            // Looks for the line of this file's counts that made the append overflow; 0 means that
            // no line can be named, and the error then carries the file alone.
            const std::size_t line = lineThatOverflows(merged.counts, part.counts);
            throw(line == 0 ? MarkovError(message) : MarkovError::atLine(line, message)).inFile(name);
        }
    }
    return merged;
}

void writeEstimates(const TransitionCounts& counts, char separator, Output& out) {
    // Checked before anything is written, as a state without a successor leaves its row nothing to
    // divide by. 0 says that there is no such state.
    if (const std::int32_t state = counts.firstStateWithoutSuccessor(); state != 0) {
        // The window's message, and which symbol its estimation stopped at.
        throw MarkovError("Invalid floating point operation: " + std::string(symbolOfState(state)) +
                          " is never followed by another line, so its row cannot be estimated");
    }
    // The table is completed in memory first, so an error while estimating leaves no partial table
    // in the output.
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    counts.writeEstimates(table, separator);
    out.write(tableText(table));
}

std::int32_t parseSteps(std::string_view text) {
    const std::int32_t steps = parseInteger(text);
    // Zero is accepted and makes simulateTrajectory write nothing.
    if (steps < 0) throw MarkovError("Range check error");
    return steps;
}

void simulateTrajectory(std::int32_t steps, ByteInput& tableInput, std::uint32_t seed,
                        const Increments& stepIncrements, char separator, Output& out) {
    const MemoryGrid table = readTableFrom(tableInput);

    // One generator serves the whole walk, each step drawing on from where the last one stopped,
    // so the seed fixes the trajectory for a given table and increments.
    RandomDraws draws(seed);
    TrajectoryWalk walk(table, separator, stepIncrements);
    for (std::int32_t i = 1; i <= steps; ++i) {
        double point = 0.0;
        try {
            point = walk.next(draws);
        } catch (const MarkovError& error) {
            // Row r of the table is its line r + 1, under the header line.
            throw MarkovError::atLine(walk.currentRow() + 1, error.message());
        }
        // Asks for room for the longest number and its line feed, prints straight into it and
        // returns the bytes really used.
        out.writeWith(kMaxNumberTextLength + 1, [&](char* pointText) {
            const std::size_t length = printNumberTo(pointText, point, separator);
            pointText[length] = '\n';
            return length + 1;
        });
    }
}

}  // namespace markov::batch
