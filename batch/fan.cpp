#include "batch/fan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "batch/table_text.h"
#include "model/fan_simulation.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"

namespace markov::batch {

void simulateFan(std::int32_t steps, std::int32_t paths, ByteInput& tableInput, std::uint32_t seed,
                 const Bounds& bounds, char separator, int threads, Output& out) {
    const MemoryGrid table = readTableFrom(tableInput);
    FanSimulation fan(table, separator, increments(bounds), paths, seed);
    out.write("step\tmean\tp5\tp25\tp50\tp75\tp95\n");
    std::vector<FanStep> figures;
    const auto total = static_cast<std::size_t>(steps);
    std::size_t done = 0;
    const auto writeFigures = [&] {
        for (const FanStep& step : figures) {
            ++done;
            out.writeWith((kMaxNumberTextLength + 1) * 7 + 12, [&](char* line) {
                const std::string number = std::to_string(done);
                std::copy(number.begin(), number.end(), line);
                std::size_t length = number.size();
                const auto cell = [&](double x) {
                    line[length++] = '\t';
                    length += printNumberTo(line + length, x, separator);
                };
                cell(step.mean);
                for (const double q : step.quantiles)
                    cell(q);
                line[length++] = '\n';
                return length;
            });
        }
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
