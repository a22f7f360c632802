#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace markov::batch {

// A source of bytes read front to back: a file, a byte range of one, standard input, or text in memory.
class ByteInput {
  public:
    virtual ~ByteInput() = default;
    // Reads up to `size` bytes into `buffer` and returns how many; 0 only at the end. Throws MarkovError
    // "Unable to open file \"<name>\"" when reading fails, as the window's load does.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// A file opened for reading, or standard input for the name "-". Any kind of file that reads as a stream
// is taken (a pipe, a terminal, a process substitution); a folder is refused.
class FileInput : public ByteInput {
  public:
    // Throws MarkovError "Unable to open file \"<name>\"" when the file cannot be opened or is a folder.
    explicit FileInput(const std::string& name);
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    std::size_t read(char* buffer, std::size_t size) override;

    // The file's size if it is a regular file opened by name, else -1: only then can it be read in ranges.
    std::int64_t regularSize() const { return regularSize_; }
    // For a regular file opened by name, throws a MarkovError naming it when its size or modification
    // time is no longer what it was when it was opened: what was read may be of neither version. Streams
    // have no size to compare.
    void checkUnchanged() const;
    int descriptor() const { return fd_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    std::int64_t regularSize_ = -1;
    std::int64_t modified_ = 0;   // nanoseconds, as the system gives them
    std::int64_t bytesRead_ = 0;  // by read(), which at its end compares them with the size
};

// Bytes [begin, end) of a regular file, read at their offset (pread; ReadFile on Windows) so that several
// ranges of one descriptor can be read at once from different threads. A file that ends before `end`
// has shrunk since it was opened: that throws the MarkovError of FileInput::checkUnchanged. The caller
// checks the file once all its ranges are read, since a range never sees a file that grew.
class FileRangeInput : public ByteInput {
  public:
    FileRangeInput(const FileInput& file, std::int64_t begin, std::int64_t end)
        : file_(file), position_(begin), end_(end) {}
    std::size_t read(char* buffer, std::size_t size) override;

  private:
    const FileInput& file_;
    std::int64_t position_;
    std::int64_t end_;
};

// Text held in memory, handed out at most `chunk` bytes per read so tests can cut it anywhere.
class TextInput : public ByteInput {
  public:
    explicit TextInput(std::string_view text, std::size_t chunk = static_cast<std::size_t>(-1))
        : text_(text), chunk_(chunk) {}
    std::size_t read(char* buffer, std::size_t size) override;

  private:
    std::string_view text_;
    std::size_t chunk_;
};

// All of `input`, or a MarkovError `tooLong` when it holds more than `limit` bytes; reads at most
// limit + 1 bytes, so an endless input cannot make it grow.
std::string readAll(ByteInput& input, std::size_t limit, const std::string& tooLong);

}  // namespace markov::batch
