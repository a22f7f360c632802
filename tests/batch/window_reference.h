#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/file_text.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "tests/model/model_fixture.h"

namespace markov::testing {

// What the window's model makes of a loaded file: the decoded text's lines in the observation list.
inline MemoryLines windowLines(const std::string& fileBytes) {
    return MemoryLines(decodeFileText(fileBytes));
}

// The outcome of one window command: what it left in its store and the message of its failure, if any.
struct WindowOutcome {
    std::vector<std::string> lines;  // output list after the window's initial empty line
    MemoryGrid table = MemoryGrid::withSymbolHeaders();
    std::string failure;
};

// The four bound boxes and the decimal separator of a model as the window starts.
inline void setBoundTexts(ModelFixture& model, const std::array<std::string, 4>& bounds, char separator) {
    model.setDecimalSeparator(separator);
    model.Edit1.setText(bounds[0]);
    model.Edit2.setText(bounds[1]);
    model.Edit3.setText(bounds[2]);
    model.Edit4.setText(bounds[3]);
}

// The window's conversion (and, when `estimate`, then its estimation) of a loaded file with the
// given bound texts and decimal separator, on a model as the window starts.
inline WindowOutcome windowRun(const std::string& fileBytes, bool estimate,
                               const std::array<std::string, 4>& bounds = {"0.5", "2", "5", "8"},
                               char separator = '.', bool fileHoldsSymbols = false) {
    ModelFixture model;
    setBoundTexts(model, bounds, separator);
    WindowOutcome outcome;
    try {
        if (fileHoldsSymbols) {
            // Symbols pasted into the output list, after its initial empty line.
            const MemoryLines lines = windowLines(fileBytes);
            for (std::size_t p = 0; p < lines.count(); ++p)
                model.Memo2.append(lines.line(p));
        } else {
            model.Memo1 = windowLines(fileBytes);
            model.KonwertujDane();
        }
        if (estimate) model.EstymujPrawdopodobienstwa();
    } catch (const MarkovError& error) {
        outcome.failure = error.message();
    }
    const std::vector<std::string> output = model.output();
    outcome.lines.assign(output.begin() + 1, output.end());
    outcome.table = model.StringGrid2;
    return outcome;
}

// The window's trajectory command on `table` after a conversion with `bounds` captured them, its
// generator seeded with `seed`: the listed values and the failure's message, if any.
inline WindowOutcome windowSimulate(const MemoryGrid& table, std::int32_t steps, std::uint32_t seed,
                                    const std::array<std::string, 4>& bounds = {"0.5", "2", "5", "8"},
                                    char separator = '.') {
    ModelFixture model;
    setBoundTexts(model, bounds, separator);
    model.KonwertujDane();  // an empty observation list: only the bounds are taken
    model.StringGrid2 = table;
    model.seedRandom(seed);
    model.LiczbaObserwacji = steps;
    WindowOutcome outcome;
    try {
        model.WyznaczTrajektorie();
    } catch (const MarkovError& error) {
        outcome.failure = error.message();
    }
    outcome.lines = model.output();
    outcome.table = model.StringGrid2;
    return outcome;
}

}  // namespace markov::testing
