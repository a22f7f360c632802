/*
 * Checks the bounds suggested for a file of observations, by quantiles or by multiples of the
 * standard deviation, calling the library directly without starting the program. Each test writes
 * its text to a TempFile, reads it through a FileInput and passes that to suggestBounds. The
 * results are compared with the same calculation on values in memory, and the printed forms are
 * read back. The failure tests check the message, the line number, and which of two faults in one
 * file is reported.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "batch/bounds_text.h"
#include "batch/commands.h"
#include "model/classification.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "tests/model/failure.h"

namespace {

using markov::batch::BoundsMethod;
using markov::batch::FileInput;
using markov::testing::failureOf;

// A file of the test's own, removed at the end.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& text) {
        // The random number keeps tests running side by side from writing to the same name.
        path = std::filesystem::temp_directory_path() /
               ("markov_bounds_" + std::to_string(std::random_device{}()) + ".txt");
        // The stream is a temporary, closed at the end of this statement, so the text is complete
        // on disk before a test opens the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Tests declare the TempFile before the FileInput that reads it, so the reader is destroyed
    // first and the file removed after it.
    ~TempFile() { std::filesystem::remove(path); }
};

markov::SuggestedBounds fromMemory(const std::vector<double>& values, const BoundsMethod& method) {
    // Replays the values from the start whenever it is called. It holds them by reference, which
    // is enough because it is used only within this call.
    const markov::SeriesReading reading = [&values](const std::function<void(double)>& each) {
        for (const double x : values)
            each(x);
    };
    return method.sigma ? markov::sigmaBounds(reading, method.multiples) : markov::quantileBounds(reading);
}

TEST(BatchBounds, AFileGivesWhatItsValuesGive) {
    std::mt19937_64 random(11);
    std::student_t_distribution<double> heavy(3.0);
    std::string text = "\xef\xbb\xbf";  // a mark at the start, as the window drops it
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        // Two decimals keep the text short: 1.2345 becomes 123 and then 1.23. The rounded value is
        // the one stored, so file and memory start from the same number.
        const double x = std::round(heavy(random) * 100) / 100;
        values.push_back(x);
        // Every third line ends in CR LF and the others in LF, so both endings are met in one
        // file.
        text += markov::printNumber(x, '.') + (i % 3 == 0 ? "\r\n" : "\n");
    }
    const TempFile file(text);
    for (const bool sigma : {false, true}) {
        const BoundsMethod method{.sigma = sigma};
        FileInput input(file.path.string());
        const auto suggested = markov::batch::suggestBounds(input, method, '.');
        const auto expected = fromMemory(values, method);
        // Compared exactly, without a tolerance: reading from text must not move a bound by even
        // one bit.
        EXPECT_EQ(suggested.bounds, expected.bounds);
        EXPECT_EQ(suggested.stateCounts, expected.stateCounts);
        EXPECT_EQ(suggested.observations, 20000);

        // The first line is what --bounds reads, to the last bit, with either separator.
        for (const char separator : {'.', ','}) {
            const std::string shown = markov::batch::boundsText(suggested, method, separator);
            const std::string first = shown.substr(0, shown.find('\n'));
            EXPECT_EQ(markov::batch::parseBounds(first, separator), suggested.bounds) << first;
        }
        const auto json = nlohmann::json::parse(markov::batch::boundsJson(suggested, method));
        EXPECT_EQ(json["method"], sigma ? "sigma" : "quantiles");
        EXPECT_EQ(json["bounds"][0].get<double>(), suggested.bounds.r0);
        EXPECT_EQ(json["observations"], 20000);
        double shares = 0;
        for (const auto& [symbol, share] : json["shares"].items())
            shares += share.get<double>();
        // The shares are rounded fractions added up one by one, so their sum may miss 1 by a few
        // last bits.
        EXPECT_NEAR(shares, 1.0, 1e-12);
        EXPECT_EQ(json.contains("standard_deviation"), sigma);
    }
}

TEST(BatchBounds, FailuresNameTheLine) {
    const TempFile bad("1.5\n-2\nabc\n4\n");
    FileInput input(bad.path.string());
    const std::string message = failureOf([&] { markov::batch::suggestBounds(input, BoundsMethod{}, '.'); });
    EXPECT_NE(message.find("abc"), std::string::npos) << message;
    try {
        // A fresh input, because the failed call has already read from the first one.
        FileInput again(bad.path.string());
        markov::batch::suggestBounds(again, BoundsMethod{}, '.');
        FAIL();
    } catch (const markov::MarkovError& error) {
        EXPECT_EQ(error.line(), 3);
    }
    const TempFile empty("");
    FileInput none(empty.path.string());
    EXPECT_EQ(failureOf([&] { markov::batch::suggestBounds(none, BoundsMethod{}, '.'); }),
              "there is no observation to take bounds from");
}

// Values are parsed a run at a time before the bounds look at them: a value they refuse still fails
// before a line further on that is no number, as when each was looked at as it was read.
TEST(BatchBounds, TheFirstFaultInTheFileIsTold) {
    // Harmless filler that cycles through -3 to 3, so its squares stay small; it serves to push
    // the faults far apart.
    const auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::to_string(i % 7 - 3) + "\n";
        return text;
    };
    const std::string tooLarge = "an observation is too large to square for the standard deviation";
    struct Case {
        const char* what;
        std::string text;
        bool sigma;
        std::string message;  // "" for the invalid line's message
        std::int64_t line;    // of the invalid line, when that is the fault
    };
    const std::vector<Case> cases = {
        {"a square too large, then no number", "1\n1e200\n2\nabc\n", true, tooLarge, 0},
        {"both far into a run", lines(3000) + "1e200\n" + lines(500) + "abc\n", true, tooLarge, 0},
        {"in runs apart", "1e200\n" + lines(9000) + "abc\n", true, tooLarge, 0},
        {"no number first", "1\nabc\n1e200\n", true, "", 2},
        {"the quantiles take the square", "1\n1e200\n2\nabc\n", false, "", 4},
    };
    for (const Case& c : cases) {
        const TempFile file(c.text);
        FileInput input(file.path.string());
        try {
            markov::batch::suggestBounds(input, BoundsMethod{.sigma = c.sigma}, '.');
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const markov::MarkovError& error) {
            // An empty message marks a case where the unreadable line comes first; its text and
            // its number, counted from 1, are checked instead.
            if (c.message.empty()) {
                EXPECT_NE(error.message().find("abc"), std::string::npos)
                    << c.what << ": " << error.message();
                EXPECT_EQ(error.line(), c.line) << c.what;
            } else {
                EXPECT_EQ(error.message(), c.message) << c.what;
            }
        }
    }
}

}  // namespace
