/*
 * Builds errors that carry a file or line and turns a caught exception into one sentence for the
 * user. inFile and movedOn return changed copies, so the place can be filled in step by step as an
 * error passes outwards.
 */
#include "model/markov_error.h"

#include <new>

namespace markov {

MarkovError MarkovError::unableToOpen(const std::string& path) {
    MarkovError error("Unable to open file \"" + path + "\"");
    error.kind_ = FailureKind::CannotOpen;
    return error;
}

MarkovError MarkovError::inFile(const std::string& file) const {
    MarkovError error = *this;
    error.file_ = file;
    return error;
}

MarkovError MarkovError::movedOn(std::int64_t lines) const {
    MarkovError error = *this;
    // Only an error of kind AtLine has its line shifted; the others come back as they were.
    if (kind_ == FailureKind::AtLine) error.line_ += lines;
    return error;
}

std::string withFullStop(std::string message) {
    if (message.empty() || message.back() != '.') message.push_back('.');
    return message;
}

std::string userMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MarkovError& error) {
        std::string text;
        // An open failure names its file already.
        if (!error.file().empty() && error.kind() != FailureKind::CannotOpen) text = error.file() + ": ";
        if (error.kind() == FailureKind::AtLine) text += "line " + std::to_string(error.line()) + ": ";
        return withFullStop(text + error.message());
    } catch (const std::bad_alloc&) {
        return withFullStop("Out of memory");
    } catch (const std::exception& error) {
        return withFullStop(error.what());
    } catch (...) {
        return withFullStop("Unknown failure");
    }
}

}  // namespace markov
