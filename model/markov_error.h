#pragma once

#include <stdexcept>
#include <string>

namespace markov {

// The one failure type of the analysis. Its message is the exact text the user sees in the error box;
// message() keeps all of it, where what() ends at the first NUL that a quoted input may hold.
class MarkovError : public std::runtime_error {
public:
    explicit MarkovError(const std::string& message) : std::runtime_error(message), message_(message) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace markov
