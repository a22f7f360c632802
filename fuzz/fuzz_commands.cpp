// Any bytes as a file of numbers or of symbols through the commands that read files, the way a script
// chains them: counting the file gives the counts of its text, or the same failure at the same line;
// convert writes a symbol per line before that line, tallies the states the counts hold, and counting its
// symbols gives the same counts; the counts files of two consecutive parts merge into the counts of the
// whole, and a merge of counts of other bounds, of a file that is none or of counts too large fails
// naming that file; the table estimate writes reads back, and simulate draws from it the trajectory that
// path 0 of a one-path fan draws. Files are in memory, never on disk.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"
#include "batch/commands.h"
#include "batch/counts_text.h"
#include "batch/output.h"
#include "batch/table_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/fan_simulation.h"
#include "model/markov_error.h"
#include "model/number_text.h"

using markov::fuzz::check;
using markov::fuzz::MemoryFile;

namespace {

using markov::batch::CountsFile;

// The counts of a series, or the failure that stopped them.
struct Counting {
    std::optional<markov::TransitionCounts> counts;
    std::string failure;
    std::int64_t line = 0;
};

template <class Count>
Counting counting(Count&& count) {
    Counting result;
    try {
        result.counts = count();
    } catch (const markov::MarkovError& error) {
        check(!error.message().empty());
        result.failure = error.message();
        result.line = error.line();
    }
    return result;
}

// Counts compared by their written form, which holds every count and both ends.
std::string textOf(const markov::TransitionCounts& counts, char separator) {
    return markov::batch::countsText(CountsFile{counts, std::nullopt}, separator);
}

void checkSame(const Counting& a, const Counting& b, char separator) {
    check(a.counts.has_value() == b.counts.has_value());
    if (a.counts) {
        check(textOf(*a.counts, separator) == textOf(*b.counts, separator));
    } else {
        check(a.failure == b.failure && a.line == b.line);
    }
}

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Where the series is cut into two parts: after the line that `choice` picks, never before a byte-order
// mark, which a part's start drops but the whole keeps.
std::size_t cutOf(std::string_view series, std::uint8_t choice) {
    std::vector<std::size_t> cuts{0};
    for (std::size_t p = series.find('\n'); p != std::string_view::npos; p = series.find('\n', p + 1))
        cuts.push_back(p + 1);
    const std::size_t cut = cuts[choice % cuts.size()];
    return series.substr(cut).starts_with("\xEF\xBB\xBF") ? 0 : cut;
}

void checkMerge(std::string_view series, std::uint8_t choice, const std::optional<markov::Bounds>& bounds,
                char separator, const markov::TransitionCounts& whole) {
    const std::size_t cut = cutOf(series, choice);
    std::vector<std::unique_ptr<MemoryFile>> parts;
    std::vector<std::string> names;
    for (const std::string_view part : {series.substr(0, cut), series.substr(cut)}) {
        markov::batch::TextInput input(part);
        const CountsFile counts{markov::batch::countSeries(input, bounds, separator), bounds};
        parts.push_back(std::make_unique<MemoryFile>(markov::batch::countsText(counts, separator)));
        names.push_back(parts.back()->name());
    }
    const CountsFile merged = markov::batch::mergeCountsFiles(names, separator);
    check(merged.bounds == bounds);
    check(textOf(merged.counts, separator) == textOf(whole, separator));
}

// The failure of merging the counts files `names`: its message, with the file it names and its line.
markov::MarkovError mergeFailure(const std::vector<std::string>& names, char separator) {
    try {
        markov::batch::mergeCountsFiles(names, separator);
    } catch (const markov::MarkovError& error) {
        return error;
    }
    check(false);
    return markov::MarkovError("");
}

// Merges that must fail, each naming the file at fault: counts of other bounds after these, a file that
// is no counts file, and counts too large to add to the same again.
void checkMergeFailures(const MemoryFile& series, const markov::Bounds& bounds, char separator,
                        const markov::TransitionCounts& counts) {
    const MemoryFile first(markov::batch::countsText(CountsFile{counts, bounds}, separator));
    markov::Bounds other = bounds;
    other.w3 = bounds.w3 == 9.0 ? 10.0 : 9.0;
    const MemoryFile second(markov::batch::countsText(CountsFile{counts, other}, separator));
    const markov::MarkovError mixed = mergeFailure({first.name(), second.name()}, separator);
    check(mixed.file() == second.name() &&
          mixed.line() == static_cast<std::int64_t>(markov::batch::kBoundsLine));
    check(mixed.message() == "its numbers were classified with other bounds than those of " + first.name());

    bool isCounts = true;
    try {
        markov::batch::readCounts(series.text(), separator);
    } catch (const markov::MarkovError&) {
        isCounts = false;
    }
    if (!isCounts) check(mergeFailure({first.name(), series.name()}, separator).file() == series.name());

    // A series of R0 only, each half the largest count: twice it is too many.
    static const MemoryFile huge([] {
        constexpr std::int64_t kLines = (std::int64_t{1} << 62) + 1;
        markov::SuccessorCounts successors{};
        markov::TripleCounts triples{};
        successors[markov::kStateR0][markov::kStateR0] = kLines - 1;
        triples[markov::kStateR0][markov::kStateR0][markov::kStateR0] = kLines - 2;
        const markov::TransitionCounts::Ends ends{markov::kStateR0, markov::kStateR0, markov::kStateR0,
                                                  markov::kStateR0};
        return markov::batch::countsText(
            CountsFile{markov::TransitionCounts::restore(kLines, ends, successors, triples), std::nullopt},
            '.');
    }());
    static const MemoryFile again(huge.text());
    if (separator == '.') {
        const markov::MarkovError overflow = mergeFailure({huge.name(), again.name()}, separator);
        check(overflow.file() == again.name() &&
              overflow.message().ends_with(" to those of the files before it"));
    }
}

void checkConvert(const MemoryFile& series, const markov::Bounds& bounds, char separator,
                  const Counting& counted) {
    const MemoryFile symbols;
    Counting converted;
    markov::batch::StateTally tally{};
    {
        markov::batch::FileInput input(series.name());
        markov::batch::Output out(symbols.descriptor());
        try {
            tally = markov::batch::convertSeries(input, bounds, separator, out);
        } catch (const markov::MarkovError& error) {
            converted.failure = error.message();
            converted.line = error.line();
        }
        out.flush();
    }
    const std::string text = symbols.text();
    if (!converted.failure.empty()) {
        check(converted.failure == counted.failure && converted.line == counted.line);
        check(lineCount(text) == static_cast<std::size_t>(counted.line - 1));
        return;
    }
    check(counted.counts.has_value() && lineCount(text) == static_cast<std::size_t>(counted.counts->lines()));
    // What convert tallies is what the counts were counted over; the levels note needs enough lines and
    // almost all of them at the ends.
    check(tally == markov::batch::tallyOf(*counted.counts) && tally[0] == 0);
    const std::string note = markov::batch::levelsNote(tally);
    const std::int64_t lines = counted.counts->lines();
    const std::int64_t atEnds = tally[1] + tally[markov::kStateCount];
    check(note.empty() == (lines < markov::batch::kLevelsNoteMinimum || atEnds * 100 <= lines * 95));
    check(note.empty() || (note.starts_with("note: ") &&
                           note.find(" % of the observations fall into S4 or W4") != std::string::npos));
    markov::batch::TextInput input(text);
    check(textOf(markov::batch::countSeries(input, std::nullopt, separator), separator) ==
          textOf(*counted.counts, separator));
}

void checkEstimateAndSimulate(const markov::TransitionCounts& counts, char separator, std::int32_t steps,
                              std::uint32_t seed) {
    const MemoryFile tableFile;
    {
        markov::batch::Output out(tableFile.descriptor());
        try {
            markov::batch::writeEstimates(counts, separator, out);
        } catch (const markov::MarkovError&) {
            // A symbol without successors: nothing is written.
            out.flush();
            check(counts.firstStateWithoutSuccessor() != 0 && tableFile.text().empty());
            return;
        }
        out.flush();
    }
    const std::string tableText = tableFile.text();
    const markov::MemoryGrid table = markov::batch::readTable(tableText);
    check(markov::batch::tableText(table) == tableText);

    const MemoryFile trajectory;
    {
        markov::batch::TextInput input(tableText);
        markov::batch::Output out(trajectory.descriptor());
        markov::batch::simulateTrajectory(steps, input, seed, markov::increments(markov::kDefaultBounds),
                                          separator, out);
        out.flush();
    }
    markov::FanSimulation fan(table, separator, markov::increments(markov::kDefaultBounds), 1, seed);
    std::vector<markov::FanStep> figures;
    while (figures.size() < static_cast<std::size_t>(steps))
        fan.advance(static_cast<std::size_t>(steps) - figures.size(), 1, figures);
    std::string expected;
    for (const markov::FanStep& step : figures)
        expected += markov::printNumber(step.mean, separator) + '\n';
    check(trajectory.text() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool symbols = (data[0] & 1U) != 0;
    const char separator = (data[0] & 2U) != 0 ? ',' : '.';
    const std::int32_t steps = 1 + (data[0] >> 2);
    const std::uint8_t choice = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::optional<markov::Bounds> bounds =
        symbols ? std::nullopt : std::optional<markov::Bounds>(markov::kDefaultBounds);

    const MemoryFile series(bytes);
    const Counting fromFile = counting([&] {
        markov::batch::FileInput input(series.name());
        return markov::batch::countFile(input, bounds, separator, 3);
    });
    const Counting fromText = counting([&] {
        markov::batch::TextInput input(bytes, 7);
        return markov::batch::countSeries(input, bounds, separator);
    });
    checkSame(fromFile, fromText, separator);
    if (bounds) checkConvert(series, *bounds, separator, fromFile);
    if (!fromFile.counts) return 0;
    checkMerge(bytes, choice, bounds, separator, *fromFile.counts);
    if (bounds) checkMergeFailures(series, *bounds, separator, *fromFile.counts);
    checkEstimateAndSimulate(*fromFile.counts, separator, steps, choice * 0x9E3779B9U);
    return 0;
}
