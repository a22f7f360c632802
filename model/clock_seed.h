#pragma once

#include <cstdint>

namespace markov {

// The seed of a walk nobody seeded: milliseconds since the computer started, cut to 32 bits.
std::uint32_t clockSeed();

}  // namespace markov
