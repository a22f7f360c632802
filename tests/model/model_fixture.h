#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/markov_model.h"
#include "model/memory_stores.h"
#include "model/state_alphabet.h"

namespace markov::testing {

// Draws given by a test, in order; running out of them is a test fault.
class ScriptedDraws {
  public:
    void assign(const std::vector<double>& draws) { draws_.assign(draws.begin(), draws.end()); }
    std::size_t left() const { return draws_.size(); }
    double operator()() {
        if (draws_.empty()) throw std::logic_error("test ran out of scripted draws");
        const double value = draws_.front();
        draws_.pop_front();
        return value;
    }

  private:
    std::deque<double> draws_;
};

// A model with in-memory stores as the window starts: empty observations, one empty output line, the
// symbol headers, the default bound texts. Draws come from the window's generator unless a test scripts
// them.
class ModelFixture : public MemoryStores, public MarkovModel {
  public:
    ModelFixture() { bindStores(view()); }

    // Every later draw of the walk's commands comes from `draws`, in order.
    void scriptDraws(const std::vector<double>& draws) {
        scripted_.assign(draws);
        scripting_ = true;
    }
    std::size_t drawsLeft() const { return scripted_.left(); }

    // The model's walk commands, with the scripted draws once a test has given them.
    std::int32_t WyznaczNastepnyStan(std::string_view s) {
        return scripting_ ? MarkovModel::WyznaczNastepnyStan(s, scripted_)
                          : MarkovModel::WyznaczNastepnyStan(s);
    }
    void WyznaczTrajektorie() {
        if (scripting_) {
            MarkovModel::WyznaczTrajektorie(scripted_);
        } else {
            MarkovModel::WyznaczTrajektorie();
        }
    }

    // The right bounds of R0, W1, W2 and W3 as a conversion leaves them, without one.
    void setBounds(double r0, double w1, double w2, double w3) {
        R0Prawy = r0;
        W1Prawy = w1;
        W2Prawy = w2;
        W3Prawy = w3;
    }

    // Lines of the output list.
    std::vector<std::string> output() const {
        std::vector<std::string> lines;
        for (std::size_t p = 0; p < Memo2.count(); ++p)
            lines.emplace_back(Memo2.line(p));
        return lines;
    }
    void setOutput(const std::vector<std::string>& lines) {
        Memo2.clear();
        for (const std::string& line : lines)
            Memo2.append(line);
    }
    // Fills body row `row` (1..9) with `cells` for columns 1..9.
    void setRow(int row, const std::vector<std::string>& cells) {
        for (int j = 1; j <= kStateCount; ++j)
            StringGrid2.setCell(j, row, cells[static_cast<std::size_t>(j - 1)]);
    }
    // Every body row gets `cells`.
    void setAllRows(const std::vector<std::string>& cells) {
        for (int i = 1; i <= kStateCount; ++i)
            setRow(i, cells);
    }

  private:
    bool scripting_ = false;
    ScriptedDraws scripted_;
};

// A row of nine cells with `value` in column `column` (1..9) and "0" elsewhere.
inline std::vector<std::string> rowWith(int column, const std::string& value = "1") {
    std::vector<std::string> cells(kStateCount, "0");
    cells[static_cast<std::size_t>(column - 1)] = value;
    return cells;
}

}  // namespace markov::testing
