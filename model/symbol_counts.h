#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_store.h"

namespace markov::detail {

// Successor counts of a fixed set of texts over a list of lines, taken in one pass: how often each text
// stands at a position with a successor, and how often each text is directly followed by each other one.
// Equal to scanning the list once per pair, because the list does not change while the counts are used.
class SymbolCounts {
  public:
    // `texts` are the texts to count; duplicates share one entry.
    SymbolCounts(const std::vector<std::string>& texts, const LineList& lines);

    // Positions p <= n - 2 whose line is `a`.
    std::int64_t singles(std::string_view a) const;
    // Positions p <= n - 2 whose line is `a` and whose next line is `b`.
    std::int64_t pairs(std::string_view a, std::string_view b) const;

  private:
    int indexOf(std::string_view text) const;

    std::vector<std::string> keys_;
    std::vector<std::int16_t> twoByteIndex_;  // index of each two-byte key by its bytes, or -1
    std::vector<std::size_t> otherKeys_;      // keys of any other length
    std::vector<std::int64_t> singles_;
    std::vector<std::int64_t> pairs_;  // keys_.size() squared, row-major by predecessor
};

}  // namespace markov::detail
