/*
 * Checks how raw file bytes become valid UTF-8 text with LF line ends, first as a whole through
 * decodeFileText and then one step at a time. The parameterised suite compares the full result for
 * one row of bytes per case. The later test calls mark removal, repair and line-end normalising
 * separately, so a failure there points at a single step. Repair appends to a string the caller
 * owns, and normalising changes such a string in place.
 */
#include <gtest/gtest.h>

#include "model/file_text.h"

namespace markov {
namespace {

struct DecodeCase {
    // Becomes the test's name through the lambda that ends the suite, so it must be unique and
    // hold no spaces or punctuation.
    const char* name;
    // A std::string, not a char pointer, so that a row can hold NUL bytes; such rows give the
    // length explicitly, as a bare literal would end at its first NUL.
    std::string bytes;
    std::string text;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesValidTextWithLfLineEnds) {
    EXPECT_EQ(decodeFileText(GetParam().bytes), GetParam().text);
}

// A sequence that begins well and breaks off gives one '?' (E2 82), while bytes that fit nowhere
// give one each: ED A0 80 gives three, since A0 may not follow ED. Literals are split after a hex
// escape because the escape would otherwise swallow a following digit. In the UTF-16 row the NUL
// between CR and LF keeps them from being a pair, so they become two line ends.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTest,
    ::testing::Values(DecodeCase{"Empty", "", ""}, DecodeCase{"CrLf", "1.5\r\n2\r\n0\r\n", "1.5\n2\n0\n"},
                      DecodeCase{"LoneCrAndLf", "1\r2\n3\r\r\n", "1\n2\n3\n\n"},
                      DecodeCase{"ByteOrderMarkDropped",
                                 "\xEF\xBB\xBF"
                                 "0.5\r\n",
                                 "0.5\n"},
                      DecodeCase{"OnlyTheLeadingMark",
                                 "1\n\xEF\xBB\xBF"
                                 "2",
                                 "1\n\xEF\xBB\xBF"
                                 "2"},
                      DecodeCase{"ValidMultibyteKept", "\xC5\x82\xE2\x82\xAC\xF0\x9F\x98\x80",
                                 "\xC5\x82\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      DecodeCase{"StrayContinuation",
                                 "1\x80"
                                 "2",
                                 "1?2"},
                      DecodeCase{"TruncatedSequenceAtEnd", "1\xE2\x82", "1?"},
                      DecodeCase{"TruncatedSequenceThenAscii",
                                 "\xE2\x82"
                                 "5",
                                 "?5"},
                      DecodeCase{"OverlongAndSurrogate", "\xC0\xAF|\xED\xA0\x80", "??|???"},
                      DecodeCase{"BeyondUnicode", "\xF4\x90\x80\x80", "????"},
                      DecodeCase{"Latin1Text", "caf\xE9\n", "caf?\n"},
                      DecodeCase{"NulBytesKept",
                                 std::string("1\0"
                                             "2",
                                             3),
                                 std::string("1\0"
                                             "2",
                                             3)},
                      DecodeCase{"Utf16LittleEndian",
                                 std::string("\xFF\xFE"
                                             "1\0\r\0\n\0",
                                             8),
                                 std::string("??1\0\n\0\n\0", 8)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace markov

namespace markov {
namespace {

// The decoding's steps one at a time, as a reader of single lines takes them.
TEST(DecodeStepsTest, EachStepDoesItsOwnPartOnly) {
    // Two marks go in and one stays: the removal is done once, not repeated.
    EXPECT_EQ(withoutByteOrderMark("\xEF\xBB\xBF\xEF\xBB\xBF"
                                   "1"),
              "\xEF\xBB\xBF"
              "1");
    // Two of the mark's three bytes are no mark and are left for the repair step.
    EXPECT_EQ(withoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");

    // The prefix must survive, because repair adds to what the string already holds.
    std::string repaired = "kept ";
    appendRepairedUtf8("\xEF\xBB\xBF\xC3\xA9\r\n\xFF\xE2\x82", repaired);
    // A mark inside a line is a character; line ends are left to the next step.
    EXPECT_EQ(repaired, "kept \xEF\xBB\xBF\xC3\xA9\r\n??");

    // After the 3 come LF, CR and CR LF, which are three breaks: LF followed by CR is no pair.
    std::string text = "1\r\n2\r3\n\r\r\n";
    normaliseLineEnds(text);
    EXPECT_EQ(text, "1\n2\n3\n\n\n");
}

}  // namespace
}  // namespace markov
