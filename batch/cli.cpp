/*
 * Builds the markov-batch command line on CLI11 and holds its help texts. Each command is a
 * subcommand whose options write into one shared Arguments, and a callback that runs once the
 * command's options are read records which command was named. Values are refused while parsing, by
 * exceptions that carry the message, so a bad one ends the parse before a command runs; texts such
 * as bounds and increments are only stored. The app keeps references into Arguments, which must
 * therefore stay in place until the parse is over. After a failed parse the usage functions give
 * the text to print with the message.
 */
#include "batch/cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <concepts>
#include <limits>
#include <memory>

#include "batch/fan.h"
#include "model/chain_spectrum.h"
#include "model/markov_error.h"
#include "model/monte_carlo.h"
#include "model/posterior.h"

namespace markov::batch {

namespace {

// Ordinary literals joined by the compiler, so each line carries its own \n. The raw strings below
// keep their line breaks as typed instead: wrapping one of them anew changes the printed help.
constexpr const char* kDescription =
    "The analysis of the Markov chain tool's window for scripts and for files of any size: observations\n"
    "(one number per line) become the symbols S4 S3 S2 S1 R0 W1 W2 W3 W4, their transition table is\n"
    "estimated, and trajectories are drawn from a table, with the window's exact texts.\n";

// Each command's own text: the first line of its help, and its paragraph in the help of all commands.

constexpr const char* kConvertText =
    R"(One symbol per observation line, as the window's conversion appends them: x > 0 is R0 up to R0,
W1 up to W1, W2 up to W2, W3 up to W3, else W4; x <= 0 is R0 down to -R0, then S1, S2, S3 likewise,
else S4.)";

// The --log and --percent rule stated here is kept by the exclusion in addChanges. HelpFormatter
// prints none of the parser's exclusions, so this text is where a user learns of them, and it has
// to change together with the options.
constexpr const char* kChangesText =
    R"(Reads a delimited file of levels (prices, an index: a CSV export, quoted fields and CR LF allowed)
and prints one change per line, ready for the window's load and the other commands: the column
--column N (from 1) or --column NAME (a header's name); --header yes|no|auto (auto: a first row whose
cell is no number names the columns); --delimiter C (, by default, or tab). By default x(t) - x(t-1),
exact in decimal for levels in fixed notation (1613.63 after 1628.75 gives -15.12); --log
ln(x(t) / x(t-1)); --percent 100 (x(t) / x(t-1) - 1); one of the two at most. A cell that is empty, NA
or no number stops with a message naming its line and column; --skip-missing skips such rows and says
how many.
--reverse: the rows are newest first, as many exports have them; the changes are printed oldest first,
as for a file in time order.
--list-columns prints the header's column names, one per line, and no changes.)";

// The combinations ruled out in this paragraph are set in two places: addSeriesOptions keeps FILE,
// --symbols and --jobs from --from-counts, and addEstimate keeps --bounds from both --symbols and
// --from-counts. The range of --jobs is likewise typed here and again as 1, 64 in
// addSeriesOptions.
constexpr const char* kEstimateText =
    R"(The 10 x 10 transition table as tab-separated lines, headers included: the text the window's
Ctrl+A, Ctrl+C copies, each line ended by a line feed. Each cell is how often the row's symbol is
directly followed by the column's, divided by how often the row's symbol is followed by anything.
--symbols reads symbol lines (as convert writes them) instead of numbers; there a line that is no
symbol counts as a successor of the line before it but in no column, as in the window.
--counts prints the raw counts instead of the table (their format: markov-batch --help);
--from-counts FILE... adds up such files, in the order given, as consecutive parts of one series (the
pair across each boundary included), and prints the table, or with --counts the counts. So
`split -l`, `xargs -P` or a cluster's job array count the parts and one merge gives exactly the table
of one run over the whole series. The counts files hold their bounds: --from-counts takes no FILE,
--symbols, --bounds or --jobs, and --symbols no --bounds.
--jobs N (1 to 64) counts a regular FILE in N parts at once (not standard input or a pipe); the
default is one part per core.)";

// The ranges here are typed by hand, while the parser takes them from kMostPosteriorDraws,
// kMostNSteps and the literals in addDescribe. A changed limit shows at once in the message of a
// refused value, but in this text only when it is edited too.
constexpr const char* kDescribeText =
    R"(The chain's statistics, as tab-separated sections or with --json one JSON object: the counts and
