#include "batch/output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "model/markov_error.h"

namespace markov::batch {

namespace {

// write(2), the one call that differs between the systems.
std::int64_t writeSome(int fd, std::string_view text) {
#ifdef _WIN32
    return ::_write(fd, text.data(), static_cast<unsigned>(std::min<std::size_t>(text.size(), INT_MAX)));
#else
    return ::write(fd, text.data(), text.size());
#endif
}

// The temporary file of the OutputFile that is being written, for the signal handler; null when none.
std::atomic<const char*> gTemporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads it");

#ifdef _WIN32
constexpr int kEndingSignals[] = {SIGINT};
#else
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

bool removeFile(const char* path) {
#ifdef _WIN32
    return ::DeleteFileA(path) != 0;
#else
    return ::unlink(path) == 0;
#endif
}

// Async-signal-safe: unlinks the path made before the signal, then ends the program by the signal's
// default action, so that the caller sees the program stopped by it.
extern "C" void removeTemporaryAndStop(int signal) {
    if (const char* path = gTemporary.load()) removeFile(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Once per program; a signal that the program was started to ignore stays ignored.
void installSignalHandlers() {
    static const bool installed = [] {
        for (const int signal : kEndingSignals)
            if (std::signal(signal, removeTemporaryAndStop) == SIG_IGN) std::signal(signal, SIG_IGN);
        return true;
    }();
    (void)installed;
}

// The signals that end the program held back while the temporary file exists but the handler does not
// know it yet. Nothing to hold on Windows, where Ctrl+C's handler runs on a thread of its own.
class HeldSignals {
  public:
#ifdef _WIN32
    HeldSignals() {}  // user-provided, so that one that holds nothing is not taken for unused
#else
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals)
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~HeldSignals() {
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

  private:
    sigset_t before_;
#endif
};

// A file that did not exist, open for writing; fd -1 when it cannot be made.
struct Created {
    int fd = -1;
    bool existed = false;   // the name is taken: another one may do
    bool noFolder = false;  // the folder it would be in does not exist
    std::string reason;
};

Created createNew(const std::string& path) {
    Created created;
#ifdef _WIN32
    // Shared for deletion, so that Ctrl+C's handler can remove it while it is open.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        created.existed = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        created.noFolder = error == ERROR_PATH_NOT_FOUND;
        created.reason = std::system_category().message(static_cast<int>(error));
        return created;
    }
    created.fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), 0);
    ::_setmode(created.fd, _O_BINARY);
#else
    // 0666 less the umask: the mode a new file gets.
    created.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created.fd < 0) {
        created.existed = errno == EEXIST;
        created.noFolder = errno == ENOENT;
        created.reason = std::generic_category().message(errno);
    }
#endif
    return created;
}

bool syncAndClose(int fd) {
#ifdef _WIN32
    const bool synced = ::_commit(fd) == 0;
    return ::_close(fd) == 0 && synced;
#else
    // A file system that cannot sync (EINVAL) still has the bytes.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && synced;
#endif
}

void closeFile(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

// Replaces `to` by `from` at once; "" or the reason it could not.
std::string renameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return std::system_category().message(static_cast<int>(::GetLastError()));
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) return {};
    return std::generic_category().message(errno);
#endif
}

// Where the last part of a file's name starts: after its last separator, or at 0.
std::size_t baseNameStart(const std::string& name) {
#ifdef _WIN32
    const std::size_t separator = name.find_last_of("/\\:");
#else
    const std::size_t separator = name.find_last_of('/');
#endif
    return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

void binaryStandardStreams() {
#ifdef _WIN32
    ::_setmode(kStandardOutput, _O_BINARY);
    ::_setmode(kStandardError, _O_BINARY);
#endif
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const std::int64_t sent = writeSome(fd, text);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void Output::sendBuffer() {
    const std::string_view pending(buffer_.get(), held_);
    held_ = 0;
    send(pending);
}

OutputFile::OutputFile(std::string name) : name_(std::move(name)) {
    const auto failure = [this](const std::string& reason) {
        return MarkovError("Unable to create file \"" + name_ + "\": " + reason);
    };
    std::error_code ignored;
    if (std::filesystem::is_directory(name_, ignored)) throw failure("it is a folder");
    const std::size_t base = baseNameStart(name_);
    installSignalHandlers();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        std::string temporary = name_.substr(0, base) + "." + name_.substr(base) + suffix;
        const HeldSignals held;
        const Created created = createNew(temporary);
        if (created.fd >= 0) {
            fd_ = created.fd;
            temporary_ = std::move(temporary);
            gTemporary.store(temporary_.c_str());
            return;
        }
        if (created.noFolder) {
            const std::string folder = base <= 1 ? name_.substr(0, base) : name_.substr(0, base - 1);
            throw failure("the folder \"" + folder + "\" does not exist");
        }
        if (!created.existed) throw failure(created.reason);
    }
    throw failure("no free name for a temporary file beside it");
}

void OutputFile::commit() {
    const bool written = syncAndClose(fd_);
    fd_ = -1;
    if (!written) {
        discard();
        throw MarkovError("Unable to write the output");
    }
    if (const std::string reason = renameOver(temporary_, name_); !reason.empty()) {
        discard();
        throw MarkovError("Unable to replace file \"" + name_ + "\": " + reason);
    }
    // A signal from here on finds the temporary name gone: unlinking it does nothing.
    gTemporary.store(nullptr);
    temporary_.clear();
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) closeFile(fd_);
    fd_ = -1;
    if (temporary_.empty()) return;
    removeFile(temporary_.c_str());
    gTemporary.store(nullptr);
    temporary_.clear();
}

void Output::send(std::string_view text) {
    if (!writeAll(fd_, text)) throw MarkovError("Unable to write the output");
}

}  // namespace markov::batch
