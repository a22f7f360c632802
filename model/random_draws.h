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
    // MT19937 over 32-bit words: the same outputs as std::mt19937, whose words are 64 bits wide here,
    // in half the state (a fan holds one per path).
    using Generator = std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0df, 11,
                                                   0xffffffff, 7, 0x9d2c5680, 15, 0xefc60000, 18, 1812433253>;
    Generator generator_;
};

}  // namespace markov
