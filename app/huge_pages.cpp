#include "app/huge_pages.h"

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

void startWithHugePages(char* argv[]) {
#if defined(__linux__) && defined(__GLIBC__)
    constexpr const char* kTunables = "GLIBC_TUNABLES";
    constexpr const char* kHugePages = "glibc.malloc.hugetlb";
    // Set for the new start only, so that it never starts again whatever the C library makes of the
    // tunables.
    constexpr const char* kStartedAgain = "MARKOV_STARTED_WITH_HUGE_PAGES";
    if (std::getenv(kStartedAgain) != nullptr) {
        unsetenv(kStartedAgain);
        return;
    }
    const char* given = std::getenv(kTunables);
    if (given != nullptr && std::strstr(given, kHugePages) != nullptr) return;  // the user's own choice
    std::string tunables = std::string(kHugePages) + "=1";
    if (given != nullptr && *given != '\0') tunables += std::string(":") + given;
    const std::string before = given != nullptr ? given : "";
    if (setenv(kTunables, tunables.c_str(), 1) != 0 || setenv(kStartedAgain, "1", 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not started again: the program goes on as it is, in the environment it was given.
    unsetenv(kStartedAgain);
    if (given != nullptr) {
        setenv(kTunables, before.c_str(), 1);
    } else {
        unsetenv(kTunables);
    }
#else
    static_cast<void>(argv);
#endif
}
