#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace markov {

// Counts of every run of up to kLongestTuple consecutive lines by their states (0..9, 0 for a line that is
// no symbol), for the order of a chain up to kLongestTuple - 1. Only the longest runs are counted as the
// lines come, one increment a line; shorter ones follow from them and the series' last lines. Counts of
// consecutive parts merge into those of the whole, the runs across each boundary included.
class TupleCounts {
  public:
    static constexpr int kLongestTuple = 5;
    static constexpr int kKept = kLongestTuple - 1;  // lines kept at each end of a part

    TupleCounts();

    // Adds the next line by its state: 0..9.
    void add(std::int32_t state) {
        const std::uint32_t run = window_ * 10 + static_cast<std::uint32_t>(state);
        if (lines_ >= kKept) ++longest_[run];
        window_ = run % kWindowCodes;
        if (lines_ < kKept) first_[static_cast<std::size_t>(lines_)] = state;
        ++lines_;
    }

    // Appends the counts of the lines that directly follow these. Throws MarkovError "The counts are too
    // large to add" on int64 overflow, with these counts unchanged.
    void append(const TupleCounts& next);

    std::int64_t lines() const { return lines_; }

    // The counts of the runs of `length` (1..kLongestTuple) lines, indexed by the states written as the
    // digits of a decimal number (S4 R0 W1 is 156): 10^length entries.
    std::vector<std::int64_t> counts(int length) const;

    // The states of the first and of the last min(lines, kKept) lines, in order.
    std::vector<std::int32_t> firstStates() const;
    std::vector<std::int32_t> lastStates() const;

    // Counts read back from their written form: the longest runs by their code, the lines and the states
    // at both ends (as firstStates and lastStates give them). The caller has checked them.
    static TupleCounts restore(std::int64_t lines, const std::vector<std::int32_t>& first,
                               const std::vector<std::int32_t>& last,
                               const std::vector<std::int64_t>& longest);

  private:
    static constexpr std::uint32_t kWindowCodes = 10'000;  // 10^kKept

    std::vector<std::int64_t> longest_;  // 10^kLongestTuple counts of the longest runs
    std::int64_t lines_ = 0;
    std::uint32_t window_ = 0;  // the last kKept states as digits
    std::array<std::int32_t, kKept> first_{};
};

}  // namespace markov
