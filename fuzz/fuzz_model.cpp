// The window's model over any bound texts, observations and table headers, on two kinds of stores: the
// memory lists that hold one text and a plain list of lines that does not, so conversion takes its
// read-ahead path on one and its line-by-line path on the other. Both convert, estimate and simulate
// alike. Each symbol is the plain test order's for the parsed number, and a failure stops at the first
// text the parser refuses, after the symbols before it. Each estimate is the plain scans' pairs over
// singles, and a row without a successor stops the estimation there. A row is the last that its header
// heads. The trajectory lists its points, fails on a length out of range, agrees with the command's over
// the same table and starts with the step that one draw from R0 picks. Every failure reads to the user
// as its parts say.
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"
#include "batch/commands.h"
#include "batch/output.h"
#include "batch/table_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/markov_error.h"
#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "model/number_text.h"
#include "model/random_draws.h"
#include "model/state_alphabet.h"
#include "model/transition_counts.h"

using markov::fuzz::check;

namespace {

// A list of separate lines, as a widget's list would be: no whole text, no hint taken.
class PlainLines : public markov::LineList {
  public:
    explicit PlainLines(std::vector<std::string> lines = {}) : lines_(std::move(lines)) {}
    std::size_t count() const override { return lines_.size(); }
    std::string_view line(std::size_t position) const override { return lines_[position]; }
    void append(std::string_view line) override { lines_.emplace_back(line); }
    void clear() override { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
};

// What the user reads for a failure is its parts: the file unless it names itself, the line, the message
// and one full stop.
void checkUserMessage(const markov::MarkovError& error) {
    using markov::userMessage;
    const std::string told = markov::withFullStop(error.message());
    check(!told.empty() && told.back() == '.');
    check(told == error.message() || told == error.message() + '.');
    check(userMessage(std::make_exception_ptr(markov::MarkovError(error.message()))) == told);
    check(userMessage(std::make_exception_ptr(error)).ends_with(told));
    const markov::MarkovError atLine = markov::MarkovError::atLine(3, error.message()).movedOn(4);
    const bool hasLine = error.kind() == markov::FailureKind::AtLine;
    check(atLine.line() == 7 && error.movedOn(4).line() == error.line() + (hasLine ? 4 : 0));
    check(userMessage(std::make_exception_ptr(atLine.inFile("f"))) == "f: line 7: " + told);
    const markov::MarkovError opened = markov::MarkovError::unableToOpen(error.message()).inFile("f");
    check(opened.kind() == markov::FailureKind::CannotOpen && opened.file() == "f");
    check(userMessage(std::make_exception_ptr(opened)) == "Unable to open file \"" + error.message() + "\".");
    // what() ends at a NUL that the message may quote.
    check(userMessage(std::make_exception_ptr(std::runtime_error(error.message()))) ==
          markov::withFullStop(std::string(error.message().c_str())));
    check(userMessage(std::make_exception_ptr(std::bad_alloc())) == "Out of memory.");
    check(userMessage(std::make_exception_ptr(7)) == "Unknown failure.");
}

// The message of a MarkovError that `run` throws, checked as the user reads it; empty when none.
template <class Run>
std::string failureOf(Run&& run) {
    try {
        run();
    } catch (const markov::MarkovError& error) {
        check(!error.message().empty());
        checkUserMessage(error);
        return error.message();
    }
    return {};
}

// Where the text parser stops a value: its message, or empty with the value.
std::string parseFailure(std::string_view text, char separator, double& value) {
    return failureOf([&] { value = markov::parseNumber(text, separator); });
}

bool sameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The window's stores over either kind of list, with one bound, header and body for both.
struct Window {
    markov::LineList& observations;
    markov::LineList& output;
    markov::MemoryGrid table = markov::MemoryGrid::withSymbolHeaders();
    markov::MemoryText bounds[4];
    markov::MarkovModel model;

    Window(markov::LineList& in, markov::LineList& out, const std::vector<std::string>& boundTexts,
           char separator)
        : observations(in), output(out) {
        for (std::size_t k = 0; k < 4; ++k)
            bounds[k].setText(boundTexts[k]);
        model.bindStores({.Memo1 = &observations,
                          .Memo2 = &output,
                          .StringGrid2 = &table,
                          .Edit1 = &bounds[0],
                          .Edit2 = &bounds[1],
                          .Edit3 = &bounds[2],
                          .Edit4 = &bounds[3]});
        model.setDecimalSeparator(separator);
        model.setMaxTrajectoryLength(200);
        check(model.maxTrajectoryLength() == 200 && model.decimalSeparator() == separator);
    }
};

std::vector<std::string> linesOf(const markov::LineList& list) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < list.count(); ++p)
        lines.emplace_back(list.line(p));
    return lines;
}

