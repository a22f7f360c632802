#pragma once

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cstdint>
#include <optional>

namespace markov {

// The upper-tail chi-squared p-value of a statistic summed over several tables; none without a degree of
// freedom.
inline std::optional<double> chiSquaredUpperTail(double statistic, std::int64_t df) {
    if (df <= 0) return std::nullopt;
    const boost::math::chi_squared distribution(static_cast<double>(df));
    return boost::math::cdf(boost::math::complement(distribution, std::max(statistic, 0.0)));
}

}  // namespace markov
