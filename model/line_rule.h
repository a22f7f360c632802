#pragma once

#include <cstddef>
#include <string_view>

namespace markov {

// The one line rule of the program: CR LF, a lone LF and a lone CR each end a line, and a final line end
// starts no empty last line.

constexpr bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// How many bytes the line end at `text[at]` takes: 2 for CR LF, else 1.
constexpr std::size_t lineEndLength(std::string_view text, std::size_t at) {
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// Calls `onLine` with each line of `text`, without its line end. Empty text has no lines.
template <class OnLine>
void forEachLine(std::string_view text, OnLine&& onLine) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i])) continue;
        onLine(text.substr(start, i - start));
        i += lineEndLength(text, i) - 1;
        start = i + 1;
    }
    if (start < text.size()) onLine(text.substr(start));
}

}  // namespace markov
