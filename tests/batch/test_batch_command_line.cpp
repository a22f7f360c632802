// markov-batch's command line as a user meets it: what a refused option value says, which usage a bad
// command line prints, and what each help holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/batch/batch_run.h"

namespace markov::testing {
namespace {

const std::string kExamples = readFile(MARKOV_EXAMPLES_DIR "/observations.txt");
// The examples' table, made once when a test first needs it.
const std::string& table() {
    static const std::string text = runBatch({"estimate"}, kExamples).out;
    return text;
}

const std::vector<std::string> kCommands = {"convert", "changes", "estimate", "describe", "simulate",
                                            "bounds",  "order",   "compare",  "backtest"};

// The usage line of a command, as every help and bad usage prints it.
std::string usageLine(const std::string& command) {
    if (command == "compare") return "Usage: markov-batch compare [OPTIONS] [FILE...]\n";
    return "Usage: markov-batch " + command + " [OPTIONS] [" + (command == "simulate" ? "TABLE" : "FILE") +
           "]\n";
}

// What bad usage writes: the message, the usage of that command, the pointer to the help.
std::string badUsage(const std::string& message, const std::string& command) {
    return kPrefix + message + "\n" + usageLine(command) + "Run 'markov-batch --help' for more.\n";
}

struct RefusedValue {
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const RefusedValue& c, std::ostream* os) {
    for (const std::string& argument : c.arguments)
        *os << argument << ' ';
}

class RefusedValueTest : public ::testing::TestWithParam<RefusedValue> {};

// Every numeric option names itself, its range and the value given, in one form, and the run stops as
// bad usage before any input is read.
TEST_P(RefusedValueTest, NamesTheOptionItsRangeAndTheValue) {
    const RefusedValue& c = GetParam();
    const RunResult result = runBatch(c.arguments, c.arguments[0] == "simulate" ? table() : kExamples);
    EXPECT_EQ(result.err, badUsage(c.message, c.arguments[0]));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 2);
}

std::string takesWhole(const std::string& option, const std::string& range, const std::string& value) {
    return option + " takes a whole number from " + range + ", not \"" + value + "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedValueTest,
    ::testing::Values(
        RefusedValue{{"simulate", "--steps", "-5"}, takesWhole("--steps", "0 to 2147483647", "-5")},
        RefusedValue{{"simulate", "--steps", "-1", "--paths", "3"},
                     takesWhole("--steps", "0 to 2147483647", "-1")},
        RefusedValue{{"simulate", "--steps", "2147483648"},
                     takesWhole("--steps", "0 to 2147483647", "2147483648")},
        RefusedValue{{"simulate", "--steps", "1e3"}, takesWhole("--steps", "0 to 2147483647", "1e3")},
        RefusedValue{{"simulate", "--steps", ""}, takesWhole("--steps", "0 to 2147483647", "")},
        RefusedValue{{"describe", "--steps", "-2"}, takesWhole("--steps", "0 to 2147483647", "-2")},
        RefusedValue{{"describe", "--steps", "20 "}, takesWhole("--steps", "0 to 2147483647", "20 ")},
        RefusedValue{{"simulate", "--steps", "5", "--paths", "0"}, takesWhole("--paths", "1 to 10000", "0")},
        RefusedValue{{"simulate", "--steps", "5", "--paths", "10001"},
                     takesWhole("--paths", "1 to 10000", "10001")},
        RefusedValue{{"simulate", "--steps", "5", "--paths", "-3"},
                     takesWhole("--paths", "1 to 10000", "-3")},
        RefusedValue{{"simulate", "--steps", "5", "--paths", "5x"},
                     takesWhole("--paths", "1 to 10000", "5x")},
        RefusedValue{{"simulate", "--steps", "5", "--seed", "-1"},
                     takesWhole("--seed", "0 to 4294967295", "-1")},
        RefusedValue{{"simulate", "--steps", "5", "--seed", "4294967296"},
                     takesWhole("--seed", "0 to 4294967295", "4294967296")},
        RefusedValue{{"simulate", "--steps", "5", "--seed", "0x10"},
                     takesWhole("--seed", "0 to 4294967295", "0x10")},
        RefusedValue{{"estimate", "--jobs", "0"}, takesWhole("--jobs", "1 to 64", "0")},
        RefusedValue{{"estimate", "--jobs", "65"}, takesWhole("--jobs", "1 to 64", "65")},
        RefusedValue{{"describe", "--jobs", "1.5"}, takesWhole("--jobs", "1 to 64", "1.5")},
        RefusedValue{{"describe", "--digits", "0"}, takesWhole("--digits", "1 to 17", "0")},
        RefusedValue{{"describe", "--digits", "18"}, takesWhole("--digits", "1 to 17", "18")},
        RefusedValue{{"describe", "--level", "2"},
                     "--level takes a number between 0 and 1, such as 0.95, not \"2\""},
        RefusedValue{{"describe", "--level", "1"},
                     "--level takes a number between 0 and 1, such as 0.95, not \"1\""},
        RefusedValue{{"changes", "--header", "maybe"}, "--header takes yes, no or auto, not \"maybe\""}));

// The ends of every range are taken, and the values the window's length box reads.
TEST(AcceptedValueTest, TheEndsOfEachRangeAreTaken) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"simulate", "--steps", "0", "--seed", "0"},
             {"simulate", "--steps", "$3", "--seed", "4294967295"},
             {"simulate", "--steps", "  2", "--seed", "1"},
             {"simulate", "--steps", "2", "--seed", "1", "--paths", "1"},
             {"simulate", "--steps", "1", "--seed", "1", "--paths", "10000"},
             {"estimate", "--jobs", "1"},
             {"estimate", "--jobs", "64"},
             {"describe", "--steps", "0"},
             {"describe", "--steps", "2147483647"},
             {"describe", "--digits", "1"},
             {"describe", "--digits", "17"}}) {
        const RunResult result = runBatch(arguments, arguments[0] == "simulate" ? table() : kExamples);
        EXPECT_EQ(result.status, 0) << arguments[1] << " " << arguments[2] << ": " << result.err;
        EXPECT_EQ(result.err, "") << arguments[1] << " " << arguments[2];
    }
    // Leading zeros are decimal, never octal.
    EXPECT_EQ(runBatch({"describe", "--digits", "010"}, kExamples).out,
              runBatch({"describe", "--digits", "10"}, kExamples).out);
}

