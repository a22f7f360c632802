#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "batch/byte_input.h"
#include "batch/counts_text.h"
#include "model/classification.h"

namespace markov::batch {

// The lines of a file whose first byte is in [begin, end): the byte offset of the first of them and the
// offset just past the last, both line starts by the program's line rule (or the file's end).
struct LineRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// The lines of the regular file `file` that begin in bytes [start, stop), offsets clamped to the file:
// ranges that meet at any offsets split the lines between them, each line in exactly one.
LineRange linesBeginningIn(const FileInput& file, std::int64_t start, std::int64_t stop);

// Every figure a counts file holds of the lines in `range` of the regular file `file`, counted as
// countFileFully counts a part, in `jobs` parts at once: those of the range's lines as a series of their
// own. A failure is at its line of the whole file; a file that changed fails as
// FileInput::checkUnchanged.
CountsFile countFileRange(const FileInput& file, LineRange range, const std::optional<Bounds>& bounds,
                          char separator, int jobs);

// Every figure a counts file holds of `values` classified under `bounds`, in `jobs` parts at once, equal
// to those of a file of the same numbers. Throws a MarkovError naming the first value that no line of
// numbers can hold (a NaN or an infinity), before counting.
CountsFile countValues(std::span<const double> values, const Bounds& bounds, int jobs);

// The counts of `next` appended to `whole` as `--from-counts` merges a following file: bounds kept from
// either, and refused when both have bounds that differ. Counts with no lines, bounds or runs (nothing
// counted yet) take `next` as it is. Throws MarkovError with `whole` unchanged.
void mergeCounts(CountsFile& whole, const CountsFile& next);

}  // namespace markov::batch
