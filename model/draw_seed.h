#pragma once

#include <cstdint>

namespace markov {

// The seed of draw `draw` of a run seeded by `seed`: each draw has a generator of its own, so that a run
// gives the same draws on any number of threads and from counts merged in any way.
inline std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

inline std::uint64_t drawSeed(std::uint64_t seed, std::int64_t draw) {
    return splitmix64(splitmix64(seed) ^ static_cast<std::uint64_t>(draw));
}

}  // namespace markov
