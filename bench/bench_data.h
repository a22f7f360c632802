#pragma once

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "model/number_text.h"

namespace markov::bench {

// The process's peak resident set so far, in megabytes.
inline double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The observation text the benchmarks work on: the file named by MARKOV_BENCH_FILE, one observation per
// line, repeated or cut to `lines` lines; otherwise a deterministic series of changes of varied size.
inline std::string observationText(std::size_t lines) {
    std::string text;
    if (const char* path = std::getenv("MARKOV_BENCH_FILE"); path != nullptr && *path != '\0') {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        const std::string source = content.str();
        if (source.empty()) return text;
        std::size_t taken = 0;
        std::size_t position = 0;
        while (taken < lines) {
            std::size_t end = source.find('\n', position);
            if (end == std::string::npos) end = source.size();
            text.append(source, position, end - position);
            text.push_back('\n');
            ++taken;
            position = end + 1;
            if (position >= source.size()) position = 0;
        }
        return text;
    }
    std::mt19937 random(42);
    std::normal_distribution<double> change(0.0, 4.0);
    char buffer[kMaxNumberTextLength];
    text.reserve(lines * 7);
    // Two decimals, as observed changes are recorded (the sample file's "-1.82"): about six bytes a line.
    for (std::size_t i = 0; i < lines; ++i) {
        text.append(buffer, printNumberTo(buffer, std::round(change(random) * 100.0) / 100.0, '.'));
        text.push_back('\n');
    }
    return text;
}

}  // namespace markov::bench
