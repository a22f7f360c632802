#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/state_alphabet.h"

namespace markov {

// A walk's transition matrix [from][to] by state number 1..9 (row and column 0 unused); a state without
// a row of its own has a row of zeros.
using WalkMatrix = std::array<std::array<double, kTableSize>, kTableSize>;

// The most steps --n-step takes, and the most steps a mixing time is looked for within.
inline constexpr std::int64_t kMostNSteps = 1'000'000;
inline constexpr std::int64_t kMostMixingSteps = 10'000'000;

// The distribution N steps on from every state: table[i] the law of the walk N steps after state i,
// none for a state that has no row or can reach one that has none (its mass has nowhere to go).
struct NStepTable {
    std::int64_t steps = 0;
    std::array<std::optional<std::array<double, kTableSize>>, kTableSize> table;
};

// How fast the walk from R0 forgets where it started, over the states it can reach (`states`, R0
// among them). Every figure is none when one of them has no row; `note` then says why, as it does for
// a mixing time that is none.
struct ChainSpectrum {
    std::vector<std::int32_t> states;        // the states the figures cover, in state order
    std::optional<double> slem;              // the second-largest modulus of the eigenvalues
    std::optional<double> spectralGap;       // 1 - slem
    std::optional<std::int64_t> mixingTime;  // least t with the worst start's TV distance <= 1/4
    std::optional<double> entropyRate;       // bits per step in the long run from R0
    std::optional<double> kemeny;            // sum of 1 / (1 - lambda) over eigenvalues but the 1
    std::string note;                        // why the mixing time (or every figure) is none
    std::optional<NStepTable> nStep;
};

// The N-step table of `p` for `steps` >= 0, by repeated squaring in long double: exact up to rounding,
// whatever the chain's eigenvalues.
NStepTable nStepTable(const WalkMatrix& p, std::int64_t steps);

// The figures of `p` over the states the walk from R0 reaches. The eigenvalues are those of that block
// (Eigen's EigenSolver); the slem is the second of their moduli in descending order, so 1 where the
// walk can end in more than one closed class or cycles with a period, and 0 for one state. The mixing
// time is found by powers (doubling, then bisection on the powers kept) against the block's stationary
// law, from the worst start in the block; none where the walk can end in more than one closed class,
// where its closed class has a period, or where it exceeds kMostMixingSteps. The entropy rate weighs
// each row's entropy by the walk's long-run share from R0 (its closed classes' laws by the chance of
// ending in each). Kemeny's constant is none unless the eigenvalue 1 is simple (one closed class).
// With `nSteps`, also nStepTable(p, *nSteps).
ChainSpectrum chainSpectrum(const WalkMatrix& p, std::optional<std::int64_t> nSteps = std::nullopt);

}  // namespace markov
