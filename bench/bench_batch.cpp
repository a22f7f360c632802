// Helpers of the markov-batch benchmarks (run_batch_bench.sh, run_choose_bench.sh): a series generator,
// the hand-written parse + classify + count loop that markov-batch estimate is compared with, a newline
// count by memchr (the floor of any reading of the lines), and the model's simulation per step that
// markov-batch simulate is compared with.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "model/number_text.h"

namespace {

// Writes `lines` lines to `path`, each the text `print` writes into the buffer it is given (at most 63
// characters), in blocks of 1 MiB.
template <class Print>
int writeLines(std::int64_t lines, const char* path, Print&& print) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    std::vector<char> block;
    block.reserve(1 << 20);
    char text[64];
    for (std::int64_t i = 0; i < lines; ++i) {
        char* end = print(text, text + sizeof text);
        block.insert(block.end(), text, end);
        block.push_back('\n');
        if (block.size() > (1 << 20) - 64) {
            std::fwrite(block.data(), 1, block.size(), file);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}

// Writes `lines` observations of two decimals (about six bytes a line, as observations.txt has).
int generate(std::int64_t lines, const char* path) {
    std::mt19937 random(42);
    std::normal_distribution<double> change(0.0, 2.5);
    return writeLines(lines, path, [&](char* begin, char* end) {
        const double x = static_cast<double>(static_cast<long long>(change(random) * 100.0)) / 100.0;
        return std::to_chars(begin, end, x, std::chars_format::fixed, 2).ptr;
    });
}

// Writes `lines` changes as real prices move: Student's t with 4 degrees of freedom scaled by a GARCH(1,1)
// volatility, so that calm and wild stretches alternate and the classification's branches mispredict as
// on real data; rounded to 6 decimals and printed shortest (trailing zeros dropped), about 9 bytes a line.
int generateHeavyTailed(std::int64_t lines, const char* path) {
    std::mt19937_64 random(7);
    std::student_t_distribution<double> shock(4.0);
    // Unit variance of the shock (t with 4 degrees of freedom has variance 2), a long-run volatility of
    // 2.5 and a persistence of 0.97.
    const double unit = 1.0 / std::sqrt(2.0);
    const double omega = 2.5 * 2.5 * 0.03;
    const double alpha = 0.08;
    const double beta = 0.89;
    double variance = 2.5 * 2.5;
    return writeLines(lines, path, [&](char* begin, char* end) {
        const double x = std::sqrt(variance) * shock(random) * unit;
        variance = omega + alpha * x * x + beta * variance;
        return std::to_chars(begin, end, std::round(x * 1e6) / 1e6).ptr;
    });
}

// Reads the file in 1 MiB blocks, parses each line with from_chars, classifies it under the default
// bounds and counts successor pairs: what one would write by hand, without the window's grammar, messages
// or line rules. Prints a checksum of the counts so the work cannot be skipped.
int handLoop(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 1;
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t held = 0;
    std::int64_t pairs[10][10] = {};
    int previous = 0;
    const auto count = [&](const char* begin, const char* end) {
        double x = 0;
        std::from_chars(begin, end, x);
        int s;
        if (x > 0)
            s = x <= 0.5 ? 5 : x <= 2 ? 6 : x <= 5 ? 7 : x <= 8 ? 8 : 9;
        else
            s = x >= -0.5 ? 5 : x >= -2 ? 4 : x >= -5 ? 3 : x >= -8 ? 2 : 1;
        ++pairs[previous][s];
        previous = s;
    };
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
        if (got < 0) return 1;
        const char* p = buffer.data();
        const char* stop = p + held + static_cast<std::size_t>(got);
        while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(stop - p))) {
            const char* newline = static_cast<const char*>(found);
            count(p, newline);
            p = newline + 1;
        }
        if (got == 0) {
            if (p < stop) count(p, stop);
            break;
        }
        held = static_cast<std::size_t>(stop - p);
        std::memmove(buffer.data(), p, held);
    }
    ::close(fd);
    std::int64_t checksum = 0;
    for (int a = 1; a <= 9; ++a)
        for (int b = 1; b <= 9; ++b)
            checksum = checksum * 31 + pairs[a][b];
    std::printf("%lld\n", static_cast<long long>(checksum));
    return 0;
}

// Counts the LFs of the file with memchr over 1 MiB blocks, as fast as the lines can be found; prints the
// count.
int memchrCount(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 1;
    std::vector<char> buffer(std::size_t{1} << 20);
    std::int64_t lines = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) return 1;
        if (got == 0) break;
        const char* p = buffer.data();
        const char* stop = p + got;
        while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(stop - p))) {
            ++lines;
            p = static_cast<const char*>(found) + 1;
        }
    }
    ::close(fd);
    std::printf("%lld\n", static_cast<long long>(lines));
    return 0;
}

// The model's WyznaczTrajektorie on in-memory stores, as bench_model's BM_Simulation measures it: the
// table estimated from a generated series, `steps` steps, the median of `repetitions` runs. Prints
// nanoseconds per step.
int modelSimulation(std::int32_t steps, int repetitions) {
    markov::MemoryStores stores;
    markov::MemoryLines& observations = stores.Memo1;
    {
        std::mt19937 random(42);
        std::normal_distribution<double> change(0.0, 4.0);
        char text[markov::kMaxNumberTextLength];
        for (int i = 0; i < 100000; ++i)
            observations.append(std::string_view(text, markov::printNumberTo(text, change(random), '.')));
    }
    markov::MarkovModel model;
    model.bindStores(stores.view());
    model.setMaxTrajectoryLength(steps);
    model.KonwertujDane();
    model.EstymujPrawdopodobienstwa();
    model.seedRandom(1);
    model.LiczbaObserwacji = steps;
    std::vector<double> perStep;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        model.WyznaczTrajektorie();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        perStep.push_back(took.count() / steps);
    }
    std::sort(perStep.begin(), perStep.end());
    const double median = perStep[perStep.size() / 2];
    std::printf("%.2f\n", median);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return generate(std::atoll(argv[2]), argv[3]);
    if (mode == "generate-heavy" && argc == 4) return generateHeavyTailed(std::atoll(argv[2]), argv[3]);
    if (mode == "handloop" && argc == 3) return handLoop(argv[2]);
    if (mode == "memchr-count" && argc == 3) return memchrCount(argv[2]);
    if (mode == "model-simulation" && argc == 4)
        return modelSimulation(static_cast<std::int32_t>(std::atol(argv[2])), std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: bench_batch generate LINES FILE | generate-heavy LINES FILE | handloop FILE |"
                 " memchr-count FILE | model-simulation STEPS REPETITIONS\n");
    return 2;
}
