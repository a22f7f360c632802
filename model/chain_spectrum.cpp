/*
 * Measures how a walk over nine states, given as a matrix of step probabilities, spreads out and
 * settles. The main path narrows the matrix to the states R0 can reach, splits that block into
 * closed classes and transient states, and weighs each class's stationary law by the chance of
 * ending there. Those shares feed the entropy rate and the mixing time, while the block's
 * eigenvalues give the spectral figures and Kemeny's constant. Figures that ask least of the chain
 * come first, so an early return keeps what is already set and leaves its reason in the note.
 */
#include "model/chain_spectrum.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace markov {

namespace {

using LongMatrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using StateSet = std::array<bool, kTableSize>;

std::size_t index(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

// One positive entry is enough; the row is not checked to sum to 1.
bool hasRow(const WalkMatrix& p, std::int32_t s) {
    for (std::int32_t t = 1; t <= kStateCount; ++t) {
        if (p[index(s)][index(t)] > 0) return true;
    }
    return false;
}

// reach[s][t]: t can be reached from s in zero or more steps.
std::array<StateSet, kTableSize> reachability(const WalkMatrix& p) {
    std::array<StateSet, kTableSize> reach{};
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        reach[index(s)][index(s)] = true;
        for (std::int32_t t = 1; t <= kStateCount; ++t)
            reach[index(s)][index(t)] = reach[index(s)][index(t)] || p[index(s)][index(t)] > 0;
    }
    // The intermediate state k must be the outermost loop: after its pass, reach covers the paths
    // whose inner states are all at most k. With k innermost, the path 1, 4, 3, 2 would be missed,
    // as the pair (1, 2) would be settled before (1, 3) and (4, 2).
    for (std::int32_t k = 1; k <= kStateCount; ++k) {
        for (std::int32_t s = 1; s <= kStateCount; ++s) {
            for (std::int32_t t = 1; t <= kStateCount; ++t)
                reach[index(s)][index(t)] =
                    reach[index(s)][index(t)] || (reach[index(s)][index(k)] && reach[index(k)][index(t)]);
        }
    }
    return reach;
}

// Row and column r of the result belong to states[r], so callers map results back through the same
// vector. Rows sum to less than 1 where the walk can leave `states`.
LongMatrix blockOf(const WalkMatrix& p, const std::vector<std::int32_t>& states) {
    const auto n = static_cast<Eigen::Index>(states.size());
    LongMatrix b(n, n);
    for (Eigen::Index r = 0; r < n; ++r) {
        for (Eigen::Index c = 0; c < n; ++c)
            b(r, c) =
                p[index(states[static_cast<std::size_t>(r)])][index(states[static_cast<std::size_t>(c)])];
    }
    return b;
}

// The stationary law of the closed class `states`: pi (P - I) = 0 with the shares summing to 1, one
// balance equation (implied by the others) giving way to the sum.
Eigen::VectorXd stationaryOf(const WalkMatrix& p, const std::vector<std::int32_t>& states) {
    const auto n = static_cast<Eigen::Index>(states.size());
    // Transposed, because the solver wants the unknown law as a column. For rows (0.5, 0.5) and
    // (0.25, 0.75) the system becomes -0.5 x + 0.25 y = 0 and x + y = 1, which gives the law (1/3,
    // 2/3).
    Eigen::MatrixXd a = blockOf(p, states).cast<double>().transpose() - Eigen::MatrixXd::Identity(n, n);
    a.row(n - 1).setOnes();
    Eigen::VectorXd b = Eigen::VectorXd::Zero(n);
    b(n - 1) = 1.0;
    return a.fullPivLu().solve(b);
}

// The period of the closed class `states`: the gcd of level(u) + 1 - level(v) over its transitions,
// the levels being breadth-first distances from its first state.
std::int64_t periodOf(const WalkMatrix& p, const std::vector<std::int32_t>& states) {
    std::array<std::int64_t, kTableSize> level{};
    // -1 marks a state not yet visited; the states of a class all reach one another, so none keeps
    // it.
    level.fill(-1);
    level[index(states.front())] = 0;
    std::vector<std::int32_t> queue{states.front()};
    // The queue grows inside the loop, hence the index and the copy of u: push_back may move the
    // elements.
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const std::int32_t u = queue[next];
        for (const std::int32_t v : states) {
            if (p[index(u)][index(v)] > 0 && level[index(v)] < 0) {
                level[index(v)] = level[index(u)] + 1;
                queue.push_back(v);
            }
        }
    }
    // Starts at 0 because gcd(0, x) = x. In a cycle of three states the levels are 0, 1, 2: the
    // two forward steps contribute 0 and the closing step 2 + 1 - 0 = 3, so the period is 3. A
    // state that can stay put contributes 1 and makes the class aperiodic.
    std::int64_t period = 0;
    for (const std::int32_t u : states) {
        for (const std::int32_t v : states) {
            if (p[index(u)][index(v)] > 0)
                period = std::gcd(period, std::abs(level[index(u)] + 1 - level[index(v)]));
        }
    }
    return period;
}

