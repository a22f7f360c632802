#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"

namespace markov::fuzz {

// A file in memory that the commands open by its name: a regular file, so its size is known and it can
// be read in ranges, with nothing left on disk.
class MemoryFile {
  public:
    explicit MemoryFile(std::string_view bytes = {}) : fd_(memfd_create("fuzz", 0)) {
        check(fd_ >= 0);
        append(bytes);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void append(std::string_view bytes) const {
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t sent = write(fd_, bytes.data() + written, bytes.size() - written);
            check(sent > 0);
            written += static_cast<std::size_t>(sent);
        }
    }
    int descriptor() const { return fd_; }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }
    std::string text() const {
        struct stat status {};
        check(fstat(fd_, &status) == 0);
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        check(pread(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
        return bytes;
    }

  private:
    int fd_;
};

}  // namespace markov::fuzz
