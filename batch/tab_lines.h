#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "markov_error.h"

namespace markov::batch {

// Fails the reading of a text format at its line `lineNumber` (from 1): "line N: <what>".
[[noreturn]] inline void refuseLine(std::size_t lineNumber, const std::string& what) {
    throw MarkovError("line " + std::to_string(lineNumber) + ": " + what);
}

// The fields of a tab-separated line; a line without a tab is one field.
inline std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace markov::batch
