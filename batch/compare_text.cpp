/*
 * Cuts one series into consecutive parts with separate successor counts, and lays out the result
 * of a homogeneity test as tab-separated text or as JSON. splitSeries must know the number of
 * lines before it can place a cut, so it goes over the series twice: a regular file is read again,
 * while a stream's states are held in memory. Both ways feed the same step, which closes a part
 * once its last line has passed. compareText and compareJson compute no statistics; both add the
 * Monte Carlo figures only when draws were made.
 */
#include "batch/compare_text.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "batch/line_reader.h"
#include "batch/series_states.h"
#include "model/decimal_text.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"

namespace markov::batch {

namespace {

// The last line of part i (1..parts) of `lines`: floor(i L / parts), without the product's overflow.
std::int64_t lastLineOf(std::int64_t part, std::int64_t lines, std::int64_t parts) {
    // With 10 lines in 3 parts the ends are 3 + 1 / 3 = 3, 6 + 2 / 3 = 6 and 9 + 3 / 3 = 10, so
    // the last part takes the spare line.
    return lines / parts * part + lines % parts * part / parts;
}

std::string orDash(const std::optional<double>& value, char separator) {
    return value ? printScientific(*value, 15, separator) : std::string("-");
}

}  // namespace

SuccessorCounts successorsOf(const TransitionCounts& counts) {
    return counts.successorCounts();
}

std::vector<SuccessorCounts> splitSeries(FileInput& file, int parts, const std::optional<Bounds>& bounds,
                                         char separator) {
    std::vector<std::int8_t> kept;
    std::int64_t lines = 0;
    if (file.regularSize() >= 0) {
        FileRangeInput range(file, 0, file.regularSize());
        LineReader reader(range);
        std::string_view line;
        while (reader.next(line))
            ++lines;
    } else {
        forEachState(file, bounds, separator,
                     [&kept](std::int32_t state) { kept.push_back(static_cast<std::int8_t>(state)); });
        lines = static_cast<std::int64_t>(kept.size());
    }
    std::vector<SuccessorCounts> result;
    result.reserve(static_cast<std::size_t>(parts));
    TransitionCounts part;
    std::int64_t line = 0;
    std::int64_t partNumber = 1;
    std::int64_t partEnd = lastLineOf(1, lines, parts);
    const auto add = [&](std::int32_t state) {
        ++line;
        while (line > partEnd && partNumber < parts) {
            result.push_back(successorsOf(part));
            // Starting again from empty counts drops the previous state, which is what keeps the
            // pair across the cut out of both parts.
            part = TransitionCounts();
            ++partNumber;
            partEnd = lastLineOf(partNumber, lines, parts);
        }
        part.addPair(state);
    };
    if (file.regularSize() >= 0) {
        FileRangeInput range(file, 0, file.regularSize());
        forEachState(range, bounds, separator, add);
        file.checkUnchanged();
    } else {
        for (const std::int8_t state : kept)
            add(state);
    }
    if (line != lines) throw MarkovError("the series changed between its two readings");
    result.push_back(successorsOf(part));
    // Only an empty series is still short of parts here: otherwise the last line lies past every
    // earlier cut and has already opened the last part.
    while (static_cast<int>(result.size()) < parts)
        result.emplace_back();
    return result;
}

std::string compareText(const HomogeneityTest& test, char separator) {
    const bool simulated = test.total.monteCarloDraws > 0;
    const auto simulatedP = [&](double p) {
        return simulated ? "\t" + printScientific(p, 15, separator) : "";
    };
    std::string text = simulated ? "statistic\tvalue\tdf\tp\tmonte_carlo_p\n" : "statistic\tvalue\tdf\tp\n";
    text += "G2\t" + printNumber(test.total.g2, separator) + "\t" + std::to_string(test.total.df) + "\t" +
            orDash(test.total.pG2, separator) + simulatedP(test.total.monteCarloPG2) + "\n";
    text += "X2\t" + printNumber(test.total.pearson, separator) + "\t" + std::to_string(test.total.df) +
            "\t" + orDash(test.total.pPearson, separator) + simulatedP(test.total.monteCarloPPearson) + "\n";
    // The verdict is about the p-values, so it is a dash too when there is no degree of freedom.
    text += "approximation\t" +
            std::string(test.total.df <= 0      ? "-"
                        : test.total.doubtful() ? "doubtful"
                                                : "fair") +
            "\n";
    text += "row\tg2\tpearson\tdf\n";
    for (const RowDifference& row : test.rows) {
        text += std::string(symbolOfState(row.state)) + "\t" + printNumber(row.g2, separator) + "\t" +
                printNumber(row.pearson, separator) + "\t" + std::to_string(row.df) + "\n";
    }
    return text;
}

std::string compareJson(const HomogeneityTest& test) {
    const auto orNull = [](const std::optional<double>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    // An ordered_json keeps its keys as they were inserted, so the order of these statements is
    // the order of the output.
    nlohmann::ordered_json json;
    json["g2"] = test.total.g2;
    json["pearson"] = test.total.pearson;
    json["df"] = test.total.df;
    json["p_g2"] = orNull(test.total.pG2);
    json["p_pearson"] = orNull(test.total.pPearson);
    json["doubtful"] = test.total.doubtful();
    if (test.total.monteCarloDraws > 0) {
        json["monte_carlo"] = {{"draws", test.total.monteCarloDraws},
                               {"seed", test.total.monteCarloSeed},
                               {"p_g2", test.total.monteCarloPG2},
                               {"p_pearson", test.total.monteCarloPPearson}};
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const RowDifference& row : test.rows) {
        rows.push_back(nlohmann::ordered_json{{"state", std::string(symbolOfState(row.state))},
                                              {"g2", row.g2},
                                              {"pearson", row.pearson},
                                              {"df", row.df}});
    }
    json["rows"] = rows;
    return json.dump(2) + "\n";
}

}  // namespace markov::batch
