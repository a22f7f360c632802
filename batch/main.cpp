// markov-batch: the window's conversion, estimation and simulation as streaming commands for scripts.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "byte_input.h"
#include "commands.h"
#include "counts_text.h"
#include "markov_error.h"
#include "output.h"

namespace {

using markov::MarkovError;
using namespace markov::batch;

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
// Counts files are a few hundred bytes; this bounds what a wrong file name can make us read.
constexpr std::size_t kMaxCountsBytes = std::size_t{1} << 16;

constexpr const char* kUsage =
    "Usage: markov-batch convert [--bounds R0,W1,W2,W3] [--decimal-comma] [FILE|-]\n"
    "       markov-batch estimate [--bounds R0,W1,W2,W3 | --symbols] [--counts] [--jobs N] "
    "[--decimal-comma]\n"
    "                             [FILE|-]\n"
    "       markov-batch estimate --from-counts FILE... [--counts] [--decimal-comma]\n"
    "       markov-batch simulate --steps N [--seed S] [--bounds R0,W1,W2,W3] [--decimal-comma] [TABLE|-]\n"
    "       markov-batch --help | --version\n";

constexpr const char* kDescription =
    "The analysis of the Markov chain tool's window for scripts and for files of any size: observations\n"
    "(one number per line) become the symbols S4 S3 S2 S1 R0 W1 W2 W3 W4, their transition table is\n"
    "estimated, and trajectories are drawn from a table, with the window's exact texts.";

constexpr const char* kFooter = R"(Commands:
  convert     One symbol per line, as the window's conversion appends them: x > 0 is R0 up to R0,
              W1 up to W1, W2 up to W2, W3 up to W3, else W4; x <= 0 is R0 down to -R0, then S1, S2, S3
              likewise, else S4.
  estimate    The 10 x 10 transition table as tab-separated lines, headers included: the text the
              window's Ctrl+A, Ctrl+C copies, each line ended by a line feed. Cell [j, i] is how often
              symbol j directly follows symbol i, divided by how often i is followed by anything.
              --symbols reads symbol lines (as convert writes them) instead of numbers; there a line
              that is no symbol counts as a successor of the line before it but in no column, as in
              the window.
              --counts prints the raw counts instead of the table (format below); --from-counts
              FILE... adds up such files, in the order given, as consecutive parts of one series (the
              pair across each boundary included), and prints the table, or with --counts the counts.
              So `split -l`, `xargs -P` or a cluster's job array count the parts and one merge gives
              exactly the table of one run over the whole series.
              --jobs N counts a regular FILE in N parts at once (not standard input or a pipe).
  simulate    Reads a table (as estimate writes it, or as pasted from the window) and prints the
              values of steps 1..N of a random trajectory from R0 at 0, one per line, as the window
              lists them. The increments are those of --bounds: the midpoint of each state's interval,
              0 for R0, W3 + 2 for W4 and the negations for the S states. --seed S (0..4294967295)
              seeds the generator as the window's seedRandom(S), so the window seeded with S draws
              the same trajectory; without it the seed is the computer's uptime in milliseconds, cut
              to 32 bits, as the window's own. --steps is read as the window reads its length box.

Input: FILE, or standard input when FILE is - or missing. Files are read as the window loads them:
UTF-8, a leading byte-order mark dropped, lines ended by CR LF, LF or CR; numbers are read as in the
window (sign, digits with one '.', optional exponent; spaces around them ignored). convert and estimate
read in blocks and hold one block and the counts, whatever the file's size; simulate writes as it goes.
A line of more than 65536 bytes is refused as a number and counts as no symbol.

Bounds: --bounds R0,W1,W2,W3, default 0.5,2,5,8 as in the window. --decimal-comma reads and writes ','
as the decimal separator, as the window does under a comma locale ('.' is still read); then separate the
bounds by ';' (--bounds '0,5;2;5;8') or write them with '.'.

Counts format (plain text, tab-separated, 15 lines):
  markov-batch counts 1
  lines   N                     lines of the series
  first   SYMBOL or -           the first line's symbol; - when it is none or there is no line
  last    SYMBOL or -           the last line's symbol, likewise
  bounds  R0 W1 W2 W3, or -     the bounds the numbers were classified with; - for --symbols
          S4 S3 S2 S1 R0 W1 W2 W3 W4 other      the column headers
  S4      nine counts, then one                how often S4 is directly followed by each symbol,
  ...                                          and by a line that is no symbol; one row per symbol
Files merged with --from-counts must have the same bounds, or "-".

Failures: the window's own message on standard error, with the line where there is one (line N is the
N-th line of the input; of the table for simulate) and a full stop, for instance
  line 17: "abc" is an invalid float.
  Invalid floating point operation.     (estimate: a symbol that is never followed by another; the table
                                        is printed as the window would hold it, filled up to that cell)
  Unable to open file "PATH".