// A bad command line prints the usage of the command it names, or of every command when it names none.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string command;  // the one whose usage is printed; empty for all of them
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const std::string& argument : c.arguments)
        *os << argument << ' ';
}

class NamedUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(NamedUsageTest, PrintsTheUsageOfTheCommandNamed) {
    const UsageCase& c = GetParam();
    const RunResult result = runBatch(c.arguments, kExamples);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    std::string usage;
    for (const std::string& command : kCommands)
        if (c.command.empty() || c.command == command) usage += usageLine(command);
    const std::size_t firstLineEnd = result.err.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(firstLineEnd + 1), usage + "Run 'markov-batch --help' for more.\n");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, NamedUsageTest,
    ::testing::Values(UsageCase{{}, ""}, UsageCase{{"frobnicate"}, ""}, UsageCase{{"--frobnicate"}, ""},
                      UsageCase{{"convert", "--frobnicate"}, "convert"},
                      UsageCase{{"convert", "a", "b"}, "convert"},
                      UsageCase{{"changes", "--log", "--percent"}, "changes"},
                      UsageCase{{"changes", "--delimiter", "ab"}, "changes"},
                      UsageCase{{"estimate", "--from-counts"}, "estimate"},
                      UsageCase{{"estimate", "--bounds", "1,2,3"}, "estimate"},
                      UsageCase{{"describe", "--symbols", "--from-counts", "a"}, "describe"},
                      UsageCase{{"simulate"}, "simulate"}, UsageCase{{"simulate", "--steps"}, "simulate"}));

