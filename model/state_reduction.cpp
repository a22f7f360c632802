#include "model/state_reduction.h"

#include <Eigen/Dense>

#include "model/extended_precision.h"

namespace markov {

namespace {

using Matrix = Eigen::Matrix<Extended, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Extended, Eigen::Dynamic, 1>;

Matrix extendedOf(const ProbabilityBlock& p) {
    const auto n = static_cast<Eigen::Index>(p.size());
    Matrix a(n, n);
    for (Eigen::Index r = 0; r < n; ++r) {
        for (Eigen::Index c = 0; c < n; ++c)
            a(r, c) = p[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }
    return a;
}

std::vector<double> storedOf(const Vector& v) {
    std::vector<double> stored(static_cast<std::size_t>(v.size()));
    for (Eigen::Index k = 0; k < v.size(); ++k)
        stored[static_cast<std::size_t>(k)] = storedAsDouble(v(k));
    return stored;
}

}  // namespace

std::vector<double> stationaryLaw(const ProbabilityBlock& p) {
    Matrix a = extendedOf(p);
    const Eigen::Index n = a.rows();
    // Removing state k leaves the chain watched on states 0..k-1: a walk through k goes on from there as
    // k's row does, given that it leaves k.
    for (Eigen::Index k = n - 1; k > 0; --k) {
        const Extended leaves = a.row(k).head(k).sum();
        a.col(k).head(k) /= leaves;
        a.topLeftCorner(k, k) += a.col(k).head(k) * a.row(k).head(k);
    }
    // Back up: each state's share relative to state 0's from the states before it.
    Vector share(n);
    share(0) = 1;
    for (Eigen::Index k = 1; k < n; ++k)
        share(k) = share.head(k).dot(a.col(k).head(k));
    share /= share.sum();
    return storedOf(share);
}

std::vector<double> solveLeaving(const ProbabilityBlock& q, const std::vector<double>& leaving,
                                 const std::vector<double>& b) {
    Matrix a = extendedOf(q);
    const Eigen::Index n = a.rows();
    Vector out(n);
    Vector rhs(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        out(k) = leaving[static_cast<std::size_t>(k)];
        rhs(k) = b[static_cast<std::size_t>(k)];
    }
    // x_k = (b_k + sum_{j<k} q_kj x_j) / d_k, d_k the chance of leaving k for another state or the set;
    // substituting it into the states before k folds k's row into theirs.
    Vector d(n);
    for (Eigen::Index k = n - 1; k >= 0; --k) {
        d(k) = a.row(k).head(k).sum() + out(k);
        const Vector into = a.col(k).head(k) / d(k);
        a.topLeftCorner(k, k) += into * a.row(k).head(k);
        out.head(k) += into * out(k);
        rhs.head(k) += into * rhs(k);
    }
    Vector x(n);
    for (Eigen::Index k = 0; k < n; ++k)
        x(k) = (rhs(k) + a.row(k).head(k).dot(x.head(k))) / d(k);
    return storedOf(x);
}

}  // namespace markov
