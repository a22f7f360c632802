#pragma once

#include <cstdint>
#include <random>

namespace markov {

// The walk's source of draws in [0, 1): the next 32-bit output of an MT19937 generator divided by 2^32.
// A value: each walk is given the one it draws from.
class RandomDraws {
  public:
    explicit RandomDraws(std::uint32_t seed = std::mt19937::default_seed) : generator_(seed) {}
    // The standard MT19937 seeding.
    void seed(std::uint32_t seed) { generator_.seed(seed); }
    double operator()() { return static_cast<double>(generator_()) / 4294967296.0; }

  private:
    std::mt19937 generator_;
};

}  // namespace markov
