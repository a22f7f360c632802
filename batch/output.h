#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markov::batch {

// Buffered writing to a file descriptor: text goes out a block at a time, and flush() sends the rest, so
// that what a command produced before a failure is kept.
class Output {
  public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 16;

    explicit Output(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) {
        if (buffer_.size() + text.size() > kCapacity) sendBuffer();
        if (text.size() > kCapacity) {
            send(text);
        } else {
            buffer_.append(text);
        }
    }
    // Throws MarkovError "Unable to write the output" when the descriptor refuses bytes; they are lost.
    void flush() { sendBuffer(); }

  private:
    void sendBuffer();
    void send(std::string_view text);

    int fd_;
    std::string buffer_;
};

}  // namespace markov::batch
