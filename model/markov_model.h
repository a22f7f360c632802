#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/classification.h"
#include "model/number_text.h"
#include "model/random_draws.h"
#include "model/state_alphabet.h"
#include "model/text_store.h"
#include "model/trajectory_walk.h"

namespace markov {

// The analysis state and operations of the main window: the bound fields, the trajectory, the
// representative increments, and the commands that read and write the text stores. A thin layer over the
// analysis's values and functions (classification, counting, the walk) and the stores.
class MarkovModel {
  public:
    // The stores the operations read and write. All must be bound before a command runs.
    struct Stores {
        LineList* Memo1 = nullptr;        // observation list
        LineList* Memo2 = nullptr;        // output list
        CellGrid* StringGrid2 = nullptr;  // transition table, headers in row 0 and column 0
        TextField* Edit1 = nullptr;       // R0 bound
        TextField* Edit2 = nullptr;       // W1 bound
        TextField* Edit3 = nullptr;       // W2 bound
        TextField* Edit4 = nullptr;       // W3 bound
    };

    // Longest trajectory WyznaczTrajektorie accepts unless told otherwise: its points and listing take
    // about 3 GB in memory stores.
    static constexpr std::int64_t kDefaultMaxTrajectoryLength = 100'000'000;

    MarkovModel() = default;
    ~MarkovModel() = default;
    MarkovModel(const MarkovModel&) = delete;
    MarkovModel& operator=(const MarkovModel&) = delete;

    void bindStores(const Stores& stores) { stores_ = stores; }
    const Stores& stores() const { return stores_; }
    void setDecimalSeparator(char separator) { separator_ = separator; }
    char decimalSeparator() const { return separator_; }
    // Seeds the window's generator with the standard MT19937 seeding.
    void seedRandom(std::uint32_t seed) { draws_.seed(seed); }
    // Lengths above this fail in WyznaczTrajektorie with a message saying so, before any allocation.
    void setMaxTrajectoryLength(std::int64_t length) { maxTrajectoryLength_ = length; }
    std::int64_t maxTrajectoryLength() const { return maxTrajectoryLength_; }

    // The symbol of state I (1..9), or the empty text.
    static std::string ZamienNumerNaStan(std::int32_t I);

    // The bound fields as one value.
    Bounds bounds() const { return {.r0 = R0Prawy, .w1 = W1Prawy, .w2 = W2Prawy, .w3 = W3Prawy}; }

    // The symbol of x under the current bounds; the test order settles unordered bounds too.
    std::string_view ZamienNaSymbol(double x) const { return symbolOfState(stateOf(x, bounds())); }

    // Fills Wartosci 1..9 from the bound fields.
    void WyznaczWartosci();

    // The conversion command: parses the four bounds (each written as soon as parsed), then appends
    // the symbol of every observation line to the output list. Stops at the first refused text.
    void KonwertujDane();

    // Occurrences of Symbol in the output list that have a successor line.
    std::int32_t ZbadajLiczbeWystapienSymbolu(std::string_view Symbol) const;
    // Positions where line p is a and line p + 1 is b.
    std::int32_t ZbadajLiczbeWystapienDwochSymboli(std::string_view a, std::string_view b) const;

    // The estimation command: body cell [j, i] gets pairs(row header i, column header j) / singles(row
    // header i), row by row, counted by the counting engine in one pass. A row symbol without a successor
    // stops it at that cell with "Invalid floating point operation"; cells before it keep their new text.
    void EstymujPrawdopodobienstwa();

    // The last row 1..9 whose header equals s, or 0 if none does.
    std::int32_t ZnajdzNumerWiersza(std::string_view s) const;
    // Draws the successor state (1..9) of state s from its row of the table, with the window's generator
    // or with `draws`.
    std::int32_t WyznaczNastepnyStan(std::string_view s) { return WyznaczNastepnyStan(s, draws_); }
    template <class Draws>
    std::int32_t WyznaczNastepnyStan(std::string_view s, Draws& draws) {
        TransitionRows rows(*stores_.StringGrid2, separator_);
        return drawColumn(rows, rows.rowOf(s), draws);
    }

    // Clears the output list, fills Wartosci, simulates LiczbaObserwacji steps from R0 at 0 into
    // Trajektoria and lists points 1..LiczbaObserwacji in the output list; with the window's generator or
    // with `draws`.
    void WyznaczTrajektorie() { WyznaczTrajektorie(draws_); }
    template <class Draws>
    void WyznaczTrajektorie(Draws& draws) {
        const std::int64_t steps = startTrajectory();
        LineList& output = *stores_.Memo2;
        TrajectoryWalk walk(*stores_.StringGrid2, separator_, Wartosci);
        char text[kMaxNumberTextLength];
        for (std::int64_t i = 1; i <= steps; ++i) {
            const auto index = static_cast<std::size_t>(i);
            Trajektoria[index] = walk.next(draws);
            output.append(std::string_view(text, printNumberTo(text, Trajektoria[index], separator_)));
        }
    }

    double R0Prawy = 0.0;
    double W1Prawy = 0.0;
    double W2Prawy = 0.0;
    double W3Prawy = 0.0;
    std::int32_t LiczbaObserwacji = 0;
    std::vector<double> Trajektoria;
    Increments Wartosci{};  // indexed 1..9 by state number; [0] unused

  private:
    // The trajectory's start: clears the output list, fills Wartosci, checks the length and makes room
    // for the points and their listing, with point 0 in place. Returns the number of steps.
    std::int64_t startTrajectory();

    Stores stores_;
    char separator_ = '.';
    RandomDraws draws_;
    std::int64_t maxTrajectoryLength_ = kDefaultMaxTrajectoryLength;
};

// Binds stores to a model for one scope and unbinds them on every way out, so the model never keeps
// pointers to stores that are gone.
class StoreBinding {
  public:
    StoreBinding(MarkovModel& model, const MarkovModel::Stores& stores) : model_(model) {
        model_.bindStores(stores);
    }
    ~StoreBinding() { model_.bindStores({}); }
    StoreBinding(const StoreBinding&) = delete;
    StoreBinding& operator=(const StoreBinding&) = delete;

  private:
    MarkovModel& model_;
};

}  // namespace markov
