#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>

#include "model/core_count.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

struct QuotaCase {
    std::string_view text;
    std::optional<int> cores;
};

TEST(CoreCount, QuotaOfCgroupV2) {
    const QuotaCase cases[] = {
        {"max 100000\n", std::nullopt},  // no quota
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},  // a core and a half lets two threads run half the time each: round up
        {"50000 100000", 1},
        {"1 100000", 1},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"100000", std::nullopt},
        {"-1 100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"99999999999999999999 1", std::nullopt},  // past int64: no quota read rather than a wrong one
    };
    for (const QuotaCase& c : cases)
        EXPECT_EQ(quotaCores(c.text), c.cores) << '"' << c.text << '"';
}

TEST(CoreCount, QuotaOfCgroupV1) {
    EXPECT_EQ(quotaCores("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(quotaCores("300000\n", "100000\n"), 3);
    EXPECT_EQ(quotaCores("250000", "100000"), 3);
    EXPECT_EQ(quotaCores("", ""), std::nullopt);  // no such files
}

TEST(CoreCount, AtLeastOneAndNoMoreThanTheMachine) {
    const int cores = coreCount();
    EXPECT_GE(cores, 1);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(cores, static_cast<int>(std::thread::hardware_concurrency()));
    }
}

#ifdef __linux__
// As `taskset -c N` binds a process: the count follows this thread's CPU set, not the machine's.
TEST(CoreCount, FollowsTheCpuSet) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int bound = coreCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(coreCount(), std::min(CPU_COUNT(&before), coreCount()));
}
#endif

}  // namespace
