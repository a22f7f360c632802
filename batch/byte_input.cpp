#include "byte_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "markov_error.h"

namespace markov::batch {

FileInput::FileInput(const std::string& name) : name_(name) {
    if (name == "-") {
        fd_ = STDIN_FILENO;
    } else {
        // No controlling terminal taken over, nothing inherited by a child.
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) throw MarkovError::unableToOpen(name);
        owned_ = true;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
        if (owned_) ::close(fd_);
        throw MarkovError::unableToOpen(name);
    }
    // Standard input may stand anywhere in its file, where ranges from its start would read too much.
    if (S_ISREG(status.st_mode) && owned_) regularSize_ = static_cast<std::int64_t>(status.st_size);
}

FileInput::~FileInput() {
    if (owned_) ::close(fd_);
}

std::size_t FileInput::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw MarkovError::unableToOpen(name_);
    }
}

std::size_t FileRangeInput::read(char* buffer, std::size_t size) {
    const auto left = static_cast<std::size_t>(end_ - position_);
    size = std::min(size, left);
    if (size == 0) return 0;
    for (;;) {
        const ssize_t got = ::pread(file_.descriptor(), buffer, size, static_cast<off_t>(position_));
        if (got > 0) {
            position_ += got;
            return static_cast<std::size_t>(got);
        }
        // A regular file that shrank while being read ends where it now ends.
        if (got == 0) return 0;
        if (errno != EINTR) throw MarkovError::unableToOpen(file_.name());
    }
}

std::size_t TextInput::read(char* buffer, std::size_t size) {
    const std::size_t n = std::min({size, chunk_, text_.size()});
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return n;
}

std::string readAll(ByteInput& input, std::size_t limit, const std::string& tooLong) {
    std::string text;
    char block[1 << 14];
    while (text.size() <= limit) {
        const std::size_t got = input.read(block, std::min(sizeof block, limit + 1 - text.size()));
        if (got == 0) return text;
        text.append(block, got);
    }
    throw MarkovError(tooLong);
}

}  // namespace markov::batch