each row's successors, the probabilities and their Wilson intervals at --level L (between 0 and 1,
0.95 by default), the communicating classes, and for the walk of simulate from R0 (a row's share of
lines that are no symbol going to W4): the long-run share of each state, mean return times, expected
steps from R0 to each state, the drift per step and the expected running sum after --steps N (0 to
2147483647, 20 by default) steps; then tests of first order against independent draws and of second
order against first: Pearson's X2, G2, degrees of freedom, chi-squared p-values and whether the
approximation is doubtful (more than a fifth of the expected counts below 5, or any below 1). "-" (null) where
a figure does not exist; where the walk can reach a symbol that no line follows, a note names it.
How fast the walk from R0 mixes, over the states it reaches ("mixing over"): the second-largest
eigenvalue modulus (slem) and the spectral gap 1 - slem, the mixing time (the least t with every
start's total-variation distance from the long run at most 1/4; "-" with the reason for a periodic
walk or one that can end in more than one closed class), the entropy rate in bits per step and
Kemeny's constant. --n-step N (0 to 1000000) adds the N-step transition table from every state and
the row from R0, by repeated squaring.
--digits N (1 to 17) writes the text form's numbers to N significant digits instead of the window's
texts; --json keeps full precision.
--increments: what the walk steps by in each state: midpoints (the default; simulate's), mean (the
mean of the state's observations, exact over any number of lines and parts; a state without any keeps
its midpoint, which the walk never reaches), or nine values V1,...,V9 for S4 to W4. The nine printed as
"increments" are what simulate --increments takes.
--monte-carlo N adds to each test p-values from N tables drawn with its observed margins (R's
chisq.test(simulate.p.value = TRUE), summed over the tables the test sums over), for where the
approximation is doubtful; --seed S (0 to 18446744073709551615) repeats them, else the seed is the
clock's and goes to standard error as "seed: S". The same seed gives the same p-values on any number
of cores and from merged counts.
--posterior D (1 to 1000000) adds how sure the long run is: D tables drawn from the Dirichlet
posterior of each row's counts plus --prior A (above 0, 0.5 by default) on every cell (Jeffreys'),
a row's lines that are no symbol counted as a tenth cell whose mass goes to W4, rows without
successors left without; for each long-run figure its posterior mean and the equal-tailed interval at
--level (R's quantile type 7) over the draws where it exists, with their number (a draw that can
reach a state without a row has none). --seed S serves it as for --monte-carlo, with the same
repeatability.
Reads like estimate (--symbols, --from-counts, --jobs); with --symbols the increments come from
--bounds, and mean needs numbers. --from-counts takes no FILE, --symbols or --jobs.)";

// The seed sum wraps at 32 bits: with --seed 4294967295, S+1 is 0, so that path is the trajectory
// of --seed 0. The limit of --seed below is the same 32-bit range.
constexpr const char* kSimulateText =
    R"(Reads a table (as estimate writes it, or as pasted from the window) and prints the values of steps
1..N of a random trajectory from R0 at 0, one per line, as the window lists them. --steps N (0 to
2147483647) is read as the window reads its length box. The increments are those of --bounds: the
midpoint of each state's interval, 0 for R0, W3 + 2 for W4 and the negations for the S states, or with
--increments V1,...,V9 the nine values for S4 to W4 (those describe --increments mean prints).
--seed S (0 to 4294967295) seeds the generator as the window's seedRandom(S), so the window seeded
with S draws the same trajectory; without it the seed is the computer's uptime in milliseconds, cut
to 32 bits, as the window's own, and is written to standard error as "seed: S" so that the run can
be repeated.
--paths K (1 to 10000) draws K paths at once, path k exactly the trajectory of --seed S+k (mod 2^32),
and prints the line "step mean p5 p25 p50 p75 p95", then for each step the paths' mean and 5, 25,
50, 75 and 95 % quantiles (linear between order statistics, R's type 7), tab-separated, on every
core.)";

// The delimiter R"text( is needed here: the last line has a closing parenthesis directly followed
// by a double quote, which would end a plain R"( literal in the middle of the example.
constexpr const char* kBoundsText =
    R"text(Four bounds for --bounds from the observations (one number per line, as convert reads them),
printed as R0,W1,W2,W3 on the first line (each the shortest text that reads back as the same number;
with --decimal-comma separated by ';'), then the method and each state's observations and share under
them. --quantiles (the default): the quantiles of |x| at 1/9, 3/9, 5/9 and 7/9 (R's type 7), the
symmetric bounds that fill the nine states as evenly as symmetric bounds can: R0 gets about a ninth and
each pair S_k, W_k about two ninths. --sigma [K1,K2,K3,K4]: the multiples K of the observations'
standard deviation (divided by n - 1), 0.25,1,2,3 by default. Exact on files of any size in bounded
memory: a regular file is read twice, standard input once with its values kept. --json: {"method",
"bounds", "observations", "counts", "shares"} and for --sigma "multiples" and "standard_deviation".
So: markov-batch convert --bounds "$(markov-batch bounds FILE | head -n 1)" FILE)text";

constexpr const char* kOrderText =
    R"text(Which order of chain the symbols favour, for orders 0 (independent symbols) to --max-order K (1 to 4,
3 by default): per order the log-likelihood over the series' own runs of order + 1 symbols, the free
parameters (per run of `order` symbols seen, the distinct symbols that follow it, less one), AIC, BIC
and the likelihood-ratio test of the order against the one below (G2, df, p; orders 1 and 2 are
describe's two tests), then the order of the least BIC. Reads numbers classified by --bounds, or with
--symbols symbol lines; a line that is no symbol breaks the runs through it. Reads like estimate
(--jobs, and --from-counts FILE... of counts that estimate --counts wrote, which hold the runs of five
lines). --monte-carlo N [--seed S] adds each test's p-value from N drawn tables, as in describe.
--json: {"observations", "orders": [{"order", "log_likelihood", "parameters", "aic", "bic", "g2", "df",
"p"}], "chosen"}, the test's keys null for order 0.)text";

constexpr const char* kCompareText =
    R"text(Whether two or more series (FILE FILE...) or --split N consecutive parts of one series share one
transition table: the likelihood-ratio statistic G2 and Pearson's X2 summed over the rows seen in more
than one series, each row's degrees of freedom (series with the row - 1) x (columns seen in the pooled
row - 1), their p-values, and each row's part, largest first, so that the row where the periods differ
shows first. With --split N part i of L lines holds lines floor((i - 1) L / N) + 1 to floor(i L / N);
the pair across a cut belongs to neither. Reads numbers classified by --bounds, or with --symbols symbol
lines, or with --from-counts FILE FILE... one counts file per series (each may be merged from parts
beforehand with estimate --counts --from-counts), all of one bounds. --monte-carlo N [--seed S] adds
p-values from N drawn tables, as in describe. --json: {"g2", "pearson", "df", "p_g2", "p_pearson", "rows": [{"state", "g2", "pearson", "df"}]}.)text";

