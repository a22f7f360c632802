/*
 * Turns the texts of the bound stores into analysis results and writes them back. Conversion
 * appends a state symbol to Memo2 for each number in Memo1; estimation counts the successions in
 * Memo2 and fills the body of StringGrid2, which the walk then draws from. Starting a trajectory
 * clears the same Memo2, so symbols still to be counted must be estimated first.
 */
#include "model/markov_model.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>

#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/transition_counts.h"

namespace markov {

std::string MarkovModel::ZamienNumerNaStan(std::int32_t I) {
    return std::string(symbolOfState(I));
}

// Wartosci is a snapshot: a later change to the bound fields does not reach it until this runs
// again, as startTrajectory does.
void MarkovModel::WyznaczWartosci() {
    Wartosci = increments(bounds());
}

void MarkovModel::KonwertujDane() {
    // Each field is set before the next text is parsed, so a refusal at Edit3 leaves R0Prawy and
    // W1Prawy new, W2Prawy and W3Prawy old.
    R0Prawy = parseNumber(stores_.Edit1->text(), separator_);
    W1Prawy = parseNumber(stores_.Edit2->text(), separator_);
    W2Prawy = parseNumber(stores_.Edit3->text(), separator_);
    W3Prawy = parseNumber(stores_.Edit4->text(), separator_);

    const Classifier classify(bounds());
    const LineList& observations = *stores_.Memo1;
    // The list is not cleared here, so a second conversion adds its symbols after those of the
    // first.
    LineList& output = *stores_.Memo2;
    const auto convert = [&](std::string_view line, bool readAhead) {
        double x = 0.0;
        if (!readAhead || !parsePlainNumberWithReadAhead(line, separator_, x))
            x = parseNumber(line, separator_);
        output.append(symbolOfState(classify(x)));
    };
    if (const std::optional<std::string_view> text = observations.wholeText()) {
        // Once through the text: the bytes after a line, up to its end, may be read ahead.
        const char* const end = text->data() + text->size();
        // A last line may lack its break, hence the one extra: "1\n2" has one break and gets room
        // for two lines.
        const auto breaks = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
        output.reserve(breaks + 1, 3 * (breaks + 1));
        forEachLine(*text, [&](std::string_view line) {
            // Near the end of the text too few bytes follow a line, and reading ahead would leave
            // the buffer, so those lines go to parseNumber alone.
            convert(line, end - (line.data() + line.size()) >= static_cast<std::ptrdiff_t>(kNumberReadAhead));
        });
        return;
    }
    // A store without one whole text promises nothing about the bytes behind a line, so nothing is
    // read ahead.
    const std::size_t n = observations.count();
    output.reserve(n, 3 * n);
    for (std::size_t p = 0; p < n; ++p)
        convert(observations.line(p), false);
}

std::int32_t MarkovModel::ZbadajLiczbeWystapienSymbolu(std::string_view Symbol) const {
    const LineList& list = *stores_.Memo2;
    const std::size_t n = list.count();
    std::int32_t found = 0;
    // The last line has no successor and is left out: x, y, x counts x once. Written as p + 1 < n
    // because n - 1 would wrap round for an empty list.
    for (std::size_t p = 0; p + 1 < n; ++p) {
        if (list.line(p) == Symbol) ++found;
    }
    return found;
}

std::int32_t MarkovModel::ZbadajLiczbeWystapienDwochSymboli(std::string_view a, std::string_view b) const {
    const LineList& list = *stores_.Memo2;
    const std::size_t n = list.count();
    std::int32_t found = 0;
    // Pairs may overlap: x, x, x holds the pair x, x twice.
    for (std::size_t p = 0; p + 1 < n; ++p) {
        if (list.line(p) == a && list.line(p + 1) == b) ++found;
    }
    return found;
}

void MarkovModel::EstymujPrawdopodobienstwa() {
    CellGrid& table = *stores_.StringGrid2;
    // Headers are never written by a command, so one read of them serves every cell.
    std::array<std::string, kTableSize> rowHeaders;
    std::array<std::string, kTableSize> columnHeaders;
    for (int k = 1; k <= kStateCount; ++k) {
        // The column comes first in cell(): (k, 0) heads column k, (0, k) heads row k.
        columnHeaders[static_cast<std::size_t>(k)] = table.cell(k, 0);
        rowHeaders[static_cast<std::size_t>(k)] = table.cell(0, k);
    }
    const TransitionCounts counts = countLines(*stores_.Memo2);
    // The engine counts symbols; a header that is none (the window's always are) is counted by the plain
    // scans it is tested against.
    const auto singles = [&](const std::string& a) -> std::int64_t {
        const std::int32_t from = stateOfLine(a);
        return from != 0 ? counts.singles(from) : ZbadajLiczbeWystapienSymbolu(a);
    };
    const auto pairs = [&](const std::string& a, const std::string& b) -> std::int64_t {
        const std::int32_t from = stateOfLine(a);
        const std::int32_t to = stateOfLine(b);
        return from != 0 && to != 0 ? counts.successors(from, to) : ZbadajLiczbeWystapienDwochSymboli(a, b);
    };

    char text[kMaxNumberTextLength];
    for (int i = 1; i <= kStateCount; ++i) {
        const std::string& a = rowHeaders[static_cast<std::size_t>(i)];
        // The divisor is the same for the whole row, so it is counted once.
        const std::int64_t rowSingles = singles(a);
        for (int j = 1; j <= kStateCount; ++j) {
            const std::string& b = columnHeaders[static_cast<std::size_t>(j)];
            const std::size_t length = printTransitionEstimate(text, pairs(a, b), rowSingles, separator_);
            table.setCell(j, i, std::string_view(text, length));
        }
    }
}

std::int32_t MarkovModel::ZnajdzNumerWiersza(std::string_view s) const {
    return TransitionRows(*stores_.StringGrid2, separator_).rowOf(s);
}

std::int64_t MarkovModel::startTrajectory() {
    LineList& output = *stores_.Memo2;
    output.clear();
    WyznaczWartosci();

    // Point 0 must exist, so a trajectory needs at least one point: -1 fails like every shorter length.
    const std::int64_t steps = LiczbaObserwacji;
    if (steps < 0) throw MarkovError("Range check error");
    const auto tooLong = [&] {
        return MarkovError("A trajectory of " + std::to_string(steps) +
                           " steps does not fit in memory; the longest allowed is " +
                           std::to_string(maxTrajectoryLength_) + " steps");
    };
    if (steps > maxTrajectoryLength_) throw tooLong();
    try {
        // Five steps need six points but only five listed lines, since point 0 is not listed.
        Trajektoria.resize(static_cast<std::size_t>(steps) + 1);
        output.reserve(static_cast<std::size_t>(steps), static_cast<std::size_t>(steps) * 8);
    } catch (const std::bad_alloc&) {
        throw tooLong();
    } catch (const std::length_error&) {
        throw tooLong();
    }
    // resize keeps the values of an earlier run, so point 0 is set outright; the walk overwrites
    // the others.
    Trajektoria[0] = 0.0;
    return steps;
}

}  // namespace markov
