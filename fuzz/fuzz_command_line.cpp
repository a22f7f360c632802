// Any argument vector through markov-batch's command line, read as main reads it but never run: the parse
// ends, in one command with values its options allow, in help or the version, or in a usage failure with
// a message. Nothing here opens a file.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "batch/cli.h"
#include "batch/commands.h"
#include "batch/fan.h"
#include "fuzz/fuzz_check.h"
#include "model/markov_error.h"

using markov::fuzz::check;

namespace {

using markov::batch::Command;

// Most arguments taken from one input: enough for every option of a command, with repeats.
constexpr std::size_t kMaxArguments = 40;

Command commandNamed(const std::string& name) {
    if (name == "convert") return Command::kConvert;
    if (name == "changes") return Command::kChanges;
    if (name == "estimate") return Command::kEstimate;
    if (name == "describe") return Command::kDescribe;
    if (name == "bounds") return Command::kBounds;
    if (name == "order") return Command::kOrder;
    if (name == "compare") return Command::kCompare;
    if (name == "backtest") return Command::kBacktest;
    check(name == "simulate");
    return Command::kSimulate;
}

void checkParsed(const CLI::App& app, const markov::batch::Arguments& arguments) {
    const auto named = app.get_subcommands();
    check(named.size() == 1);
    check(arguments.command == commandNamed(named.front()->get_name()));
    check(arguments.jobs >= 1 && arguments.jobs <= 64);
    check(arguments.paths >= 0 && arguments.paths <= markov::batch::kMaxPaths);
    check(arguments.header == "yes" || arguments.header == "no" || arguments.header == "auto");
    check(!(arguments.logChanges && arguments.percentChanges));
    if (!arguments.fromCounts.empty()) check(!arguments.symbols && arguments.file == "-");
    if (arguments.seeded)
        check(arguments.command == Command::kSimulate || arguments.command == Command::kBacktest);
    // What the options leave to the command is read when it runs, with a message when it is refused.
    try {
        if (!arguments.steps.empty()) check(markov::batch::parseSteps(arguments.steps) >= 0);
    } catch (const markov::MarkovError& error) {
        check(!error.message().empty());
    }
    try {
        arguments.bounds();
    } catch (const markov::batch::UsageError& error) {
        check(std::string_view(error.what()).size() > 0);
    } catch (const markov::MarkovError& error) {
        check(!error.message().empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are the input's parts between NUL bytes.
    std::vector<std::string> parts{"markov-batch"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= text.size() && parts.size() <= kMaxArguments;) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& part : parts)
        argv.push_back(part.data());

    markov::batch::Arguments arguments;
    CLI::App app;
    markov::batch::defineCommandLine(app, arguments);
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        checkParsed(app, arguments);
    } catch (const CLI::CallForHelp&) {
        // The help of the app or of the command named, as main writes it.
        const auto named = app.get_subcommands();
        check(named.size() <= 1);
        const std::string help =
            named.empty() ? app.help("", CLI::AppFormatMode::All) : named.front()->help();
        check(help.find("--help") != std::string::npos);
    } catch (const CLI::CallForAllHelp&) {
        check(!app.help("", CLI::AppFormatMode::All).empty());
    } catch (const CLI::CallForVersion&) {
        check(app.version().find("markov-batch ") == 0);
    } catch (const CLI::ParseError& error) {
        check(error.get_exit_code() != 0 && std::string_view(error.what()).size() > 0);
    }
    check(markov::batch::usageText(app).find("markov-batch convert") != std::string::npos);
    return 0;
}
