#pragma once

// Figures of a walk's mixing computed the plain way, in long double and without eigenvalues: powers by
// stepping, the stationary law as a row of a high power, the slem as the growth of the powers of
// P - 1 pi, Kemeny's constant as the trace of the fundamental matrix. For an aperiodic walk with one
// closed class, over the states the walk from R0 reaches.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/state_alphabet.h"

namespace markov::testing {

using LongSquare = std::vector<std::vector<long double>>;

inline LongSquare multiply(const LongSquare& a, const LongSquare& b) {
    const std::size_t n = a.size();
    LongSquare c(n, std::vector<long double>(n, 0.0L));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t j = 0; j < n; ++j)
                c[i][j] += a[i][k] * b[k][j];
        }
    }
    return c;
}

inline LongSquare identity(std::size_t n) {
    LongSquare m(n, std::vector<long double>(n, 0.0L));
    for (std::size_t i = 0; i < n; ++i)
        m[i][i] = 1.0L;
    return m;
}

// P^steps by `steps` multiplications, one step at a time.
inline LongSquare steppedPower(const LongSquare& p, std::int64_t steps) {
    LongSquare power = identity(p.size());
    for (std::int64_t t = 0; t < steps; ++t)
        power = multiply(power, p);
    return power;
}

// A 9 x 9 matrix [from][to] by state number (row and column 0 unused) as a square of states 1..9.
template <class Table>
LongSquare squareOf(const Table& p) {
    LongSquare m(kStateCount, std::vector<long double>(kStateCount));
    for (std::size_t i = 0; i < static_cast<std::size_t>(kStateCount); ++i) {
        for (std::size_t j = 0; j < static_cast<std::size_t>(kStateCount); ++j)
            m[i][j] = static_cast<long double>(p[i + 1][j + 1]);
    }
    return m;
}

// The states (1..9) the walk from R0 reaches, R0 included, in state order.
inline std::vector<std::int32_t> reachedFromR0(const LongSquare& p) {
    std::vector<bool> seen(p.size(), false);
    std::vector<std::size_t> work{static_cast<std::size_t>(kStateR0 - 1)};
    seen[work.front()] = true;
    while (!work.empty()) {
        const std::size_t s = work.back();
        work.pop_back();
        for (std::size_t t = 0; t < p.size(); ++t) {
            if (p[s][t] > 0 && !seen[t]) {
                seen[t] = true;
                work.push_back(t);
            }
        }
    }
    std::vector<std::int32_t> states;
    for (std::size_t s = 0; s < p.size(); ++s) {
        if (seen[s]) states.push_back(static_cast<std::int32_t>(s) + 1);
    }
    return states;
}

inline LongSquare blockOf(const LongSquare& p, const std::vector<std::int32_t>& states) {
    LongSquare b(states.size(), std::vector<long double>(states.size()));
    for (std::size_t r = 0; r < states.size(); ++r) {
        for (std::size_t c = 0; c < states.size(); ++c)
            b[r][c] = p[static_cast<std::size_t>(states[r] - 1)][static_cast<std::size_t>(states[c] - 1)];
    }
    return b;
}

// The stationary law as the first row of P^(2^64), which for an aperiodic walk with one closed class
// has long forgotten its start; each square's rows scaled back to sum 1, lest rounding's loss compound.
inline std::vector<long double> stationaryByPowers(const LongSquare& p) {
    LongSquare m = p;
    for (int k = 0; k < 64; ++k) {
        m = multiply(m, m);
        for (auto& row : m) {
            long double sum = 0.0L;
            for (const long double x : row)
                sum += x;
            for (long double& x : row)
                x /= sum;
        }
    }
    return m.front();
}

inline long double worstDistance(const LongSquare& power, const std::vector<long double>& pi) {
    long double worst = 0.0L;
    for (const auto& row : power) {
        long double d = 0.0L;
        for (std::size_t j = 0; j < row.size(); ++j)
            d += std::fabs(row[j] - pi[j]);
        worst = std::max(worst, d / 2);
    }
    return worst;
}

// The least t with every start within 1/4 of pi, stepping t = 0, 1, ...; -1 past `most`.
inline std::int64_t steppedMixingTime(const LongSquare& p, const std::vector<long double>& pi,
                                      std::int64_t most) {
    LongSquare power = identity(p.size());
    for (std::int64_t t = 0; t <= most; ++t) {
        if (worstDistance(power, pi) <= 0.25L) return t;
        power = multiply(power, p);
    }
    return -1;
}

// The spectral radius of P - 1 pi, whose eigenvalues are P's with the 1 made 0: by Gelfand's formula
// ||M^n||^(1/n) at n = 2^60, each square scaled back to norm 1 and the scales' logarithms kept.
inline long double slemByPowers(const LongSquare& p, const std::vector<long double>& pi) {
    LongSquare m = p;
    for (auto& row : m) {
        for (std::size_t j = 0; j < row.size(); ++j)
            row[j] -= pi[j];
    }
    const auto norm = [](const LongSquare& a) {
        long double most = 0.0L;
        for (const auto& row : a) {
            long double sum = 0.0L;
            for (const long double x : row)
                sum += std::fabs(x);
            most = std::max(most, sum);
        }
        return most;
    };
    long double logScale = 0.0L;  // log of M^(2^k) over the kept m
    long double exponent = 1.0L;  // 2^k
    for (int k = 0; k < 60; ++k) {
        m = multiply(m, m);
        exponent *= 2;
        logScale *= 2;
        const long double n = norm(m);
        if (n == 0.0L) return 0.0L;
        for (auto& row : m) {
            for (long double& x : row)
                x /= n;
        }
        logScale += std::log(n);
    }
    return std::exp((logScale + std::log(norm(m))) / exponent);
}

// trace((I - P + 1 pi)^-1) - 1, by Gauss-Jordan elimination with partial pivoting.
inline long double kemenyByTrace(const LongSquare& p, const std::vector<long double>& pi) {
    const std::size_t n = p.size();
    LongSquare a(n, std::vector<long double>(2 * n, 0.0L));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            a[i][j] = (i == j ? 1.0L : 0.0L) - p[i][j] + pi[j];
        a[i][n + i] = 1.0L;
    }
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        std::swap(a[c], a[pivot]);
        const long double d = a[c][c];
        for (long double& x : a[c])
            x /= d;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const long double f = a[r][c];
            for (std::size_t j = 0; j < 2 * n; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    long double trace = 0.0L;
    for (std::size_t i = 0; i < n; ++i)
        trace += a[i][n + i];
    return trace - 1.0L;
}

// -sum_i pi_i sum_j P_ij log2 P_ij.
inline long double entropyRateOf(const LongSquare& p, const std::vector<long double>& pi) {
    long double rate = 0.0L;
    for (std::size_t i = 0; i < p.size(); ++i) {
        for (const long double x : p[i]) {
            if (x > 0) rate -= pi[i] * x * std::log2(x);
        }
    }
    return rate;
}

}  // namespace markov::testing
