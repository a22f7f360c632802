// A file of several MiB made from any bytes, counted in parts on several threads: the counts of one pass,
// or its failure at the same line of the whole file, for any number of jobs, long lines that leave no
// cut near where one was planned, and a refused line in a later part. Counting pairs alone gives the
// same pairs. Reading the file otherwise: a byte range is those bytes, a range past its end, a file that
// grew or shrank while it was read, a folder, a missing file and one that cannot be read fail with the
// file's name, and readAll keeps its limit. The file is in memory, never on disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch/byte_input.h"
#include "batch/commands.h"
#include "batch/counts_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/classification.h"
#include "model/markov_error.h"
#include "model/transition_counts.h"

using markov::fuzz::check;
using markov::fuzz::MemoryFile;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The counts as written, which hold every count and both ends, or the failure that stopped them.
struct Counting {
    std::optional<markov::TransitionCounts> counts;
    std::string text;
    std::string failure;
    std::int64_t line = 0;

    bool same(const Counting& other) const {
        return text == other.text && failure == other.failure && line == other.line;
    }
};

Counting countedFile(const MemoryFile& file, const std::optional<markov::Bounds>& bounds, char separator,
                     int jobs, markov::batch::Counted counted = markov::batch::Counted::kPairsAndTriples) {
    Counting result;
    try {
        markov::batch::FileInput input(file.name());
        result.counts = markov::batch::countFile(input, bounds, separator, jobs, counted);
        result.text = markov::batch::countsText({*result.counts, std::nullopt}, separator);
    } catch (const markov::MarkovError& error) {
        check(!error.message().empty());
        result.failure = error.message();
        result.line = error.line();
    }
    return result;
}

bool samePairs(const markov::TransitionCounts& a, const markov::TransitionCounts& b) {
    if (a.lines() != b.lines() || a.first() != b.first() || a.second() != b.second() ||
        a.beforeLast() != b.beforeLast() || a.last() != b.last())
        return false;
    for (std::int32_t from = 1; from <= markov::kStateCount; ++from)
        for (std::int32_t to = 0; to <= markov::kStateCount; ++to)
            if (a.successors(from, to) != b.successors(from, to)) return false;
    return true;
}

// `unit` repeated up to `size` bytes, then `tail`. With a stride, only every stride-th copy keeps its
// line ends, so lines run over many copies; stride 0 drops them all.
std::string generated(std::string_view unit, std::size_t size, std::size_t stride, std::string_view tail) {
    std::string joined;
    std::string_view unbroken = unit;
    std::string withoutBreaks;
    if (stride != 1) {
        withoutBreaks.assign(unit);
        std::erase(withoutBreaks, '\n');
        unbroken = withoutBreaks;
    }
    joined.reserve(size + unit.size() + tail.size());
    for (std::size_t copy = 1; joined.size() < size; ++copy)
        joined += stride != 0 && copy % stride == 0 ? unit : unbroken;
    joined += tail;
    return joined;
}

