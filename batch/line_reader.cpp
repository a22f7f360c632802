#include "batch/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "model/file_text.h"
#include "model/line_rule.h"

namespace markov::batch {

namespace {

constexpr std::size_t kByteOrderMarkSize = 3;

}  // namespace

LineReader::LineReader(ByteInput& input, bool atStreamStart, std::size_t blockSize, std::size_t maxLineBytes)
    : input_(input),
      blockSize_(blockSize == 0 ? 1 : blockSize),
      maxLineBytes_(maxLineBytes),
      buffer_(maxLineBytes_ + 1 + blockSize_ + kReadAhead),
      markChecked_(!atStreamStart) {}

bool LineReader::nextSlow(std::string_view& line) {
    if (!markChecked_) {
        while (end_ < kByteOrderMarkSize && !atEnd_)
            refill();
        const std::string_view held(buffer_.data(), end_);
        begin_ = scan_ = held.size() - withoutByteOrderMark(held).size();
        markChecked_ = true;
    }
    for (;;) {
        const char* data = buffer_.data();
        std::size_t p = scan_;
        while ((p = findControl(data, p, end_)) < end_) {
            if (isLineEnd(data[p])) {
                // Whether an LF follows a CR at the end of the held bytes is in the next block.
                if (data[p] == '\r' && p + 1 == end_ && !atEnd_) break;
                const std::string_view held(data, end_);
                return emit(line, p, p + lineEndLength(held, p));
            }
            ++p;
        }
        scan_ = p;
        if (atEnd_) {
            if (begin_ < end_ || cutting_) return emit(line, end_, end_);
            overlong_ = false;
            return false;
        }
        refill();
    }
}

void LineReader::refill() {
    // Bytes before scan_ hold no line end; past the limit they are dropped, keeping the one CR that may
    // wait for its LF.
    if (scan_ - begin_ > maxLineBytes_) {
        cutting_ = true;
        begin_ = scan_;
    }
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
        scan_ -= begin_;
        begin_ = 0;
        end_ = kept;
    }
    const std::size_t got = input_.read(buffer_.data() + end_, buffer_.size() - kReadAhead - end_);
    if (got == 0) atEnd_ = true;
    end_ += got;
}

std::string windowText(std::string_view rawLine) {
    std::string text;
    text.reserve(rawLine.size());
    appendRepairedUtf8(rawLine, text);
    return text;
}

}  // namespace markov::batch
