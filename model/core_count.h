#pragma once

#include <optional>
#include <string_view>

// The number of threads the analysis starts by default: the cores this process may run on, at least one.
// On Linux that is the CPU set it is bound to (taskset, a container's cpuset), cut to a cgroup's CPU quota
// where one is set, since threads beyond either only take turns; elsewhere the machine's count.
int coreCount();

// The cores a cgroup's CPU quota allows, rounded up: the text of a cgroup v2 `cpu.max` file ("max 100000"
// or "150000 100000") or, with `period`, a v1 `cpu.cfs_quota_us` (-1 for none). None when there is no quota
// or the text is not one.
std::optional<int> quotaCores(std::string_view cpuMax);
std::optional<int> quotaCores(std::string_view quota, std::string_view period);
