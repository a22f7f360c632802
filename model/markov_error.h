#pragma once

#include <stdexcept>
#include <string>

namespace markov {

// The one failure type of the analysis. Its message is the exact text the user sees in the error box.
class MarkovError : public std::runtime_error {
  public:
    explicit MarkovError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace markov
