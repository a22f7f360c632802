// Any bytes through the block line reader at every small block size, read size and line limit: the
// lines the window makes of the same bytes loaded whole, a line past the limit flagged as too long; by
// next() and by the loop over every line alike.
#include <cstdint>
#include <string>
#include <vector>

#include "batch/line_reader.h"
#include "fuzz/fuzz_check.h"
#include "model/file_text.h"
#include "model/line_rule.h"

using markov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> expected;
    markov::forEachLine(markov::decodeFileText(bytes),
                        [&](std::string_view line) { expected.emplace_back(line); });

    for (std::size_t block = 1; block <= 17; ++block) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, size + 1}) {
            for (const std::size_t maxLine : {std::size_t{4}, markov::batch::LineReader::kMaxLineBytes}) {
                markov::batch::TextInput input(bytes, chunk);
                markov::batch::LineReader reader(input, true, block, maxLine);
                std::string_view line;
                std::size_t count = 0;
                while (reader.next(line)) {
                    check(count < expected.size());
                    check(reader.lineNumber() == static_cast<std::int64_t>(count + 1));
                    const std::string text = markov::batch::windowText(line);
                    // Decoding never lengthens a line, so a decoded line past the limit was too long raw.
                    if (expected[count].size() > maxLine) check(reader.overlong());
                    if (reader.overlong()) {
                        check(line.empty());
                    } else {
                        check(line.size() <= maxLine);
                        check(text == expected[count]);
                    }
                    ++count;
                }
                check(count == expected.size());
                check(!reader.next(line));
                // The loop over every line: the same lines, marks and numbers.
                markov::batch::TextInput again(bytes, chunk);
                markov::batch::LineReader each(again, true, block, maxLine);
                std::size_t eachCount = 0;
                each.forEachLine([&](std::string_view text) {
                    check(eachCount < expected.size());
                    check(each.lineNumber() == static_cast<std::int64_t>(eachCount + 1));
                    if (expected[eachCount].size() > maxLine) check(each.overlong());
                    if (each.overlong()) {
                        check(text.empty());
                    } else {
                        check(markov::batch::windowText(text) == expected[eachCount]);
                    }
                    ++eachCount;
                });
                check(eachCount == expected.size());
            }
        }
    }
    return 0;
}
