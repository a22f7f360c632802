// Any bytes as a delimited file of levels, under several option sets: changes written, or a failure at a
// line or a clear message; nothing else.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/output.h"
#include "fuzz/fuzz_check.h"
#include "model/markov_error.h"

using markov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using Options = markov::batch::ChangesOptions;
    for (const Options& options :
         {Options{}, Options{.column = "2", .delimiter = ';', .skipMissing = true, .separator = ','},
          Options{.column = "Close", .change = Options::Change::Log},
          Options{.column = "1", .header = Options::Header::No, .change = Options::Change::Percent}}) {
        markov::batch::TextInput input(bytes, 7);
        // The changes go nowhere: only what reading them does matters here.
        markov::batch::Output out(-1);
        try {
            const std::int64_t skipped = markov::batch::writeChanges(input, options, out);
            check(skipped >= 0);
        } catch (const markov::MarkovError& error) {
            check(!error.message().empty());
        }
    }
    return 0;
}
