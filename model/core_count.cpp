/*
 * Works out a default thread count from what the system reports. It starts from the machine's
 * count, which on Linux the affinity mask replaces and the tightest cgroup quota can then lower.
 * Files are read as text and go through the same parsing as the public quota functions. A source
 * that yields nothing leaves the earlier figure standing.
 */
#include "model/core_count.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

// The whole text must be one number once trailing spaces and newlines are gone, so "max", an empty
// text or an overflowing value gives none.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> coresOf(std::optional<std::int64_t> quota, std::optional<std::int64_t> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    // Rounds up without adding to the quota, which could overflow: 150000 / 100000 is 1 with a
    // remainder, so 2.
    const std::int64_t cores = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<int>(std::clamp<std::int64_t>(cores, 1, 1 << 20));
}

#ifdef __linux__
// A file that cannot be opened reads as empty text, which ends as no quota.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The CPUs of this thread's affinity mask; the set grows for machines of more than CPU_SETSIZE CPUs.
int affinityCores() {
    for (std::size_t size = CPU_SETSIZE; size <= (std::size_t{1} << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0) return count;
        // EINVAL is how the kernel refuses a mask smaller than its own, so only that error is
        // worth a retry at double the size; 0 tells the caller to keep its count.
        if (errno != EINVAL) return 0;
    }
    return 0;
}

// The smallest quota of this process's cgroup and the groups above it, v2 or v1; a group's limit holds for
// all below it.
std::optional<int> cgroupCores() {
    std::ifstream groups("/proc/self/cgroup");
    std::optional<int> least;
    const auto take = [&least](std::optional<int> cores) {
        if (cores && (!least || *cores < *least)) least = cores;
    };
    for (std::string line; std::getline(groups, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        // A v2 line looks like "0::/path", a v1 line like "4:cpu,cpuacct:/path".
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        // The added commas make the match whole names only, so "cpuset" or "cpuacct" alone does
        // not count.
        const bool v1 = (',' + controllers + ',').find(",cpu,") != std::string::npos;
        if (!v2 && !v1) continue;
        // Inside a container the group's own folder is usually the mount's root: try the path, then its
        // ancestors up to the root.
        for (;;) {
            const std::string folder =
                (v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/cpu") + (path == "/" ? "" : path);
            if (v2) {
                take(quotaCores(fileText(folder + "/cpu.max")));
            } else {
                take(quotaCores(fileText(folder + "/cpu.cfs_quota_us"),
                                fileText(folder + "/cpu.cfs_period_us")));
            }
            if (path.empty() || path == "/") break;
            // Keeping at least one character preserves the leading slash: "/a/b" becomes "/a",
            // then "/", where the loop stops after trying it.
            path.erase(std::max<std::size_t>(path.rfind('/'), 1));
        }
    }
    return least;
}
#endif

}  // namespace

std::optional<int> quotaCores(std::string_view cpuMax) {
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    return coresOf(wholeNumber(cpuMax.substr(0, space)), wholeNumber(cpuMax.substr(space + 1)));
}

std::optional<int> quotaCores(std::string_view quota, std::string_view period) {
    return coresOf(wholeNumber(quota), wholeNumber(period));
}

int coreCount() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
    if (const int bound = affinityCores(); bound > 0) cores = bound;
    if (const std::optional<int> quota = cgroupCores(); quota && *quota < cores) cores = *quota;
#endif
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1, cores);
}