// The conversion: the bounds as far as they parse, then a symbol per line up to the first refused one.
void checkConversion(const Window& window, const std::vector<std::string>& boundTexts,
                     const std::vector<std::string>& observations, char separator,
                     const std::string& failure) {
    const markov::MarkovModel& model = window.model;
    const double fields[4] = {model.R0Prawy, model.W1Prawy, model.W2Prawy, model.W3Prawy};
    for (std::size_t k = 0; k < 4; ++k) {
        double value = 0.0;
        const std::string refused = parseFailure(boundTexts[k], separator, value);
        if (!refused.empty()) {
            check(failure == refused && window.output.count() == 1);
            return;
        }
        check(sameValue(fields[k], value));
    }
    const std::size_t converted = window.output.count() - 1;
    check(converted <= observations.size());
    for (std::size_t p = 0; p < converted; ++p) {
        double x = 0.0;
        check(parseFailure(observations[p], separator, x).empty());
        const std::string_view symbol = window.output.line(p + 1);
        check(symbol == markov::symbolOfState(markov::stateOf(x, model.bounds())));
        check(symbol == model.ZamienNaSymbol(x));
    }
    if (converted == observations.size()) {
        check(failure.empty());
    } else {
        double x = 0.0;
        check(!failure.empty() && parseFailure(observations[converted], separator, x) == failure);
    }
}

// The estimation: every cell pairs / singles by the plain scans, row by row, up to the first row whose
// symbol has no successor; the cells from there on keep the body's empty text.
void checkEstimates(const Window& window, char separator, const std::string& failure) {
    const markov::MarkovModel& model = window.model;
    const markov::MemoryGrid& table = window.table;
    bool stopped = false;
    for (int i = 1; i <= markov::kStateCount; ++i) {
        const std::string a = table.cell(0, i);
        const std::int32_t singles = model.ZbadajLiczbeWystapienSymbolu(a);
        if (singles == 0 && !stopped) {
            check(failure == "Invalid floating point operation");
            stopped = true;
        }
        for (int j = 1; j <= markov::kStateCount; ++j) {
            if (stopped) {
                check(table.cell(j, i).empty());
                continue;
            }
            char text[markov::kMaxNumberTextLength];
            const std::int32_t pairs = model.ZbadajLiczbeWystapienDwochSymboli(a, table.cell(j, 0));
            check(pairs <= singles);
            const std::size_t length = markov::printTransitionEstimate(text, pairs, singles, separator);
            check(table.cell(j, i) == std::string_view(text, length));
        }
    }
    check(stopped || failure.empty());
}

void checkRows(const Window& window, const std::string& changedHeader) {
    std::vector<std::string> names{changedHeader};
    for (std::int32_t state = -1; state <= markov::kStateCount + 1; ++state) {
        const std::string symbol = markov::MarkovModel::ZamienNumerNaStan(state);
        check(symbol.empty() == (state < 1 || state > markov::kStateCount));
        check(symbol.empty() || markov::stateOfLine(symbol) == state);
        names.push_back(symbol);
    }
    for (const std::string& name : names) {
        std::int32_t last = 0;
        for (int r = 1; r <= markov::kStateCount; ++r)
            if (window.table.cell(0, r) == name) last = r;
        check(window.model.ZnajdzNumerWiersza(name) == last);
    }
}

// The trajectory of `steps` points: its listing, or the failure of a length out of range, or that of a
// cell, after the points before it.
void checkTrajectory(const Window& window, std::int32_t steps, const std::string& failure) {
    const markov::MarkovModel& model = window.model;
    if (steps < 0 || steps > model.maxTrajectoryLength()) {
        check(window.output.count() == 0);
        check(steps < 0 ? failure == "Range check error"
                        : failure == "A trajectory of " + std::to_string(steps) +
                                         " steps does not fit in memory; the longest allowed is 200 steps");
        return;
    }
    check(model.Trajektoria.size() == static_cast<std::size_t>(steps) + 1 && model.Trajektoria[0] == 0.0);
    check(model.Wartosci == markov::increments(model.bounds()));
    const std::size_t listed = window.output.count();
    check(listed <= static_cast<std::size_t>(steps) &&
          failure.empty() == (listed == static_cast<std::size_t>(steps)));
    for (std::size_t i = 1; i <= listed; ++i)
        check(window.output.line(i - 1) ==
              markov::printNumber(model.Trajektoria[i], model.decimalSeparator()));
}

