// markov-batch: the window's conversion, estimation and simulation as streaming commands for scripts.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/commands.h"
#include "batch/counts_text.h"
#include "batch/describe_text.h"
#include "batch/fan.h"
#include "batch/output.h"
#include "model/chain_statistics.h"
#include "model/clock_seed.h"
#include "model/core_count.h"
#include "model/markov_error.h"
#include "model/number_text.h"

namespace {

using namespace markov;
using namespace markov::batch;

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

constexpr const char* kDescription =
    "The analysis of the Markov chain tool's window for scripts and for files of any size: observations\n"
    "(one number per line) become the symbols S4 S3 S2 S1 R0 W1 W2 W3 W4, their transition table is\n"
    "estimated, and trajectories are drawn from a table, with the window's exact texts.\n";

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
              --jobs N counts a regular FILE in N parts at once (not standard input or a pipe); the
              default is one part per core.
  simulate    Reads a table (as estimate writes it, or as pasted from the window) and prints the
              values of steps 1..N of a random trajectory from R0 at 0, one per line, as the window
              lists them. The increments are those of --bounds: the midpoint of each state's interval,
              0 for R0, W3 + 2 for W4 and the negations for the S states. --seed S (0..4294967295)
              seeds the generator as the window's seedRandom(S), so the window seeded with S draws
              the same trajectory; without it the seed is the computer's uptime in milliseconds, cut
              to 32 bits, as the window's own, and is written to standard error as "seed: S" so
              that the run can be repeated. --steps is read as the window reads its length box.
              --paths K draws K paths at once, path k exactly the trajectory of --seed S+k (mod
              2^32), and prints the line "step mean p5 p25 p50 p75 p95", then for each step the
              paths' mean and 5, 25, 50, 75 and 95 % quantiles (linear between order statistics,
              R's type 7), tab-separated; K from 1 to 10000, on every core.
  changes     Reads a delimited file of levels (prices, an index: a CSV export, quoted fields and CR LF
              allowed) and prints one change per line, ready for the window's load and the other
              commands: the column --column N (from 1) or --column NAME (a header's name); --header
              yes|no|auto (auto: a first row whose cell is no number names the columns); --delimiter C
              (, by default, or tab). By default x(t) - x(t-1), exact in decimal for levels in fixed
              notation (1613.63 after 1628.75 gives -15.12); --log ln(x(t) / x(t-1)); --percent
              100 (x(t) / x(t-1) - 1). A cell that is empty, NA or no number stops with a message
              naming its line and column; --skip-missing skips such rows and says how many.
  describe    The chain's statistics, as tab-separated sections or with --json one JSON object:
              the counts and each row's successors, the probabilities and their Wilson intervals at
              --level L (0.95), the communicating classes, and for the walk of simulate from R0 (a
              row's share of lines that are no symbol going to W4): the long-run share of each state,
              mean return times, expected steps from R0 to each state, the drift per step and the
              expected running sum after --steps N (20) steps; then tests of first order against
              independent draws and of second order against first: Pearson's X2, G2, degrees of
              freedom and chi-squared p-values. "-" (null) where a figure does not exist; where the
              walk can reach a symbol that no line follows, a note names it. Reads like estimate
              (--symbols, --from-counts, --jobs); with --symbols the increments come from --bounds.

Input: FILE, or standard input when FILE is - or missing. Files are read as the window loads them:
UTF-8, a leading byte-order mark dropped, lines ended by CR LF, LF or CR; numbers are read as in the
window (sign, digits with one '.', optional exponent; spaces around them ignored). convert and estimate
read in blocks and hold one block and the counts, whatever the file's size; simulate writes as it goes.
A line of more than 65536 bytes is refused as a number and counts as no symbol.

Bounds: --bounds R0,W1,W2,W3, default 0.5,2,5,8 as in the window. --decimal-comma reads and writes ','
as the decimal separator, as the window does under a comma locale ('.' is still read); then separate the
bounds by ';' (--bounds '0,5;2;5;8') or write them with '.'.

Counts format (plain text, tab-separated, 97 lines):
  markov-batch counts 2
  lines   N                     lines of the series
  first   A B                   the first two lines' symbols; - for one that is none or missing
  last    Y Z                   the last two lines' symbols (Z the last), likewise
  bounds  R0 W1 W2 W3, or -     the bounds the numbers were classified with; - for --symbols
          S4 S3 S2 S1 R0 W1 W2 W3 W4 other      the column headers
  S4      nine counts, then one                how often S4 is directly followed by each symbol,
  ...                                          and by a line that is no symbol; one row per symbol
  triples   S4 S3 ... W4                       the column headers of the triples
  S4 S4   nine counts                          how often S4, S4 is directly followed by each
  ...                                          symbol; one row per pair of symbols, 81 in all
Files merged with --from-counts must have the same bounds, or "-".

Failures: "markov-batch: " and the window's own message on standard error, with the file and line where
they are known (line N is the N-th line of the input; of the table for simulate) and a full stop, for
instance
  markov-batch: line 17: "abc" is an invalid float.
  markov-batch: Invalid floating point operation: S4 is never followed by another line, so its row
                cannot be estimated.          (estimate prints no table then)
  markov-batch: Unable to open file "PATH".
and exit status 1; what convert and simulate wrote before the failure stays written. Bad usage prints
the usage and exits with status 2. Success exits with 0.

Examples:
  markov-batch convert examples/observations.txt
  markov-batch estimate examples/observations.txt > table.txt
  markov-batch simulate --steps 20 --seed 7 table.txt
  markov-batch simulate --paths 500 --steps 20 --seed 7 table.txt
  markov-batch describe --json examples/observations.txt
  markov-batch changes --column Close prices.csv > changes.txt
  markov-batch convert series.txt | markov-batch estimate --symbols
  split -l 1000000 big.txt part.
  printf '%s\n' part.* | xargs -P 2 -I{} sh -c 'markov-batch estimate --counts -- "$1" > "$1.counts"' _ {}
  markov-batch estimate --from-counts part.*.counts      (split's names sort in the order of the parts))";

// A message that standard error refuses is lost: there is nowhere left to say so.
void writeError(std::string_view text) {
    writeAll(kStandardError, text);
}

// Messages on standard error start with the program's name, as command-line tools' do.
void writeMessage(const std::string& message) {
    writeError("markov-batch: " + message + "\n");
}

// CLI11's usage line of every command.
std::string usageText(const CLI::App& app) {
    const CLI::Formatter formatter;
    std::string text;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        text += formatter.make_usage(command, "markov-batch " + command->get_name());
    return text;
}

int badUsage(const CLI::App& app, const std::string& what) {
    writeError("markov-batch: " + what + "\n" + usageText(app) + "Run 'markov-batch --help' for more.\n");
    return kBadUsage;
}

// What the command line says; each command's callback reads its part.
struct Arguments {
    std::string boundsText;
    bool decimalComma = false;
    bool symbols = false;
    bool counts = false;
    // A regular file is counted on every core unless --jobs says otherwise.
    int jobs = std::min(coreCount(), 64);
    std::vector<std::string> fromCounts;
    std::string steps;
    std::uint32_t seed = 0;
    std::int32_t paths = 0;
    std::string level = "0.95";
    ChangesOptions changes;
    std::string delimiter = ",";
    std::string header = "auto";
    bool logChanges = false;
    bool percentChanges = false;
    bool json = false;
    std::string file = "-";

    char separator() const { return decimalComma ? ',' : '.'; }
    Bounds bounds() const {
        return boundsText.empty() ? kDefaultBounds : parseBounds(boundsText, separator());
    }
};

void runConvert(const Arguments& arguments, Output& out) {
    const Bounds bounds = arguments.bounds();
    FileInput input(arguments.file);
    convertSeries(input, bounds, arguments.separator(), out);
}

// The counts of the series or of the merged counts files, and the bounds they were classified with.
CountsFile countsOf(const Arguments& arguments, Counted counted = Counted::kPairsAndTriples) {
    const char separator = arguments.separator();
    CountsFile result;
    if (!arguments.fromCounts.empty()) {
        result = mergeCountsFiles(arguments.fromCounts, separator);
    } else {
        if (!arguments.symbols) result.bounds = arguments.bounds();
        FileInput input(arguments.file);
        result.counts = countFile(input, result.bounds, separator, arguments.jobs, counted);
    }
    return result;
}

void runEstimate(const Arguments& arguments, Output& out) {
    const char separator = arguments.separator();
    // The table needs the pairs only; a counts file keeps the triples for a later description.
    const CountsFile result =
        countsOf(arguments, arguments.counts ? Counted::kPairsAndTriples : Counted::kPairs);
    if (arguments.counts) {
        out.write(countsText(result, separator));
    } else {
        writeEstimates(result.counts, separator, out);
    }
}

void runDescribe(const Arguments& arguments, Output& out) {
    const char separator = arguments.separator();
    double level = 0.0;
    try {
        level = parseNumber(arguments.level, separator);
    } catch (const MarkovError&) {
    }
    if (!(level > 0.0 && level < 1.0))
        throw UsageError("--level takes a number between 0 and 1, such as 0.95, not \"" + arguments.level +
                         "\"");
    const std::int32_t steps = parseSteps(arguments.steps.empty() ? "20" : arguments.steps);
    const CountsFile counts = countsOf(arguments);
    // Numbers were classified with their bounds; symbols take the increments' bounds from --bounds.
    Bounds bounds = arguments.bounds();
    if (counts.bounds) {
        if (!arguments.boundsText.empty() && bounds != *counts.bounds)
            throw MarkovError("the counts were classified with other bounds than those of --bounds");
        bounds = *counts.bounds;
    }
    const ChainDescription description = describeChain(counts.counts, bounds, level, steps);
    if (const std::string note = longRunNote(description); !note.empty()) writeMessage(note);
    out.write(arguments.json ? describeJson(description) : describeText(description, separator));
}

void runSimulate(const Arguments& arguments, bool seeded, Output& out) {
    const std::uint32_t seed = seeded ? arguments.seed : clockSeed();
    // A run without a seed can be repeated with the one it took.
    if (!seeded) writeError("seed: " + std::to_string(seed) + "\n");
    // The window reads its length box first, and takes the bounds from its last conversion.
    const std::int32_t steps = parseSteps(arguments.steps);
    const Bounds bounds = arguments.bounds();
    FileInput table(arguments.file);
    if (arguments.paths > 0) {
        simulateFan(steps, arguments.paths, table, seed, bounds, arguments.separator(), coreCount(), out);
    } else {
        simulateTrajectory(steps, table, seed, bounds, arguments.separator(), out);
    }
}

void runChanges(Arguments& arguments, Output& out) {
    ChangesOptions& options = arguments.changes;
    const std::string& d = arguments.delimiter;
    if (d == "tab" || d == "\\t") {
        options.delimiter = '\t';
    } else if (d.size() == 1 && d != "\"" && d != "\n" && d != "\r") {
        options.delimiter = d[0];
    } else {
        throw UsageError("--delimiter takes one character (or tab), not \"" + d + "\"");
    }
    options.header = arguments.header == "yes"  ? ChangesOptions::Header::Yes
                     : arguments.header == "no" ? ChangesOptions::Header::No
                                                : ChangesOptions::Header::Auto;
    options.change = arguments.logChanges       ? ChangesOptions::Change::Log
                     : arguments.percentChanges ? ChangesOptions::Change::Percent
                                                : ChangesOptions::Change::Difference;
    options.separator = arguments.separator();
    FileInput input(arguments.file);
    const std::int64_t skipped = writeChanges(input, options, out);
    if (skipped > 0)
        writeMessage("skipped " + std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
                     " without a number");
}

// Decimal digits only: CLI11 would read a leading 0 as octal and 0x as hexadecimal.
std::string decimalDigits(std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "takes a whole number from 0 to 4294967295, not \"" + text + "\"";
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    return {};
}

void addCommands(CLI::App& app, Arguments& arguments, Output& out) {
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
    convert->callback([&] { runConvert(arguments, out); });

    CLI::App* changes = app.add_subcommand("changes", "one change per line from a column of levels");
    changes
        ->add_option("--column", arguments.changes.column, "the column: a number from 1 or a header's name")
        ->type_name("N|NAME");
    changes->add_option("--delimiter", arguments.delimiter, "the field delimiter (,), or tab")
        ->type_name("C");
    changes->add_option("--header", arguments.header, "whether the first row names the columns (auto)")
        ->check(CLI::IsMember({"yes", "no", "auto"}))
        ->type_name("yes|no|auto");
    CLI::Option* logOption = changes->add_flag("--log", arguments.logChanges, "ln(x(t) / x(t-1))");
    CLI::Option* percentOption =
        changes->add_flag("--percent", arguments.percentChanges, "100 (x(t) / x(t-1) - 1)");
    logOption->excludes(percentOption);
    changes->add_flag("--skip-missing", arguments.changes.skipMissing,
                      "skip rows whose cell is empty, NA or no number");
    commaOption(changes);
    changes->add_option("FILE", arguments.file, "a delimited file of levels (- or none: standard input)")
        ->type_name("");
    changes->callback([&] { runChanges(arguments, out); });

    // What estimate and describe read: a series of numbers or symbols, or the counts files of its parts.
    struct SeriesOptions {
        CLI::Option* symbols;
        CLI::Option* fromCounts;
    };
    const auto seriesOptions = [&](CLI::App* command) {
        CLI::Option* symbols =
            command->add_flag("--symbols", arguments.symbols, "read symbol lines instead of numbers");
        CLI::Option* fromCounts =
            command
                ->add_option("--from-counts", arguments.fromCounts, "merge counts files of consecutive parts")
                ->expected(1, -1)
                ->type_name("FILE...");
        CLI::Option* jobs = command
                                ->add_option("--jobs", arguments.jobs,
                                             "count a regular file in N parts at once (default: the cores)")
                                ->check(CLI::Range(1, 64))
                                ->type_name("N");
        commaOption(command);
        CLI::Option* file =
            command->add_option("FILE", arguments.file, "observations or symbols (- or none: standard input)")
                ->type_name("");
        fromCounts->excludes(symbols)->excludes(jobs)->excludes(file);
        return SeriesOptions{symbols, fromCounts};
    };

    CLI::App* estimate = app.add_subcommand("estimate", "the 10 x 10 transition table, tab-separated");
    CLI::Option* estimateBounds = boundsOption(estimate);
    estimate->add_flag("--counts", arguments.counts, "print the raw counts instead of the table");
    const SeriesOptions estimateSeries = seriesOptions(estimate);
    estimateSeries.symbols->excludes(estimateBounds);
    estimateSeries.fromCounts->excludes(estimateBounds);
    estimate->callback([&] { runEstimate(arguments, out); });

    CLI::App* describe =
        app.add_subcommand("describe", "the chain's statistics: intervals, long run, order tests");
    boundsOption(describe);
    describe->add_option("--level", arguments.level, "level of the Wilson intervals (0.95)")->type_name("L");
    describe->add_option("--steps", arguments.steps, "steps of the expected running sum (20)")
        ->type_name("N");
    describe->add_flag("--json", arguments.json, "one JSON object instead of tab-separated sections");
    seriesOptions(describe);
    describe->callback([&] { runDescribe(arguments, out); });

    CLI::App* simulate = app.add_subcommand("simulate", "a random trajectory from a table");
    simulate->add_option("--steps", arguments.steps, "number of steps, as in the window's length box")
        ->required()
        ->type_name("N");
    CLI::Option* seed = simulate
                            ->add_option("--seed", arguments.seed,
                                         "seed of the generator, 0..4294967295 (default: the clock)")
                            ->transform(CLI::Validator(decimalDigits, ""))
                            ->type_name("S");
    simulate->add_option("--paths", arguments.paths, "a fan of K paths: mean and quantiles of each step")
        ->check(CLI::Range(1, kMaxPaths))
        ->type_name("K");
    boundsOption(simulate);
    commaOption(simulate);
    simulate
        ->add_option("TABLE", arguments.file, "the table as estimate writes it (- or none: standard input)")
        ->type_name("");
    simulate->callback([&, seed] { runSimulate(arguments, seed->count() > 0, out); });
}

}  // namespace

int main(int argc, char** argv) {
    binaryStandardStreams();
    CLI::App app{kDescription, "markov-batch"};
    // An argument starting with '/' is a path on every system, never a Windows-style option; the
    // commands take this over from the app when they are added.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("markov-batch ") + MARKOV_VERSION);
    app.require_subcommand(1);
    app.footer(kFooter);
    Arguments arguments;
    Output out(kStandardOutput);
    addCommands(app, arguments, out);

    try {
        // The chosen command runs in its callback, once the whole command line has been read.
        app.parse(argc, argv);
        out.flush();
        return 0;
    } catch (const CLI::CallForHelp& help) {
        if (app.get_subcommands().empty()) {
            std::cout << app.help("", CLI::AppFormatMode::All);
            return 0;
        }
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);
        return badUsage(app, error.what());
    } catch (const UsageError& error) {
        return badUsage(app, error.what());
    } catch (...) {
        const std::string message = userMessage(std::current_exception());
        // What the command wrote before the failure is kept, and comes out before the message.
        try {
            out.flush();
        } catch (...) {
            writeMessage(userMessage(std::current_exception()));
        }
        writeMessage(message);
        return kFailed;
    }
}
