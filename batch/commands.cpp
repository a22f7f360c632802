#include "commands.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "file_text.h"
#include "line_reader.h"
#include "markov_model.h"
#include "memory_stores.h"
#include "number_text.h"
#include "table_text.h"
#include "trajectory_walk.h"

namespace markov::batch {

namespace {

constexpr std::size_t kMaxTableBytes = std::size_t{1} << 20;
// Below this a file is counted in one part: threads would cost more than they save.
constexpr std::int64_t kMinBytesPerPart = std::int64_t{1} << 20;
// How far past a planned cut the next line end is looked for before the cut is dropped.
constexpr std::int64_t kCutSearchBytes = std::int64_t{1} << 20;

// The window's conversion takes its bounds from the edit boxes; here they come from the command line.
class Classifier : public MarkovModel {
  public:
    explicit Classifier(const Bounds& bounds) {
        R0Prawy = bounds[0];
        W1Prawy = bounds[1];
        W2Prawy = bounds[2];
        W3Prawy = bounds[3];
    }
};

// The window's model with its generator, its draws taken one by one for a walk that keeps no stores.
class Simulator : public Classifier {
  public:
    using Classifier::Classifier;
    double draw() { return MarkovModel::nextDraw(); }
};

// The state of a line of numbers, or a LineFailure with the message the window shows for that line.
std::int32_t stateOfObservation(const LineReader& reader, std::string_view line, const MarkovModel& model,
                                char separator) {
    if (reader.overlong()) {
        throw LineFailure(reader.lineNumber(), "a line of more than " +
                                                   std::to_string(LineReader::kMaxLineBytes) +
                                                   " bytes is an invalid float");
    }
    double x = 0.0;
    try {
        x = parseNumber(line, separator);
    } catch (const MarkovError& error) {
        // The parser quotes the line as the window holds it: decoded, not as raw bytes.
        std::string message = error.message();
        try {
            parseNumber(windowText(line), separator);
        } catch (const MarkovError& decoded) {
            message = decoded.message();
        }
        throw LineFailure(reader.lineNumber(), message);
    }
    return stateOfLine(model.ZamienNaSymbol(x));
}

detail::TransitionCounts countStream(ByteInput& input, bool atStreamStart, const Classifier* classifier,
                                     char separator) {
    LineReader reader(input, atStreamStart);
    detail::TransitionCounts counts;
    std::string_view line;
    if (classifier == nullptr) {
        while (reader.next(line))
            counts.add(reader.overlong() ? 0 : stateOfLine(line));
    } else {
        while (reader.next(line))
            counts.add(stateOfObservation(reader, line, *classifier, separator));
    }
    return counts;
}

// Byte offsets that cut `file` into about `parts` parts, each cut just after an LF, which always ends a
// line: the file's start, the cuts, its end.
std::vector<std::int64_t> cutsOf(const FileInput& file, int parts) {
    const std::int64_t size = file.regularSize();
    std::vector<std::int64_t> cuts{0};
    std::vector<char> block(std::size_t{1} << 16);
    for (int k = 1; k < parts; ++k) {
        std::int64_t position = std::max(cuts.back(), size / parts * k);
        FileRangeInput range(file, position, std::min(size, position + kCutSearchBytes));
        for (std::size_t got = 0; (got = range.read(block.data(), block.size())) > 0;) {
            const void* found = std::memchr(block.data(), '\n', got);
            if (found != nullptr) {
                const std::int64_t cut = position + (static_cast<const char*>(found) - block.data()) + 1;
                if (cut < size) cuts.push_back(cut);
                break;
            }
            position += static_cast<std::int64_t>(got);
        }
    }
    cuts.push_back(size);
    return cuts;
}

}  // namespace

Bounds parseBounds(std::string_view list, char separator) {
    const char between = separator == ',' && list.find(';') != std::string_view::npos ? ';' : ',';
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = list.find(between);
        fields.push_back(list.substr(0, at));
        if (at == std::string_view::npos) break;
        list.remove_prefix(at + 1);
    }
    if (fields.size() != 4) {
        throw UsageError("--bounds takes four numbers R0,W1,W2,W3 (with --decimal-comma: R0;W1;W2;W3), not " +
                         std::to_string(fields.size()));
    }
    Bounds bounds{};
    for (std::size_t k = 0; k < 4; ++k)
        bounds[k] = parseNumber(fields[k], separator);
    return bounds;
}