constexpr const char* kBacktestText =
    R"text(Whether the fan holds the real series: the table is estimated on the first floor(F L) of the L lines
(--train-fraction F, 0.5 by default; the pairs inside them only, as estimate would print it), and from
each origin, a line t after them with --horizon H lines after it (--origins every, the default, or N
evenly spaced), --paths K paths (1000) of H steps start at 0 in line t's state. Per step h (with
--summary step H only): the share of origins whose real sum of lines t + 1 .. t + h lies inside the
central 50 % and 90 % bands of their paths (R's type 7 quantiles, bounds included) with 95 % Wilson
intervals, the mean PIT (the share of paths below the real sum, ties half) and the Kolmogorov-Smirnov
distance of the PIT values from uniform with its asymptotic p-value. --loss L adds the model's
probability that the running sum reaches -L or below within H steps, averaged over the origins, against
the share of origins whose real sum did: exact when the increments lie on a common grid (a dynamic
program over state and sum), else from the paths with its standard error. --increments midpoints, mean
(each state's mean observation in the training lines) or nine values. --seed S: origin i's paths draw
from the generator seeded with S + i, so any number of threads gives the same figures; without it the
clock's seed goes to standard error. --json: {"origins", "horizon", "paths", "training_lines", "steps":
[{"step", "inside_50", "inside_50_wilson", "inside_90", "inside_90_wilson", "pit_mean", "ks", "p_ks"}],
"fall": {"loss", "model", "method", "standard_error", "observed"}}, fall null without --loss.)text";

// A plain raw literal, so the text must not hold a closing parenthesis directly before a double
// quote; the $(...) in the examples stands unquoted. The 97 lines given for version 2 add up as
// five lines from the title to bounds, one of column headers, nine rows, one triples header and 81
// rows of pairs. In the example sum 0x19p-1, 0x19 is 25 and p-1 halves it to 12.5.
constexpr const char* kFooter =
    R"(Input: FILE, or standard input when FILE is - or missing. Files are read as the window loads them:
UTF-8, a leading byte-order mark dropped, lines ended by CR LF, LF or CR; numbers are read as in the
window (sign, digits with one '.', optional exponent; spaces around them ignored). convert and estimate
read in blocks and hold one block and the counts, whatever the file's size; simulate writes as it goes.
A line of more than 65536 bytes is refused as a number and counts as no symbol.
Where convert, estimate or describe classify numbers (not --symbols; with --from-counts, counts of
numbers) and more than 95 % of 20 or more observations fall into S4 or W4, a note on standard error
says that the file may hold levels (prices) rather than changes, which `markov-batch changes` makes;
the output and the exit status stay as they are.

Bounds: --bounds R0,W1,W2,W3, default 0.5,2,5,8 as in the window. --decimal-comma reads and writes ','
as the decimal separator, as the window does under a comma locale ('.' is still read); then separate the
bounds by ';' (--bounds '0,5;2;5;8') or write them with '.'.

Counts format (plain text, tab-separated; estimate --counts writes version 3, and version 2 is read):
  markov-batch counts 3
  lines   N                     lines of the series
  first   A B C D               the first four lines' symbols; - for one that is none or missing
  last    W X Y Z               the last four lines' symbols (Z the last), likewise
  bounds  R0 W1 W2 W3, or -     the bounds the numbers were classified with; - for --symbols
          S4 S3 S2 S1 R0 W1 W2 W3 W4 other      the column headers
  S4      nine counts, then one                how often S4 is directly followed by each symbol,
  ...                                          and by a line that is no symbol; one row per symbol
  triples   S4 S3 ... W4                       the column headers of the triples
  S4 S4   nine counts                          how often S4, S4 is directly followed by each
  ...                                          symbol; one row per pair of symbols, 81 in all
  sums    nine exact sums, or -                the sum of each state's observations, exactly, as a
                                               hexadecimal number (0x19p-1 is 12.5); - for symbols
  runs    K                                    K lines follow, in the order of their states:
  S4 R0 W1 W1 -  count                         how often five lines follow one another so
Version 2 (97 lines) has "markov-batch counts 2", two symbols in first and last, and ends after the
triples. Files merged with --from-counts must have the same bounds, or "-"; merged with version 2 or
with symbols, numbers' counts keep no runs or sums.

Failures: "markov-batch: " and the window's own message on standard error, with the file and line where
they are known (line N is the N-th line of the input; of the table for simulate) and a full stop, for
instance
  markov-batch: line 17: "abc" is an invalid float.
  markov-batch: Invalid floating point operation: S4 is never followed by another line, so its row cannot be estimated.
  markov-batch: Unable to open file "PATH".
and exit status 1; what convert and simulate wrote before the failure stays written (estimate prints no
table when a row cannot be estimated). Bad usage, such
as a number out of its option's range, prints what is wrong and the command's usage and exits with
status 2:
  markov-batch: --steps takes a whole number from 0 to 2147483647, not "-5"
Success exits with 0.

Output: standard output, or with --output FILE (every command) a temporary file beside FILE, which
replaces FILE only when the command succeeds: FILE always holds a whole result or what it held before.
On a failure, Ctrl+C, SIGTERM or SIGHUP the temporary file is removed and FILE stays as it was.