// What any file reader must keep to, on the generated file.
void checkReading(const MemoryFile& file, std::string_view bytes, std::uint8_t choice) {
    markov::batch::FileInput input(file.name());
    check(input.regularSize() == static_cast<std::int64_t>(bytes.size()) && input.name() == file.name());
    input.checkUnchanged();

    const std::size_t begin = bytes.size() / 256 * choice;
    const std::size_t end = std::min(bytes.size(), begin + 70'000 + choice);
    markov::batch::FileRangeInput range(input, static_cast<std::int64_t>(begin),
                                        static_cast<std::int64_t>(end));
    check(markov::batch::readAll(range, bytes.size(), "too long") == bytes.substr(begin, end - begin));

    // readAll takes up to its limit and refuses a byte more, whatever the reads' sizes.
    const std::size_t limit = 1000 + choice * 17U;
    const std::string_view part = bytes.substr(0, std::min(bytes.size(), limit + (choice & 1U)));
    markov::batch::TextInput text(part, 1 + choice);
    try {
        check(markov::batch::readAll(text, limit, "too long") == part && part.size() <= limit);
    } catch (const markov::MarkovError& error) {
        check(error.message() == "too long" && part.size() > limit);
    }

    const auto changed = [&](auto&& read) {
        try {
            read();
        } catch (const markov::MarkovError& error) {
            return error.message() == "the file changed while it was read" && error.file() == file.name();
        }
        return false;
    };
    char block[64];
    // A range past the end finds the file shorter than it was.
    markov::batch::FileRangeInput pastEnd(input, static_cast<std::int64_t>(bytes.size()) - 1,
                                          static_cast<std::int64_t>(bytes.size()) + 1);
    check(changed([&] {
        while (pastEnd.read(block, sizeof block) > 0) {
        }
    }));

    // A file that grows or shrinks after it was opened is read as neither version.
    markov::batch::FileInput grown(file.name());
    markov::batch::FileInput shrunk(file.name());
    file.append("1\n");
    check(changed([&] { grown.checkUnchanged(); }));
    check(changed([&] { markov::batch::readAll(grown, bytes.size() + 8, "too long"); }));
    check(ftruncate(file.descriptor(), static_cast<off_t>(bytes.size() / 2)) == 0);
    check(changed([&] { markov::batch::readAll(shrunk, bytes.size(), "too long"); }));
}

void checkUnopenable(const std::string& name) {
    try {
        markov::batch::FileInput input(name);
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::CannotOpen &&
              error.message() == "Unable to open file \"" + name + "\"");
        return;
    }
    check(false);
}

// A file that opens but refuses to be read, as the process's own memory does at address 0: both ways of
// reading it fail as a file that cannot be read, named.
void checkUnreadable(const std::string& name) {
    markov::batch::FileInput input(name);
    const auto refused = [&](auto&& read) {
        try {
            read();
        } catch (const markov::MarkovError& error) {
            return error.kind() == markov::FailureKind::CannotOpen &&
                   error.message() == "Unable to open file \"" + name + "\"";
        }
        return false;
    };
    char block[16];
    check(refused([&] { input.read(block, sizeof block); }));
    markov::batch::FileRangeInput range(input, 0, sizeof block);
    check(refused([&] { range.read(block, sizeof block); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool symbols = (data[0] & 1U) != 0;
    const char separator = (data[0] & 2U) != 0 ? ',' : '.';
    const int jobs = 2 + ((data[0] >> 2) & 3);
    // Two parts of at least 1 MiB, three from a last byte of 250: every byte costs, and the cuts are what
    // is tried here.
    const std::size_t bytes = 2 * kMiB + data[2] * 4200U;
    const bool pairsAlone = (data[0] & 0x10U) != 0;
    const std::size_t stride = data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Before the first NUL: what is repeated; after it: a tail that ends the file once.
    const std::size_t nul = std::min(rest.find('\0'), rest.size());
    const std::string_view unit = rest.substr(0, nul);
    const std::string_view tail = rest.substr(std::min(nul + 1, rest.size()));
    // Lines of a byte or two would only make each run slow.
    if (unit.empty() ||
        static_cast<std::size_t>(std::count(unit.begin(), unit.end(), '\n')) > unit.size() / 3)
        return 0;
    const std::optional<markov::Bounds> bounds =
        symbols ? std::nullopt : std::optional<markov::Bounds>(markov::kDefaultBounds);

    const std::string series = generated(unit, bytes, stride, tail);
    const MemoryFile file(series);
    const Counting whole = countedFile(file, bounds, separator, 1);
    if (pairsAlone) {
        const Counting pairs = countedFile(file, bounds, separator, jobs, markov::batch::Counted::kPairs);
        check(pairs.failure == whole.failure && pairs.line == whole.line);
        check(!whole.counts || samePairs(*pairs.counts, *whole.counts));
    } else {
        check(countedFile(file, bounds, separator, jobs).same(whole));
    }

    checkReading(file, series, data[2]);
    checkUnopenable("/proc/self");
    checkUnopenable("/proc/self/no such file");
    checkUnreadable("/proc/self/mem");
    // Standard input has no size to read ranges by, even when it is a regular file; closed, it fails.
    try {
        check(markov::batch::FileInput("-").regularSize() == -1);
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::CannotOpen && fcntl(0, F_GETFD) == -1);
    }
    return 0;
}
