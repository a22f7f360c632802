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
    // The rows come newest first: the column's levels are held until the input ends, then the changes
    // are written bottom up, oldest first, as for the rows in time order. A row that would stop them
    // fails after the changes below it; a file that is no CSV or ends in an open quote, before any.
    bool reverse = false;
    // Print the first row's names instead of changes, one per line, trimmed and with controls escaped as
    // in messages (an empty name an empty line), reading no further. Fails, saying how many columns the
    // row has, under --header no or when under auto the row holds only numbers and missing cells.
    bool listColumns = false;
};

// What a run of `changes` did besides its changes: rows skipped, and when it wrote no change, why not.
struct ChangesResult {
    std::int64_t skipped = 0;
    std::int64_t written = 0;
    std::string noChange;  // empty when a change was written
};

// `changes`: reads a delimited file as libcsv reads it (csv_rows.h: quoted fields, embedded delimiters,
// CR LF; a leading UTF-8 byte-order mark dropped), takes one column and writes one change per line as the
// rows are read: by default x(t) - x(t-1), exact in decimal for texts in fixed notation of at most 18 digits
// and through doubles otherwise, or ln(x(t) / x(t-1)), or 100 (x(t) / x(t-1) - 1), in the window's number
// texts. A cell that is empty, NA or no number fails at its line (with the changes before it written) unless
// `skipMissing`, which skips its row; so do a change past the doubles' range and, under a header, a row of
// more fields than it. A quote still open at the end fails with the line it opened at. Messages quote at
// most 40 characters of a cell, control bytes escaped. Throws UsageError when the delimiter is the
// decimal separator, as it would cut every number in two.
ChangesResult writeChanges(ByteInput& input, const ChangesOptions& options, Output& out);

}  // namespace markov::batch
