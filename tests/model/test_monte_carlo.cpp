// Monte Carlo p-values: the drawn tables against their margins and the hypergeometric law, the p-values
// against full enumeration, and the strata against the tests that print them.
#include "model/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/math/distributions/hypergeometric.hpp>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/chain_statistics.h"
#include "model/chi_squared.h"
#include "model/classification.h"
#include "model/homogeneity.h"
#include "model/order_selection.h"
#include "model/transition_counts.h"
#include "model/tuple_counts.h"
#include "tests/model/failure.h"

namespace markov {
namespace {

using testing::failureOf;
using testing::kNoFailure;

// Together with columnSums this gives the margins: what a draw has to keep and what forEachTable
// enumerates under.
std::vector<std::int64_t> rowSums(const CountTable& table) {
    std::vector<std::int64_t> sums;
    for (const auto& row : table) {
        std::int64_t sum = 0;
        for (const std::int64_t x : row)
            sum += x;
        sums.push_back(sum);
    }
    return sums;
}

// The width is taken from the first row, so the table needs at least one row and no later row may
// be longer.
std::vector<std::int64_t> columnSums(const CountTable& table) {
    std::vector<std::int64_t> sums(table.front().size(), 0);
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c)
            sums[c] += row[c];
    }
    return sums;
}

struct MarginCase {
    std::string name;
    CountTable table;
    bool varies;  // whether draws other than the table itself are likely in a few hundred
};

TEST(MonteCarlo, DrawnTablesKeepEveryMargin) {
    constexpr std::int64_t k8 = 100'000'000;
    const std::vector<MarginCase> cases = {
        {"one row", {{5, 0, 3, 9}}, false},
        {"one column", {{4}, {0}, {7}}, false},
        {"one cell left", {{0, 0}, {0, 6}}, false},
        {"two by two", {{3, 1}, {1, 3}}, true},
        {"ones", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, true},
        {"empty row and column", {{0, 0, 0, 0}, {2, 0, 5, 1}, {7, 0, 0, 3}, {1, 0, 4, 4}}, true},
        {"nine by nine", {}, true},
        {"near 10^8 each", {{k8 - 7, 3, 4}, {5, k8 - 9, 4}, {2, 6, k8 - 8}}, true},
        {"10^8 split evenly", {{k8 / 4, k8 / 4}, {k8 / 4, k8 / 4}}, true},
        {"10^8 and a few", {{k8 - 1, 1}, {1, 0}}, false},
        {"10^8 against small rows", {{k8 / 2, k8 / 3, k8 / 6}, {1, 2, 3}, {0, 0, 7}}, true},
    };
    std::mt19937_64 random(11);
    // Fills in for the empty table of the "nine by nine" case: counts from 0 to 39, with about
    // half of them forced to zero.
    CountTable nine(9, std::vector<std::int64_t>(9));
    for (auto& row : nine) {
        for (auto& x : row)
            x = static_cast<std::int64_t>(random() % 40) * static_cast<std::int64_t>(random() % 2);
    }
    // Taken by value, because the case with an empty table gets its counts here.
    for (MarginCase c : cases) {
        if (c.table.empty()) c.table = nine;
        SCOPED_TRACE(c.name);
        const auto rows = rowSums(c.table);
        const auto columns = columnSums(c.table);
        int differing = 0;
        for (std::int64_t d = 0; d < 300; ++d) {
            // The seed stays fixed and the index d alone tells the draws apart.
            const CountTable drawn = drawnTable(c.table, 20261218, d);
            ASSERT_EQ(drawn.size(), c.table.size());
            for (const auto& row : drawn) {
                ASSERT_EQ(row.size(), c.table.front().size());
                for (const std::int64_t x : row)
                    ASSERT_GE(x, 0);
            }
            ASSERT_EQ(rowSums(drawn), rows) << "draw " << d;
            ASSERT_EQ(columnSums(drawn), columns) << "draw " << d;
            // A function that handed back its input would keep every margin, so the draws that
            // differ are counted as well.
            differing += drawn != c.table ? 1 : 0;
        }
        // One row or one column leaves only one possible table. In "10^8 and a few" a second table
        // exists, but its chance is about 1 in 10^8, so 300 draws cannot be expected to show it.
        if (c.varies) {
            EXPECT_GT(differing, 0);
        }
    }
}

