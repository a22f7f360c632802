// Throughput of the model's commands on in-memory stores, next to a hand-written loop doing the same work.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "model/core_count.h"
#include "model/exact_sum.h"
#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/series_analysis.h"
#include "tests/model/plain_exact_sum.h"

namespace {

using markov::MemoryLines;

// The model bound to in-memory stores as the window starts.
struct Stores : markov::MemoryStores {
    markov::MarkovModel model;
    // MemoryStores is a base rather than a member, so the stores are built before the model that
    // is bound to them and destroyed after it.
    Stores() { model.bindStores(view()); }
};

// Times KonwertujDane alone: the text is made once before the loop, and Memo2 is replaced by an
// empty one with the clock stopped, so that each pass begins without symbols and discarding the
// last pass's symbols is not measured.
void BM_Conversion(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(lines));
    for (auto _ : state) {
        state.PauseTiming();
        stores.Memo2 = MemoryLines();
        state.ResumeTiming();
        stores.model.KonwertujDane();
        benchmark::DoNotOptimize(stores.Memo2.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The peak is the whole process's high-water mark and never falls, so it includes whatever ran
    // earlier. For the peak of one benchmark, run it alone with --benchmark_filter.
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The same parse and classification as a plain loop over the text, as a user would write it by hand.
void BM_HandWrittenParseClassify(benchmark::State& state) {
    const std::string text = markov::bench::observationText(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> states;
    for (auto _ : state) {
        // clear() keeps the capacity, so the vector grows in the first pass and later passes
        // measure no allocation.
        states.clear();
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            double x = 0;
            // On a line that does not start with a number, from_chars leaves x at 0 and returns p
            // itself. The line then counts as state 5, and the skip below moves past it.
            const auto result = std::from_chars(p, end, x);
            p = result.ptr;
            unsigned char s;
            // Each bound belongs to the class nearer zero: 0.5 gives 5 and 2 gives 6, as -0.5
            // gives 5 and -2 gives 4. Zero takes the second branch and gives 5. For -1.82 the test
            // against -0.5 fails and the one against -2 holds, so the state is 4.
            if (x > 0)
                s = x <= 0.5 ? 5 : x <= 2 ? 6 : x <= 5 ? 7 : x <= 8 ? 8 : 9;
            else
                s = x >= -0.5 ? 5 : x >= -2 ? 4 : x >= -5 ? 3 : x >= -8 ? 2 : 1;
            states.push_back(s);
            while (p < end && *p != '\n')
                ++p;
            ++p;
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Times EstymujPrawdopodobienstwa on symbols converted once, before the loop. ClobberMemory makes
// the compiler treat the results in the stores as read, so that their writes are kept.
void BM_Estimation(benchmark::State& state) {
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    stores.model.KonwertujDane();
    for (auto _ : state) {
        stores.model.EstymujPrawdopodobienstwa();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// Times WyznaczTrajektorie. The range argument is the number of steps; the table comes from
// 100,000 lines at every size, so the sizes differ in the length of the walk alone. The generator
// is seeded once, before the loop, where BM_HandWrittenWalk seeds its own in every pass.
void BM_Simulation(benchmark::State& state) {
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(100000));
    stores.model.KonwertujDane();
    stores.model.EstymujPrawdopodobienstwa();
    stores.model.seedRandom(1);
    stores.model.LiczbaObserwacji = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        stores.model.WyznaczTrajektorie();
        benchmark::DoNotOptimize(stores.Memo2.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The same counting as a plain loop: each two-character line to a state, 81 pair counts, 81 quotients
// printed.
void BM_HandWrittenCount(benchmark::State& state) {
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    stores.model.KonwertujDane();
    const std::string& text = stores.Memo2.text();
    // Indexed by a symbol's two bytes, the first one low: "S4" is 0x53 and 0x34, so entry 0x3453
    // holds 1. Entries left at 0 mean no state.
    std::array<int, 65536> stateOf{};
    const char* symbols[] = {"S4", "S3", "S2", "S1", "R0", "W1", "W2", "W3", "W4"};
    for (int k = 0; k < 9; ++k)
        stateOf[std::size_t(std::uint8_t(symbols[k][0]) | std::uint8_t(symbols[k][1]) << 8)] = k + 1;
    std::array<std::string, 81> cells;
    for (auto _ : state) {
        // A pair is stored at previous * 10 + current, so R0 followed by W1 adds to entry 56.
        // States start at 1, which leaves row 0 and column 0 unused.
        std::array<std::int64_t, 100> pairs{};
        std::array<std::int64_t, 10> singles{};
        int previous = 0;
        for (std::size_t p = 0; p < text.size();) {
            // Every line must end with LF, the last one too: otherwise find returns npos, end + 1
            // wraps to 0 and the loop starts over at the beginning of the text.
            const std::size_t end = text.find('\n', p);
            const int current =
                end - p == 2 ? stateOf[std::size_t(std::uint8_t(text[p]) | std::uint8_t(text[p + 1]) << 8)]
                             : 0;
            // A state is counted when a line follows it, whatever that line holds, so the last
            // symbol is not in singles. S1, R0, R0 gives one S1 and one R0, with pairs 45 and 55
            // at 1 each.
            if (previous != 0) {
                ++singles[std::size_t(previous)];
                if (current != 0) ++pairs[std::size_t(previous * 10 + current)];
            }
            previous = current;
            p = end + 1;
        }
        char buffer[markov::kMaxNumberTextLength];
        for (int i = 1; i <= 9; ++i)
            for (int j = 1; j <= 9; ++j)
                cells[std::size_t((i - 1) * 9 + j - 1)].assign(
                    buffer,
                    markov::printNumberTo(
                        buffer, double(pairs[std::size_t(i * 10 + j)]) / double(singles[std::size_t(i)]),
                        '.'));
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same walk as a plain loop: a draw, the running sum along the row, the value added and printed.
void BM_HandWrittenWalk(benchmark::State& state) {
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(100000));
    stores.model.KonwertujDane();
    stores.model.EstymujPrawdopodobienstwa();
    std::array<std::array<double, 10>, 10> rows{};
    // cell takes the column first, so row i, the current state, is the second argument. The cells
    // are parsed here, once, to keep parsing out of the timed walk.
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j)
            rows[std::size_t(i)][std::size_t(j)] = markov::parseNumber(stores.StringGrid2.cell(j, i), '.');
    // The inner values are the midpoints of the classes, such as (0.5 + 2) / 2 = 1.25 for state 6;
    // the open outer classes use 10 and -10. Entry 0 is there so that states index from 1.
    const double increments[] = {0, -10, -6.5, -3.5, -1.25, 0, 1.25, 3.5, 6.5, 10};
    const auto steps = static_cast<std::size_t>(state.range(0));
    std::vector<double> points;
    std::string listing;
    for (auto _ : state) {
        // Seeding inside the loop makes every pass walk the same path.
        std::mt19937 random(1);
        points.assign(steps + 1, 0.0);
        listing.clear();
        listing.reserve(steps * 8);
        int current = 5;
        char buffer[markov::kMaxNumberTextLength];
        for (std::size_t k = 1; k <= steps; ++k) {
            // The generator gives 32-bit integers, so dividing by 2^32 puts the draw in [0, 1).
            const double draw = double(random()) / 4294967296.0;
            double sum = 0;
            // Stands when no running sum exceeds the draw, as when rounding leaves the row's total
            // just below 1.
            int next = 9;
            for (int j = 1; j <= 9; ++j) {
                sum += rows[std::size_t(current)][std::size_t(j)];
                // With a row starting 0.2, 0.5, a draw of 0.6 passes 0.2 and stops at 0.7, giving
                // state 2. The comparison is strict so that a cell of 0 is never chosen, even by a
                // draw of 0.
                if (draw < sum) {
                    next = j;
                    break;
                }
            }
            current = next;
            points[k] = points[k - 1] + increments[current];
            listing.append(buffer, markov::printNumberTo(buffer, points[k], '.'));
            listing.push_back('\n');
        }
        benchmark::DoNotOptimize(listing.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The analysis window's work on the stores after load, conversion and estimation of `lines` lines: the
// description, the series' running sum and a fan of `paths` paths of `steps` steps on every core.
void BM_AnalyseSeries(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(lines));
    stores.model.KonwertujDane();
    stores.model.EstymujPrawdopodobienstwa();
    markov::AnalysisRequest request;
    request.symbols = stores.Memo2.text();
    request.observations = stores.Memo1.text();
    request.table = stores.StringGrid2;
    request.bounds = stores.model.bounds();
    request.steps = std::to_string(state.range(1));
    request.paths = static_cast<std::int32_t>(state.range(2));
    // The library's CPU time covers the main thread alone by default, so the registration asks for
    // real time.
    request.threads = coreCount();
    for (auto _ : state) {
        markov::AnalysisProgress progress;
        const markov::SeriesAnalysis analysis = markov::analyseSeries(request, progress);
        benchmark::DoNotOptimize(analysis.fan.data());
    }
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The fan alone, as `simulate --paths` runs it: `paths` paths of `steps` steps on every core, from the
// table of 100,000 lines, one block after another.
void BM_Fan(benchmark::State& state) {
    Stores stores;
    stores.Memo1 = MemoryLines(markov::bench::observationText(100000));
    stores.model.KonwertujDane();
    stores.model.EstymujPrawdopodobienstwa();
    const auto paths = static_cast<std::int32_t>(state.range(0));
    const auto steps = static_cast<std::size_t>(state.range(1));
    const markov::Increments increments = markov::increments(stores.model.bounds());
    const int threads = coreCount();
    std::vector<markov::FanStep> figures;
    for (auto _ : state) {
        markov::FanSimulation fan(stores.StringGrid2, '.', increments, paths, 1);
        figures.clear();
        // One call may add fewer steps than asked for, so the loop asks for the remainder until
        // all are there. It ends only if each call appends at least one.
        while (figures.size() < steps)
            fan.advance(steps - figures.size(), threads, figures);
        benchmark::DoNotOptimize(figures.data());
    }
    // An item is one step of one path: 100 paths of 100,000 steps make 10^7 items a pass.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// Changes as the generated series holds them (two decimals) and one sum of them and of their squares, as
// `bounds --sigma` takes them: the exact sum against the plain one that adds each value into its digits.
template <class Sum>
void BM_ExactSumOfValuesAndSquares(benchmark::State& state) {
    // The fixed seed gives both kinds of sum the same values, without which their times could not
    // be compared.
    std::mt19937_64 random(3);
    std::normal_distribution<double> change(0.0, 2.5);
    std::vector<double> values(static_cast<std::size_t>(state.range(0)));
    for (double& x : values)
        x = static_cast<double>(static_cast<long long>(change(random) * 100.0)) / 100.0;
    for (auto _ : state) {
        Sum sum;
        Sum squares;
        for (const double x : values) {
            sum.add(x);
            squares.addProduct(x, x);
        }
        // Reading the digits is part of the timed work, so anything a sum puts off until then is
        // counted too.
        benchmark::DoNotOptimize(sum.digits());
        benchmark::DoNotOptimize(squares.digits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sizes run in ascending order, which keeps a larger size's memory out of the peak reported
// for a smaller one of the same benchmark.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK(BM_Conversion)->Apply(sizes);
BENCHMARK(BM_HandWrittenParseClassify)->Apply(sizes);
BENCHMARK(BM_Estimation)->Apply(sizes);
BENCHMARK(BM_Simulation)->Apply(sizes);
BENCHMARK(BM_HandWrittenCount)->Apply(sizes);
BENCHMARK(BM_HandWrittenWalk)->Apply(sizes);
BENCHMARK(BM_ExactSumOfValuesAndSquares<markov::ExactSum>)->Arg(1'000'000)->Repetitions(3);
BENCHMARK(BM_ExactSumOfValuesAndSquares<markov::testing::PlainExactSum>)->Arg(1'000'000)->Repetitions(3);
// 10^6 lines with a fan of 500 x 1,000 steps; 1,000 lines with 1,000 x 10^5 steps.
BENCHMARK(BM_AnalyseSeries)
    ->Args({1'000'000, 1'000, 500})
    ->Args({1'000, 100'000, 1'000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->UseRealTime();
// 100 paths of 10^5 steps and 1,000 of 20,000: 391 and 79 blocks.
BENCHMARK(BM_Fan)
    ->Args({100, 100'000})
    ->Args({1'000, 20'000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
