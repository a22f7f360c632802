/*
 * Tests how a failure of any type becomes the one sentence a user reads, and how a MarkovError
 * carries its kind, line and message until then. The sentence gives the file, the line and the
 * text, as far as they are known.
 */
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "model/markov_error.h"

namespace markov {
namespace {

std::string messageOf(const auto& failure) {
    // The exception is copied by its static type, so each argument reaches userMessage as its own
    // type, even a plain int.
    return userMessage(std::make_exception_ptr(failure));
}

TEST(UserMessageTest, SaysWhereThenWhatWithOneFullStop) {
    EXPECT_EQ(messageOf(MarkovError("Range check error")), "Range check error.");
    // A text that already ends in a full stop gets no second one.
    EXPECT_EQ(messageOf(MarkovError("ends with one.")), "ends with one.");
    EXPECT_EQ(messageOf(MarkovError::atLine(17, "\"abc\" is an invalid float")),
              "line 17: \"abc\" is an invalid float.");
    EXPECT_EQ(messageOf(MarkovError::atLine(std::size_t{3}, "expected ten counts").inFile("part.counts")),
              "part.counts: line 3: expected ten counts.");
    EXPECT_EQ(messageOf(MarkovError("too long").inFile("f")), "f: too long.");
    // An open failure names its file already.
    EXPECT_EQ(messageOf(MarkovError::unableToOpen("a b").inFile("a b")), "Unable to open file \"a b\".");
    EXPECT_EQ(messageOf(std::bad_alloc()), "Out of memory.");
    EXPECT_EQ(messageOf(std::runtime_error("odd")), "odd.");
    EXPECT_EQ(messageOf(42), "Unknown failure.");
}

TEST(UserMessageTest, KindAndLineTravelWithTheFailure) {
    const MarkovError open = MarkovError::unableToOpen("x");
    EXPECT_EQ(open.kind(), FailureKind::CannotOpen);
    EXPECT_EQ(open.message(), "Unable to open file \"x\"");
    const MarkovError atLine = MarkovError::atLine(4, "bad").movedOn(1000);
    EXPECT_EQ(atLine.kind(), FailureKind::AtLine);
    // movedOn adds to the line, 4 + 1000, and leaves the message alone.
    EXPECT_EQ(atLine.line(), 1004);
    EXPECT_EQ(atLine.message(), "bad");
    // Only a failure at a line has one to move.
    EXPECT_EQ(MarkovError("other").movedOn(5).line(), 0);
    EXPECT_EQ(MarkovError("other").kind(), FailureKind::Other);
}

}  // namespace
}  // namespace markov