// The worst start's total-variation distance of the rows of `power` from `pi`.
long double worstDistance(const LongMatrix& power, const LongMatrix& pi) {
    // `pi` is a single row in the column order of `power`. Half the sum of absolute differences is
    // the total-variation distance, between 0 and 1 for two distributions.
    long double worst = 0;
    for (Eigen::Index r = 0; r < power.rows(); ++r)
        worst = std::max(worst, (power.row(r) - pi).cwiseAbs().sum() / 2);
    return worst;
}

// The least t with the worst distance of B^t from pi at most 1/4, none beyond kMostMixingSteps. The
// distance never grows with t, so doubling finds a power within 1/4 and bisection over the powers kept
// on the way finds the least.
std::optional<std::int64_t> mixingTimeOf(const LongMatrix& b, const LongMatrix& pi) {
    constexpr long double kQuarter = 0.25L;
    const Eigen::Index n = b.rows();
    // B^0 is the identity, whose row r lies 1 - pi[r] away from pi, so 0 is the answer just for a
    // block of one state.
    if (worstDistance(LongMatrix::Identity(n, n), pi) <= kQuarter) return 0;
    std::vector<LongMatrix> powers{b};  // powers[k] = B^(2^k)
    while (worstDistance(powers.back(), pi) > kQuarter) {
        // The last power kept is B^(2^(size - 1)). With the limit of 10,000,000 the search gives
        // up at 2^24 = 16,777,216, so at most 25 matrices are held.
        if ((std::int64_t{1} << (powers.size() - 1)) >= kMostMixingSteps) return std::nullopt;
        powers.push_back(powers.back() * powers.back());
    }
    // B itself is close enough and B^0 was not, so the least t is 1.
    if (powers.size() == 1) return 1;
    // B^t stays beyond 1/4; t grows by each smaller power that keeps it so.
    std::size_t k = powers.size() - 2;
    // The last power is within 1/4 and the one before it is not, so the answer lies above 2^k and
    // at most at 2^(k + 1).
    LongMatrix current = powers[k];
    std::int64_t t = std::int64_t{1} << k;
    // For a least t of 6 the powers kept are 1, 2, 4 and 8, and t starts at 4. B^6 is within 1/4
    // and is dropped, B^5 is beyond it and is kept, so t ends at 5 and the result is 6. The test
    // reads k before lowering it, so k = 0 is still tried although k is unsigned.
    while (k-- > 0) {
        LongMatrix candidate = current * powers[k];
        if (worstDistance(candidate, pi) > kQuarter) {
            current = std::move(candidate);
            t += std::int64_t{1} << k;
        }
    }
    // The doubling may overshoot to 2^24, so a time found below that power can still exceed the
    // limit.
    if (t + 1 > kMostMixingSteps) return std::nullopt;
    return t + 1;
}

std::string symbolsOf(const std::vector<std::int32_t>& states) {
    std::string text;
    for (const std::int32_t s : states) {
        if (!text.empty()) text += " ";
        text += symbolOfState(s);
    }
    return text;
}

}  // namespace

