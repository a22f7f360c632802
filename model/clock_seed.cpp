#include "model/clock_seed.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace markov {

namespace {

// Milliseconds since the computer started: the one call that differs between the systems.
std::uint64_t uptimeMilliseconds() {
#ifdef _WIN32
    return GetTickCount64();
#else
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
#endif
}

}  // namespace

std::uint32_t clockSeed() {
    return static_cast<std::uint32_t>(uptimeMilliseconds());
}

}  // namespace markov
