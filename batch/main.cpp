// markov-batch: the window's conversion, estimation and simulation as streaming commands for scripts. Its
// start: reads the command line, runs the command it names and maps failures to exit statuses.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>

#include "batch/backtest_text.h"
#include "batch/bounds_text.h"
#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/cli.h"
#include "batch/commands.h"
#include "batch/compare_text.h"
#include "batch/counts_text.h"
#include "batch/describe_text.h"
#include "batch/fan.h"
#include "batch/order_text.h"
#include "batch/output.h"
#include "model/backtest.h"
#include "model/chain_statistics.h"
#include "model/clock_seed.h"
#include "model/core_count.h"
#include "model/homogeneity.h"
#include "model/markov_error.h"
#include "model/monte_carlo.h"
#include "model/number_text.h"
#include "model/posterior.h"
#include "model/state_sums.h"

namespace {

using namespace markov;
using namespace markov::batch;

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// A message that standard error refuses is lost: there is nowhere left to say so.
void writeError(std::string_view text) {
    writeAll(kStandardError, text);
}

// Messages on standard error start with the program's name, as command-line tools' do.
void writeMessage(const std::string& message) {
    writeError("markov-batch: " + message + "\n");
}

int badUsage(const CLI::App& app, const std::string& what) {
    writeError("markov-batch: " + what + "\n" + namedUsageText(app) +
               "Run 'markov-batch --help' for more.\n");
    return kBadUsage;
}

// Levels in place of changes give symbols all the same, but a table that means little: say so, beside
// the output.
void noteLevels(const StateTally& tally) {
    if (const std::string note = levelsNote(tally); !note.empty()) writeMessage(note);
}

// The seed of the Monte Carlo draws: --seed's, or the clock's, said on standard error so that the run can
// be repeated.
std::uint64_t monteCarloSeed(const Arguments& arguments) {
    if (arguments.monteCarloSeeded) return arguments.monteCarloSeed;
    const std::uint64_t seed = clockSeed();
    writeError("seed: " + std::to_string(seed) + "\n");
    return seed;
}

// Monte Carlo p-values of `test` from the tables it sums over, on every core.
void simulateTest(OrderTest& test, const std::vector<CountTable>& strata, std::int64_t draws,
                  std::uint64_t seed) {
    const MonteCarloTest simulated = monteCarloTest(strata, draws, seed, coreCount());
    test.monteCarloDraws = simulated.draws;
    test.monteCarloSeed = seed;
    test.monteCarloPPearson = simulated.pPearson;
    test.monteCarloPG2 = simulated.pG2;
}

void runConvert(const Arguments& arguments, Output& out) {
    const Bounds bounds = arguments.bounds();
    FileInput input(arguments.file);
    noteLevels(convertSeries(input, bounds, arguments.separator(), out));
}

// How much of a series a command counts: what the estimation needs, what describe needs, or every figure
// a counts file holds.
enum class Counting { kPairs, kPairsAndTriples, kEverything };

// The counts of the series or of the merged counts files, and the bounds they were classified with.
CountsFile countsOf(const Arguments& arguments, Counting counting = Counting::kPairsAndTriples) {
    const char separator = arguments.separator();
    CountsFile result;
    if (!arguments.fromCounts.empty()) {
        result = mergeCountsFiles(arguments.fromCounts, separator);
    } else if (counting == Counting::kEverything) {
        FileInput input(arguments.file);
        result = countFileFully(input, arguments.symbols ? std::nullopt : std::optional(arguments.bounds()),
                                separator, arguments.jobs);
    } else {
        const Counted counted = counting == Counting::kPairs ? Counted::kPairs : Counted::kPairsAndTriples;
        if (!arguments.symbols) result.bounds = arguments.bounds();
        FileInput input(arguments.file);
        result.counts = countFile(input, result.bounds, separator, arguments.jobs, counted);
    }
    return result;
}

void runEstimate(const Arguments& arguments, Output& out) {
    const char separator = arguments.separator();
    // The table needs the pairs only; a counts file keeps all that describe, order and the means need.
    const CountsFile result =
        countsOf(arguments, arguments.counts ? Counting::kEverything : Counting::kPairs);
    // Before the estimation, which levels often fail: all W4, no S4 to estimate a row from.
    if (result.bounds) noteLevels(tallyOf(result.counts));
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
    if (!(level > 0.0 && level < 1.0)) {
        // A text just short of 1 can still read as the double 1: say so, or the refusal looks wrong.
        const bool rounded = level == 1.0 &&
                             arguments.level.find_first_of("123456789") != std::string::npos &&
                             arguments.level.find('1') != 0;
        throw UsageError("--level takes a number between 0 and 1, such as 0.95, not \"" + arguments.level +
                         "\"" + (rounded ? " (which rounds to 1)" : ""));
    }
    if (arguments.monteCarloSeeded && arguments.monteCarlo == 0 && arguments.posterior == 0)
        throw UsageError("--seed takes effect with --monte-carlo or --posterior: give one of them");
    if (!arguments.priorText.empty() && arguments.posterior == 0)
        throw UsageError("--prior takes effect with --posterior: give it the number of draws");
    const double prior = parsePrior(arguments.priorText, separator);
    const std::int32_t steps = parseSteps(arguments.steps.empty() ? "20" : arguments.steps);
    const IncrementsChoice choice =
        parseIncrements(arguments.incrementsText.empty() ? "midpoints" : arguments.incrementsText, separator);
    const bool means = choice.kind == IncrementsChoice::Kind::kMeans;
    if (means && arguments.symbols)
        throw UsageError("--increments mean takes the means of numbers: symbols carry none");
    const CountsFile counts = countsOf(arguments, means ? Counting::kEverything : Counting::kPairsAndTriples);
    if (counts.bounds) noteLevels(tallyOf(counts.counts));
    // Numbers were classified with their bounds; symbols take the increments' bounds from --bounds.
    Bounds bounds = arguments.bounds();
    if (counts.bounds) {
        if (!arguments.boundsText.empty() && bounds != *counts.bounds)
            throw MarkovError("the counts were classified with other bounds than those of --bounds");
        bounds = *counts.bounds;
    }
    Increments stepIncrements = increments(bounds);
    if (choice.kind == IncrementsChoice::Kind::kGiven) stepIncrements = choice.given;
    if (means) {
        if (!counts.sums) {
            throw MarkovError(counts.bounds ? "the counts files hold no sums of the observations: count them "
                                              "again with this version's estimate --counts"
                                            : "--increments mean takes the means of numbers: the counts are "
                                              "of symbols");
        }
        stepIncrements = meanIncrements(*counts.sums, stepIncrements);
    }
    ChainDescription description = describeChain(counts.counts, bounds, stepIncrements, level, steps);
    // One seed serves both kinds of draws, said once.
    const std::uint64_t seed =
        arguments.monteCarlo > 0 || arguments.posterior > 0 ? monteCarloSeed(arguments) : 0;
    if (arguments.monteCarlo > 0) {
        simulateTest(description.independence, independenceStrata(counts.counts), arguments.monteCarlo, seed);
        simulateTest(description.secondOrder, secondOrderStrata(counts.counts), arguments.monteCarlo, seed);
    }
    description.spectrum = chainSpectrum(
        walkMatrixOf(counts.counts), arguments.nStep >= 0 ? std::optional(arguments.nStep) : std::nullopt);
    std::optional<PosteriorLongRun> posterior;
    if (arguments.posterior > 0) {
        posterior = posteriorLongRun(counts.counts, stepIncrements, steps, arguments.posterior, prior, seed,
                                     level, coreCount());
    }
    if (const std::string note = longRunNote(description); !note.empty()) writeMessage(note);
    if (const std::string note = mixingNote(description); !note.empty()) writeMessage(note);
    if (posterior) {
        if (const std::string note = posteriorNote(description, *posterior); !note.empty())
            writeMessage(note);
    }
    const PosteriorLongRun* shown = posterior ? &*posterior : nullptr;
    out.write(arguments.json ? describeJson(description, shown)
                             : describeText(description, separator, arguments.digits, shown));
}

void runSimulate(const Arguments& arguments, Output& out) {
    const std::uint32_t seed = arguments.seeded ? arguments.seed : clockSeed();
    // A run without a seed can be repeated with the one it took.
    if (!arguments.seeded) writeError("seed: " + std::to_string(seed) + "\n");
    // The window reads its length box first, and takes the bounds from its last conversion.
    const std::int32_t steps = parseSteps(arguments.steps);
    const Bounds bounds = arguments.bounds();
    Increments stepIncrements = increments(bounds);
    if (!arguments.incrementsText.empty()) {
        const IncrementsChoice choice = parseIncrements(arguments.incrementsText, arguments.separator());
        if (choice.kind == IncrementsChoice::Kind::kMeans) {
            throw UsageError(
                "a table carries no means: give simulate the nine values that describe "
                "--increments mean prints as its increments");
        }
        if (choice.kind == IncrementsChoice::Kind::kGiven) stepIncrements = choice.given;
    }
    FileInput table(arguments.file);
    if (arguments.paths > 0) {
        simulateFan(steps, arguments.paths, table, seed, stepIncrements, arguments.separator(), coreCount(),
                    out);
    } else {
        simulateTrajectory(steps, table, seed, stepIncrements, arguments.separator(), out);
    }
}

void runChanges(const Arguments& arguments, Output& out) {
    ChangesOptions options = arguments.changes;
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
    const ChangesResult result = writeChanges(input, options, out);
    const std::int64_t skipped = result.skipped;
    if (skipped > 0)
        writeMessage("skipped " + std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
                     " without a number");
    if (!result.noChange.empty()) writeMessage(result.noChange);
}

// bounds: a regular file read twice, a stream once with its values kept.
void runBounds(const Arguments& arguments, Output& out) {
    const char separator = arguments.separator();
    BoundsMethod method;
    method.sigma = arguments.sigma;
    std::string file = arguments.file;
    if (method.sigma && !arguments.sigmaText.empty()) {
        // `--sigma FILE` takes the default multiples: the parser gives the file as the option's value.
        std::optional<Bounds> multiples;
        try {
            multiples = parseBounds(arguments.sigmaText, separator);
        } catch (const std::exception&) {
        }
        if (multiples) {
            method.multiples = {multiples->r0, multiples->w1, multiples->w2, multiples->w3};
        } else if (file == "-") {
            file = arguments.sigmaText;
        } else {
            throw UsageError("--sigma takes four multiples K1,K2,K3,K4 such as 0.25,1,2,3, not \"" +
                             arguments.sigmaText + "\"");
        }
    }
    FileInput input(file);
    const SuggestedBounds suggested = suggestBounds(input, method, separator);
    out.write(arguments.json ? boundsJson(suggested, method) : boundsText(suggested, method, separator));
}

// Numbers take their bounds; --symbols none.
std::optional<Bounds> seriesBounds(const Arguments& arguments) {
    if (arguments.symbols) return std::nullopt;
    return arguments.bounds();
}

void runOrder(const Arguments& arguments, Output& out) {
    std::optional<TupleCounts> runs;
    if (!arguments.fromCounts.empty()) {
        CountsFile merged = mergeCountsFiles(arguments.fromCounts, arguments.separator());
        if (!merged.runs) {
            throw MarkovError(
                "the counts files hold no runs of five lines: count them again with this "
                "version's estimate --counts");
        }
        runs = std::move(merged.runs);
    } else {
        FileInput input(arguments.file);
        runs = countFileRuns(input, seriesBounds(arguments), arguments.separator(), arguments.jobs);
    }
    OrderSelection selection = selectOrder(*runs, arguments.maxOrder);
    if (arguments.monteCarlo > 0) {
        const std::uint64_t seed = monteCarloSeed(arguments);
        for (OrderFit& fit : selection.orders)
            if (fit.test) simulateTest(*fit.test, orderStrata(*runs, fit.order), arguments.monteCarlo, seed);
    }
    out.write(arguments.json ? orderJson(selection) : orderText(selection, arguments.separator()));
}

void runCompare(const Arguments& arguments, Output& out) {
    const char separator = arguments.separator();
    const std::optional<Bounds> bounds = seriesBounds(arguments);
    std::vector<SuccessorCounts> periods;
    if (!arguments.fromCounts.empty()) {
        if (arguments.fromCounts.size() < 2)
            throw UsageError("compare takes two or more counts files, one per series");
        // Each file is a series of its own: merged one at a time, each checked against the first's bounds.
        std::optional<Bounds> first;
        for (const std::string& name : arguments.fromCounts) {
            const CountsFile part = mergeCountsFiles({name}, separator);
            if (&name == &arguments.fromCounts.front()) first = part.bounds;
            if (part.bounds != first) {
                throw MarkovError::atLine(kBoundsLine,
                                          "its series was classified with other bounds than that of " +
                                              arguments.fromCounts.front())
                    .inFile(name);
            }
            periods.push_back(successorsOf(part.counts));
        }
    } else if (arguments.split > 0) {
        if (arguments.files.size() != 1)
            throw UsageError("--split cuts one series: give one FILE, not " +
                             std::to_string(arguments.files.size()));
        FileInput input(arguments.files.front());
        periods = splitSeries(input, arguments.split, bounds, separator);
    } else {
        if (arguments.files.size() < 2)
            throw UsageError("compare takes two or more series, or --split N and one");
        if (std::count(arguments.files.begin(), arguments.files.end(), "-") > 1)
            throw UsageError("standard input (-) can be read once only");
        for (const std::string& name : arguments.files) {
            FileInput input(name);
            try {
                periods.push_back(successorsOf(countFile(input, bounds, separator, 1, Counted::kPairs)));
            } catch (const MarkovError& error) {
                throw error.file().empty() ? error.inFile(name) : error;
            }
        }
    }
    HomogeneityTest test = homogeneityTest(periods);
    if (arguments.monteCarlo > 0)
        simulateTest(test.total, homogeneityStrata(periods), arguments.monteCarlo, monteCarloSeed(arguments));
    out.write(arguments.json ? compareJson(test) : compareText(test, separator));
}

// backtest: the table of the training lines against the lines after them.
void runBacktest(const Arguments& arguments, Output& out) {
    const std::uint32_t seed = arguments.seeded ? arguments.seed : clockSeed();
    if (!arguments.seeded) writeError("seed: " + std::to_string(seed) + "\n");
    const char separator = arguments.separator();
    const Bounds bounds = arguments.bounds();
    const IncrementsChoice choice =
        parseIncrements(arguments.incrementsText.empty() ? "midpoints" : arguments.incrementsText, separator);
    FileInput input(arguments.file);
    const BacktestSeries series = readBacktestSeries(input, bounds, separator);
    BacktestOptions options{.horizon = arguments.horizon,
                            .paths = arguments.paths > 0 ? arguments.paths : 1000,
                            .origins = arguments.origins,
                            .trainFraction = arguments.trainFraction,
                            .loss = arguments.loss,
                            .seed = seed,
                            .threads = coreCount()};
    const std::int64_t training =
        trainingLineCount(static_cast<std::int64_t>(series.values.size()), options.trainFraction);
    Increments stepIncrements = increments(bounds);
    if (choice.kind == IncrementsChoice::Kind::kGiven) stepIncrements = choice.given;
    if (choice.kind == IncrementsChoice::Kind::kMeans) {
        StateSums sums;
        for (std::size_t i = 0; i < static_cast<std::size_t>(training); ++i)
            sums.add(series.states[i], series.values[i]);
        stepIncrements = meanIncrements(sums, stepIncrements);
    }
    // The origins are checked first: a file too short says so rather than what its few lines lack.
    requireBacktestOrigin(static_cast<std::int64_t>(series.values.size()), training, options.horizon);
    const MemoryGrid table = estimateTraining(series, training, separator);
    const Backtest backtest =
        markov::runBacktest(table, separator, stepIncrements, series.values, series.states, options);
    out.write(arguments.json ? backtestJson(backtest, arguments.summary)
                             : backtestText(backtest, arguments.summary, separator));
}

// Runs the command that the command line names.
void runCommand(const Arguments& arguments, Output& out) {
    switch (arguments.command) {
        case Command::kConvert:
            return runConvert(arguments, out);
        case Command::kChanges:
            return runChanges(arguments, out);
        case Command::kEstimate:
            return runEstimate(arguments, out);
        case Command::kDescribe:
            return runDescribe(arguments, out);
        case Command::kSimulate:
            return runSimulate(arguments, out);
        case Command::kBounds:
            return runBounds(arguments, out);
        case Command::kOrder:
            return runOrder(arguments, out);
        case Command::kCompare:
            return runCompare(arguments, out);
        case Command::kBacktest:
            return runBacktest(arguments, out);
    }
}

// What CLI11 says for --help and --version, written out: a disk that refuses it is a failure, as for
// any command's output.
int writeExit(const CLI::App& app, const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = app.exit(error, out, err);
    writeError(err.str());
    if (!writeAll(kStandardOutput, out.str())) {
        writeMessage(withFullStop("Unable to write the output"));
        return kFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    binaryStandardStreams();
    Arguments arguments;
    CLI::App app;
    defineCommandLine(app, arguments);
    // With --output the result goes to its file only when whole; else to standard output as it comes.
    std::optional<OutputFile> file;
    std::optional<Output> out;

    try {
        // The command runs once the whole command line has been read.
        app.parse(argc, argv);
        // Made before the command runs, so that a folder that does not exist fails at once.
        if (!arguments.output.empty()) file.emplace(arguments.output);
        out.emplace(file ? file->descriptor() : kStandardOutput);
        runCommand(arguments, *out);
        out->flush();
        if (file) file->commit();
        return 0;
    } catch (const CLI::CallForHelp& help) {
        if (app.get_subcommands().empty()) return writeExit(app, CLI::CallForAllHelp());
        return writeExit(app, help);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return writeExit(app, error);
        return badUsage(app, error.what());
    } catch (const UsageError& error) {
        return badUsage(app, error.what());
    } catch (...) {
        const std::string message = userMessage(std::current_exception());
        // What the command wrote before the failure is kept on standard output, and comes out before the
        // message; a file keeps its old contents (the temporary one goes with `file`).
        if (out && !file) {
            try {
                out->flush();
            } catch (...) {
                writeMessage(userMessage(std::current_exception()));
            }
        }
        writeMessage(message);
        return kFailed;
    }
}
