#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/classification.h"
#include "model/exact_sum.h"
#include "model/state_alphabet.h"

namespace markov {

// The observations of each state, counted and summed exactly, for the mean observed change of each
// state: sums of consecutive parts appended give those of the whole to the last bit.
class StateSums {
  public:
    // Adds observation `x` of state `state` (1..9).
    void add(std::int32_t state, double x) {
        sums_[static_cast<std::size_t>(state)].add(x);
        ++counts_[static_cast<std::size_t>(state)];
    }
    // Adds the observations of another part. Throws MarkovError "The counts are too large to add" when a
    // count overflows, with these sums unchanged.
    void append(const StateSums& next);

    std::int64_t count(std::int32_t state) const { return counts_[static_cast<std::size_t>(state)]; }
    const ExactSum& sum(std::int32_t state) const { return sums_[static_cast<std::size_t>(state)]; }

    // The mean of state `state`'s observations, the exact sum divided by their count and rounded once to
    // the nearest double; none for a state without observations.
    std::optional<double> mean(std::int32_t state) const;

    // Sums read back from their written form; the caller has checked that every count is non-negative.
    static StateSums restore(const std::array<std::int64_t, kTableSize>& counts,
                             const std::array<ExactSum, kTableSize>& sums);

    bool operator==(const StateSums& other) const { return counts_ == other.counts_ && sums_ == other.sums_; }

  private:
    std::array<std::int64_t, kTableSize> counts_{};  // [state]; [0] unused
    std::array<ExactSum, kTableSize> sums_{};
};

// The walk's increments by the states' mean observations: a state without observations, which the walk
// cannot reach from them, keeps the increment of `fallback`.
Increments meanIncrements(const StateSums& sums, const Increments& fallback);

// An exact sum written as the hexadecimal floating-point text of C and of R's `as.numeric`, without
// rounding: "0", or the sign, "0x", the odd integer M in hexadecimal digits and "p" with the power E of
// two, the sum being M * 2^E ("0x19p-1" is 12.5). Texts of sums that are doubles read as those doubles.
std::string exactSumText(const ExactSum& sum);
// The sum of such a text; none for any other text, and for a value an ExactSum does not hold (below
// 2^-1074 in its last bit, or of 2^1038 or more).
std::optional<ExactSum> readExactSumText(std::string_view text);

}  // namespace markov
