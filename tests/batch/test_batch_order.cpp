/*
 * Checks counting done on files against counts known beforehand: runs of states against those of
 * the same states added one by one, and consecutive parts of one series against pairs counted by
 * hand. An input is written as lines under a temporary path and opened through a FileInput once
 * the path exists. The counts then go on to order selection or the homogeneity test, whose JSON or
 * text is examined. States are numbers from 1 to 9, with 0 for a line that is no symbol.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/compare_text.h"
#include "batch/order_text.h"
#include "model/homogeneity.h"
#include "model/order_selection.h"
#include "model/state_alphabet.h"

namespace {

using markov::batch::FileInput;

// Owns a file of a random name for one test and removes it at the end. The text "<fifo>" leaves
// the path free, because mkfifo fails on a path that exists.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& text, const char* kind = "txt") {
        path = std::filesystem::temp_directory_path() /
               ("markov_order_" + std::to_string(std::random_device{}()) + "." + kind);
        if (text != "<fifo>") std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

std::string symbolLines(const std::vector<std::int32_t>& states) {
    std::string text;
    for (const std::int32_t s : states)
        text += std::string(markov::symbolOfState(s)) + "\n";
    return text;
}

TEST(BatchOrder, RunsOfAFileAreThoseOfItsStates) {
    std::mt19937_64 random(12);
    std::uniform_int_distribution<std::int32_t> state(1, 9);
    std::vector<std::int32_t> states(5000);
    for (auto& s : states)
        s = state(random);
    // Two lines follow the 5000 states: one counts as state 0, the other as R0. That makes 5002
    // lines but 5001 observations, as the line that is none is not observed.
    const TempFile file(symbolLines(states) + "not a symbol\nR0\n");
    FileInput input(file.path.string());
    const markov::TupleCounts runs = markov::batch::countRuns(input, std::nullopt, '.');
    markov::TupleCounts direct;
    for (const std::int32_t s : states)
        direct.add(s);
    direct.add(0);
    direct.add(markov::kStateR0);
    EXPECT_EQ(runs.counts(5), direct.counts(5));
    EXPECT_EQ(runs.lines(), 5002);

    // Numbers classified by the bounds: -1 is S1, 0 R0, 3 W2 with the window's bounds.
    const TempFile numbers("-1\n0\n3\n0\n-1\n");
    FileInput numberInput(numbers.path.string());
    const auto numberRuns = markov::batch::countRuns(numberInput, markov::kDefaultBounds, '.');
    // A run's index has its states as decimal digits: S1 is 4, R0 is 5 and W2 is 7, so this run is
    // 4, 5, 7, 5, 4.
    EXPECT_EQ(numberRuns.counts(5)[45754], 1);  // S1 R0 W2 R0 S1

    const auto json = nlohmann::json::parse(markov::batch::orderJson(markov::selectOrder(runs, 3)));
    EXPECT_EQ(json["observations"], 5001);
    ASSERT_EQ(json["orders"].size(), 4U);
    EXPECT_TRUE(json["orders"][0]["g2"].is_null());
    EXPECT_TRUE(json["orders"][1]["df"].is_number());
    EXPECT_EQ(json["chosen"], 0);  // independent draws
    const std::string text = markov::batch::orderText(markov::selectOrder(runs, 3), '.');
    EXPECT_NE(text.find("\nchosen\t0\n"), std::string::npos) << text;
}

// Ten lines in three parts: 1-3, 4-6 and 7-10; the pairs across the cuts count in none.
TEST(BatchOrder, ConsecutivePartsOfOneSeries) {
    const std::vector<std::int32_t> states = {5, 6, 5, 1, 1, 1, 9, 9, 5, 9};
    const std::string text = symbolLines(states);
    const auto check = [](const std::vector<markov::SuccessorCounts>& parts, const std::string& what) {
        ASSERT_EQ(parts.size(), 3U) << what;
        EXPECT_EQ(parts[0][5][6], 1) << what;
        EXPECT_EQ(parts[0][6][5], 1) << what;
        EXPECT_EQ(parts[0][5][1], 0) << what;  // lines 3 and 4 lie in two parts
        EXPECT_EQ(parts[1][1][1], 2) << what;
        EXPECT_EQ(parts[1][1][9], 0) << what;
        EXPECT_EQ(parts[2][9][9], 1) << what;
        EXPECT_EQ(parts[2][9][5], 1) << what;
        EXPECT_EQ(parts[2][5][9], 1) << what;
    };
    const TempFile file(text);
    FileInput input(file.path.string());
    check(markov::batch::splitSeries(input, 3, std::nullopt, '.'), "a regular file");

#ifndef _WIN32
    // A stream, read once, gives the same.
    const TempFile fifo("<fifo>", "fifo");
    ASSERT_EQ(mkfifo(fifo.path.c_str(), 0600), 0);
    // Opening a FIFO to write waits for a reader, so the writer needs its own thread; on this one
    // it would never reach the read below.
    std::thread writer([&] { std::ofstream(fifo.path, std::ios::binary) << text; });
    FileInput stream(fifo.path.string());
    const auto streamed = markov::batch::splitSeries(stream, 3, std::nullopt, '.');
    writer.join();
    check(streamed, "a stream");
#endif

    // More parts than lines: the empty parts have no counts and no degree of freedom.
    const TempFile two("R0\nW1\n");
    FileInput short_(two.path.string());
    const auto parts = markov::batch::splitSeries(short_, 4, std::nullopt, '.');
    ASSERT_EQ(parts.size(), 4U);
    const auto json = nlohmann::json::parse(markov::batch::compareJson(markov::homogeneityTest(parts)));
    // Two lines hold at most one pair, so no two parts have a row to compare.
    EXPECT_EQ(json["df"], 0);
    EXPECT_TRUE(json["p_g2"].is_null());
    EXPECT_TRUE(json["rows"].empty());
}

}  // namespace
