#pragma once

#include <array>
#include <cstddef>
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

namespace detail {

// State numbers by the low three bits of a symbol's two bytes ('S', 'R', 'W' and '0'..'4' differ there).
inline constexpr std::array<std::int8_t, 64> kStateByLowBits = [] {
    std::array<std::int8_t, 64> states{};
    for (std::int32_t k = 1; k <= kStateCount; ++k) {
        const std::string_view symbol = symbolOfState(k);
        states[static_cast<std::size_t>((symbol[0] & 7) * 8 + (symbol[1] & 7))] = static_cast<std::int8_t>(k);
    }
    return states;
}();

}  // namespace detail

// The state number (1..9) of a line that is exactly one of the nine symbols, or 0 for any other line.
// Looks the state up instead of branching on the letters, which a random series would mispredict.
constexpr std::int32_t stateOfLine(std::string_view line) {
    if (line.size() != 2) return 0;
    const std::int32_t state =
        detail::kStateByLowBits[static_cast<std::size_t>((line[0] & 7) * 8 + (line[1] & 7))];
    return state != 0 && symbolOfState(state) == line ? state : 0;
}

}  // namespace markov
