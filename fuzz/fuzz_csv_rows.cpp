// Any bytes split into rows by hand where they hold no quote, against libcsv's split of the same bytes:
// the same fields, row ends and open quote, under the delimiter and in the pieces the first two bytes
// choose, and with the reading stopped after a row as the changes stop at a failure.
#include <cstdint>
#include <string>
#include <vector>

#include "batch/csv_rows.h"
#include "fuzz/fuzz_check.h"

using markov::fuzz::check;

namespace {

// Each field as "F" and its text, each row's end as "R" and its terminator, and "open" or "closed" for
// the quote at the end; the events after the row that stopped the reading are not kept.
struct Recorder {
    std::vector<std::string> events;
    std::size_t rowsWanted = SIZE_MAX;
    std::size_t rows = 0;
    void field(std::string_view text) {
        if (wantsMore()) events.push_back("F" + std::string(text));
    }
    void plainField(std::string_view text) {
        check(text.find_first_of("\r\n") == std::string_view::npos);
        field(text);
    }
    void row(int terminator) {
        if (wantsMore()) events.push_back("R" + std::to_string(terminator));
        ++rows;
    }
    bool wantsMore() const { return rows < rowsWanted; }
};

std::vector<std::string> read(std::string_view bytes, char delimiter, markov::batch::CsvRows::Split split,
                              std::size_t piece, std::size_t rowsWanted) {
    markov::batch::CsvRows rows(delimiter, split);
    Recorder recorder{.events = {}, .rowsWanted = rowsWanted};
    for (std::size_t begin = 0; begin < bytes.size() && recorder.wantsMore(); begin += piece)
        rows.read(bytes.substr(begin, piece), recorder);
    if (recorder.wantsMore()) {
        recorder.events.push_back(rows.insideQuotes() ? "open" : "closed");
        rows.finish(recorder);
    }
    return recorder.events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The delimiters the command is given most, else any byte; pieces of 1 to 64 bytes, or all at once.
    const char delimiter = data[0] < 0x80 ? ",;\t "[data[0] % 4] : static_cast<char>(data[0]);
    const std::size_t piece = data[1] < 0xc0 ? data[1] % 64 + 1 : size;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    using Split = markov::batch::CsvRows::Split;
    for (const std::size_t rowsWanted : {SIZE_MAX, static_cast<std::size_t>(data[1] % 5)}) {
        check(read(bytes, delimiter, Split::PlainByHand, piece, rowsWanted) ==
              read(bytes, delimiter, Split::AllByLibcsv, bytes.size() + 1, rowsWanted));
    }
    return 0;
}
