// Helpers of the changes benchmark (run_changes_bench.sh): a generator of a price export, and the two
// references markov-batch changes is held to: a memchr count of the file's newlines and libcsv's own parse
// of it with callbacks that do nothing, read as markov-batch reads it.
#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;

// Writes `rows` rows of a daily price export after its header, CR LF as spreadsheets write it: a date,
// open, high, low and close with 2 to 6 decimals (as many for every level of a row, drawn per row), and a
// volume with thousands separators, quoted, one row in eight. The dates are quoted one row in sixteen.
int generate(std::int64_t rows, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    std::mt19937_64 random(11);
    std::normal_distribution<double> step(0.0, 0.01);
    std::uniform_int_distribution<int> decimals(2, 6);
    std::uniform_int_distribution<int> volume(1000, 9999999);
    std::string block = "Date,Open,High,Low,Close,Volume\r\n";
    double close = 1628.75;
    char text[64];
    const auto level = [&](double x, int places) {
        block.append(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, places).ptr);
    };
    for (std::int64_t i = 0; i < rows; ++i) {
        const int places = decimals(random);
        const double open = close;
        // Pulled back towards the first close, so that 10^7 days stay far from 0 and from huge prices.
        close = open * std::exp(0.001 * std::log(1628.75 / open) + step(random));
        const double spread = std::fabs(step(random)) * open;
        const bool quotedDate = i % 16 == 0;
        if (quotedDate) block += '"';
        const std::int64_t day = i % 28 + 1;
        const std::int64_t month = i / 28 % 12 + 1;
        const std::int64_t year = 1990 + i / 336;
        block.append(text, static_cast<std::size_t>(std::snprintf(
                               text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                               static_cast<long long>(month), static_cast<long long>(day))));
        if (quotedDate) block += '"';
        block += ',';
        level(open, places);
        block += ',';
        level(std::max(open, close) + spread, places);
        block += ',';
        level(std::min(open, close) - spread, places);
        block += ',';
        level(close, places);
        block += ',';
        const int shares = volume(random);
        if (i % 8 == 0) {
            block.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "\"%d,%03d,%03d\"",
                                                                      shares / 1000000, shares / 1000 % 1000,
                                                                      shares % 1000)));
        } else {
            block.append(text, std::to_chars(text, text + sizeof text, shares).ptr);
        }
        block += "\r\n";
        if (block.size() > (std::size_t{1} << 20)) {
            std::fwrite(block.data(), 1, block.size(), file);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}

// Reads the file in blocks of the size markov-batch reads, handing each to `take`.
template <class Take>
int readBlocks(const char* path, Take&& take) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 1;
    std::vector<char> block(kBlock);
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) return 1;
        if (got == 0) break;
        if (!take(block.data(), static_cast<std::size_t>(got))) return 1;
    }
    ::close(fd);
    return 0;
}

// Prints the number of newlines, found by memchr.
int countNewlines(const char* path) {
    std::int64_t count = 0;
    const int status = readBlocks(path, [&](const char* data, std::size_t size) {
        const char* const end = data + size;
        while (const void* found = std::memchr(data, '\n', static_cast<std::size_t>(end - data))) {
            ++count;
            data = static_cast<const char*>(found) + 1;
        }
        return true;
    });
    std::printf("%lld\n", static_cast<long long>(count));
    return status;
}

// Parses the file with libcsv under the options and block size markov-batch gives it, callbacks that do
// nothing but count, and prints the number of rows reported.
int parseWithLibcsv(const char* path) {
    csv_parser parser{};
    if (csv_init(&parser, CSV_REPALL_NL | CSV_APPEND_NULL) != 0) return 1;
    csv_set_blk_size(&parser, kBlock);
    std::int64_t rows = 0;
    const auto onField = [](void*, std::size_t, void*) {};
    const auto onRow = [](int, void* count) { ++*static_cast<std::int64_t*>(count); };
    int status = readBlocks(path, [&](const char* data, std::size_t size) {
        return csv_parse(&parser, data, size, onField, onRow, &rows) == size;
    });
    csv_fini(&parser, onField, onRow, &rows);
    csv_free(&parser);
    std::printf("%lld\n", static_cast<long long>(rows));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return generate(std::atoll(argv[2]), argv[3]);
    if (mode == "newlines" && argc == 3) return countNewlines(argv[2]);
    if (mode == "libcsv" && argc == 3) return parseWithLibcsv(argv[2]);
    std::fprintf(stderr, "usage: bench_changes generate ROWS FILE | newlines FILE | libcsv FILE\n");
    return 2;
}
