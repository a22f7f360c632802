#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "batch/plain_rows.h"

namespace markov::batch {

// A delimited text's fields and rows as libcsv reads them with CSV_REPALL_NL (every line end a row's end,
// an empty line a row of no field) and its default quote and trimming. Rows without a quote are split by
// hand (plain_rows.h) unless `split` says otherwise; the results are the same.
class CsvRows {
  public:
    enum class Split { PlainByHand, AllByLibcsv };

    // Throws std::bad_alloc where libcsv cannot start.
    explicit CsvRows(char delimiter, Split split = Split::PlainByHand);
    ~CsvRows();
    CsvRows(const CsvRows&) = delete;
    CsvRows& operator=(const CsvRows&) = delete;

    // Reads the next bytes of the text, which may end anywhere: sink.field(text) for each field that may
    // hold line ends (inside quotes), sink.plainField(text) for each that holds none, sink.row(terminator)
    // at each row's end ('\r' or '\n'). Returns early, where a row ends, once sink.wantsMore() is false;
    // the sink ignores what comes after that until the call returns. Throws MarkovError where libcsv
    // fails (out of memory).
    template <class Sink>
    void read(std::string_view bytes, Sink& sink) {
        while (!bytes.empty()) {
            if (byHand_ && atRowStart()) {
                const auto field = [&sink](std::string_view text) { sink.plainField(text); };
                const auto row = [&sink](int terminator) {
                    sink.row(terminator);
                    return sink.wantsMore();
                };
                bytes.remove_prefix(splitPlainRows(bytes, delimiter_, field, row));
                if (bytes.empty() || !sink.wantsMore()) return;
            }
            // libcsv takes what the split left: a row with a quote through its line end (the split goes on
            // if the row ended there), or what the bytes hold of a row.
            const std::size_t size = byHand_ ? std::min(lineEnd(bytes) + 1, bytes.size()) : bytes.size();
            parse(bytes.substr(0, size), &onField<Sink>, &onRow<Sink>, &sink);
            bytes.remove_prefix(size);
            if (!sink.wantsMore()) return;
        }
    }

    // At the end of the text: a last row without a line end, as sink.field and sink.row(-1).
    template <class Sink>
    void finish(Sink& sink) {
        finish(&onField<Sink>, &onRow<Sink>, &sink);
    }

    // Whether the text read so far ends inside a quoted field.
    bool insideQuotes() const;

  private:
    using FieldCall = void (*)(void*, std::size_t, void*);
    using RowCall = void (*)(int, void*);

    template <class Sink>
    static void onField(void* text, std::size_t size, void* sink) {
        static_cast<Sink*>(sink)->field(std::string_view(static_cast<const char*>(text), size));
    }
    template <class Sink>
    static void onRow(int terminator, void* sink) {
        static_cast<Sink*>(sink)->row(terminator);
    }

    bool atRowStart() const;
    void parse(std::string_view bytes, FieldCall field, RowCall row, void* sink);
    void finish(FieldCall field, RowCall row, void* sink);

    struct Parser;
    std::unique_ptr<Parser> parser_;
    char delimiter_;
    bool byHand_;
};

}  // namespace markov::batch
