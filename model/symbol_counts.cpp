/*
 * Tallies in one pass, made by the constructor, how often given texts have a following line and
 * which given text follows. Each distinct text gets an index in order of first appearance. Lookups
 * turn a text into that index and read a flat array, so the list is never scanned again; an
 * unknown text yields 0.
 */
#include "symbol_counts.h"

#include <algorithm>

namespace markov::detail {

namespace {

// The first byte is the high one: "AB" gives 0x4142, 16706. Without the unsigned casts, a byte
// above 0x7F could become a huge index where char is signed.
constexpr std::size_t twoByteKey(std::string_view text) {
    return static_cast<std::size_t>(static_cast<unsigned char>(text[0])) << 8 |
           static_cast<unsigned char>(text[1]);
}

}  // namespace

SymbolCounts::SymbolCounts(const std::vector<std::string>& texts, const LineList& lines)
    : twoByteIndex_(1 << 16, -1) {
    for (const std::string& text : texts) {
        if (std::find(keys_.begin(), keys_.end(), text) != keys_.end()) continue;
        if (text.size() == 2) {
            twoByteIndex_[twoByteKey(text)] = static_cast<std::int16_t>(keys_.size());
        } else {
            otherKeys_.push_back(keys_.size());
        }
        keys_.push_back(text);
    }
    const std::size_t k = keys_.size();
    singles_.assign(k, 0);
    pairs_.assign(k * k, 0);

    const std::size_t n = lines.count();
    if (n < 2) return;
    int previous = indexOf(lines.line(0));
    for (std::size_t p = 1; p < n; ++p) {
        const int current = indexOf(lines.line(p));
        // Line p - 1 is counted only once line p exists, so the last line is never a predecessor;
        // an unknown line p still counts towards its singles.
        if (previous >= 0) {
            ++singles_[static_cast<std::size_t>(previous)];
            if (current >= 0)
                ++pairs_[static_cast<std::size_t>(previous) * k + static_cast<std::size_t>(current)];
        }
        previous = current;
    }
}

int SymbolCounts::indexOf(std::string_view text) const {
    if (text.size() == 2) return twoByteIndex_[twoByteKey(text)];
    for (const std::size_t i : otherKeys_) {
        if (keys_[i] == text) return static_cast<int>(i);
    }
    return -1;
}

std::int64_t SymbolCounts::singles(std::string_view a) const {
    const int i = indexOf(a);
    return i < 0 ? 0 : singles_[static_cast<std::size_t>(i)];
}

std::int64_t SymbolCounts::pairs(std::string_view a, std::string_view b) const {
    const int i = indexOf(a);
    const int j = indexOf(b);
    if (i < 0 || j < 0) return 0;
    return pairs_[static_cast<std::size_t>(i) * keys_.size() + static_cast<std::size_t>(j)];
}

}  // namespace markov::detail
