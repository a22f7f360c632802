#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace markov {

// What kind of failure a MarkovError is, so that callers tell failures apart without reading messages.
enum class FailureKind {
    Other,       // a refused text, an invalid operation, a limit
    CannotOpen,  // a file that cannot be opened or read; its message names it
    AtLine,      // a failure at a known line of an input
};

// The one failure type of the analysis. Its message is the exact text the user sees in the error box,
// without the full stop; message() keeps all of it, where what() ends at the first NUL that a quoted
// input may hold. A failure can say where it happened: at a line, in a file.
class MarkovError : public std::runtime_error {
  public:
    explicit MarkovError(const std::string& message) : std::runtime_error(message), message_(message) {}

    // "Unable to open file \"<path>\"".
    static MarkovError unableToOpen(const std::string& path);
    // `message` at line `line` (from 1) of an input.
    template <std::integral Line>
    static MarkovError atLine(Line line, const std::string& message) {
        MarkovError error(message);
        error.kind_ = FailureKind::AtLine;
        error.line_ = static_cast<std::int64_t>(line);
        return error;
    }

    FailureKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    // The line of an AtLine failure, else 0.
    std::int64_t line() const noexcept { return line_; }
    // The file the failure happened in, when a caller named it; else empty.
    const std::string& file() const noexcept { return file_; }

    // This failure, said to have happened in `file`.
    MarkovError inFile(const std::string& file) const;
    // This failure with its line moved on by `lines`: a part's line in the whole.
    MarkovError movedOn(std::int64_t lines) const;

  private:
    FailureKind kind_ = FailureKind::Other;
    std::string message_;
    std::int64_t line_ = 0;
    std::string file_;
};

// `message` with a full stop at its end, unless it ends with one: a failure as the user reads it.
std::string withFullStop(std::string message);

// The message the user gets for a failure, in the error box and on markov-batch's standard error: where
// it happened ("FILE: ", "line N: ") if known, what happened, and a full stop. A MarkovError gives its
// message, std::bad_alloc "Out of memory", another std::exception its what(), anything else "Unknown
// failure".
std::string userMessage(const std::exception_ptr& failure);

}  // namespace markov
