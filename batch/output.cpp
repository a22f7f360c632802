#include "output.h"

#include <unistd.h>

#include <cerrno>

#include "markov_error.h"

namespace markov::batch {

void Output::sendBuffer() {
    try {
        send(buffer_);
    } catch (...) {
        buffer_.clear();
        throw;
    }
    buffer_.clear();
}

void Output::send(std::string_view text) {
    while (!text.empty()) {
        const ssize_t sent = ::write(fd_, text.data(), text.size());
        if (sent < 0) {
            if (errno == EINTR) continue;
            throw MarkovError("Unable to write the output");
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace markov::batch