NStepTable nStepTable(const WalkMatrix& p, std::int64_t steps) {
    LongMatrix m(kStateCount, kStateCount);
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            m(i - 1, j - 1) = p[index(i)][index(j)];
    }
    LongMatrix power = LongMatrix::Identity(kStateCount, kStateCount);
    // Reads `steps` bit by bit from the lowest, m being the matrix to the power of the current
    // bit. For 5, binary 101, the result takes m and then m^4. Zero steps leave the identity: the
    // walk stays where it is.
    for (std::int64_t n = steps; n > 0; n >>= 1) {
        if ((n & 1) != 0) power = power * m;
        if (n > 1) m = m * m;
    }
    const auto reach = reachability(p);
    NStepTable result;
    result.steps = steps;
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        // reach includes the state itself, so a state without a row is left out along with those
        // that lead to one. A row of zeros would swallow probability, and the law would sum to
        // less than 1.
        bool whole = true;
        for (std::int32_t t = 1; t <= kStateCount; ++t)
            whole = whole && (!reach[index(i)][index(t)] || hasRow(p, t));
        if (!whole) continue;
        std::array<double, kTableSize> row{};
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            row[index(j)] = static_cast<double>(power(i - 1, j - 1));
        result.table[index(i)] = row;
    }
    return result;
}

