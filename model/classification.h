#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/state_alphabet.h"

namespace markov {

// The right bounds of R0, W1, W2 and W3; the S states mirror them below zero.
struct Bounds {
    double r0 = 0.0;
    double w1 = 0.0;
    double w2 = 0.0;
    double w3 = 0.0;

    bool operator==(const Bounds&) const = default;
};

// The bounds of the window's edit boxes as they start.
inline constexpr Bounds kDefaultBounds{.r0 = 0.5, .w1 = 2.0, .w2 = 5.0, .w3 = 8.0};

// The bounds written as `fields`, R0, W1, W2 and W3 in that order: nothing unless there are exactly four,
// else each read by parseNumber with `separator`, which throws its MarkovError for the first it refuses.
std::optional<Bounds> boundsFromFields(std::span<const std::string_view> fields, char separator);

// The state (1..9) of the value `x`, by the fixed order of tests: x > 0 is R0 up to r0, W1 up to w1, W2
// up to w2, W3 up to w3, else W4; any other x is R0 down to -r0, then S1, S2, S3 likewise, else S4. The
// order settles bounds that are not ascending too, and a NaN is S4.
constexpr std::int32_t stateOf(double x, const Bounds& bounds) {
    if (x > 0) {
        if (x <= bounds.r0) return kStateR0;
        if (x <= bounds.w1) return 6;
        if (x <= bounds.w2) return 7;
        if (x <= bounds.w3) return 8;
        return 9;
    }
    if (x >= -bounds.r0) return kStateR0;
    if (x >= -bounds.w1) return 4;
    if (x >= -bounds.w2) return 3;
    if (x >= -bounds.w3) return 2;
    return 1;
}

// stateOf for many values under one set of bounds. Where the bounds are ordered (0 <= r0 <= w1 <= w2 <=
// w3), a value's state is R0 moved by the number of bounds it passes, counted without a branch that
// random data would mispredict; any other bounds take the test order.
class Classifier {
  public:
    explicit Classifier(const Bounds& bounds)
        : bounds_(bounds),
          ordered_(0 <= bounds.r0 && bounds.r0 <= bounds.w1 && bounds.w1 <= bounds.w2 &&
                   bounds.w2 <= bounds.w3) {}

    std::int32_t operator()(double x) const {
        if (!ordered_) return stateOf(x, bounds_);
        // The bounds |x| passes, k: a positive x is R0 + k, any other R0 - k (x >= -b is |x| <= b). Counted
        // as "not within" so that a NaN passes all four and is S4, as in the test order. The sign applies
        // by a mask, not a conditional that compilers may make a branch mispredicting every other value.
        const Bounds& b = bounds_;
        const double a = std::fabs(x);
        const std::int32_t k = !(a <= b.r0) + !(a <= b.w1) + !(a <= b.w2) + !(a <= b.w3);
        const std::int32_t notPositive = -static_cast<std::int32_t>(!(x > 0));
        return kStateR0 + ((k ^ notPositive) - notPositive);
    }

  private:
    Bounds bounds_;
    bool ordered_;
};

// The representative increment of each state, indexed by state number 1..9 ([0] unused).
using Increments = std::array<double, kTableSize>;

// The increments of the simulation under `bounds`, in their defined order: 0 for R0, the midpoints of
// the W1, W2 and W3 intervals, w3 + 2 for W4, and their negations for S1 to S4.
Increments increments(const Bounds& bounds);

}  // namespace markov
