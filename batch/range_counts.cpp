#include "batch/range_counts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "batch/commands.h"
#include "model/markov_error.h"
#include "model/number_text.h"

namespace markov::batch {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;
// Below this a range is counted in one part: threads would cost more than they save.
constexpr std::int64_t kMinBytesPerPart = std::int64_t{1} << 20;
constexpr std::size_t kMinValuesPerPart = std::size_t{1} << 18;

// The first line start at or after `position`, reading from `position - 1`: just after an LF, or after a
// CR that no LF follows.
std::int64_t lineStartFrom(const FileInput& file, std::int64_t position) {
    const std::int64_t size = file.regularSize();
    if (position <= 0) return 0;
    if (position >= size) return size;
    FileRangeInput range(file, position - 1, size);
    std::vector<char> block(kBlock);
    bool afterCr = false;
    std::int64_t at = position - 1;  // offset of block[0]
    for (std::size_t got = 0; (got = range.read(block.data(), block.size())) > 0;
         at += static_cast<std::int64_t>(got)) {
        for (std::size_t i = 0; i < got; ++i) {
            const std::int64_t offset = at + static_cast<std::int64_t>(i);
            const char c = block[i];
            // A line starts at `offset` when the byte before ended one.
            if (afterCr && c != '\n' && offset >= position) return offset;
            if (c == '\n' && offset + 1 >= position) return offset + 1;
            afterCr = c == '\r';
        }
    }
    return size;
}

// How many lines end in bytes [0, end) of `file`, `end` a line start: the lines before a range.
std::int64_t linesBefore(const FileInput& file, std::int64_t end) {
    FileRangeInput range(file, 0, end);
    std::vector<char> block(kBlock);
    std::int64_t lines = 0;
    bool afterCr = false;
    for (std::size_t got = 0; (got = range.read(block.data(), block.size())) > 0;) {
        for (std::size_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (c == '\n') {
                if (!afterCr) ++lines;
            } else if (c == '\r') {
                ++lines;
            }
            afterCr = c == '\r';
        }
    }
    return lines;
}

// `count(k)` of parts 0..parts-1 on a thread each, appended in order; the first failure in the order of
// the parts is rethrown, moved on by `lineOf` where it is at a line.
template <typename CountPart>
CountsFile countInParts(std::size_t parts, const CountPart& count) {
    struct Part {
        std::optional<CountsFile> counts;
        std::exception_ptr failure;
    };
    std::vector<Part> results(parts);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < parts; ++k) {
            threads.emplace_back([&, k] {
                try {
                    results[k].counts.emplace(count(k));
                } catch (...) {
                    results[k].failure = std::current_exception();
                }
            });
        }
    }
    std::optional<CountsFile> whole;
    for (Part& part : results) {
        if (part.failure) std::rethrow_exception(part.failure);
        if (!whole) {
            whole = std::move(part.counts);
        } else {
            appendCounts(*whole, *part.counts);
        }
    }
    return std::move(*whole);
}

}  // namespace

LineRange linesBeginningIn(const FileInput& file, std::int64_t start, std::int64_t stop) {
    const std::int64_t begin = lineStartFrom(file, start);
    return {.begin = begin, .end = std::max(begin, lineStartFrom(file, stop))};
}

CountsFile countFileRange(const FileInput& file, LineRange range, const std::optional<Bounds>& bounds,
                          char separator, int jobs) {
    const std::int64_t bytes = range.end - range.begin;
    const auto parts =
        static_cast<std::size_t>(std::clamp<std::int64_t>(bytes / kMinBytesPerPart, 1, std::max(jobs, 1)));
    std::vector<std::int64_t> cuts{range.begin};
    for (std::size_t k = 1; k < parts; ++k) {
        const std::int64_t planned =
            range.begin + bytes / static_cast<std::int64_t>(parts) * static_cast<std::int64_t>(k);
        cuts.push_back(std::clamp(lineStartFrom(file, planned), cuts.back(), range.end));
    }
    cuts.push_back(range.end);
    CountsFile counts;
    try {
        counts = countInParts(parts, [&](std::size_t k) {
            FileRangeInput input(file, cuts[k], cuts[k + 1]);
            try {
                return countPartFully(input, cuts[k] == 0, bounds, separator);
            } catch (const MarkovError& failure) {
                // At its line of the whole file; the lines before are counted only for a failure.
                throw failure.kind() == FailureKind::AtLine ? failure.movedOn(linesBefore(file, cuts[k]))
                                                            : failure;
            }
        });
    } catch (...) {
        // A file that changed gives counts of neither version, and may have failed for that.
        file.checkUnchanged();
        throw;
    }
    file.checkUnchanged();
    return counts;
}

CountsFile countValues(std::span<const double> values, const Bounds& bounds, int jobs) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            throw MarkovError("value " + std::to_string(i) + " is " + printNumber(values[i], '.') +
                              ", which no line of numbers can hold");
        }
    }
    const std::size_t parts = std::clamp<std::size_t>(values.size() / kMinValuesPerPart, 1,
                                                      static_cast<std::size_t>(std::max(jobs, 1)));
    return countInParts(parts, [&](std::size_t k) {
        const std::span<const double> part = values.subspan(
            values.size() / parts * k, k + 1 == parts ? std::dynamic_extent : values.size() / parts);
        CountsFile result{.counts = {}, .bounds = bounds, .runs = TupleCounts{}, .sums = StateSums{}};
        const Classifier classify(bounds);
        for (const double x : part) {
            const std::int32_t state = classify(x);
            result.counts.add(state);
            result.runs->add(state);
            result.sums->add(state, x);
        }
        return result;
    });
}

void mergeCounts(CountsFile& whole, const CountsFile& next) {
    if (whole.counts.lines() == 0 && !whole.bounds && !whole.runs && !whole.sums) {
        whole = next;
        return;
    }
    if (whole.bounds && next.bounds && *whole.bounds != *next.bounds)
        throw MarkovError(
            "the numbers were classified with other bounds than those of the counts before them");
    CountsFile merged = whole;
    if (next.bounds) merged.bounds = next.bounds;
    appendCounts(merged, next);
    whole = std::move(merged);
}

}  // namespace markov::batch
