// Any bytes as a counts file, then merged with itself: counts that read back to themselves, or a failure
// at a line of the file; a merge that fits, or a failure naming the line whose count does not. And the
// bytes as a series of states (and of numbers in those states), counted in three parts merged: counts of
// a series, which every check of the reader takes, equal to those of one pass, runs and sums included.
#include <algorithm>
#include <cstdint>
#include <string>

#include "batch/counts_text.h"
#include "fuzz/fuzz_check.h"
#include "model/markov_error.h"

using markov::fuzz::check;

namespace {

constexpr std::size_t kLastLine = markov::batch::kFirstTripleLine + 80;

std::int64_t linesIn(std::string_view text) {
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

namespace {

void readAndMerge(std::string_view text, char separator) {
    markov::batch::CountsFile file;
    try {
        file = markov::batch::readCounts(text, separator);
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::AtLine);
        // Any line of the counts text, or the one just after it.
        check(error.line() >= 1 && error.line() <= std::max<std::int64_t>(kLastLine, linesIn(text)) + 1);
        return;
    }
    const std::string written = markov::batch::countsText(file, separator);
    check(markov::batch::countsText(markov::batch::readCounts(written, separator), separator) == written);

    markov::TransitionCounts merged = file.counts;
    const std::size_t overflowing = markov::batch::lineThatOverflows(merged, file.counts);
    try {
        merged.append(file.counts);
        check(overflowing == 0);
        check(merged.lines() == 2 * file.counts.lines());
        // Two of what any series has is what their series one after the other has.
        const std::string twice = markov::batch::countsText({merged, file.bounds}, separator);
        check(markov::batch::countsText(markov::batch::readCounts(twice, separator), separator) == twice);
    } catch (const markov::MarkovError&) {
        check(overflowing >= 2 && overflowing <= kLastLine);
        // A failed merge leaves the counts as they were.
        check(markov::batch::countsText({merged, file.bounds}, separator) == written);
    }
    // Version 3's runs and sums merge with the rest, or not at all.
    markov::batch::CountsFile whole = file;
    try {
        markov::batch::appendCounts(whole, file);
        check(overflowing == 0);
        const std::string twice = markov::batch::countsText(whole, separator);
        check(twice.substr(0, 22) == written.substr(0, 22));
        check(markov::batch::countsText(markov::batch::readCounts(twice, separator), separator) == twice);
    } catch (const markov::MarkovError&) {
        check(markov::batch::countsText(whole, separator) == written);
    }
}

markov::TransitionCounts countsOf(std::string_view series) {
    markov::TransitionCounts counts;
    for (const char byte : series)
        counts.add(static_cast<unsigned char>(byte) % markov::kTableSize);
    return counts;
}

// Every byte after the first two a state, 0 (no symbol) to 9; the first two say where the parts end.
void countAndRead(std::string_view bytes) {
    if (bytes.size() < 2) return;
    const std::string_view series = bytes.substr(2);
    std::size_t cuts[2] = {static_cast<unsigned char>(bytes[0]) % (series.size() + 1),
                           static_cast<unsigned char>(bytes[1]) % (series.size() + 1)};
    std::sort(std::begin(cuts), std::end(cuts));
    markov::TransitionCounts merged = countsOf(series.substr(0, cuts[0]));
    merged.append(countsOf(series.substr(cuts[0], cuts[1] - cuts[0])));
    merged.append(countsOf(series.substr(cuts[1])));
    // The parts' counts are those of the whole, as the unit tests show: one text is enough.
    const std::string text = markov::batch::countsText({merged, std::nullopt}, '.');
    check(markov::batch::countsText(markov::batch::readCounts(text, '.'), '.') == text);

    // The same with runs, and as numbers with sums: each byte b the value (b - 128) / 8 in its state.
    for (const bool numbers : {false, true}) {
        const auto counted = [&](std::string_view part) {
            markov::batch::CountsFile file{
                .counts = {},
                .bounds = numbers ? std::optional(markov::kDefaultBounds) : std::nullopt,
                .runs = markov::TupleCounts{}};
            if (numbers) file.sums.emplace();
            for (const char byte : part) {
                const double x = (static_cast<unsigned char>(byte) - 128) / 8.0;
                const std::int32_t state = numbers ? markov::stateOf(x, markov::kDefaultBounds)
                                                   : static_cast<unsigned char>(byte) % markov::kTableSize;
                file.counts.add(state);
                file.runs->add(state);
                if (numbers) file.sums->add(state, x);
            }
            return file;
        };
        markov::batch::CountsFile parts = counted(series.substr(0, cuts[0]));
        markov::batch::appendCounts(parts, counted(series.substr(cuts[0], cuts[1] - cuts[0])));
        markov::batch::appendCounts(parts, counted(series.substr(cuts[1])));
        const std::string full = markov::batch::countsText(parts, '.');
        check(full == markov::batch::countsText(counted(series), '.'));
        check(markov::batch::countsText(markov::batch::readCounts(full, '.'), '.') == full);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readAndMerge(text, '.');
    readAndMerge(text, ',');
    countAndRead(text);
    return 0;
}
