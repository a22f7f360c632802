#pragma once

#include <cstdint>

namespace markov {

// Every sum and quotient of the analysis is formed in extended precision and stored as a double: one
// rounding to double for each stored value, whatever the precision of the operands' types. These are the
// only places that form them.
using Extended = long double;

constexpr double storedAsDouble(Extended value) {
    return static_cast<double>(value);
}

constexpr double storedSum(double a, double b) {
    return storedAsDouble(Extended{a} + Extended{b});
}

constexpr double storedMidpoint(double a, double b) {
    return storedAsDouble((Extended{a} + Extended{b}) / 2);
}

constexpr double storedQuotient(std::int64_t numerator, std::int64_t denominator) {
    return storedAsDouble(static_cast<Extended>(numerator) / static_cast<Extended>(denominator));
}

}  // namespace markov
