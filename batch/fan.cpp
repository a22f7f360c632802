#include "batch/fan.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "batch/table_text.h"
#include "model/decimal_text.h"
#include "model/fan_simulation.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"

namespace markov::batch {

void simulateFan(std::int32_t steps, std::int32_t paths, ByteInput& tableInput, std::uint32_t seed,
                 const Increments& stepIncrements, char separator, int threads, Output& out) {
    const MemoryGrid table = readTableFrom(tableInput);
    FanSimulation fan(table, separator, stepIncrements, paths, seed);
    out.write("step\tmean\tp5\tp25\tp50\tp75\tp95\n");
    std::vector<FanOrderStep> figures;
    std::array<std::int32_t, kFanPercents.size()> hundredths{};
    for (std::size_t q = 0; q < kFanPercents.size(); ++q)
        hundredths[q] = quantilePosition(static_cast<std::size_t>(paths), kFanPercents[q]).hundredths;
    const auto total = static_cast<std::size_t>(steps);
    std::size_t done = 0;
    constexpr std::size_t kLineLength =
        12 + (kMaxNumberTextLength + 1) + (kMaxDecimalTextLength + 1) * kFanPercents.size() + 1;
    // Step `number`'s line into `line` (at least kLineLength bytes); returns its length.
    const auto printLine = [&](char* line, std::size_t number, const FanOrderStep& step) {
        std::size_t length = static_cast<std::size_t>(std::to_chars(line, line + 12, number).ptr - line);
        line[length++] = '\t';
        length += printNumberTo(line + length, step.mean, separator);
        // Each quantile exactly in decimal, from the two values it lies between.
        for (std::size_t q = 0; q < kFanPercents.size(); ++q) {
            line[length++] = '\t';
            length += printInterpolationTo(line + length, step.around[q][0], step.around[q][1], hundredths[q],
                                           separator);
        }
        line[length++] = '\n';
        return length;
    };
    // The exact decimals cost as much as the walk: each of the fan's threads writes the lines of its part
    // of the block, then they go out in order.
    std::vector<std::string> texts;
    const auto writeFigures = [&] {
        texts.resize(fan.parts());
        fan.runInParts(figures.size(), [&](std::size_t part, std::size_t begin, std::size_t end) {
            std::string& text = texts[part];
            text.resize((end - begin) * kLineLength);
            std::size_t length = 0;
            for (std::size_t i = begin; i < end; ++i)
                length += printLine(text.data() + length, done + i + 1, figures[i]);
            text.resize(length);
        });
        for (const std::string& text : texts)
            out.write(text);
        done += figures.size();
        figures.clear();
    };
    try {
        while (done < total) {
            fan.advance(total - done, threads, figures);
            writeFigures();
        }
    } catch (const MarkovError&) {
        // The steps before the failure are written first.
        writeFigures();
        throw;
    }
}

}  // namespace markov::batch
