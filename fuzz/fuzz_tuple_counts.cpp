// Any series of states counted as runs of up to five: each length's counts are those of a plain count of
// the runs in the series, the parts cut anywhere merge into the whole, the ends are the series' first and
// last lines, and counts restored from the longest runs and the ends are the same counts.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "model/tuple_counts.h"

using markov::TupleCounts;
using markov::fuzz::check;

namespace {

// Runs of `length` consecutive states, by their states as the digits of a decimal number.
std::vector<std::int64_t> plainCounts(const std::vector<std::int32_t>& states, int length) {
    std::size_t codes = 1;
    for (int k = 0; k < length; ++k)
        codes *= 10;
    std::vector<std::int64_t> counts(codes);
    for (std::size_t p = 0; p + static_cast<std::size_t>(length) <= states.size(); ++p) {
        std::size_t code = 0;
        for (int k = 0; k < length; ++k)
            code = code * 10 + static_cast<std::size_t>(states[p + static_cast<std::size_t>(k)]);
        ++counts[code];
    }
    return counts;
}

TupleCounts countOf(const std::vector<std::int32_t>& states, std::size_t begin, std::size_t end) {
    TupleCounts counts;
    for (std::size_t p = begin; p < end; ++p)
        counts.add(states[p]);
    return counts;
}

// The longest runs and the ends hold all the counts: the shorter runs follow from them, as the whole's
// are checked to.
bool same(const TupleCounts& a, const TupleCounts& b) {
    return a.lines() == b.lines() && a.firstStates() == b.firstStates() && a.lastStates() == b.lastStates() &&
           a.counts(TupleCounts::kLongestTuple) == b.counts(TupleCounts::kLongestTuple);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<std::int32_t> states;
    for (std::size_t p = 2; p < size; ++p)
        states.push_back(data[p] % 10);
    const std::size_t n = states.size();

    const TupleCounts whole = countOf(states, 0, n);
    check(whole.lines() == static_cast<std::int64_t>(n));
    for (int length = 1; length <= TupleCounts::kLongestTuple; ++length)
        check(whole.counts(length) == plainCounts(states, length));
    const auto kept = static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, TupleCounts::kKept));
    check(whole.firstStates() == std::vector<std::int32_t>(states.begin(), states.begin() + kept));
    check(whole.lastStates() == std::vector<std::int32_t>(states.end() - kept, states.end()));

    // Three parts cut where the first two bytes say, short ones and empty ones included.
    const std::size_t first = std::min<std::size_t>(data[0], n);
    const std::size_t second = std::min<std::size_t>(first + data[1], n);
    TupleCounts merged = countOf(states, 0, first);
    merged.append(countOf(states, first, second));
    merged.append(countOf(states, second, n));
    check(same(merged, whole));

    const TupleCounts restored = TupleCounts::restore(whole.lines(), whole.firstStates(), whole.lastStates(),
                                                      whole.counts(TupleCounts::kLongestTuple));
    check(same(restored, whole));
    return 0;
}
