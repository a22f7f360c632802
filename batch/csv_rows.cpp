#include "batch/csv_rows.h"

#include <csv.h>

#include <new>
#include <string>

#include "model/markov_error.h"

namespace markov::batch {

namespace {

// libcsv's states at a row's start and inside a field; with `quoted` set inside a field, a quote opened
// and not yet closed.
constexpr int kRowNotBegun = 0;
constexpr int kInsideField = 2;

}  // namespace

struct CsvRows::Parser {
    csv_parser parser{};
};

CsvRows::CsvRows(char delimiter, Split split)
    : parser_(std::make_unique<Parser>()),
      delimiter_(delimiter),
      byHand_(split == Split::PlainByHand && plainRowsFit(delimiter)) {
    // Every line end is reported, so that line numbers count blank lines too.
    if (csv_init(&parser_->parser, CSV_REPALL_NL | CSV_APPEND_NULL) != 0) throw std::bad_alloc();
    csv_set_delim(&parser_->parser, static_cast<unsigned char>(delimiter));
    // The parser grows a field's buffer by this much at a time (128 bytes by default): where realloc
    // cannot grow in place, every step copies the field, so a cell of megabytes took minutes.
    csv_set_blk_size(&parser_->parser, std::size_t{1} << 16);
}

CsvRows::~CsvRows() {
    csv_free(&parser_->parser);
}

bool CsvRows::insideQuotes() const {
    return parser_->parser.quoted && parser_->parser.pstate == kInsideField;
}

bool CsvRows::atRowStart() const {
    return parser_->parser.pstate == kRowNotBegun;
}

void CsvRows::parse(std::string_view bytes, FieldCall field, RowCall row, void* sink) {
    if (csv_parse(&parser_->parser, bytes.data(), bytes.size(), field, row, sink) != bytes.size())
        throw MarkovError(std::string("the file is no CSV: ") + csv_strerror(csv_error(&parser_->parser)));
}

void CsvRows::finish(FieldCall field, RowCall row, void* sink) {
    csv_fini(&parser_->parser, field, row, sink);
}

}  // namespace markov::batch