Examples:
  markov-batch convert examples/observations.txt
  markov-batch estimate examples/observations.txt > table.txt
  markov-batch simulate --steps 20 --seed 7 table.txt
  markov-batch simulate --paths 500 --steps 20 --seed 7 table.txt
  markov-batch describe --json examples/observations.txt
  markov-batch changes --column Close prices.csv > changes.txt
  markov-batch changes --list-columns prices.csv
  markov-batch describe --bounds $(markov-batch bounds changes.txt | head -n 1) changes.txt
  markov-batch order changes.txt
  markov-batch compare --split 2 changes.txt
  markov-batch convert series.txt | markov-batch estimate --symbols
  split -l 1000000 big.txt part.
  printf '%s\n' part.* | xargs -P 2 -I{} sh -c 'markov-batch estimate --counts -- "$1" > "$1.counts"' _ {}
  markov-batch estimate --from-counts part.*.counts      (split's names sort in the order of the parts))";

// Every value an option refuses is said alike: the option, what it takes, what it was given. Thrown from
// an option's callback, so that CLI11 passes the message on as it is and the parse ends in bad usage.
[[noreturn]] void refuse(const std::string& option, const std::string& takes, const std::string& text) {
    // The constructor with one argument takes the message as it stands; the one with two would put
    // the name and a colon before it. Callers pass the option with its dashes, since the message
    // starts with it.
    throw CLI::ValidationError(option + " takes " + takes + ", not \"" + text + "\"");
}

// Decimal digits only, read by from_chars: CLI11 would read a leading 0 as octal and 0x as hexadecimal,
// and a sign or a fraction is no count.
template <std::integral Whole>
Whole wholeNumber(const std::string& option, const std::string& text, Whole least, Whole most) {
    Whole value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Each test catches what the others let through. from_chars would read "-5" into a signed type
    // and stop at the point of "1.5", which the digit test refuses; too many digits, as 4294967296
    // for 32 bits, pass the digit test but set the error. Leading zeros are accepted, so "007" is
    // 7. Both limits are themselves allowed.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || error != std::errc{} ||
        stop != end || value < least || value > most) {
        // The range in the message comes from the limits just tested, so the two cannot differ.
        refuse(option, "a whole number from " + std::to_string(least) + " to " + std::to_string(most), text);
    }
    return value;
}

// An option of a whole number from `least` to `most` into `value`.
template <std::integral Whole>
CLI::Option* addWholeNumberOption(CLI::App* command, const std::string& name, Whole& value, Whole least,
                                  Whole most, const std::string& description) {
    // The callback runs during the parse, long after this function has returned: the name and
    // limits are therefore copied into it, while the target is held by reference and must still
    // exist then. It is assigned only after wholeNumber has accepted the text, and an option not
    // given leaves it at its initial value. The target and both limits must have one type, or
    // Whole cannot be deduced; hence the typed limits such as std::int64_t{1} at the calls.
    return command
        ->add_option_function<std::string>(
            name,
            [&value, name, least, most](const std::string& text) {
                value = wholeNumber(name, text, least, most);
            },
            description)
        ->type_name("N");
}

// --steps as the window reads its length box (hexadecimal prefixes included), but any value it refuses
// said as the other options say theirs; the text is kept for the command, which reads it again.
CLI::Option* addStepsOption(CLI::App* command, Arguments& arguments, const std::string& description) {
    return command
        ->add_option_function<std::string>(
            "--steps",
            [&arguments](const std::string& text) {
                try {
                    // Called only to see whether it throws; the number is dropped. Just
                    // MarkovError is turned into bad usage, so an exception of another type leaves
                    // the parse as it is.
                    parseSteps(text);
                } catch (const MarkovError&) {
                    refuse("--steps",
                           "a whole number from 0 to " +
                               std::to_string(std::numeric_limits<std::int32_t>::max()),
                           text);
                }
                // Reached only when parseSteps took the text, as refuse does not return.
                arguments.steps = text;
            },
            description)
        ->type_name("N");
}

// The help as this program gives it: an option shows its value's name, and REQUIRED where it is, but
// none of the parser's lists (the values a check takes, the options it excludes): each command's text
// says those in words. A command's own help starts with its usage, then its text.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string text;
        // Flags have a type size of 0 and take no value, so nothing follows their name.
        if (option->get_type_size() == 0) return text;
        // An empty type name adds nothing. The positionals rely on this: they set type_name("") so
        // that the help shows FILE alone and not CLI11's word for a string after it.
        if (!option->get_type_name().empty()) text += " " + get_label(option->get_type_name());
        if (option->get_required()) text += " " + get_label("REQUIRED");
        return text;
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        // The program's own help, which has no parent, and a command listed within another help
        // keep CLI11's layout. Only a command asked for its own help gets the order below.
        if (app->get_parent() == nullptr || mode == CLI::AppFormatMode::Sub)
            return CLI::Formatter::make_help(app, std::move(name), mode);
        // Joined by hand so that the usage comes before the description. The footer is not among
        // the parts, so a command's own help would not show one even if it had been set.
        return make_usage(app, std::move(name)) + "\n" + make_description(app) + make_positionals(app) +
               make_groups(app, mode);
    }
};

// A command of `app` that, when the command line names it, records that it does.
CLI::App* addCommand(CLI::App& app, Arguments& arguments, Command command, const std::string& name,
                     const std::string& text) {
    // The name is what the user types, and CLI11 refuses a second command of the same name when it
    // is added. The text serves both as the command's paragraph in the full help and as the
    // description in its own.
    CLI::App* added = app.add_subcommand(name, text);
    // CLI11 runs this after the command's options have been read and their requirements checked.
    // An app holds one such callback, so a command that later sets its own replaces this one and
    // must record the command itself, as bounds and compare do.
    added->callback([&arguments, command] { arguments.command = command; });
    return added;
}

// Options that several commands share.

