#include "markov_model.h"

#include <new>

#include "markov_error.h"
#include "number_text.h"
#include "state_alphabet.h"
#include "symbol_counts.h"
#include "trajectory_walk.h"
#include "transition_counts.h"
#include "transition_rows.h"

namespace markov {

namespace {

// Sums and quotients are formed in extended precision and stored as doubles.
double stored(long double value) {
    return static_cast<double>(value);
}

}  // namespace

std::string MarkovModel::ZamienNumerNaStan(std::int32_t I) {
    return std::string(symbolOfState(I));
}

std::string_view MarkovModel::ZamienNaSymbol(double x) const {
    if (x > 0) {
        if (x <= R0Prawy) return "R0";
        if (x <= W1Prawy) return "W1";
        if (x <= W2Prawy) return "W2";
        if (x <= W3Prawy) return "W3";
        return "W4";
    }
    if (x >= -R0Prawy) return "R0";
    if (x >= -W1Prawy) return "S1";
    if (x >= -W2Prawy) return "S2";
    if (x >= -W3Prawy) return "S3";
    return "S4";
}

void MarkovModel::WyznaczWartosci() {
    using L = long double;
    Wartosci[5] = 0.0;
    Wartosci[6] = stored((L{R0Prawy} + L{W1Prawy}) / 2);
    Wartosci[7] = stored((L{W1Prawy} + L{W2Prawy}) / 2);
    Wartosci[8] = stored((L{W2Prawy} + L{W3Prawy}) / 2);
    Wartosci[9] = stored(L{W3Prawy} + 2);
    Wartosci[4] = -Wartosci[6];
    Wartosci[3] = -Wartosci[7];
    Wartosci[2] = -Wartosci[8];
    Wartosci[1] = -Wartosci[9];
}

void MarkovModel::KonwertujDane() {
    R0Prawy = parseNumber(stores_.Edit1->text(), separator_);
    W1Prawy = parseNumber(stores_.Edit2->text(), separator_);
    W2Prawy = parseNumber(stores_.Edit3->text(), separator_);
    W3Prawy = parseNumber(stores_.Edit4->text(), separator_);

    const LineList& observations = *stores_.Memo1;
    LineList& output = *stores_.Memo2;
    const std::size_t n = observations.count();
    output.reserve(n, 3 * n);
    for (std::size_t p = 0; p < n; ++p) {
        output.append(ZamienNaSymbol(parseNumber(observations.line(p), separator_)));
    }
}

std::int32_t MarkovModel::ZbadajLiczbeWystapienSymbolu(std::string_view Symbol) const {
    const LineList& list = *stores_.Memo2;
    const std::size_t n = list.count();
    std::int32_t found = 0;
    for (std::size_t p = 0; p + 1 < n; ++p) {
        if (list.line(p) == Symbol) ++found;
    }
    return found;
}

std::int32_t MarkovModel::ZbadajLiczbeWystapienDwochSymboli(std::string_view a, std::string_view b) const {
    const LineList& list = *stores_.Memo2;
    const std::size_t n = list.count();
    std::int32_t found = 0;
    for (std::size_t p = 0; p + 1 < n; ++p) {
        if (list.line(p) == a && list.line(p + 1) == b) ++found;
    }
    return found;
}

void MarkovModel::EstymujPrawdopodobienstwa() {
    CellGrid& table = *stores_.StringGrid2;
    // Headers are never written by a command, so one read of them serves every cell.
    std::vector<std::string> headers;
    for (int k = 1; k <= kStateCount; ++k)
        headers.push_back(table.cell(0, k));
    for (int k = 1; k <= kStateCount; ++k)
        headers.push_back(table.cell(k, 0));
    const detail::SymbolCounts counts(headers, *stores_.Memo2);

    char text[kMaxNumberTextLength];
    for (int i = 1; i <= kStateCount; ++i) {
        const std::string& a = headers[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= kStateCount; ++j) {
            const std::string& b = headers[static_cast<std::size_t>(kStateCount + j - 1)];
            const std::size_t length =
                printTransitionEstimate(text, counts.pairs(a, b), counts.singles(a), separator_);
            table.setCell(j, i, std::string_view(text, length));
        }
    }
}

std::int32_t MarkovModel::ZnajdzNumerWiersza(std::string_view s) const {
    return detail::TransitionRows(*stores_.StringGrid2, separator_).rowOf(s);
}

std::int32_t MarkovModel::WyznaczNastepnyStan(std::string_view s) {
    detail::TransitionRows rows(*stores_.StringGrid2, separator_);
    return detail::drawColumn(rows, rows.rowOf(s), [this] { return nextDraw(); });
}

void MarkovModel::WyznaczTrajektorie() {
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
        Trajektoria.resize(static_cast<std::size_t>(steps) + 1);
        output.reserve(static_cast<std::size_t>(steps), static_cast<std::size_t>(steps) * 8);
    } catch (const std::bad_alloc&) {
        throw tooLong();
    } catch (const std::length_error&) {
        throw tooLong();
    }
    Trajektoria[0] = 0.0;

    // Each step finds the current state's row by the symbol in the row headers. The headers cannot change
    // during the command, so the walk looks each state's row up once instead of at every step.
    detail::TrajectoryWalk walk(*stores_.StringGrid2, separator_, Wartosci);
    char text[kMaxNumberTextLength];
    const auto draw = [this] { return nextDraw(); };
    for (std::int64_t i = 1; i <= steps; ++i) {
        const auto index = static_cast<std::size_t>(i);
        Trajektoria[index] = walk.next(draw);
        output.append(std::string_view(text, printNumberTo(text, Trajektoria[index], separator_)));
    }
}

double MarkovModel::nextDraw() {
    return static_cast<double>(generator_()) / 4294967296.0;
}

}  // namespace markov
