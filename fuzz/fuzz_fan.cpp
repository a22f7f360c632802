// A short fan from any table: a table text as pasted, or the estimate of a series of symbols. Every step's
// mean is finite and its quantiles ordered, both within the walk's reach; one path is its own quantiles;
// the fan is the same on one thread and on several, and simulate --paths prints exactly its figures; one
// path is what simulate prints for the trajectory with that seed. A cell the parser refuses stops it at a
// line of the table. The expected running sum is finite, within reach and starts at 0.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"
#include "batch/commands.h"
#include "batch/fan.h"
#include "batch/output.h"
#include "batch/table_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/fan_simulation.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/transition_counts.h"

using markov::fuzz::check;

namespace {

struct Fan {
    std::vector<markov::FanStep> steps;
    bool failed = false;  // stopped by a cell the parser refuses
};

Fan drawFan(const markov::CellGrid& table, const markov::Increments& inc, std::int32_t paths,
            std::uint32_t seed, std::size_t steps, int threads) {
    Fan fan;
    markov::FanSimulation simulation(table, '.', inc, paths, seed);
    check(simulation.paths() == paths);
    try {
        while (fan.steps.size() < steps) {
            const std::size_t before = fan.steps.size();
            const std::size_t added = simulation.advance(steps - before, threads, fan.steps);
            check(added > 0 && added <= simulation.blockSteps() && fan.steps.size() == before + added);
        }
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::AtLine && error.line() >= 1 && error.line() <= 10);
        fan.failed = true;
    }
    check(fan.steps.size() <= steps);
    return fan;
}

bool sameFigures(const markov::FanStep& a, const markov::FanStep& b) {
    return a.mean == b.mean && a.quantiles == b.quantiles;
}