// markov-batch's simulate over the window's table, with the same seed and bounds: the same points, and a
// failure with the same message after them.
void checkCommandAgrees(const Window& window, std::int32_t steps, std::uint32_t seed,
                        const std::string& failure) {
    const std::string tableText = markov::batch::tableText(window.table);
    const markov::fuzz::MemoryFile points;
    std::string commandFailure;
    {
        markov::batch::TextInput input(tableText);
        markov::batch::Output out(points.descriptor());
        commandFailure = failureOf([&] {
            markov::batch::simulateTrajectory(steps, input, seed, markov::increments(window.model.bounds()),
                                              window.model.decimalSeparator(), out);
        });
        out.flush();
    }
    check(commandFailure == failure);
    std::string listed;
    for (const std::string& line : linesOf(window.output))
        listed += line + '\n';
    check(points.text() == listed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const char separator = (data[0] & 1U) != 0 ? ',' : '.';
    const bool boundsFromInput = (data[0] & 2U) != 0;
    const auto steps = static_cast<std::int32_t>(static_cast<std::int8_t>(data[1])) * 2;
    const std::uint32_t seed = data[3] * 0x9E3779B9U;
    std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::vector<std::string> boundTexts{separator == ',' ? "0,5" : "0.5", "2", "5", "8"};
    if (boundsFromInput) {
        for (std::string& bound : boundTexts) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            bound = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
        }
    }
    const std::vector<std::string> observations = markov::splitLines(text);

    markov::MemoryLines wholeIn(text);
    markov::MemoryLines wholeOut(std::string_view("\n"));
    PlainLines plainIn(observations);
    PlainLines plainOut({""});
    check(wholeIn.count() == observations.size() && wholeIn.wholeText().has_value() &&
          !plainIn.wholeText().has_value());
    Window whole(wholeIn, wholeOut, boundTexts, separator);
    Window plain(plainIn, plainOut, boundTexts, separator);
    Window* const windows[] = {&whole, &plain};

    // One header may be another text than its symbol: none, a near miss, or a symbol heading two rows.
    const bool headerChanged = (data[2] & 0x80U) != 0;
    std::string changedHeader;
    if (headerChanged) {
        const int header = data[2] % 18;
        const std::string near[] = {"", "R0 ", "W5",
                                    std::string(markov::symbolOfState(1 + (header + 4) % 9))};
        changedHeader = near[(data[2] >> 5) & 3U];
        for (Window* window : windows) {
            if (header < 9) {
                window->table.setCell(0, header + 1, changedHeader);
            } else {
                window->table.setCell(header - 8, 0, changedHeader);
            }
        }
    }

    std::string failures[2];
    for (int k = 0; k < 2; ++k)
        failures[k] = failureOf([&] { windows[k]->model.KonwertujDane(); });
    check(failures[0] == failures[1] && linesOf(wholeOut) == linesOf(plainOut));
    checkConversion(whole, boundTexts, observations, separator, failures[0]);

    for (int k = 0; k < 2; ++k)
        failures[k] = failureOf([&] { windows[k]->model.EstymujPrawdopodobienstwa(); });
    check(failures[0] == failures[1]);
    for (int row = 0; row <= markov::kStateCount; ++row)
        for (int column = 0; column <= markov::kStateCount; ++column)
            check(whole.table.cell(column, row) == plain.table.cell(column, row));
    checkEstimates(whole, separator, failures[0]);
    checkRows(whole, changedHeader);

    // The window's own generator and draws handed in are the same MT19937 with the same seed.
    whole.model.seedRandom(seed);
    markov::RandomDraws draws(seed);
    for (Window* window : windows)
        window->model.LiczbaObserwacji = steps;
    failures[0] = failureOf([&] { whole.model.WyznaczTrajektorie(); });
    failures[1] = failureOf([&] { plain.model.WyznaczTrajektorie(draws); });
    check(failures[0] == failures[1] && linesOf(wholeOut) == linesOf(plainOut));
    checkTrajectory(whole, steps, failures[0]);
    if (steps >= 0 && steps <= whole.model.maxTrajectoryLength() && !headerChanged)
        checkCommandAgrees(whole, steps, seed, failures[0]);

    // The first point is the increment of the state one draw from R0's row picks.
    if (steps >= 1 && whole.output.count() >= 1 && whole.model.ZnajdzNumerWiersza("R0") != 0) {
        whole.model.seedRandom(seed);
        markov::RandomDraws first(seed);
        const std::int32_t state = whole.model.WyznaczNastepnyStan("R0");
        check(state == plain.model.WyznaczNastepnyStan("R0", first));
        check(whole.model.Trajektoria[1] == whole.model.Wartosci[static_cast<std::size_t>(state)]);
    }

    // A binding lasts for its scope only.
    markov::MemoryStores stores;
    {
        const markov::StoreBinding binding(whole.model, stores.view());
        check(whole.model.stores().Memo1 == &stores.Memo1 && whole.model.stores().Edit4 == &stores.Edit4);
    }
    check(whole.model.stores().Memo1 == nullptr && whole.model.stores().StringGrid2 == nullptr);
    return 0;
}
