#include "output.h"

#include <unistd.h>

#include <cerrno>

#include "markov_error.h"

namespace markov::batch {

void Output::sendBuffer() {
    const std::string_view pending(buffer_.get(), held_);
    held_ = 0;
    send(pending);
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
