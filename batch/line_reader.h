#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"

namespace markov::batch {

// The lines of a byte stream as the window makes them of a loaded file: a byte-order mark at the start of
// the stream dropped, and the program's line rule (line_rule.h). Reads a block at a time and holds at most
// one block and one line, whatever the stream's size.
class LineReader {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    // Longer lines cannot be numbers or symbols, so their bytes are not kept.
    static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 16;

    // `atStreamStart` says whether a leading byte-order mark is the stream's (dropped) or inside it.
    explicit LineReader(ByteInput& input, bool atStreamStart = true, std::size_t blockSize = kBlockSize,
                        std::size_t maxLineBytes = kMaxLineBytes);

    // The next line, its bytes as they stand in the stream (not decoded as UTF-8), without its line end;
    // valid until the next call. False at the end. A line longer than the limit comes with empty bytes
    // and overlong() true. Throws what the input throws.
    bool next(std::string_view& line) {
        // Inline, the common case: an LF among the held bytes ends the line.
        if (markChecked_) {
            const std::size_t p = findControl(buffer_.data(), scan_, end_);
            if (p < end_ && buffer_[p] == '\n') return emit(line, p, p + 1);
        }
        return nextSlow(line);
    }
    // Calls `each(line)` with every line next() would give, in order, overlong() and lineNumber() those
    // of the line during the call. The common case, an LF among the held bytes ending a line within the
    // limit, runs with the line's start in a register: next() keeps it in the reader, and each line's
    // search would wait for the store of the last.
    template <class Each>
    void forEachLine(Each&& each) {
        std::string_view line;
        for (;;) {
            if (markChecked_ && begin_ == scan_) {
                const char* const data = buffer_.data();
                const std::size_t end = end_;
                const std::size_t maxLine = maxLineBytes_;
                std::size_t begin = begin_;
                std::int64_t number = lineNumber_;
                overlong_ = false;
                for (;;) {
                    const std::size_t p = findControl(data, begin, end);
                    if (p >= end || data[p] != '\n' || p - begin > maxLine) break;
                    lineNumber_ = ++number;
                    each(std::string_view(data + begin, p - begin));
                    begin = p + 1;
                }
                begin_ = scan_ = begin;
            }
            if (!nextSlow(line)) return;
            each(line);
        }
    }

    bool overlong() const { return overlong_; }
    // 1 for the first line returned, and so on.
    std::int64_t lineNumber() const { return lineNumber_; }

    // Readable bytes after every line returned (the line-end search and the number parse read ahead).
    static constexpr std::size_t kReadAhead = 16;

  private:
    // The first position from `p` on whose byte is at most '\r' (both line ends are), or `end`. Looks at
    // eight bytes at once: a byte below 14 is one whose subtraction borrows into its top bit while that
    // bit was clear, and the lowest such byte is exact. May read up to seven bytes past `end`.
    static std::size_t findControl(const char* data, std::size_t p, std::size_t end) {
        static_assert(std::endian::native == std::endian::little, "the lowest flagged byte comes first");
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        while (p < end) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + p, sizeof word);
            const std::uint64_t flagged = (word - kOnes * 14) & ~word & (kOnes * 0x80);
            if (flagged != 0)
                return std::min(end, p + static_cast<std::size_t>(std::countr_zero(flagged) / 8));
            p += sizeof word;
        }
        return end;
    }

    bool nextSlow(std::string_view& line);

    bool emit(std::string_view& line, std::size_t lineEnd, std::size_t nextBegin) {
        overlong_ = cutting_ || lineEnd - begin_ > maxLineBytes_;
        line = overlong_ ? std::string_view() : std::string_view(buffer_.data() + begin_, lineEnd - begin_);
        cutting_ = false;
        begin_ = scan_ = nextBegin;
        ++lineNumber_;
        return true;
    }
    void refill();

    ByteInput& input_;
    std::size_t blockSize_;
    std::size_t maxLineBytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first byte of the current line
    std::size_t scan_ = 0;   // first byte not yet looked at
    std::size_t end_ = 0;    // bytes held
    bool atEnd_ = false;
    bool markChecked_;
    bool cutting_ = false;  // the current line outgrew the limit and its bytes are being dropped
    bool overlong_ = false;
    std::int64_t lineNumber_ = 0;
};

// A line's text as the window holds it: the bytes decoded as a loaded file is (each invalid UTF-8
// sequence one '?'), a byte-order mark inside the stream kept as the character it is.
std::string windowText(std::string_view rawLine);

}  // namespace markov::batch