CLI::Option* addBoundsOption(CLI::App* command, Arguments& arguments) {
    // Stored as text and not read here: how it is split depends on --decimal-comma, which may come
    // later on the command line. With it "0,5;2;5;8" has the bounds 0.5, 2, 5 and 8. The default
    // in the description is typed by hand.
    return command->add_option("--bounds", arguments.boundsText, "right bounds of R0, W1, W2, W3 (0.5,2,5,8)")
        ->type_name("R0,W1,W2,W3");
}

// The caller gives the description because the commands differ in what they take: simulate only
// nine values, describe and backtest also the words midpoints and mean. The text is stored without
// a check, so a wrong word passes the parse.
void addIncrementsOption(CLI::App* command, Arguments& arguments, const std::string& description) {
    command->add_option("--increments", arguments.incrementsText, description)->type_name("INCREMENTS");
}

// --monte-carlo N and its --seed, for the commands whose tests are chi-squared.
void addMonteCarloOptions(CLI::App* command, Arguments& arguments) {
    // Limits of 64 bits, to match the field. The option is kept in a variable because --seed
    // refers to it below.
    CLI::Option* draws = addWholeNumberOption(command, "--monte-carlo", arguments.monteCarlo, std::int64_t{1},
                                              kMostMonteCarloDraws,
                                              "also p-values from N tables drawn with the observed margins");
    // With needs, --seed without --monte-carlo is bad usage, since no draws would use it. describe
    // lifts this rule again for its second kind of draws.
    command
        ->add_option_function<std::string>(
            "--seed",
            [&arguments](const std::string& text) {
                // Over the full range of 64 bits, unlike the 32-bit --seed of simulate and
                // backtest, which goes into another field.
                arguments.monteCarloSeed =
                    wholeNumber("--seed", text, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
                // A separate flag because 0 is a seed like the rest, so no value could stand for
                // none given. It is set after wholeNumber has returned, hence only for a seed that
                // was accepted.
                arguments.monteCarloSeeded = true;
            },
            "seed of the draws (default: the clock)")
        ->type_name("S")
        ->needs(draws);
}

// Only the path is recorded: the parse opens no file, so bad usage found here leaves an existing
// FILE untouched.
void addOutputOption(CLI::App* command, Arguments& arguments) {
    command->add_option("--output", arguments.output, "write to FILE, replaced only by a whole result")
        ->type_name("FILE");
}

// The flag can stand before or after the options whose numbers it concerns, which is why those
// keep their text during the parse. positiveNumber does not look at it and takes a comma either
// way.
void addCommaOption(CLI::App* command, Arguments& arguments) {
    command->add_flag("--decimal-comma", arguments.decimalComma,
                      "read and write ',' as the decimal separator");
}

// What estimate and describe read: a series of numbers or symbols, or the counts files of its parts.
struct SeriesOptions {
    // The command owns both options; these are plain pointers into it, valid as long as the app.
    // They are handed back because whether --bounds may go with them differs from command to
    // command.
    CLI::Option* symbols;
    CLI::Option* fromCounts;
};

// Serves estimate, describe and order, which read one series. compare has options of its own under
// the same names, since there each file is a series by itself.
SeriesOptions addSeriesOptions(CLI::App* command, Arguments& arguments) {
    CLI::Option* symbols =
        command->add_flag("--symbols", arguments.symbols, "read symbol lines instead of numbers");
    // From one value to any number of them: the option takes the arguments after it up to the next
    // option, so "--from-counts a b c" gives three files, kept in the order typed, which is the
    // order of the parts.
    CLI::Option* fromCounts =
        command->add_option("--from-counts", arguments.fromCounts, "merge counts files of consecutive parts")
            ->expected(1, -1)
            ->type_name("FILE...");
    // The literals 1 and 64 are ints, so the field must be an int as well for the template to
    // compile.
    CLI::Option* jobs = addWholeNumberOption(command, "--jobs", arguments.jobs, 1, 64,
                                             "count a regular file in N parts at once (default: the cores)");
    addCommaOption(command, arguments);
    CLI::Option* file =
        command->add_option("FILE", arguments.file, "observations or symbols (- or none: standard input)")
            ->type_name("");
    // CLI11 makes an exclusion hold both ways, so it is enough to state it on --from-counts. The
    // three are not excluded among themselves: symbol lines can be read from FILE with several
    // jobs.
    fromCounts->excludes(symbols)->excludes(jobs)->excludes(file);
    return SeriesOptions{.symbols = symbols, .fromCounts = fromCounts};
}

// Each command with its options, in the order its help lists them.

void addConvert(CLI::App& app, Arguments& arguments) {
    // convert takes no --symbols, --from-counts or --jobs: symbols are what it writes, one for
    // each line in the order of the input, so it works from numbers alone.
    CLI::App* convert = addCommand(app, arguments, Command::kConvert, "convert", kConvertText);
    addBoundsOption(convert, arguments);
    addCommaOption(convert, arguments);
    addOutputOption(convert, arguments);
    convert
        ->add_option("FILE", arguments.file, "observations, one number per line (- or none: standard input)")
        ->type_name("");
}

void addChanges(CLI::App& app, Arguments& arguments) {
    // Options whose value fits as typed go straight into the ChangesOptions within Arguments. The
    // delimiter, the header choice and the kind of change are kept beside it as text and flags,
    // and have to be turned into its char and enums before writeChanges can use them.
    CLI::App* changes = addCommand(app, arguments, Command::kChanges, "changes", kChangesText);
    changes
        ->add_option("--column", arguments.changes.column, "the column: a number from 1 or a header's name")
        ->type_name("N|NAME");
    // Text and not a char, because a tab may be given as the word tab.
    changes->add_option("--delimiter", arguments.delimiter, "the field delimiter (,), or tab")
        ->type_name("C");
    changes
        ->add_option_function<std::string>(
            "--header",
            [&arguments](const std::string& text) {
                // Compared letter for letter, so "Yes" is refused. The accepted words must stay in
                // step with ChangesOptions::Header, which has one value for each.
                if (text != "yes" && text != "no" && text != "auto")
                    refuse("--header", "yes, no or auto", text);
                arguments.header = text;
            },
            "whether the first row names the columns (auto)")
        ->type_name("yes|no|auto");
    CLI::Option* logOption = changes->add_flag("--log", arguments.logChanges, "ln(x(t) / x(t-1))");
    CLI::Option* percentOption =
        changes->add_flag("--percent", arguments.percentChanges, "100 (x(t) / x(t-1) - 1)");
    // With neither flag the change is the difference. From 200 to 220 that is 20, with --percent
    // 10, and with --log ln(1.1), about 0.0953; a line holds one of them, so the flags cannot go
    // together.
    logOption->excludes(percentOption);
    changes->add_flag("--skip-missing", arguments.changes.skipMissing,
                      "skip rows whose cell is empty, NA or no number");
    changes->add_flag("--reverse", arguments.changes.reverse,
                      "the rows are newest first (reads them bottom up)");
    changes->add_flag("--list-columns", arguments.changes.listColumns,
                      "print the header's column names, one per line, and no changes");
    addCommaOption(changes, arguments);
    addOutputOption(changes, arguments);
    changes->add_option("FILE", arguments.file, "a delimited file of levels (- or none: standard input)")
        ->type_name("");
}

void addEstimate(CLI::App& app, Arguments& arguments) {
    CLI::App* estimate = addCommand(app, arguments, Command::kEstimate, "estimate", kEstimateText);
    CLI::Option* bounds = addBoundsOption(estimate, arguments);
    estimate->add_flag("--counts", arguments.counts, "print the raw counts instead of the table");
    addOutputOption(estimate, arguments);
    const SeriesOptions series = addSeriesOptions(estimate, arguments);
    // Symbol lines are classified already and counts files carry the bounds of their numbers, so
    // bounds given beside either could have no effect and are refused. --counts stays allowed with
    // --from-counts: that merges counts files into one that can be merged again.
    series.symbols->excludes(bounds);
    series.fromCounts->excludes(bounds);
}

void addDescribe(CLI::App& app, Arguments& arguments) {
    CLI::App* describe = addCommand(app, arguments, Command::kDescribe, "describe", kDescribeText);
    addBoundsOption(describe, arguments);
    describe->add_option("--level", arguments.level, "level of the Wilson intervals (0.95)")->type_name("L");
    addStepsOption(describe, arguments, "steps of the expected running sum (20)");
    addIncrementsOption(describe, arguments,
                        "midpoints, mean (the states' mean observations) or nine values");
    // The upper limit is 17 because that many significant digits are enough for a double to be
    // read back unchanged.
    addWholeNumberOption(describe, "--digits", arguments.digits, 1, 17,
                         "significant digits of the text form (the window's texts)");
    describe->add_flag("--json", arguments.json, "one JSON object instead of tab-separated sections");
    addMonteCarloOptions(describe, arguments);
    // The long run's posterior; describe checks itself that --seed comes with it or with --monte-carlo.
    addWholeNumberOption(describe, "--posterior", arguments.posterior, std::int64_t{1}, kMostPosteriorDraws,
                         "also the long run's posterior mean and interval from D drawn tables")
        ->type_name("D");
    describe->add_option("--prior", arguments.priorText, "Dirichlet prior on each cell of --posterior (0.5)")
        ->type_name("A");
    // Takes back the needs that addMonteCarloOptions set, as --seed serves --posterior too. It
    // must come after that call: get_option throws when the command has no such option yet.
    describe->get_option("--seed")->remove_needs(describe->get_option("--monte-carlo"));
    addWholeNumberOption(describe, "--n-step", arguments.nStep, std::int64_t{0}, kMostNSteps,
                         "also the N-step transition table from every state");
    addOutputOption(describe, arguments);
    // The returned options are ignored on purpose: unlike estimate, describe lets --bounds stand
    // beside --symbols, where the bounds give the increments of the walk.
    addSeriesOptions(describe, arguments);
}

void addSimulate(CLI::App& app, Arguments& arguments) {
    // Added without addCommand, as the callback at the end records the seed along with the command
    // and would replace the one set there.
    CLI::App* simulate = app.add_subcommand("simulate", kSimulateText);
    // Required, so a missing --steps ends the parse, and HelpFormatter marks the option REQUIRED.
    addStepsOption(simulate, arguments, "number of steps, as in the window's length box")->required();
    // Zero and the limit are typed as 32-bit unsigned to match the field. The returned option is
    // kept for the callback, which asks whether it was given.
    CLI::Option* seed = addWholeNumberOption(simulate, "--seed", arguments.seed, std::uint32_t{0},
                                             std::numeric_limits<std::uint32_t>::max(),
                                             "seed of the generator, 0..4294967295 (default: the clock)")
                            ->type_name("S");
    addWholeNumberOption(simulate, "--paths", arguments.paths, 1, kMaxPaths,
                         "a fan of K paths: mean and quantiles of each step")
        ->type_name("K");
    addBoundsOption(simulate, arguments);
    addIncrementsOption(simulate, arguments, "nine values V1,...,V9 for S4 to W4 instead of the midpoints");
    addCommaOption(simulate, arguments);
    addOutputOption(simulate, arguments);
    simulate
        ->add_option("TABLE", arguments.file, "the table as estimate writes it (- or none: standard input)")
        ->type_name("");
    // As addCommand records the command, and whether a seed was given: without one the command takes the
    // clock's and says which.
    simulate->callback([&arguments, seed] {
        arguments.command = Command::kSimulate;
        // Asked of the option and not of the value: 0 is a valid seed, so the number alone cannot
        // tell a given seed from the initial one.
        arguments.seeded = seed->count() > 0;
    });
}

// bounds, order and compare read a series of numbers classified by --bounds or, for order and compare,
// symbol lines.
void addBounds(CLI::App& app, Arguments& arguments) {
    CLI::App* bounds = addCommand(app, arguments, Command::kBounds, "bounds", kBoundsText);
    CLI::Option* quantiles =
        bounds->add_flag("--quantiles", arguments.quantiles, "the quantiles of |x| (the default)");
    CLI::Option* sigma =
        bounds
            ->add_option_function<std::string>(
                "--sigma", [&arguments](const std::string& text) { arguments.sigmaText = text; },
                "multiples of the standard deviation (0.25,1,2,3)")
            ->expected(0, 1)
            ->type_name("[K1,K2,K3,K4]");
    sigma->excludes(quantiles);
    bounds->add_flag("--json", arguments.json, "one JSON object instead of lines");
    addCommaOption(bounds, arguments);
    addOutputOption(bounds, arguments);
    bounds
        ->add_option("FILE", arguments.file, "observations, one number per line (- or none: standard input)")
        ->type_name("");
    bounds->callback([&arguments, sigma] {
        // Set again here because this callback has replaced the one from addCommand; without this
        // line bounds would not be recorded as the command.
        arguments.command = Command::kBounds;
        arguments.sigma = sigma->count() > 0;
    });
}

void addOrder(CLI::App& app, Arguments& arguments) {
    CLI::App* order = addCommand(app, arguments, Command::kOrder, "order", kOrderText);
    CLI::Option* bounds = addBoundsOption(order, arguments);
    // The limit of 4 is tied to the counts files: order k is fitted on runs of k + 1 symbols, and
    // the files keep runs of five lines. A higher limit would need longer runs there and another
    // text in kOrderText.
    addWholeNumberOption(order, "--max-order", arguments.maxOrder, 1, 4, "the highest order fitted (3)")
        ->type_name("K");
    order->add_flag("--json", arguments.json, "one JSON object instead of tab-separated lines");
    addMonteCarloOptions(order, arguments);
    addOutputOption(order, arguments);
    const SeriesOptions series = addSeriesOptions(order, arguments);
    series.symbols->excludes(bounds);
    series.fromCounts->excludes(bounds);
}

void addCompare(CLI::App& app, Arguments& arguments) {
    // The options of addSeriesOptions would not fit: here FILE can be given several times, the
    // files of --from-counts are separate series and not parts to be merged, and there is no
    // --jobs.
    CLI::App* compare = addCommand(app, arguments, Command::kCompare, "compare", kCompareText);
    CLI::Option* bounds = addBoundsOption(compare, arguments);
    CLI::Option* symbols =
        compare->add_flag("--symbols", arguments.symbols, "read symbol lines instead of numbers");
    symbols->excludes(bounds);
    // At least 2, as a single part leaves nothing to compare it with.
    CLI::Option* split = addWholeNumberOption(compare, "--split", arguments.split, 2, 1000,
                                              "N consecutive parts of one series");
    CLI::Option* fromCounts =
        compare->add_option("--from-counts", arguments.fromCounts, "counts files, one per series")
            ->expected(1, -1)
            ->type_name("FILE...");
    compare->add_flag("--json", arguments.json, "one JSON object instead of tab-separated lines");
    addMonteCarloOptions(compare, arguments);
    addCommaOption(compare, arguments);
    addOutputOption(compare, arguments);
    CLI::Option* files =
        compare->add_option("FILE", arguments.files, "the series (- for standard input, once at most)")
            ->type_name("");
    // Counts files fix the series, the symbols and the bounds, so each option that would set one
    // of these is ruled out. --split and --symbols may go together, for parts of one series of
    // symbols.
    fromCounts->excludes(files)->excludes(split)->excludes(symbols)->excludes(bounds);
    // One of the two says what to compare.
    compare->callback([&arguments, files, fromCounts] {
        // Replaces the callback of addCommand, so the command is recorded here.
        arguments.command = Command::kCompare;
        // Here no FILE does not mean standard input, as it does for the other commands: it has to
        // be named with -. CLI11 adds " is required" to the text. The check stands in the callback
        // because required() could not express one or the other.
        if (files->count() == 0 && fromCounts->count() == 0)
            throw CLI::RequiredError("FILE (or --from-counts FILE...)");
    });
}

// A positive number, with a point or a comma before its decimals: backtest's fractions and losses are
// single numbers, so a comma is no separator there, and a user of --decimal-comma types one.
double positiveNumber(const std::string& option, const std::string& text, const std::string& takes,
                      double below) {
    double value = 0.0;
    std::string point = text;
    // Only the first comma is changed, and only in a text without a point: "0,25" becomes 0.25.
    // "1,000.5" keeps its comma and "1,2,3" becomes "1.2,3"; from_chars stops at the comma left in
    // either, so both are refused.
    if (const auto comma = point.find(',');
        comma != std::string::npos && point.find('.') == std::string::npos)
        point[comma] = '.';
    const char* end = point.data() + point.size();
    const auto [stop, error] = std::from_chars(point.data(), end, value);
    // Both ends are excluded: 0 is refused, and so is `below` itself. The comparisons are written
    // as negations because from_chars also reads "nan", for which each comparison is false; value
    // <= 0.0 would let it through. The message quotes the text as typed, not the copy with its
    // comma changed.
    if (text.empty() || error != std::errc{} || stop != end || !(value > 0.0) || !(value < below))
        refuse(option, takes, text);
    return value;
}

void addBacktest(CLI::App& app, Arguments& arguments) {
    // Added without addCommand, as its callback also notes whether a seed was given.
    CLI::App* backtest = app.add_subcommand("backtest", kBacktestText);
    addBoundsOption(backtest, arguments);
    addIncrementsOption(backtest, arguments, "midpoints, mean (the training lines' means) or nine values");
    addWholeNumberOption(backtest, "--horizon", arguments.horizon, 1, 100'000, "steps of each origin's paths")
        ->type_name("H")
        ->required();
    // The same field as simulate's --paths, with a single initial value for both. Yet without the
    // option simulate draws one trajectory and backtest 1000 paths, so what a missing --paths
    // means depends on the command.
    addWholeNumberOption(backtest, "--paths", arguments.paths, 1, kMaxPaths, "paths of each origin (1000)")
        ->type_name("K");
    backtest
        ->add_option_function<std::string>(
            "--origins",
            [&arguments](const std::string& text) {
                if (text == "every") {
                    // 0 stands for every origin. It cannot be confused with a typed number, as the
                    // call below accepts only 1 and up, and it also undoes no other setting.
                    arguments.origins = 0;
                    return;
                }
                try {
                    arguments.origins = wholeNumber("--origins", text, std::int64_t{1},
                                                    std::numeric_limits<std::int64_t>::max());
                } catch (const CLI::ValidationError&) {
                    // The refusal is replaced by another because wholeNumber's own message would
                    // name only the range up to 9223372036854775807 and leave out the word every.
                    refuse("--origins", "every or a whole number from 1", text);
                }
            },
            "every line after the training lines (the default), or N evenly spaced")
        ->type_name("every|N");
    backtest
        ->add_option_function<std::string>(
            "--train-fraction",
            [&arguments](const std::string& text) {
                // Neither 0 nor 1 is accepted: the table needs lines to be estimated on, and the
                // origins need lines after them.
                arguments.trainFraction =
                    positiveNumber("--train-fraction", text, "a number between 0 and 1", 1.0);
            },
            "share of the lines the table is estimated on (0.5)")
        ->type_name("F");
    backtest
        ->add_option_function<std::string>(
            "--loss",
            [&arguments](const std::string& text) {
                // With infinity as the excluded end, a finite positive number of any size is
                // accepted and "inf" is refused. L is typed without a sign; the fall it describes
                // is to -L.
                arguments.loss = positiveNumber("--loss", text, "a positive number",
                                                std::numeric_limits<double>::infinity());
            },
            "also the probability of a fall to -L or below within H steps")
        ->type_name("L");
    CLI::Option* seed = addWholeNumberOption(backtest, "--seed", arguments.seed, std::uint32_t{0},
                                             std::numeric_limits<std::uint32_t>::max(),
                                             "seed of the paths, 0..4294967295 (default: the clock)")
                            ->type_name("S");
    backtest->add_flag("--summary", arguments.summary, "step H only");
    backtest->add_flag("--json", arguments.json, "one JSON object instead of tab-separated lines");
    addCommaOption(backtest, arguments);
    addOutputOption(backtest, arguments);
    backtest
        ->add_option("FILE", arguments.file, "observations, one number per line (- or none: standard input)")
        ->type_name("");
    // As simulate: without a seed the command takes the clock's and says which.
    backtest->callback([&arguments, seed] {
        arguments.command = Command::kBacktest;
        arguments.seeded = seed->count() > 0;
    });
}

}  // namespace

// Meant for an app that has not been parsed and has none of these commands yet. The order of the
// steps matters: the settings that commands take over come first, then the commands, then the
// footer.
void defineCommandLine(CLI::App& app, Arguments& arguments) {
    app.name("markov-batch");
    app.description(kDescription);
    // An argument starting with '/' is a path on every system, never a Windows-style option; the
    // commands take this and the formatter over from the app when they are added.
    app.allow_windows_style_options(false);
    // One formatter object, shared by the app and the commands added after this line.
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", std::string("markov-batch ") + MARKOV_VERSION);
    // Exactly one command: a command line that names none fails in the parse. namedUsageText
    // relies on this when it looks at the first named command only.
    app.require_subcommand(1);
    // A new command goes here, in its place in the help, with its Command and its run in main.cpp.
    addConvert(app, arguments);
    addChanges(app, arguments);
    addEstimate(app, arguments);
    addDescribe(app, arguments);
    addSimulate(app, arguments);
    addBounds(app, arguments);
    addOrder(app, arguments);
    addCompare(app, arguments);
    addBacktest(app, arguments);
    // Set after the commands, which would take it over too: a command's help is its own.
    app.footer(kFooter);
}

std::string usageText(const CLI::App& app) {
    const CLI::Formatter formatter;
    std::string text;
    // With a filter, get_subcommands goes through the commands that were defined, whether or not
    // the command line named them; this one accepts each. Their order is that of
    // defineCommandLine.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        text += formatter.make_usage(command, "markov-batch " + command->get_name());
    // A plain Formatter is enough, as HelpFormatter leaves make_usage unchanged.
    return text;
}

std::string namedUsageText(const CLI::App& app) {
    // Without a filter, get_subcommands gives the commands the parse has met, so this is useful
    // only after a parse, even a failed one. The list is empty when the parse failed before
    // reaching a command, for instance on a mistyped name, and then the usage of all commands is
    // given.
    const std::vector<CLI::App*> named = app.get_subcommands();
    if (named.empty()) return usageText(app);
    const CLI::Formatter formatter;
    return formatter.make_usage(named.front(), "markov-batch " + named.front()->get_name());
}

}  // namespace markov::batch
