#include "batch/output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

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

void Output::send(std::string_view text) {
    if (!writeAll(fd_, text)) throw MarkovError("Unable to write the output");
}

}  // namespace markov::batch
