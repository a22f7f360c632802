#pragma once

#include <cstdint>
#include <string>

#include "batch/byte_input.h"
#include "batch/output.h"

namespace markov::batch {

// What `changes` reads and how it turns levels into changes.
struct ChangesOptions {
    enum class Header { Auto, Yes, No };
    enum class Change { Difference, Log, Percent };

    std::string column;  // a number from 1 or a header's name; empty: the only column
    char delimiter = ',';
    Header header = Header::Auto;
    Change change = Change::Difference;
    bool skipMissing = false;
    char separator = '.';
    bool reverse = false;      // the rows come newest first: the changes are of the rows read bottom up
    bool listColumns = false;  // print the header's names, one per line, instead of changes
};

// What a run of `changes` did besides its changes: rows skipped, and when it wrote no change, why not.
struct ChangesResult {
    std::int64_t skipped = 0;
    std::int64_t written = 0;
    std::string noChange;  // empty when a change was written
};

// `changes`: reads a delimited file through libcsv (quoted fields, embedded delimiters, CR LF; a leading
// UTF-8 byte-order mark dropped), takes one column and writes one change per line as the rows are read: by
// default x(t) - x(t-1), exact in decimal for texts in fixed notation of at most 18 digits and through
// doubles otherwise, or ln(x(t) / x(t-1)), or 100 (x(t) / x(t-1) - 1), in the window's number texts. A
// cell that is empty, NA or no number fails at its line (with the changes before it written) unless
// `skipMissing`, which skips its row; so do a change past the doubles' range and, under a header, a row of
// more fields than it. A quote still open at the end fails with the line it opened at. Messages quote at
// most 40 characters of a cell, control bytes escaped. Throws UsageError when the delimiter is the
// decimal separator, as it would cut every number in two.
ChangesResult writeChanges(ByteInput& input, const ChangesOptions& options, Output& out);

}  // namespace markov::batch