ChainSpectrum chainSpectrum(const WalkMatrix& p, std::optional<std::int64_t> nSteps) {
    ChainSpectrum spectrum;
    // Done before any early return, so the table is there even when the other figures are none.
    if (nSteps) spectrum.nStep = nStepTable(p, *nSteps);
    const auto reach = reachability(p);
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        if (reach[index(kStateR0)][index(s)]) spectrum.states.push_back(s);
    }
    std::vector<std::int32_t> rowless;
    for (const std::int32_t s : spectrum.states) {
        if (!hasRow(p, s)) rowless.push_back(s);
    }
    // A reachable row of zeros would break both the stationary laws and the eigenvalue 1 that
    // everything below relies on.
    if (!rowless.empty()) {
        spectrum.note = "the walk from R0 can reach " + symbolsOf(rowless) +
                        ", which no line follows, so it has no figures of mixing";
        return spectrum;
    }

    // The closed classes within the block, and the chance that the walk from R0 ends in each.
    std::vector<std::vector<std::int32_t>> closed;
    StateSet placed{};
    for (const std::int32_t s : spectrum.states) {
        // Each class is gathered once, from its lowest state. Marking all members as placed keeps
        // a later member from starting the same class again, whether or not the class is closed.
        if (placed[index(s)]) continue;
        std::vector<std::int32_t> members;
        bool isClosed = true;
        for (const std::int32_t t : spectrum.states) {
            if (!reach[index(s)][index(t)]) continue;
            if (reach[index(t)][index(s)]) {
                members.push_back(t);
                placed[index(t)] = true;
            } else {
                // The walk can go from s to t but not back, so it can leave this class for good.
                isClosed = false;
            }
        }
        if (isClosed) closed.push_back(members);
    }
    std::vector<std::int32_t> transient;
    StateSet inClosed{};
    for (const auto& c : closed) {
        for (const std::int32_t s : c)
            inClosed[index(s)] = true;
    }
    for (const std::int32_t s : spectrum.states) {
        if (!inClosed[index(s)]) transient.push_back(s);
    }
    // Transient states keep a share of 0, since the walk visits them finitely often.
    std::array<double, kTableSize> share{};
    for (const auto& c : closed) {
        double absorbed = 1.0;
        // If R0 is transient, h = into + Q h gives each transient state's chance of ending in
        // class c. With R0 staying with 0.5 and moving to two classes with 0.3 and 0.2, the first
        // gets 0.3 / 0.5 = 0.6. If R0 is in a closed class, it stays there with certainty.
        if (!inClosed[index(kStateR0)]) {
            const auto m = static_cast<Eigen::Index>(transient.size());
            const Eigen::MatrixXd q = blockOf(p, transient).cast<double>();
            Eigen::VectorXd into = Eigen::VectorXd::Zero(m);
            for (Eigen::Index r = 0; r < m; ++r) {
                for (const std::int32_t s : c)
                    into(r) += p[index(transient[static_cast<std::size_t>(r)])][index(s)];
            }
            const Eigen::VectorXd h = (Eigen::MatrixXd::Identity(m, m) - q).fullPivLu().solve(into);
            for (Eigen::Index r = 0; r < m; ++r) {
                if (transient[static_cast<std::size_t>(r)] == kStateR0) absorbed = h(r);
            }
        } else if (std::find(c.begin(), c.end(), kStateR0) == c.end()) {
            absorbed = 0.0;
        }
        const Eigen::VectorXd pi = stationaryOf(p, c);
        for (std::size_t k = 0; k < c.size(); ++k)
            share[index(c[k])] += absorbed * pi(static_cast<Eigen::Index>(k));
    }
    double entropy = 0.0;
    for (const std::int32_t i : spectrum.states) {
        double rowEntropy = 0.0;
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            const double pij = p[index(i)][index(j)];
            // Zero entries are skipped because 0 times log2(0) would be NaN, while the term's
            // limit is 0. Two successors at 0.5 each give 1 bit.
            if (pij > 0) rowEntropy -= pij * std::log2(pij);
        }
        entropy += share[index(i)] * rowEntropy;
    }
    spectrum.entropyRate = entropy;

    const LongMatrix b = blockOf(p, spectrum.states);
    // The block is not symmetric, so eigenvalues may be complex; `false` skips the eigenvectors,
    // which are not used.
    const Eigen::EigenSolver<Eigen::MatrixXd> solver(b.cast<double>(), false);
    const Eigen::VectorXcd lambda = solver.eigenvalues();
    std::vector<double> moduli;
    for (Eigen::Index k = 0; k < lambda.size(); ++k)
        moduli.push_back(std::abs(lambda(k)));
    std::sort(moduli.begin(), moduli.end(), std::greater<>());
    // A second closed class or a period puts a second eigenvalue on the unit circle exactly, which
    // rounding would leave a hair inside it.
    const std::int64_t period = closed.size() == 1 ? periodOf(p, closed.front()) : 0;
    spectrum.slem = closed.size() > 1 || period > 1 ? 1.0
                    : moduli.size() < 2             ? 0.0
                                                    : std::min(moduli[1], 1.0);
    spectrum.spectralGap = 1.0 - *spectrum.slem;

    if (closed.size() > 1) {
        std::string classes;
        for (const auto& c : closed)
            classes += (classes.empty() ? "" : "; ") + symbolsOf(c);
        spectrum.note = "the walk from R0 can end in more than one closed class (" + classes +
                        "), so it has no one long run to mix into and no Kemeny's constant";
        return spectrum;
    }
    // The eigenvalue 1 is picked by distance from 1, not by modulus: with period 2, -1 has modulus
    // 1 as well. Leaving it in would divide by a number near zero.
    Eigen::Index one = 0;
    for (Eigen::Index k = 1; k < lambda.size(); ++k) {
        if (std::abs(lambda(k) - 1.0) < std::abs(lambda(one) - 1.0)) one = k;
    }
    // Complex eigenvalues come in conjugate pairs whose imaginary parts cancel, so the real part
    // is the whole sum. Two states that swap have eigenvalues 1 and -1, giving 1 / (1 + 1) = 0.5.
    std::complex<double> kemeny = 0.0;
    for (Eigen::Index k = 0; k < lambda.size(); ++k) {
        if (k != one) kemeny += 1.0 / (1.0 - lambda(k));
    }
    spectrum.kemeny = kemeny.real();

    if (period > 1) {
        spectrum.note = "the walk's closed class cycles with period " + std::to_string(period) +
                        ", so its distribution never settles and it has no mixing time";
        return spectrum;
    }
    // Must follow the order of spectrum.states, as the rows and columns of b do.
    LongMatrix pi(1, b.cols());
    for (std::size_t k = 0; k < spectrum.states.size(); ++k)
        pi(0, static_cast<Eigen::Index>(k)) = share[index(spectrum.states[k])];
    spectrum.mixingTime = mixingTimeOf(b, pi);
    if (!spectrum.mixingTime) {
        spectrum.note = "the walk takes more than " + std::to_string(kMostMixingSteps) +
                        " steps to come within 1/4 of its long run, so no mixing time is given";
    }
    return spectrum;
}

}  // namespace markov
