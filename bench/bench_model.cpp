// Throughput of the model's commands on in-memory stores, next to a hand-written loop doing the same work.
#include <benchmark/benchmark.h>

#include <charconv>

#include "bench_data.h"
#include "markov_model.h"
#include "memory_stores.h"

namespace {

using markov::MemoryGrid;
using markov::MemoryLines;
using markov::MemoryText;

struct Stores {
    MemoryLines observations;
    MemoryLines output;
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    MemoryText r0{"0.5"}, w1{"2"}, w2{"5"}, w3{"8"};
    markov::MarkovModel model;
    Stores() { model.bindStores({&observations, &output, &table, &r0, &w1, &w2, &w3}); }
};

void BM_Conversion(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    Stores stores;
    stores.observations = MemoryLines(markov::bench::observationText(lines));
    for (auto _ : state) {
        state.PauseTiming();
        stores.output = MemoryLines();
        state.ResumeTiming();
        stores.model.KonwertujDane();
        benchmark::DoNotOptimize(stores.output.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

// The same parse and classification as a plain loop over the text, as a user would write it by hand.
void BM_HandWrittenParseClassify(benchmark::State& state) {
    const std::string text = markov::bench::observationText(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> states;
    for (auto _ : state) {
        states.clear();
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            double x = 0;
            const auto result = std::from_chars(p, end, x);
            p = result.ptr;
            unsigned char s;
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

void BM_Estimation(benchmark::State& state) {
    Stores stores;
    stores.observations =
        MemoryLines(markov::bench::observationText(static_cast<std::size_t>(state.range(0))));
    stores.model.KonwertujDane();
    for (auto _ : state) {
        stores.model.EstymujPrawdopodobienstwa();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void BM_Simulation(benchmark::State& state) {
    Stores stores;
    stores.observations = MemoryLines(markov::bench::observationText(100000));
    stores.model.KonwertujDane();
    stores.model.EstymujPrawdopodobienstwa();
    stores.model.seedRandom(1);
    stores.model.LiczbaObserwacji = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        stores.model.WyznaczTrajektorie();
        benchmark::DoNotOptimize(stores.output.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_mb"] = markov::bench::peakResidentMegabytes();
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Conversion)->Apply(sizes);
BENCHMARK(BM_HandWrittenParseClassify)->Apply(sizes);
BENCHMARK(BM_Estimation)->Apply(sizes);
BENCHMARK(BM_Simulation)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