void convertSeries(ByteInput& input, const Bounds& bounds, char separator, Output& out) {
    const Classifier classifier(bounds);
    LineReader reader(input);
    std::string_view line;
    while (reader.next(line)) {
        const std::int32_t state = stateOfObservation(reader, line, classifier, separator);
        const std::string_view symbol = symbolOfState(state);
        const char text[3] = {symbol[0], symbol[1], '\n'};
        out.write(std::string_view(text, 3));
    }
}

detail::TransitionCounts countSeries(ByteInput& input, const std::optional<Bounds>& bounds, char separator) {
    if (!bounds) return countStream(input, true, nullptr, separator);
    const Classifier classifier(*bounds);
    return countStream(input, true, &classifier, separator);
}

detail::TransitionCounts countFile(FileInput& file, const std::optional<Bounds>& bounds, char separator,
                                   int jobs) {
    const std::int64_t size = file.regularSize();
    const int parts = size < 0 ? 1 : static_cast<int>(std::min<std::int64_t>(jobs, size / kMinBytesPerPart));
    if (parts <= 1) return countSeries(file, bounds, separator);

    std::optional<Classifier> classifier;
    if (bounds) classifier.emplace(*bounds);
    const std::vector<std::int64_t> cuts = cutsOf(file, parts);
    struct Part {
        detail::TransitionCounts counts;
        std::exception_ptr failure;
    };
    std::vector<Part> results(cuts.size() - 1);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            threads.emplace_back([&, k] {
                try {
                    FileRangeInput range(file, cuts[k], cuts[k + 1]);
                    results[k].counts =
                        countStream(range, k == 0, classifier ? &*classifier : nullptr, separator);
                } catch (...) {
                    results[k].failure = std::current_exception();
                }
            });
        }
    }
    detail::TransitionCounts whole;
    for (const Part& part : results) {
        if (part.failure) {
            try {
                std::rethrow_exception(part.failure);
            } catch (const LineFailure& failure) {
                throw LineFailure(whole.lines() + failure.line(), failure.message());
            }
        }
        whole.append(part.counts);
    }
    return whole;
}

void writeEstimates(const detail::TransitionCounts& counts, char separator, Output& out) {
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    try {
        counts.writeEstimates(table, separator);
    } catch (const MarkovError&) {
        out.write(tableText(table));
        throw;
    }
    out.write(tableText(table));
}

std::int32_t parseSteps(std::string_view text) {
    const std::int32_t steps = parseInteger(text);
    if (steps < 0) throw MarkovError("Range check error");
    return steps;
}

void simulateTrajectory(std::int32_t steps, ByteInput& tableInput, std::uint32_t seed, const Bounds& bounds,
                        char separator, Output& out) {
    const std::string text = readAll(
        tableInput, kMaxTableBytes,
        "the table is longer than " + std::to_string(kMaxTableBytes) + " bytes; it has 10 short lines");
    const MemoryGrid table = readTable(decodeFileText(text));

    Simulator model(bounds);
    model.WyznaczWartosci();
    model.seedRandom(seed);
    detail::TrajectoryWalk walk(table, separator, model.Wartosci);
    const auto draw = [&model] { return model.draw(); };
    for (std::int32_t i = 1; i <= steps; ++i) {
        double point = 0.0;
        try {
            point = walk.next(draw);
        } catch (const MarkovError& error) {
            // Row r of the table is its line r + 1, under the header line.
            throw LineFailure(walk.currentRow() + 1, error.message());
        }
        out.writeWith(kMaxNumberTextLength + 1, [&](char* text) {
            const std::size_t length = printNumberTo(text, point, separator);
            text[length] = '\n';
            return length + 1;
        });
    }
}

std::uint32_t clockSeed() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
    return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace markov::batch