and exit status 1; what was written before the failure stays written. Bad usage prints the usage and
exits with status 2. Success exits with 0.

Examples:
  markov-batch convert examples/observations.txt
  markov-batch estimate examples/observations.txt > table.txt
  markov-batch simulate --steps 20 --seed 7 table.txt
  markov-batch convert series.txt | markov-batch estimate --symbols
  split -l 1000000 big.txt part.
  printf '%s\n' part.* | xargs -P 2 -I{} sh -c 'markov-batch estimate --counts -- "$1" > "$1.counts"' _ {}
  markov-batch estimate --from-counts part.*.counts      (split's names sort in the order of the parts))";

// The window's error box shows a message with a full stop at its end.
std::string withFullStop(std::string message) {
    if (message.empty() || message.back() != '.') message.push_back('.');
    return message;
}

void writeError(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t sent = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

int badUsage(const std::string& what) {
    writeError("markov-batch: " + what + "\n" + kUsage + "Run 'markov-batch --help' for more.\n");
    return kBadUsage;
}

std::uint32_t parseSeed(const std::string& text) {
    std::uint32_t seed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw UsageError("--seed takes a whole number from 0 to 4294967295, not \"" + text + "\"");
    return seed;
}

struct Arguments {
    std::string boundsText;
    bool decimalComma = false;
    bool symbols = false;
    bool counts = false;
    int jobs = 1;
    std::vector<std::string> fromCounts;
    std::string steps;
    std::string seed;
    std::string file = "-";
};

// The merged counts of the files, in order, all read before anything is written.
CountsFile mergeCountsFiles(const std::vector<std::string>& names, char separator) {
    CountsFile merged;
    std::string boundsFrom;
    for (const std::string& name : names) {
        CountsFile part;
        try {
            FileInput input(name);
            part = readCounts(readAll(input, kMaxCountsBytes, "this is no counts file: it is too long"),
                              separator);
        } catch (const MarkovError& error) {
            // The open failure already names the file.
            if (error.message().rfind("Unable to open file", 0) == 0) throw;
            throw MarkovError(name + ": " + error.message());
        }
        if (part.bounds) {
            if (merged.bounds && *merged.bounds != *part.bounds) {
                throw MarkovError(name + ": its numbers were classified with other bounds than those of " +
                                  boundsFrom);
            }
            if (!merged.bounds) boundsFrom = name;
            merged.bounds = part.bounds;
        }
        try {
            merged.counts.append(part.counts);
        } catch (const MarkovError& error) {
            throw MarkovError(name + ": " + error.message());
        }
    }
    return merged;
}

int runEstimate(const Arguments& arguments, char separator, Output& out) {
    CountsFile result;
    if (!arguments.fromCounts.empty()) {
        result = mergeCountsFiles(arguments.fromCounts, separator);
    } else {
        if (!arguments.symbols) {
            result.bounds =
                arguments.boundsText.empty() ? kDefaultBounds : parseBounds(arguments.boundsText, separator);
        }
        FileInput input(arguments.file);
        result.counts = countFile(input, result.bounds, separator, arguments.jobs);
    }
    if (arguments.counts) {
        out.write(countsText(result, separator));
    } else {
        writeEstimates(result.counts, separator, out);
    }
    return 0;
}

int run(CLI::App& app, const Arguments& arguments, Output& out) {
    const char separator = arguments.decimalComma ? ',' : '.';
    const CLI::App* command = app.get_subcommands().front();
    const std::string name = command->get_name();
    const auto bounds = [&] {
        return arguments.boundsText.empty() ? kDefaultBounds : parseBounds(arguments.boundsText, separator);
    };
    if (name == "convert") {
        const Bounds parsed = bounds();
        FileInput input(arguments.file);
        convertSeries(input, parsed, separator, out);
        return 0;
    }
    if (name == "estimate") return runEstimate(arguments, separator, out);
    const std::uint32_t seed = arguments.seed.empty() ? clockSeed() : parseSeed(arguments.seed);
    // The window reads its length box first, and takes the bounds from its last conversion.
    const std::int32_t steps = parseSteps(arguments.steps);
    const Bounds parsed = bounds();
    FileInput table(arguments.file);
    simulateTrajectory(steps, table, seed, parsed, separator, out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{std::string(kDescription) + "\n\n" + kUsage, "markov-batch"};
    app.set_version_flag("--version", std::string("markov-batch ") + MARKOV_VERSION);
    app.require_subcommand(1);
    app.footer(kFooter);

    Arguments arguments;
    const auto boundsOption = [&](CLI::App* command) {
        return command
            ->add_option("--bounds", arguments.boundsText, "right bounds of R0, W1, W2, W3 (0.5,2,5,8)")
            ->type_name("R0,W1,W2,W3");
    };
    const auto commaOption = [&](CLI::App* command) {
        command->add_flag("--decimal-comma", arguments.decimalComma,
                          "read and write ',' as the decimal separator");
    };

    CLI::App* convert = app.add_subcommand("convert", "one symbol per observation line");
    boundsOption(convert);
    commaOption(convert);
    convert
        ->add_option("FILE", arguments.file, "observations, one number per line (- or none: standard input)")
        ->type_name("");

    CLI::App* estimate = app.add_subcommand("estimate", "the 10 x 10 transition table, tab-separated");
    CLI::Option* estimateBounds = boundsOption(estimate);
    CLI::Option* symbols =
        estimate->add_flag("--symbols", arguments.symbols, "read symbol lines instead of numbers");
    estimate->add_flag("--counts", arguments.counts, "print the raw counts instead of the table");
    CLI::Option* fromCounts =
        estimate->add_option("--from-counts", arguments.fromCounts, "merge counts files of consecutive parts")
            ->expected(1, -1)
            ->type_name("FILE...");
    CLI::Option* jobs =
        estimate->add_option("--jobs", arguments.jobs, "count a regular file in N parts at once")
            ->check(CLI::Range(1, 64))
            ->type_name("N");
    commaOption(estimate);
    CLI::Option* estimateFile =
        estimate->add_option("FILE", arguments.file, "observations or symbols (- or none: standard input)")
            ->type_name("");
    symbols->excludes(estimateBounds);
    fromCounts->excludes(estimateBounds)->excludes(symbols)->excludes(jobs)->excludes(estimateFile);

    CLI::App* simulate = app.add_subcommand("simulate", "a random trajectory from a table");
    simulate->add_option("--steps", arguments.steps, "number of steps, as in the window's length box")
        ->required()
        ->type_name("N");
    simulate
        ->add_option("--seed", arguments.seed, "seed of the generator, 0..4294967295 (default: the clock)")
        ->type_name("S");
    boundsOption(simulate);
    commaOption(simulate);
    simulate
        ->add_option("TABLE", arguments.file, "the table as estimate writes it (- or none: standard input)")
        ->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        if (app.get_subcommands().empty()) {
            std::cout << app.help("", CLI::AppFormatMode::All);
            return 0;
        }
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);
        return badUsage(error.what());
    }

    Output out(STDOUT_FILENO);
    try {
        const int status = run(app, arguments, out);
        out.flush();
        return status;
    } catch (const UsageError& error) {
        return badUsage(error.what());
    } catch (const std::exception& error) {
        std::string message;
        if (const auto* atLine = dynamic_cast<const LineFailure*>(&error)) {
            message = "line " + std::to_string(atLine->line()) + ": " + atLine->message();
        } else if (const auto* failure = dynamic_cast<const MarkovError*>(&error)) {
            message = failure->message();
        } else if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
            message = "Out of memory";
        } else {
            message = error.what();
        }
        // What the command wrote before the failure is kept, and comes out before the message.
        try {
            out.flush();
        } catch (const MarkovError& lost) {
            writeError(withFullStop(lost.message()) + "\n");
        }
        writeError(withFullStop(message) + "\n");
        return kFailed;
    }
}
