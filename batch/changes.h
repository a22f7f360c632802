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
};

// `changes`: reads a delimited file through libcsv (quoted fields, embedded delimiters, CR LF), takes one
// column and writes one change per line as the rows are read: by default x(t) - x(t-1), exact in decimal
// for texts in fixed notation of at most 18 digits and through doubles otherwise, or ln(x(t) / x(t-1)), or
// 100 (x(t) / x(t-1) - 1), in the window's number texts. A cell that is empty, NA or no number fails at its
// line (with the changes before it written) unless `skipMissing`, which skips its row. Returns the number
// of rows skipped.
std::int64_t writeChanges(ByteInput& input, const ChangesOptions& options, Output& out);

}  // namespace markov::batch