// The top left cell of a 2 x 2 table drawn with its margins is hypergeometric: the good ones (the first
// column) among the first row. Draws binned so that each bin expects at least 20 are checked against
// Boost's law by a chi-squared goodness of fit at a generous level.
struct LawCase {
    std::string name;
    // The sum of all four cells; good is the sum of the first column and sample that of the first
    // row, and neither may exceed the total.
    std::int64_t total;
    std::int64_t good;
    std::int64_t sample;
};

TEST(MonteCarlo, DrawnCellsFollowTheHypergeometricLaw) {
    const std::vector<LawCase> cases = {
        {"tiny", 10, 4, 3},
        {"small variance", 1000, 30, 200},
        {"variance 60", 2000, 400, 500},
        {"variance 96", 2000, 600, 700},
        {"variance 125, half of everything", 2000, 1000, 1000},
        {"variance 350", 20'000, 4000, 2500},
        {"variance 478", 20'000, 5000, 3000},
        {"more good than bad", 1000, 900, 800},
        {"sample larger than good", 5000, 100, 3000},
        {"a million, most drawn", 1'000'000, 700'000, 900'000},
        {"10^8, few good", 100'000'000, 12, 50'000'000},
        {"10^8, some good", 100'000'000, 20'000, 60'000'000},
        {"10^8, large variance", 100'000'000, 30'000'000, 40'000'000},
    };
    constexpr std::int64_t kDraws = 40'000;
    for (const LawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The casts to unsigned limit the cases to totals that fit in that type.
        const boost::math::hypergeometric_distribution<double> law(
            static_cast<unsigned>(c.good), static_cast<unsigned>(c.sample), static_cast<unsigned>(c.total));
        // The cell cannot be so small that the rest of the sample outnumbers the bad ones. In
        // "more good than bad", 800 + 900 - 1000 makes at least 700, and the most is 800.
        const std::int64_t low = std::max<std::int64_t>(0, c.sample + c.good - c.total);
        const std::int64_t high = std::min(c.sample, c.good);
        // The drawing starts from the table with the cell at its lowest value, for example {{700,
        // 100}, {200, 0}} in "more good than bad". A draw that leaned towards its starting table
        // would therefore show in the fit.
        const CountTable table = {{low, c.sample - low}, {c.good - low, c.total - c.good - c.sample + low}};
        std::vector<std::int64_t> seen;
        for (std::int64_t d = 0; d < kDraws; ++d)
            seen.push_back(drawnTable(table, 7, d)[0][0]);
        // Bins of consecutive values from the lowest with a visible probability, the tails in the end bins.
        const auto mean = static_cast<std::int64_t>(
            static_cast<double>(c.sample) * static_cast<double>(c.good) / static_cast<double>(c.total));
        // The search walks down from the mean and not up from low, because the range can be
        // millions wide: in "10^8, large variance" it runs from 0 to 30 million, nearly all of it
        // with no visible probability.
        std::int64_t first = mean;
        while (first > low && kDraws * boost::math::pdf(law, static_cast<unsigned>(first - 1)) > 1e-3)
            --first;
        std::vector<std::int64_t> upper;  // the last value of each bin
        std::vector<double> expected;
        // What lies below the first value is put into the first bin. The test for first > low also
        // keeps first - 1 from becoming negative and wrapping round as an unsigned number.
        double mass = first > low ? boost::math::cdf(law, static_cast<unsigned>(first - 1)) : 0.0;
        std::int64_t k = first;
        for (; k <= high; ++k) {
            const double p = boost::math::pdf(law, static_cast<unsigned>(k));
            // The condition k > mean keeps the loop from stopping in the lower tail. After the
            // break k is the first value whose probability has not been added.
            if (k > mean && kDraws * p < 1e-3) break;
            mass += p;
            // Small expected counts would spoil the chi-squared approximation, so values are
            // gathered until the bin expects 20 draws.
            if (kDraws * mass >= 20) {
                upper.push_back(k);
                expected.push_back(kDraws * mass);
                mass = 0;
            }
        }
        // At least two bins are needed for a degree of freedom, and the next lines use back(),
        // which needs one.
        ASSERT_GE(upper.size(), 2U);
        // The last bin is stretched to the end of the range, so that the search below finds a bin
        // for every value drawn. It also takes the mass left over from an unfinished bin.
        upper.back() = high;
        expected.back() += kDraws * mass;
        // The complement at k - 1 is the probability of k or more. When the loop ran to its end, k
        // is high + 1 and no tail remains.
        if (k <= high) expected.back() += kDraws * boost::math::cdf(boost::math::complement(law, k - 1));
        std::vector<double> observed(upper.size(), 0.0);
        for (const std::int64_t x : seen) {
            ASSERT_GE(x, low);
            ASSERT_LE(x, high);
            // Finds the first bin whose last value is not below x: with bins ending at 4, 6 and 9,
            // a 5 and a 6 both go to the second.
            observed[static_cast<std::size_t>(std::lower_bound(upper.begin(), upper.end(), x) -
                                              upper.begin())] += 1;
        }
        double statistic = 0.0;
        for (std::size_t b = 0; b < upper.size(); ++b)
            statistic += (observed[b] - expected[b]) * (observed[b] - expected[b]) / expected[b];
        // One degree is lost because the bins must add up to the number of draws; no parameter is
        // estimated from them.
        const auto p = chiSquaredUpperTail(statistic, static_cast<std::int64_t>(upper.size()) - 1);
        ASSERT_TRUE(p);
        // The seed is fixed, so a case gives the same verdict on each run. A correct sampler would
        // fall below this level for about one seed in ten thousand.
        EXPECT_GT(*p, 1e-4) << "X^2 " << statistic << " over " << upper.size() << " bins";
    }
}

// Every table of the margins of `table`, with its probability under them, given to `visit`.
void forEachTable(const CountTable& table, const std::function<void(const CountTable&, double)>& visit) {
    const auto rows = rowSums(table);
    const auto columns = columnSums(table);
    std::int64_t total = 0;
    // A table's probability is the product of the factorials of its margins, divided by those of
    // the total and of its cells. Logarithms keep the factorials in range, with lgamma(n + 1) as
    // ln n!. For {{3, 1}, {1, 3}} this is (4!)^4 / (8! * 3! * 3!) = 16/70.
    double logConstant = 0.0;
    for (const std::int64_t r : rows) {
        total += r;
        logConstant += std::lgamma(static_cast<double>(r) + 1);
    }
    for (const std::int64_t c : columns)
        logConstant += std::lgamma(static_cast<double>(c) + 1);
    logConstant -= std::lgamma(static_cast<double>(total) + 1);
    CountTable cells(rows.size(), std::vector<std::int64_t>(columns.size()));
    std::vector<std::int64_t> rowLeft = rows;
    std::vector<std::int64_t> columnLeft = columns;
    // Goes through the cells row by row, with rowLeft and columnLeft holding what is still to be
    // placed. Each branch puts back what it took before returning, so that the caller's next
    // choice starts from the same state. It is a std::function because the lambda has to call
    // itself.
    const std::function<void(std::size_t, std::size_t)> fill = [&](std::size_t r, std::size_t c) {
        // The last row has no choice: it takes what the columns still need. Its sum is right by
        // itself, since the rows above are used up and both margins have one total.
        if (r + 1 == rows.size()) {
            double logP = logConstant;
            for (std::size_t j = 0; j < columns.size(); ++j)
                cells[r][j] = columnLeft[j];
            for (const auto& row : cells) {
                for (const std::int64_t x : row)
                    logP -= std::lgamma(static_cast<double>(x) + 1);
            }
            visit(cells, std::exp(logP));
            return;
        }
        if (c + 1 == columns.size()) {
            // The last cell of a row must take all that the row has left; if the column has less
            // room, no table continues this beginning.
            if (rowLeft[r] > columnLeft[c]) return;
            cells[r][c] = rowLeft[r];
            columnLeft[c] -= rowLeft[r];
            fill(r + 1, 0);
            columnLeft[c] += rowLeft[r];
            return;
        }
        // The bound is worked out anew on each pass, so it is right only because both remainders
        // are restored at the end of the body.
        for (std::int64_t x = 0; x <= std::min(rowLeft[r], columnLeft[c]); ++x) {
            cells[r][c] = x;
            rowLeft[r] -= x;
            columnLeft[c] -= x;
            fill(r, c + 1);
            rowLeft[r] += x;
            columnLeft[c] += x;
        }
    };
    // Needs at least one row and one column; the recursion has no case for an empty table.
    fill(0, 0);
}

// One possible result of all strata together: the summed statistics and the chance of that
// combination. Combinations with equal statistics are kept apart, not merged.
struct Outcome {
    double pearson;
    double g2;
    double probability;
};

// The law of the statistics summed over `strata` under their margins, by full enumeration.
std::vector<Outcome> exactLaw(const std::vector<CountTable>& strata) {
    // Starts with one outcome of sums 0 and probability 1, which leaves the first stratum's
    // figures unchanged. No strata at all thus give a certain zero.
    std::vector<Outcome> law = {{0.0, 0.0, 1.0}};
    for (const CountTable& stratum : strata) {
        std::vector<Outcome> next;
        forEachTable(stratum, [&](const CountTable& cells, double probability) {
            // Computed once per table and then joined with every earlier outcome. The strata are
            // independent, so statistics add and probabilities multiply; the list grows as the
            // product of the table counts, which is why the strata must be small.
            const OrderTest part = contingencyTest(cells);
            for (const Outcome& before : law)
                next.push_back(
                    {before.pearson + part.pearson, before.g2 + part.g2, before.probability * probability});
        });
        law = next;
    }
    return law;
}

struct ExactCase {
    std::string name;
    std::vector<CountTable> strata;
};

TEST(MonteCarlo, PValuesAgreeWithFullEnumeration) {
    const std::vector<ExactCase> cases = {
        {"2 x 2, Fisher's tea", {{{3, 1}, {1, 3}}}},
        {"2 x 2, lopsided", {{{8, 2}, {1, 5}}}},
        {"2 x 3 with a zero column", {{{3, 1, 0, 0}, {0, 2, 0, 4}}}},
        {"3 x 3", {{{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}}},
        {"3 x 4", {{{1, 2, 0, 3}, {2, 0, 2, 1}, {0, 3, 1, 0}}}},
        {"two strata", {{{3, 1}, {1, 3}}, {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}}},
        {"a stratum without freedom among two", {{{4, 0}, {2, 5}}, {{0, 0}, {3, 9}}, {{1, 2, 3}, {3, 1, 1}}}},
    };
    constexpr std::int64_t kDraws = 20'000;
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        OrderTest observed;
        for (const CountTable& stratum : c.strata) {
            const OrderTest part = contingencyTest(stratum);
            // Strata without a degree of freedom are left out here and in the enumeration, but
            // monteCarloTest gets them all. The agreement thus also shows that they do not change
            // its p-values.
            if (part.df > 0) observed.addPart(part);
        }
        std::vector<CountTable> informative;
        for (const CountTable& stratum : c.strata) {
            if (hasDegreeOfFreedom(stratum)) informative.push_back(stratum);
        }
        double pearsonTail = 0.0;
        double g2Tail = 0.0;
        double mass = 0.0;
        // Tables with the same statistic may differ in the last bits, depending on the order of
        // summing, and ties must count as reaching it. In the tea case the top left values 3 and 1
        // both give X^2 = 2, so the tail is (16 + 16 + 1 + 1) / 70, about 0.486.
        constexpr double kAlmostOne = 1.0 - 64 * DBL_EPSILON;
        for (const Outcome& o : exactLaw(informative)) {
            mass += o.probability;
            if (o.pearson >= observed.pearson * kAlmostOne) pearsonTail += o.probability;
            if (o.g2 >= observed.g2 * kAlmostOne) g2Tail += o.probability;
        }
        // Probabilities that add up to 1 show that the enumeration missed no table and repeated
        // none.
        ASSERT_NEAR(mass, 1.0, 1e-9);
        const MonteCarloTest test = monteCarloTest(c.strata, kDraws, 42);
        EXPECT_EQ(test.draws, kDraws);
        EXPECT_EQ(test.seed, 42U);
        // Four and a half standard errors of a share among the draws, plus the weight of one draw.
        // For p = 0.486 and 20,000 draws that is about 0.016.
        const auto tolerance = [](double p) { return 4.5 * std::sqrt(p * (1 - p) / kDraws) + 1.0 / kDraws; };
        EXPECT_NEAR(test.pPearson, pearsonTail, tolerance(pearsonTail));
        EXPECT_NEAR(test.pG2, g2Tail, tolerance(g2Tail));
    }
}

// With every expected count in the hundreds of thousands the chi-squared law is all but exact.
TEST(MonteCarlo, LargeTablesAgreeWithTheChiSquaredLaw) {
    const std::vector<CountTable> strata = {
        {{300'512, 199'700, 100'130}, {449'300, 300'900, 149'100}, {150'020, 99'500, 50'400}},
        {{1'000'250, 999'100}, {2'001'200, 1'999'300}},
    };
    const OrderTest asymptotic = stratifiedTest(strata);
    // The standard error of a share of 4000 draws is at most about 0.008, so the 0.04 below leaves
    // room for five of them.
    const MonteCarloTest test = monteCarloTest(strata, 4000, 3, 3);
    EXPECT_NEAR(test.pPearson, *asymptotic.pPearson, 0.04);
    EXPECT_NEAR(test.pG2, *asymptotic.pG2, 0.04);
}

TransitionCounts countsOf(const std::vector<std::int32_t>& states) {
    TransitionCounts counts;
    for (const std::int32_t s : states)
        counts.add(s);
    return counts;
}

// A series that mostly steps to a neighbour, with some symbols never seen, so that strata have empty
// rows and columns and some have no degree of freedom.
std::vector<std::int32_t> sparseSeries(std::size_t length, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::int32_t> states{5};
    while (states.size() < length) {
        const std::int32_t step = static_cast<std::int32_t>(random() % 3) - 1;
        // An outward step at 3 or 8 stays where it is, so the symbols 1, 2 and 9 never occur.
        states.push_back(std::clamp(states.back() + step, 3, 8));
    }
    return states;
}

struct ThreadCase {
    std::int64_t draws;
    std::vector<int> threads;
};

TEST(MonteCarlo, ASeedGivesTheSameResultOnAnyNumberOfThreads) {
    const TransitionCounts counts = countsOf(sparseSeries(300, 5));
    std::vector<CountTable> strata = secondOrderStrata(counts);
    ASSERT_GE(strata.size(), 3U);
    // Covers fewer draws than threads, where some threads have nothing to do, and 1001 draws,
    // which 2, 3 and 8 threads cannot share evenly.
    const std::vector<ThreadCase> cases = {{1, {1, 2, 3}}, {2, {1, 3}}, {1001, {1, 2, 3, 8}}};
    for (const ThreadCase& c : cases) {
        const MonteCarloTest alone = monteCarloTest(strata, c.draws, 99, 1);
        for (const int threads : c.threads) {
            const MonteCarloTest shared = monteCarloTest(strata, c.draws, 99, threads);
            // Compared exactly and not within a tolerance: how the draws are shared among threads
            // may not move even one of them across the observed value.
            EXPECT_EQ(shared.pPearson, alone.pPearson) << c.draws << " draws, " << threads << " threads";
            EXPECT_EQ(shared.pG2, alone.pG2) << c.draws << " draws, " << threads << " threads";
        }
    }
    // The seed matters: four seeds do not all give one count of 2000 draws.
    std::vector<double> pValues;
    for (const std::uint64_t seed : {1ULL, 2ULL, 3ULL, 4ULL})
        pValues.push_back(monteCarloTest(strata, 2000, seed, 2).pPearson);
    // Any two seeds may well give the same count by chance, so the test only rules out that all
    // four agree.
    EXPECT_NE(std::count(pValues.begin(), pValues.end(), pValues.front()), 4);
}

// What a seed means is fixed: these counts of draws reaching the observed statistics are the same on
// every platform (the Windows build runs this too), and change only with the way draws are made.
struct PinnedCase {
    std::string name;
    std::vector<CountTable> strata;
    std::uint64_t seed;
    std::int64_t pearsonReached;
    std::int64_t g2Reached;
};

TEST(MonteCarlo, ASeedMeansTheSameDrawsEverywhere) {
    constexpr std::int64_t k7 = 10'000'000;
    const std::vector<PinnedCase> cases = {
        {"small counts", {{{3, 1, 0}, {1, 2, 4}, {0, 3, 1}}}, 1, 113, 220},
        {"two strata", {{{12, 5}, {7, 11}}, {{20, 14, 9}, {15, 12, 8}}}, 2026, 633, 632},
        {"counts of 10^7",
         {{{2 * k7 + 2500, k7 - 1800, k7 + 700},
           {4 * k7 - 3000, 2 * k7 + 4100, 2 * k7 - 900},
           {k7 + 600, k7 / 2 - 2200, k7 / 2 + 1500}}},
         77,
         1024,
         1024},
    };
    constexpr std::int64_t kDraws = 2000;
    for (const PinnedCase& c : cases) {
        const MonteCarloTest test = monteCarloTest(c.strata, kDraws, c.seed, 2);
        // Turns the p-value back into a count. It is (reached + 1) / (draws + 1), so 113 draws of
        // 2000 give 114/2001, about 0.057. Rounding removes the error of the division.
        EXPECT_EQ(std::llround(test.pPearson * (kDraws + 1)) - 1, c.pearsonReached) << c.name;
        EXPECT_EQ(std::llround(test.pG2 * (kDraws + 1)) - 1, c.g2Reached) << c.name;
    }
}

TEST(MonteCarlo, RefusesWhatItCannotDraw) {
    const std::vector<CountTable> fair = {{{3, 1}, {1, 3}}};
    const std::string drawsMessage = "The number of Monte Carlo draws must be from 1 to 10000000";
    struct Refusal {
        std::vector<CountTable> strata;
        std::int64_t draws;
        std::string message;
    };
    // The rows cover both ends of the range of draws, ragged rows, a negative count and a size
    // limit. In the last, two rows of 2^52 + 1 add up to 2^53 + 2, beyond the range in which a
    // double holds every whole number. The shift is done on a 64-bit 1 because an int is too
    // narrow for it.
    const std::vector<Refusal> refusals = {
        {fair, 0, drawsMessage},
        {fair, -5, drawsMessage},
        {fair, kMostMonteCarloDraws + 1, drawsMessage},
        {{{{1, 2}, {3}}}, 10, "The rows of a contingency table differ in length"},
        {{{{1, 2}, {3, -1}}}, 10, "A contingency table holds a negative count"},
        {{{{std::int64_t{1} << 52, 1}, {std::int64_t{1} << 52, 1}}},
         10,
         "The counts are too large for a Monte Carlo test"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(failureOf([&] { monteCarloTest(r.strata, r.draws, 1); }), r.message) << r.draws;
    // A single draw checks its table too, without going through monteCarloTest.
    EXPECT_EQ(failureOf([&] {
                  drawnTable({{1, 2}, {3, -1}}, 1, 0);
              }),
              "A contingency table holds a negative count");
    // Strata without a degree of freedom need no draw: every draw counts.
    const MonteCarloTest none = monteCarloTest({{{5, 0, 3}}, {{4}, {2}}}, kMostMonteCarloDraws, 1);
    EXPECT_EQ(none.pPearson, 1.0);
    EXPECT_EQ(none.pG2, 1.0);
    EXPECT_EQ(none.draws, kMostMonteCarloDraws);
}

TEST(MonteCarlo, ACancelledTestThrowsOnceItsThreadsStop) {
    const std::vector<CountTable> strata = {{{30, 10, 5}, {10, 30, 5}}};
    for (const int threads : {1, 3}) {
        // A flag that is already set must stop the test with one thread and with several. The
        // unset flag below shows that merely passing one changes nothing.
        const std::atomic<bool> cancel{true};
        EXPECT_THROW(monteCarloTest(strata, 1000, 1, threads, &cancel), MonteCarloCancelled) << threads;
        const std::atomic<bool> goOn{false};
        EXPECT_NO_THROW(monteCarloTest(strata, 1000, 1, threads, &goOn)) << threads;
    }
    // Set while the draws run: the most draws of a table of 10^8 take far longer than the flag takes.
    const std::vector<CountTable> large = {{{50'000'000, 20'000'000}, {20'000'000, 10'000'000}}};
    for (const int threads : {1, 3}) {
        std::atomic<bool> cancel{false};
        // The flag may be set before the first draw or in the middle of them; both must end in the
        // same exception.
        std::thread canceller([&] { cancel = true; });
        // EXPECT_THROW and not ASSERT_THROW: a failed assertion would return before the join, and
        // destroying a thread that can still be joined ends the program.
        EXPECT_THROW(monteCarloTest(large, kMostMonteCarloDraws, 1, threads, &cancel), MonteCarloCancelled)
            << threads;
        canceller.join();
    }
}

// The sum of contingencyTest over a test's strata, as the strata functions promise it.
OrderTest summed(const std::vector<CountTable>& strata) {
    OrderTest total;
    for (const CountTable& stratum : strata) {
        const OrderTest part = contingencyTest(stratum);
        // Not an assertion, because ASSERT_GT returns without a value and this function has to
        // return one.
        EXPECT_GT(part.df, 0) << "a stratum without a degree of freedom";
        // Added by hand, so that the sums do not depend on addPart. No p-values are set, and
        // expectSameFigures compares none.
        total.pearson += part.pearson;
        total.g2 += part.g2;
        total.df += part.df;
        total.cells += part.cells;
    }
    return total;
}

void expectSameFigures(const OrderTest& printed, const OrderTest& fromStrata, const std::string& what) {
    // Exact equality of doubles holds only if the strata come in the order in which the printed
    // test adds its parts, since floating-point sums depend on the order.
    EXPECT_EQ(printed.pearson, fromStrata.pearson) << what;
    EXPECT_EQ(printed.g2, fromStrata.g2) << what;
    EXPECT_EQ(printed.df, fromStrata.df) << what;
    EXPECT_EQ(printed.cells, fromStrata.cells) << what;
}

TEST(MonteCarlo, StrataGiveTheFiguresTheTestsPrint) {
    for (const std::uint64_t seed : {1ULL, 2ULL, 3ULL}) {
        // Series of 400, 800 and 1200 states, so that the figures are compared for sparser and
        // fuller tables.
        const std::vector<std::int32_t> states = sparseSeries(400 * seed, seed);
        const TransitionCounts counts = countsOf(states);
        const ChainDescription described = describeChain(counts, kDefaultBounds, 0.95, 20);
        expectSameFigures(described.independence, summed(independenceStrata(counts)), "independence");
        expectSameFigures(described.secondOrder, summed(secondOrderStrata(counts)), "second order");

        TupleCounts tuples;
        for (const std::int32_t s : states)
            tuples.add(s);
        const OrderSelection selection = selectOrder(tuples, TupleCounts::kLongestTuple - 1);
        // The longest tuple is 5, as the last message below shows, so the orders run from 1 to 4:
        // a test of an order needs tuples one longer than the order.
        for (int order = 1; order < TupleCounts::kLongestTuple; ++order) {
            // Asserted because the test is optional and is dereferenced in the next statement.
            ASSERT_TRUE(selection.orders[static_cast<std::size_t>(order)].test);
            expectSameFigures(*selection.orders[static_cast<std::size_t>(order)].test,
                              summed(orderStrata(tuples, order)), "order " + std::to_string(order));
        }

        std::vector<SuccessorCounts> periods;
        // Cuts the series into periods of 100 states and leaves out an incomplete rest. Each
        // period is counted from a fresh start, so the step from one period into the next belongs
        // to neither.
        for (std::size_t from = 0; from + 100 <= states.size(); from += 100)
            periods.push_back(countsOf({states.begin() + static_cast<std::ptrdiff_t>(from),
                                        states.begin() + static_cast<std::ptrdiff_t>(from + 100)})
                                  .successorCounts());
        expectSameFigures(homogeneityTest(periods).total, summed(homogeneityStrata(periods)), "homogeneity");
    }
    // Orders just outside 1 to 4 are refused on both sides, while an order within them is accepted
    // even when nothing has been counted yet.
    EXPECT_EQ(failureOf([] { orderStrata(TupleCounts(), 0); }), "No order test for order 0");
    EXPECT_EQ(failureOf([] { orderStrata(TupleCounts(), TupleCounts::kLongestTuple); }),
              "No order test for order 5");
    EXPECT_EQ(failureOf([] { orderStrata(TupleCounts(), 1); }), kNoFailure);
}

}  // namespace
}  // namespace markov
