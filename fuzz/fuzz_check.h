#pragma once

#include <cstdlib>

namespace markov::fuzz {

// A broken invariant is a finding: abort so that the fuzzer keeps the input.
inline void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace markov::fuzz
