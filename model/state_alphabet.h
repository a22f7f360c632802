#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace markov {

// The nine state symbols in state-number order 1..9.
inline constexpr std::array<std::string_view, 9> kSymbols = {"S4", "S3", "S2", "S1", "R0",
                                                             "W1", "W2", "W3", "W4"};
inline constexpr std::int32_t kStateCount = 9;
// Rows and columns of the transition table, the header's included; arrays indexed by state number
// (1..kStateCount) have this size too, with [0] for the header or for no state.
inline constexpr std::int32_t kTableSize = kStateCount + 1;
inline constexpr std::int32_t kStateR0 = 5;

// The symbol of state `number` (1..9), or the empty text for any other number.
constexpr std::string_view symbolOfState(std::int32_t number) {
    return number >= 1 && number <= kStateCount ? kSymbols[static_cast<std::size_t>(number - 1)]
                                                : std::string_view{};
}

}  // namespace markov
