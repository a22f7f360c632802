#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/classification.h"
#include "model/plain_decimal.h"
#include "model/state_alphabet.h"

namespace markov {

// Classifier's state of a plain decimal without its double: the division that makes the double is the
// dearest step of reading a line. Where the bounds are ordered, each bound b is held, for every number
// of decimals f, as the largest digits D whose double D / 10^f is at most b; that double is monotone in D,
// so the decimal passes b exactly when its digits exceed that threshold, as its double would. Any other
// bounds take the double and the test order.
class DecimalClassifier {
  public:
    explicit DecimalClassifier(const Bounds& bounds);

    std::int32_t operator()(double x) const { return classify_(x); }

    std::int32_t operator()(const detail::PlainDecimal& decimal) const {
        if (!counted_) return classify_(decimal.value());
        const std::array<std::uint64_t, 4>& t = thresholds_[static_cast<std::size_t>(decimal.fraction)];
        const std::uint64_t d = decimal.digits;
        const std::int32_t k = (d > t[0]) + (d > t[1]) + (d > t[2]) + (d > t[3]);
        // Positive is a nonzero decimal without '-'; as a mask, for the reason Classifier gives.
        const std::int32_t notPositive = -static_cast<std::int32_t>(decimal.negative || d == 0);
        return kStateR0 + ((k ^ notPositive) - notPositive);
    }

  private:
    Classifier classify_;
    bool counted_;
    std::array<std::array<std::uint64_t, 4>, detail::kPowers.size()> thresholds_{};  // [f][bound]
};

}  // namespace markov