// Every option shows only its value's name: nothing of the parser's checks and exclusions.
void expectNoParserLeftovers(const std::string& help) {
    for (const char* leftover : {"Excludes", "Needs", ":{", ":INT", "in [", "FILE... ...", "TEXT", "[0 -"})
        EXPECT_EQ(help.find(leftover), std::string::npos) << leftover;
}

// Each command's help holds its usage, its own text and its options, and nothing of the other commands.
TEST(CommandHelpTest, ACommandsHelpIsItsOwn) {
    // A phrase of each command's own text.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"convert", "x <= 0 is R0 down to -R0"},
        {"changes", "--skip-missing skips such rows"},
        {"estimate", "the row's symbol is\ndirectly followed by the column's"},
        {"describe", "Wilson intervals at --level L"},
        {"simulate", "--seed S (0 to 4294967295) seeds the generator"},
        {"bounds", "the quantiles of |x| at 1/9, 3/9, 5/9 and 7/9"},
        {"order", "Which order of chain the symbols favour"},
        {"compare", "share one\ntransition table"},
        {"backtest", "Whether the fan holds the real series"}};
    for (const auto& [command, text] : texts) {
        SCOPED_TRACE(command);
        const RunResult help = runBatch({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(usageLine(command) + "\n", 0), 0u) << help.out;
        EXPECT_NE(help.out.find(text), std::string::npos);
        EXPECT_NE(help.out.find("Options:\n  -h,--help"), std::string::npos);
        for (const auto& [other, otherText] : texts) {
            if (other != command) {
                EXPECT_EQ(help.out.find(otherText), std::string::npos) << other;
            }
        }
        for (const char* section : {"Commands:", "Subcommands:", "Input:", "Counts format", "Examples:"})
            EXPECT_EQ(help.out.find(section), std::string::npos) << section;
        expectNoParserLeftovers(help.out);
    }
}

// The options being added to describe and changes are described in their commands' texts.
TEST(CommandHelpTest, NewOptionsAreDescribedInTheirCommandsText) {
    const std::string describe = runBatch({"describe", "--help"}).out;
    for (const char* text : {"--digits N (1 to 17) writes the text form's numbers to N significant digits",
                             "--json keeps full precision", "--digits N                  significant digits"})
        EXPECT_NE(describe.find(text), std::string::npos) << text;
    const std::string changes = runBatch({"changes", "--help"}).out;
    for (const char* text :
         {"--reverse: the rows are newest first, as many exports have them; the changes are printed oldest "
          "first",
          "--list-columns prints the header's column names, one per line, and no changes.",
          "--reverse                   the rows are newest first", "--list-columns              print"})
        EXPECT_NE(changes.find(text), std::string::npos) << text;
}

// The help of all commands, from which the man page is made: every command with its text and options,
// then the formats, failures and examples.
TEST(CommandHelpTest, TheProgramsHelpHasEverything) {
    const RunResult help = runBatch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    std::size_t at = 0;
    for (const std::string& command : kCommands) {
        // help2man takes a command's name alone on its line as the start of its part.
        const std::size_t found = help.out.find("\n" + command + "\n", at);
        ASSERT_NE(found, std::string::npos) << command;
        at = found + 1;
    }
    for (const char* part :
         {"x <= 0 is R0 down to -R0", "--skip-missing skips such rows", "the row's symbol is\n",
          "Wilson intervals at --level L", "--seed S (0 to 4294967295)", "--from-counts FILE...",
          "--steps N REQUIRED", "--list-columns", "--digits N", "\nInput:", "\nBounds:", "\nCounts format",
          "\nFailures:", "\nOutput:", "\nExamples:", "more than 95 % of 20 or more observations"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(help.out.find("Cell [j, i]"), std::string::npos);
    EXPECT_EQ(help.out.find("Commands:"), std::string::npos);
    expectNoParserLeftovers(help.out);
}

}  // namespace
}  // namespace markov::testing