// What simulate --paths writes for the same fan, read back from a file in memory.
std::string printedFan(std::string_view tableText, std::int32_t paths, std::uint32_t seed, std::int32_t steps,
                       bool& failed) {
    const int fd = memfd_create("fan", 0);
    check(fd >= 0);
    {
        markov::batch::TextInput input(tableText);
        markov::batch::Output out(fd);
        failed = false;
        try {
            markov::batch::simulateFan(steps, paths, input, seed, markov::increments(markov::kDefaultBounds),
                                       '.', 2, out);
        } catch (const markov::MarkovError&) {
            failed = true;
        }
        out.flush();
    }
    std::string text(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    check(pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    close(fd);
    return text;
}

// What simulate writes for the trajectory alone, and the line of the table where it failed, or 0.
std::string printedTrajectory(std::string_view tableText, std::uint32_t seed, std::int32_t steps,
                              std::int64_t& failedAt) {
    const markov::fuzz::MemoryFile file;
    {
        markov::batch::TextInput input(tableText);
        markov::batch::Output out(file.descriptor());
        failedAt = 0;
        try {
            markov::batch::simulateTrajectory(steps, input, seed, markov::increments(markov::kDefaultBounds),
                                              '.', out);
        } catch (const markov::MarkovError& error) {
            check(error.kind() == markov::FailureKind::AtLine);
            failedAt = error.line();
        }
        out.flush();
    }
    return file.text();
}

// What simulate --paths prints for the fan: a header, then per step its number, the mean as the number
// printer writes it, and each quantile as an exact decimal that reads back as the fan's double of it to
// within the rounding of that double (a few units in the last place of the walk's reach).
void checkPrintedFan(std::string_view printed, const std::vector<markov::FanStep>& steps, double reach) {
    const std::string_view header = "step\tmean\tp5\tp25\tp50\tp75\tp95\n";
    check(printed.starts_with(header));
    printed.remove_prefix(header.size());
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const std::size_t end = printed.find('\n');
        check(end != std::string_view::npos);
        std::vector<std::string_view> cells;
        for (std::string_view line = printed.substr(0, end);;) {
            const std::size_t tab = std::min(line.find('\t'), line.size());
            cells.push_back(line.substr(0, tab));
            if (tab == line.size()) break;
            line.remove_prefix(tab + 1);
        }
        printed.remove_prefix(end + 1);
        check(cells.size() == 7 && cells[0] == std::to_string(n + 1));
        check(cells[1] == markov::printNumber(steps[n].mean, '.'));
        const double allowed =
            8 * std::numeric_limits<double>::epsilon() * static_cast<double>(n + 1) * reach +
            std::numeric_limits<double>::denorm_min();
        for (std::size_t q = 0; q < steps[n].quantiles.size(); ++q)
            check(std::fabs(markov::parseNumber(cells[2 + q], '.') - steps[n].quantiles[q]) <= allowed);
    }
    check(printed.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Up to two blocks of steps and a few paths: short fans, many of them.
    const std::size_t steps = 1 + data[0] + (data[1] & 1U) * 256;
    const std::int32_t paths = 1 + (data[1] >> 1) % 6;
    const std::uint32_t seed = data[2] * 0x01000193U;
    const bool fromSymbols = (data[3] & 1U) != 0;
    const int threads = 2 + (data[3] >> 1) % 3;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);

    markov::MemoryGrid table = markov::MemoryGrid::withSymbolHeaders();
    std::string tableText;
    try {
        if (fromSymbols) {
            const markov::MemoryLines lines(rest);
            try {
                markov::countLines(lines).writeEstimates(table, '.');
            } catch (const markov::MarkovError&) {
                // A symbol without successors leaves its row as it was: empty cells, which the walk refuses.
            }
            tableText = markov::batch::tableText(table);
        } else {
            table = markov::batch::readTable(rest);
            tableText = std::string(rest);
        }
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::AtLine);
        return 0;
    }

    const markov::Increments inc = markov::increments(markov::kDefaultBounds);
    double reach = 0.0;
    for (const double x : inc)
        reach = std::max(reach, std::fabs(x));
    const Fan fan = drawFan(table, inc, paths, seed, steps, threads);
    check(fan.failed || fan.steps.size() == steps);
    for (std::size_t n = 0; n < fan.steps.size(); ++n) {
        const markov::FanStep& step = fan.steps[n];
        const double limit = static_cast<double>(n + 1) * reach * (1.0 + 1e-12);
        check(std::isfinite(step.mean) && std::fabs(step.mean) <= limit);
        check(std::is_sorted(step.quantiles.begin(), step.quantiles.end()));
        check(step.quantiles.front() >= -limit && step.quantiles.back() <= limit);
        if (paths == 1) {
            for (const double q : step.quantiles)
                check(q == step.mean);
        }
    }
    const Fan alone = drawFan(table, inc, paths, seed, steps, 1);
    check(alone.failed == fan.failed && alone.steps.size() == fan.steps.size());
    check(std::equal(fan.steps.begin(), fan.steps.end(), alone.steps.begin(), sameFigures));

    bool printedFailed = false;
    const std::string printed =
        printedFan(tableText, paths, seed, static_cast<std::int32_t>(steps), printedFailed);
    check(printedFailed == fan.failed);
    checkPrintedFan(printed, fan.steps, reach);
    // One path is the trajectory with the same seed: its points are the means, and it fails where the
    // fan does, at a line of the table's body.
    if (paths == 1) {
        std::int64_t failedAt = 0;
        std::string means;
        for (const markov::FanStep& step : fan.steps)
            means += markov::printNumber(step.mean, '.') + '\n';
        check(printedTrajectory(tableText, seed, static_cast<std::int32_t>(steps), failedAt) == means);
        check((failedAt != 0) == fan.failed && (failedAt == 0 || (failedAt >= 2 && failedAt <= 10)));
    }

    try {
        const std::vector<double> expected =
            markov::expectedRunningSums(table, '.', inc, static_cast<std::int32_t>(steps));
        check(expected.size() == steps + 1 && expected.front() == 0.0);
        for (std::size_t n = 0; n < expected.size(); ++n)
            check(std::isfinite(expected[n]) &&
                  std::fabs(expected[n]) <= static_cast<double>(n) * reach * (1.0 + 1e-12));
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::AtLine && error.line() >= 1 && error.line() <= 10);
    }
    return 0;
}
