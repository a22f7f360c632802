#pragma once

// markov-batch's command line: its commands, their options and the help made from them.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/changes.h"
#include "batch/commands.h"
#include "model/classification.h"
#include "model/core_count.h"

namespace CLI {
class App;
}

namespace markov::batch {

// The commands, in the order the help lists them.
enum class Command {
    kConvert,
    kChanges,
    kEstimate,
    kDescribe,
    kSimulate,
    kBounds,
    kOrder,
    kCompare,
    kBacktest
};

// What the command line says: the command it names and its options' values, each command reading its part.
struct Arguments {
    Command command = Command::kConvert;  // as the parse finds it: the command line names one
    std::string boundsText;
    bool decimalComma = false;
    bool symbols = false;
    bool counts = false;
    // A regular file is counted on every core unless --jobs says otherwise.
    int jobs = std::min(coreCount(), 64);
    std::vector<std::string> fromCounts;
    std::string steps;
    bool seeded = false;  // whether --seed was given
    std::uint32_t seed = 0;
    std::int32_t paths = 0;
    std::string level = "0.95";
    int digits = 0;  // --digits: significant digits of describe's text form; 0 for the window's texts
    ChangesOptions changes;
    std::string delimiter = ",";
    std::string header = "auto";
    bool logChanges = false;
    bool percentChanges = false;
    bool json = false;
    std::string file = "-";
    std::vector<std::string> files;  // compare's series
    bool quantiles = false;          // bounds --quantiles, the default said
    bool sigma = false;              // bounds --sigma, with its multiples in sigmaText (empty: the default)
    std::string sigmaText;
    std::string incrementsText;   // --increments of describe and simulate; empty for the midpoints
    std::int64_t monteCarlo = 0;  // --monte-carlo N: draws of each test's Monte Carlo p-values; 0 for none
    bool monteCarloSeeded = false;
    std::uint64_t monteCarloSeed = 0;
    std::int64_t posterior = 0;  // describe --posterior D: tables drawn from the posterior; 0 for none
    std::string priorText;       // describe --prior A; empty for 0.5
    // describe --n-step N: the N-step table; -1 when not asked.
    std::int64_t nStep = -1;
    int maxOrder = 3;
    int split = 0;       // compare --split N: N consecutive parts of one series
    std::string output;  // --output: the file that gets the result when whole; empty for standard output
    // backtest's: the steps of each origin, the origins (0 for every one), the share the table is estimated
    // on, the loss of the fall probability (none for no fall) and whether only the last step is printed.
    std::int32_t horizon = 0;
    std::int64_t origins = 0;
    double trainFraction = 0.5;
    std::optional<double> loss;
    bool summary = false;

    char separator() const { return decimalComma ? ',' : '.'; }
    // --bounds read with the separator, or the window's bounds without it; throws as parseBounds.
    Bounds bounds() const {
        return boundsText.empty() ? kDefaultBounds : parseBounds(boundsText, separator());
    }
};

// Makes `app` markov-batch's command line: the program's name, description, version and help, and every
// command with its options, so that app.parse reads a command line into `arguments`, the command it names
// included. A value that an option refuses is CLI11's ParseError, whose message names the option, what it
// takes and the value given; what the options leave to the command (--level, bounds) is read when it
// runs. `arguments` must outlive the parse.
void defineCommandLine(CLI::App& app, Arguments& arguments);

// The usage line of every command, each ended by a line feed.
std::string usageText(const CLI::App& app);

// The usage line of the command that the last parse of `app` named, ended by a line feed; every
// command's when it named none (no command, or one that does not exist).
std::string namedUsageText(const CLI::App& app);

}  // namespace markov::batch
