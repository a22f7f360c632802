#include "app/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QPointF>
#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The first number in the file, or kUnlimited where there is none ("max", or no such file).
std::uint64_t numberIn(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (!(in >> value)) return kUnlimited;
    return value;
}

std::uint64_t lessOrNothing(std::uint64_t limit, std::uint64_t used) {
    if (limit == kUnlimited) return kUnlimited;
    return limit > used ? limit - used : 0;
}

std::uint64_t addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) return kUnlimited;
    return lessOrNothing(limit.rlim_cur, pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
}

std::uint64_t cgroupLeft() {
    // Version 2: one line "0::/path"; version 1 keeps its memory controller apart.
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) == 0) {
            const std::string dir = "/sys/fs/cgroup" + line.substr(3);
            return lessOrNothing(numberIn(dir + "/memory.max"), numberIn(dir + "/memory.current"));
        }
    }
    return lessOrNothing(numberIn("/sys/fs/cgroup/memory/memory.limit_in_bytes"),
                         numberIn("/sys/fs/cgroup/memory/memory.usage_in_bytes"));
}

std::uint64_t systemAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    return kUnlimited;
}

}  // namespace

std::uint64_t availableMemory() {
    return std::min({addressSpaceLeft(), cgroupLeft(), systemAvailable()});
}

std::uint64_t textBoxCost(std::size_t bytes, std::size_t lines, bool undoable) {
    // Measured: a byte of text per character (the boxes keep no style bytes), a line start and the
    // wrap's per-line heights per line, and growth headroom of the line arrays.
    constexpr std::uint64_t kPerByte = 1;
    constexpr std::uint64_t kPerLine = 24;
    std::uint64_t cost = kPerByte * bytes + kPerLine * lines;
    if (undoable) cost += bytes + 64;
    return cost;
}

std::uint64_t usableMemory() {
    constexpr std::uint64_t kSpare = 64u << 20;
    const std::uint64_t available = availableMemory();
    if (available == kUnlimited) return kUnlimited;
    return available < kSpare ? 0 : (available - kSpare) / 10 * 9;
}

void requireMemory(std::uint64_t bytes) {
    if (bytes > usableMemory()) throw std::bad_alloc();
}

std::int64_t longestTrajectoryThatFits(std::int64_t limit) {
    // A step holds its point, its listing line in memory and in the output box, and its chart point
    // twice while the line is built.
    constexpr std::size_t kListingBytes = 18;
    const std::uint64_t perStep = sizeof(double) + kListingBytes + sizeof(std::size_t) +
                                  textBoxCost(kListingBytes, 1, false) + 2 * sizeof(QPointF);
    const std::uint64_t fits = usableMemory() / perStep;
    return fits < static_cast<std::uint64_t>(limit) ? static_cast<std::int64_t>(fits) : limit;
}

std::uint64_t analysisCost(std::size_t symbolBytes, std::size_t symbolLines, std::size_t seriesBytes,
                           std::size_t seriesLines, std::int64_t fanSteps, std::int64_t fanPaths) {
    // Each text is read from a copy of its own with the start of every line; the symbols' go before
    // the series is read, whose running sum stays.
    constexpr std::uint64_t kLineStart = sizeof(std::size_t);
    const std::uint64_t symbols = symbolBytes + kLineStart * (symbolLines + 1);
    const std::uint64_t series = seriesBytes + kLineStart * (seriesLines + 1);
    const std::uint64_t runningSum = sizeof(double) * (seriesLines + 1);
    // A step: its mean and five quantiles, its expected sum, the quantiles again for the bands, and six
    // chart lines whose points Qt Charts holds and copies.
    constexpr std::uint64_t kPerStep =
        6 * sizeof(double) + sizeof(double) + 5 * sizeof(double) + 6 * 2 * sizeof(QPointF);
    // A path: its walk and generator, and its values of a block of steps.
    constexpr std::uint64_t kPerPath = 8192;
    const auto steps = static_cast<std::uint64_t>(std::max<std::int64_t>(fanSteps, 0)) + 1;
    const auto paths = static_cast<std::uint64_t>(std::max<std::int64_t>(fanPaths, 0));
    // The bounds from the data (their histograms and the values near the quantiles) and the runs of five
    // symbols for the order, whatever the series' size.
    constexpr std::uint64_t kFixed = std::uint64_t{26} << 20;
    return std::max(symbols, series) + runningSum + kPerStep * steps + kPerPath * paths + kFixed;
}
