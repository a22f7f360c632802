#pragma once

#include <string>
#include <string_view>

#include "batch/byte_input.h"
#include "model/memory_stores.h"
#include "model/text_store.h"

namespace markov::batch {

// The table as the window's copy of all its cells gives it: ten lines, the header row first, each the
// row's ten cells joined by tabs. Every line ends with LF, where the clipboard's text has none after the
// last, so that the output is a text file.
std::string tableText(const CellGrid& table);

// Reads a table in that form, as `estimate` writes it or as pasted from the window: ten lines of ten
// tab-separated cells, the first line an empty cell and the nine symbols in alphabet order, every other
// line one of those symbols, in the same order, then its nine cells. Empty lines after it are ignored. The
// body cells are taken as they are; a simulation parses each when its walk reaches it. Throws a
// MarkovError at the line that is wrong for anything else; a text whose first line has not ten cells
// (observations, a counts file, nothing) is no table at all, and its failure at line 1 says that
// `source` is not a table and how to make one.
MemoryGrid readTable(std::string_view text, const std::string& source = "the text");

// The table of `input` (at most 1 MiB, decoded as a loaded file) read as readTable reads it, a FileInput
// named by its path or as standard input. A longer input whose first line has not ten cells is no table
// either.
MemoryGrid readTableFrom(ByteInput& input);

}  // namespace markov::batch
