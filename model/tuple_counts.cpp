/*
 * Derives counts of short runs of lines from those of the longest runs, and joins the counts of
 * consecutive parts. A run is coded as a decimal number with one digit per state, which makes
 * dropping or adding a line a matter of dividing, multiplying or taking a remainder. The states
 * kept at both ends of a part supply what the longest runs cannot tell: the runs cut off by the
 * end of the series and those that span a boundary.
 */
#include "model/tuple_counts.h"

#include <algorithm>
#include <cstddef>

#include "model/markov_error.h"

namespace markov {

namespace {

std::size_t codes(int length) {
    std::size_t result = 1;
    for (int i = 0; i < length; ++i)
        result *= 10;
    return result;
}

// The code of the last `length` states of a window of kKept states.
std::uint32_t lastOf(std::uint32_t window, int length) {
    // The remainder keeps the low digits, which are the latest lines: window 1234 with length 2
    // gives 34.
    return window % static_cast<std::uint32_t>(codes(length));
}

}  // namespace

TupleCounts::TupleCounts() : longest_(codes(kLongestTuple), 0) {}

std::vector<std::int32_t> TupleCounts::firstStates() const {
    const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(lines_, kKept));
    return {first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(kept)};
}

std::vector<std::int32_t> TupleCounts::lastStates() const {
    const auto kept = static_cast<int>(std::min<std::int64_t>(lines_, kKept));
    std::vector<std::int32_t> states(static_cast<std::size_t>(kept));
    std::uint32_t window = window_;
    // Digits come off latest first, so the vector is filled from the back. Stopping after `kept`
    // digits leaves out the leading zeros of a short series, which would look like lines of state
    // 0.
    for (int i = kept - 1; i >= 0; --i) {
        states[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(window % 10);
        window /= 10;
    }
    return states;
}

std::vector<std::int64_t> TupleCounts::counts(int length) const {
    std::vector<std::int64_t> longer = longest_;
    // A run of k lines is followed by a line, and so starts a run of k + 1, unless it ends the series.
    for (int k = kLongestTuple - 1; k >= std::max(length, 1); --k) {
        std::vector<std::int64_t> shorter(codes(k), 0);
        for (std::size_t code = 0; code < shorter.size(); ++code) {
            std::int64_t sum = 0;
            // The ten extensions of a run are neighbours: run 12 sums the entries 120 to 129.
            for (std::size_t next = 0; next < 10; ++next)
                sum += longer[code * 10 + next];
            shorter[code] = sum;
        }
        if (lines_ >= k) ++shorter[lastOf(window_, k)];
        longer = std::move(shorter);
    }
    return longer;
}

void TupleCounts::append(const TupleCounts& next) {
    std::vector<std::int64_t> merged = longest_;
    for (std::size_t code = 0; code < merged.size(); ++code) {
        if (__builtin_add_overflow(merged[code], next.longest_[code], &merged[code]))
            throw MarkovError("The counts are too large to add");
    }
    // The runs that start in this part and end in the next.
    std::vector<std::int32_t> joined = lastStates();
    const std::size_t tail = joined.size();
    for (const std::int32_t state : next.firstStates())
        joined.push_back(state);
    for (std::size_t start = 0; start < tail; ++start) {
        const std::size_t end = start + kLongestTuple;
        // A run needs all its lines among the joined ones. With 4 lines kept here and 2 in the
        // next part, starts 0 and 1 give runs across the boundary, while start 2 would need a
        // seventh line.
        if (end <= tail || end > joined.size()) continue;
        std::size_t code = 0;
        for (std::size_t i = start; i < end; ++i)
            code = code * 10 + static_cast<std::size_t>(joined[i]);
        if (merged[code] == INT64_MAX) throw MarkovError("The counts are too large to add");
        ++merged[code];
    }
    std::int64_t lines = 0;
    if (__builtin_add_overflow(lines_, next.lines_, &lines))
        throw MarkovError("The counts are too large to add");

    // The ends of the whole: the first lines of this part then of the next, the last of both likewise.
    std::vector<std::int32_t> first = firstStates();
    for (const std::int32_t state : next.firstStates())
        first.push_back(state);
    // This is the first write to a member. The overflow checks are all behind it, so a MarkovError
    // leaves this part unchanged.
    for (std::size_t i = 0; i < first.size() && i < first_.size(); ++i)
        first_[i] = first[i];
    std::uint32_t window = window_;
    // A next part of at least kKept lines fills the window alone. A shorter one is wholly given by
    // its first states, which push older digits out: window 1234 followed by state 5 becomes 2345.
    std::vector<std::int32_t> last = next.lines_ >= kKept ? next.lastStates() : next.firstStates();
    if (next.lines_ >= kKept) window = 0;
    for (const std::int32_t state : last)
        window = (window * 10 + static_cast<std::uint32_t>(state)) % kWindowCodes;
    longest_ = std::move(merged);
    lines_ = lines;
    window_ = window;
}

TupleCounts TupleCounts::restore(std::int64_t lines, const std::vector<std::int32_t>& first,
                                 const std::vector<std::int32_t>& last,
                                 const std::vector<std::int64_t>& longest) {
    TupleCounts counts;
    counts.lines_ = lines;
    for (std::size_t i = 0; i < first.size() && i < counts.first_.size(); ++i)
        counts.first_[i] = first[i];
    for (const std::int32_t state : last)
        counts.window_ = counts.window_ * 10 + static_cast<std::uint32_t>(state);
    counts.window_ %= kWindowCodes;
    // The copy is bounded by the shorter of the two vectors; entries without a given count stay 0.
    std::copy_n(longest.begin(), std::min(longest.size(), counts.longest_.size()), counts.longest_.begin());
    return counts;
}

}  // namespace markov
