#pragma once

#include <cstdio>
#include <cstdlib>

namespace markov::fuzz {

// A broken invariant is a finding: abort so that the fuzzer keeps the input, after naming the check that
// failed, so that a finding says which invariant it broke.
inline void check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed at %s:%d\n", file, line);
    std::abort();
}

}  // namespace markov::fuzz
