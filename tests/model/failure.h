#pragma once

#include <string>
#include <utility>

#include "model/markov_error.h"

namespace markov::testing {

// What failureOf gives for a call that ends without a MarkovError. No message of the analysis reads so,
// and unlike "" it cannot pass for a failure whose message is empty.
inline const std::string kNoFailure = "<no failure>";

// The message of the MarkovError that `call` throws, or kNoFailure. Other exceptions pass through, so
// that they fail the test as what they are.
template <class Call>
std::string failureOf(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const MarkovError& error) {
        return error.message();
    }
    return kNoFailure;
}

}  // namespace markov::testing
