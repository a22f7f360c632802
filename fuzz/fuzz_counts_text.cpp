// Any bytes as a counts file, then merged with itself: counts that read back to themselves, or a failure
// at a line of the file; a merge that fits, or a failure naming the line whose count does not.
#include <cstdint>
#include <string>

#include "batch/counts_text.h"
#include "fuzz/fuzz_check.h"
#include "model/markov_error.h"

using markov::fuzz::check;

namespace {

constexpr std::size_t kLastLine = markov::batch::kFirstTripleLine + 80;

}  // namespace

namespace {

void readAndMerge(std::string_view text, char separator) {
    markov::batch::CountsFile file;
    try {
        file = markov::batch::readCounts(text, separator);
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::AtLine);
        // Any line of the counts text, or the one just after it.
        check(error.line() >= 1 && error.line() <= static_cast<std::int64_t>(kLastLine) + 1);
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
    } catch (const markov::MarkovError&) {
        check(overflowing >= 2 && overflowing <= kLastLine);
        // A failed merge leaves the counts as they were.
        check(markov::batch::countsText({merged, file.bounds}, separator) == written);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readAndMerge(text, '.');
    readAndMerge(text, ',');
    return 0;
}
