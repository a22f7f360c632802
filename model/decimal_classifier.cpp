#include "model/decimal_classifier.h"

namespace markov {

namespace {

// The largest digits a plain decimal holds (below 10^15).
constexpr std::uint64_t kMostDigits = 999999999999999u;

// The largest D in [0, kMostDigits] whose double D / 10^fraction is at most `bound` (>= 0), by bisection
// over that same division.
std::uint64_t threshold(double bound, int fraction) {
    const auto within = [&](std::uint64_t d) {
        return detail::PlainDecimal{.digits = d, .fraction = fraction, .negative = false}.value() <= bound;
    };
    if (within(kMostDigits)) return kMostDigits;
    std::uint64_t low = 0;             // within
    std::uint64_t high = kMostDigits;  // not within
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        (within(middle) ? low : high) = middle;
    }
    return low;
}

}  // namespace

DecimalClassifier::DecimalClassifier(const Bounds& bounds)
    : classify_(bounds),
      counted_(0 <= bounds.r0 && bounds.r0 <= bounds.w1 && bounds.w1 <= bounds.w2 && bounds.w2 <= bounds.w3) {
    if (!counted_) return;
    for (std::size_t f = 0; f < thresholds_.size(); ++f) {
        const int fraction = static_cast<int>(f);
        thresholds_[f] = {threshold(bounds.r0, fraction), threshold(bounds.w1, fraction),
                          threshold(bounds.w2, fraction), threshold(bounds.w3, fraction)};
    }
}

}  // namespace markov
