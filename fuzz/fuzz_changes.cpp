// Any bytes as a delimited file of levels, under several option sets: changes written (or why none was),
// or a failure at a line or a clear message of one short line; nothing else. Every change written is a
// number that reads back, and the same whatever pieces the input comes in.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/output.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/markov_error.h"
#include "model/number_text.h"

using markov::fuzz::check;

// A dozen cells of 40 characters (a header's first names listed), each escaped as \uXXXX at worst, and
// the words around them.
constexpr std::size_t kMostMessageBytes = 12 * (40 * 6 + 6) + 300;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using Options = markov::batch::ChangesOptions;
    // Read bottom up, the same rows give as many changes, or fail alike.
    for (Options options :
         {Options{}, Options{.column = "2", .delimiter = ';', .skipMissing = true, .separator = ','}}) {
        const auto outcome = [&](bool reverse) {
            options.reverse = reverse;
            markov::batch::TextInput input(bytes, 7);
            markov::batch::Output out(-1);
            try {
                const markov::batch::ChangesResult result = markov::batch::writeChanges(input, options, out);
                return std::pair<bool, markov::batch::ChangesResult>(true, result);
            } catch (const markov::MarkovError&) {
                return std::pair<bool, markov::batch::ChangesResult>(false, {});
            }
        };
        const auto forward = outcome(false);
        const auto backward = outcome(true);
        check(forward.first == backward.first);
        if (forward.first) {
            check(forward.second.written == backward.second.written);
            check(forward.second.skipped == backward.second.skipped);
        }
    }
    for (const Options& options :
         {Options{}, Options{.column = "2", .delimiter = ';', .skipMissing = true, .separator = ','},
          Options{.column = "Close", .change = Options::Change::Log},
          Options{.column = "1", .header = Options::Header::No, .change = Options::Change::Percent},
          Options{.column = "2", .delimiter = '\t', .header = Options::Header::Yes},
          Options{.listColumns = true},
          Options{.delimiter = ';', .header = Options::Header::Yes, .listColumns = true}}) {
        // What is written before a failure too, read in pieces of 7 bytes or at once.
        const auto writtenIn = [&](std::size_t chunk) {
            markov::fuzz::MemoryFile file;
            {
                markov::batch::TextInput input(bytes, chunk);
                markov::batch::Output out(file.descriptor());
                try {
                    markov::batch::writeChanges(input, options, out);
                } catch (const markov::MarkovError&) {
                }
                out.flush();
            }
            return file.text();
        };
        const std::string written = writtenIn(7);
        check(written == writtenIn(bytes.size() + 1));
        if (!options.listColumns) {
            for (std::size_t begin = 0; begin < written.size();) {
                const std::size_t end = written.find('\n', begin);
                check(end != std::string::npos);
                markov::parseNumber(std::string_view(written).substr(begin, end - begin), options.separator);
                begin = end + 1;
            }
        }
        markov::batch::TextInput input(bytes, 7);
        // The changes go nowhere: only what reading them does matters here.
        markov::batch::Output out(-1);
        try {
            const markov::batch::ChangesResult result = markov::batch::writeChanges(input, options, out);
            check(result.skipped >= 0 && result.written >= 0);
            // The names of the columns are no changes, and want no note that there is none.
            if (options.listColumns) {
                check(result.written == 0 && result.noChange.empty());
            } else {
                check((result.written == 0) != result.noChange.empty());
            }
        } catch (const markov::MarkovError& error) {
            // A message is one short line whatever the bytes: cells are cut and their controls escaped.
            const std::string& message = error.message();
            check(!message.empty() && message.size() <= kMostMessageBytes);
            for (const char c : message)
                check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
        }
    }
    return 0;
}
