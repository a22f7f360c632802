#include "batch/byte_input.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "model/markov_error.h"

namespace markov::batch {

namespace {

// The calls that differ between the systems, each with the same meaning on both: -1 (errno set, EINTR
// to try again) for a failure, else what the POSIX call returns.
#ifdef _WIN32

// Binary: text mode would drop every CR and end the file at a Ctrl-Z byte. No inheritance by a child.
int openForReading(const std::string& name) {
    return ::_open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int standardInput() {
    ::_setmode(0, _O_BINARY);
    return 0;
}
void closeFile(int fd) {
    ::_close(fd);
}
// A file's kind, its size in 64 bits, which plain fstat cuts to 32 there, and its modification time.
bool fileStatus(int fd, bool& folder, std::int64_t& regularSize, std::int64_t& modified) {
    struct _stat64 status {};
    if (::_fstat64(fd, &status) != 0) return false;
    folder = (status.st_mode & _S_IFMT) == _S_IFDIR;
    regularSize = (status.st_mode & _S_IFMT) == _S_IFREG ? static_cast<std::int64_t>(status.st_size) : -1;
    modified = static_cast<std::int64_t>(status.st_mtime) * 1'000'000'000;
    return true;
}
std::int64_t readSome(int fd, char* buffer, std::size_t size) {
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}
// ReadFile at an offset of its own: no shared file position, so ranges read from several threads at once.
std::int64_t readAt(int fd, char* buffer, std::size_t size, std::int64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX)), &got, &at))
        return static_cast<std::int64_t>(got);
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
}

#else

// No controlling terminal taken over, nothing inherited by a child.
int openForReading(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}
int standardInput() {
    return STDIN_FILENO;
}
void closeFile(int fd) {
    ::close(fd);
}
bool fileStatus(int fd, bool& folder, std::int64_t& regularSize, std::int64_t& modified) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    folder = S_ISDIR(status.st_mode);
    regularSize = S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1;
    modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return true;
}
std::int64_t readSome(int fd, char* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}
std::int64_t readAt(int fd, char* buffer, std::size_t size, std::int64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

#endif

MarkovError changedWhileRead(const std::string& name) {
    return MarkovError("the file changed while it was read").inFile(name);
}

}  // namespace

FileInput::FileInput(const std::string& name) : name_(name) {
    if (name == "-") {
        fd_ = standardInput();
    } else {
        fd_ = openForReading(name);
        if (fd_ < 0) throw MarkovError::unableToOpen(name);
        owned_ = true;
    }
    bool folder = false;
    std::int64_t size = -1;
    if (!fileStatus(fd_, folder, size, modified_) || folder) {
        if (owned_) closeFile(fd_);
        throw MarkovError::unableToOpen(name);
    }
    // Standard input may stand anywhere in its file, where ranges from its start would read too much.
    if (owned_) regularSize_ = size;
}

FileInput::~FileInput() {
    if (owned_) closeFile(fd_);
}

std::size_t FileInput::read(char* buffer, std::size_t size) {
    for (;;) {
        const std::int64_t got = readSome(fd_, buffer, size);
        if (got > 0 || (got == 0 && size == 0)) {
            bytesRead_ += got;
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            // Fewer bytes than its size promised are not all of it, whatever its status says now.
            if (regularSize_ >= 0 && bytesRead_ < regularSize_) throw changedWhileRead(name_);
            checkUnchanged();
            return 0;
        }
        if (errno != EINTR) throw MarkovError::unableToOpen(name_);
    }
}

void FileInput::checkUnchanged() const {
    if (regularSize_ < 0) return;
    bool folder = false;
    std::int64_t size = -1;
    std::int64_t modified = 0;
    if (!fileStatus(fd_, folder, size, modified)) throw MarkovError::unableToOpen(name_);
    if (size != regularSize_ || modified != modified_) throw changedWhileRead(name_);
}

std::size_t FileRangeInput::read(char* buffer, std::size_t size) {
    const auto left = static_cast<std::size_t>(end_ - position_);
    size = std::min(size, left);
    if (size == 0) return 0;
    for (;;) {
        const std::int64_t got = readAt(file_.descriptor(), buffer, size, position_);
        if (got > 0) {
            position_ += got;
            return static_cast<std::size_t>(got);
        }
        // The file ends before the range: it shrank since it was opened.
        if (got == 0) throw changedWhileRead(file_.name());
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
