#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace markov::batch {

// The standard streams' descriptors, named alike on every system.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Standard output and error carry the bytes as they are: on Windows their text mode would put a CR before
// every LF. Nothing to do elsewhere.
void binaryStandardStreams();

// Writes all of `text` to `fd`; false when the descriptor refuses bytes (the rest is lost then).
bool writeAll(int fd, std::string_view text);

// Buffered writing to a file descriptor: text goes out a block at a time, and flush() sends the rest, so
// that what a command produced before a failure is kept.
class Output {
  public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 16;

    explicit Output(int fd) : fd_(fd), buffer_(new char[kCapacity]) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) {
        if (held_ + text.size() > kCapacity) sendBuffer();
        if (text.size() > kCapacity) {
            send(text);
        } else {
            std::memcpy(buffer_.get() + held_, text.data(), text.size());
            held_ += text.size();
        }
    }
    // Lets `fill` write at most `maxBytes` (up to kCapacity) straight into the buffer; it returns how many
    // it wrote. Saves the copy of a text that is made only to be written.
    template <class Fill>
    void writeWith(std::size_t maxBytes, Fill&& fill) {
        if (held_ + maxBytes > kCapacity) sendBuffer();
        held_ += fill(buffer_.get() + held_);
    }
    // Throws MarkovError "Unable to write the output" when the descriptor refuses bytes; they are lost.
    void flush() { sendBuffer(); }

  private:
    void sendBuffer();
    void send(std::string_view text);

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t held_ = 0;
};

// A result that takes the name `name` only once it is whole: it is written to a temporary file beside
// `name` (same folder, so that the rename is atomic), which commit() renames over `name`. So a file of
// that name always holds a whole result or what it held before. The temporary file is removed when the
// object goes without a commit, and when SIGINT, SIGTERM or SIGHUP end the program (Ctrl+C on Windows):
// the handler does no more than unlink the path made before and end the program by the same signal. One
// at a time: the handler knows one path.
class OutputFile {
  public:
    // Creates the temporary file, exclusively under a new name, with the mode a new file gets; throws
    // MarkovError "Unable to create file ..." with the reason when it cannot.
    explicit OutputFile(std::string name);
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the result is written until the commit.
    int descriptor() const { return fd_; }
    // Puts what was written on disk and renames it over `name`. Throws MarkovError when either fails; the
    // temporary file is gone then, and `name` is as it was.
    void commit();

  private:
    void discard() noexcept;

    std::string name_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace markov::batch
