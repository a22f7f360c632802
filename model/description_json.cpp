/*
 * Lays a chain description out as one indented JSON text. describeJson first fills the arrays that
 * run over the states, assembles the fixed keys from them, and then adds the posterior and
 * spectrum figures where those inputs exist. States are numbered from 1 to kStateCount, so
 * position k of a per-state array belongs to state k + 1 and slot 0 of the tables is not written.
 * The object type keeps insertion order, so the order of the statements is the order of the keys
 * in the text.
 */
#include "model/description_json.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/state_alphabet.h"

namespace markov {

namespace {

// In the order the keys are documented.
using json = nlohmann::ordered_json;

std::size_t index(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

// Null stands for a figure without a value, so its key is still there. The library's dump also
// writes a NaN or an infinity as null, so the text does not tell these cases apart.
json optionalJson(const std::optional<double>& x) {
    return x ? json(*x) : json(nullptr);
}

json testJson(const OrderTest& test) {
    json result = {{"pearson", test.pearson},
                   {"g2", test.g2},
                   {"df", test.df},
                   {"p_pearson", optionalJson(test.pPearson)},
                   {"p_g2", optionalJson(test.pG2)},
                   {"doubtful", test.doubtful()}};
    // Without draws the key is left out altogether, unlike the p-values above, which are then
    // null.
    if (test.monteCarloDraws > 0) {
        result["monte_carlo"] = {{"draws", test.monteCarloDraws},
                                 {"seed", test.monteCarloSeed},
                                 {"p_pearson", test.monteCarloPPearson},
                                 {"p_g2", test.monteCarloPG2}};
    }
    return result;
}

// The keys of the figures of mixing, after describe's others.
void addSpectrumJson(json& result, const ChainSpectrum& spectrum) {
    json states = json::array();
    for (const std::int32_t s : spectrum.states)
        states.push_back(std::string(symbolOfState(s)));
    result["mixing_states"] = states;
    result["slem"] = optionalJson(spectrum.slem);
    result["spectral_gap"] = optionalJson(spectrum.spectralGap);
    result["mixing_time"] = spectrum.mixingTime ? json(*spectrum.mixingTime) : json(nullptr);
    result["mixing_note"] = spectrum.note.empty() ? json(nullptr) : json(spectrum.note);
    result["entropy_rate"] = optionalJson(spectrum.entropyRate);
    result["kemeny"] = optionalJson(spectrum.kemeny);
    // The key is written even without a table, but the function ends here: a key added further
    // down would be missing in that case, so others belong above this test.
    if (!spectrum.nStep) {
        result["n_step"] = nullptr;
        return;
    }
    const NStepTable& n = *spectrum.nStep;
    // A row without a value is null as a whole; otherwise it holds one number for each state
    // reached, in state order.
    const auto rowJson = [&](std::int32_t from) {
        if (!n.table[index(from)]) return json(nullptr);
        json row = json::array();
        for (std::int32_t to = 1; to <= kStateCount; ++to)
            row.push_back((*n.table[index(from)])[index(to)]);
        return row;
    };
    json table = json::array();
    for (std::int32_t i = 1; i <= kStateCount; ++i)
        table.push_back(rowJson(i));
    result["n_step"] = {{"steps", n.steps}, {"from_R0", rowJson(kStateR0)}, {"table", table}};
}

json posteriorJson(const PosteriorLongRun& p) {
    const auto single = [](const PosteriorFigure& f) {
        return json{{"mean", optionalJson(f.mean)},
                    {"lower", optionalJson(f.lower)},
                    {"upper", optionalJson(f.upper)},
                    {"draws", f.draws}};
    };
    // Turns one record per state into four parallel arrays: mean[2], lower[2], upper[2] and
    // draws[2] all belong to state 3. A missing figure takes its place as null, since skipping it
    // would shift the states after it.
    const auto perState = [](const std::array<PosteriorFigure, kTableSize>& f) {
        json mean = json::array();
        json lower = json::array();
        json upper = json::array();
        json draws = json::array();
        for (std::int32_t s = 1; s <= kStateCount; ++s) {
            mean.push_back(optionalJson(f[index(s)].mean));
            lower.push_back(optionalJson(f[index(s)].lower));
            upper.push_back(optionalJson(f[index(s)].upper));
            draws.push_back(f[index(s)].draws);
        }
        return json{{"mean", mean}, {"lower", lower}, {"upper", upper}, {"draws", draws}};
    };
    return json{{"draws", p.draws},
                {"prior", p.prior},
                {"seed", p.seed},
                {"level", p.level},
                {"with_long_run", p.withLongRun},
                {"stationary", perState(p.stationary)},
                {"drift", single(p.drift)},
                {"recurrence", perState(p.recurrence)},
                {"first_passage_from_R0", perState(p.firstPassageFromR0)},
                {"expected_sum", single(p.expectedSum)}};
}

}  // namespace

std::string describeJson(const ChainDescription& d, const PosteriorLongRun* posterior) {
    json states = json::array();
    for (const std::string_view symbol : kSymbols)
        states.push_back(std::string(symbol));
    json increments = json::array();
    json counts = json::array();
    json successors = json::array();
    json probabilities = json::array();
    json lower = json::array();
    json upper = json::array();
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        increments.push_back(d.increments[index(i)]);
        successors.push_back(d.successors[index(i)]);
        json countRow = json::array();
        json probabilityRow = json::array();
        json lowerRow = json::array();
        json upperRow = json::array();
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            countRow.push_back(d.counts[index(i)][index(j)]);
            probabilityRow.push_back(optionalJson(d.probabilities[index(i)][index(j)]));
            // One optional holds both bounds, so a cell's lower and upper are null together.
            const auto& interval = d.intervals[index(i)][index(j)];
            lowerRow.push_back(interval ? json(interval->lower) : json(nullptr));
            upperRow.push_back(interval ? json(interval->upper) : json(nullptr));
        }
        counts.push_back(countRow);
        // A row without successors has no probabilities at all.
        probabilities.push_back(d.successors[index(i)] == 0 ? json(nullptr) : probabilityRow);
        // The bounds stay full rows of cells even where the state's probabilities are a single
        // null, so a reader has to test the row there and the cell here.
        lower.push_back(lowerRow);
        upper.push_back(upperRow);
    }
    json classes = json::array();
    for (const ChainClass& c : d.classes) {
        json members = json::array();
        for (const std::int32_t s : c.states)
            members.push_back(std::string(symbolOfState(s)));
        classes.push_back({{"states", members}, {"closed", c.closed}});
    }
    // Without a long run the whole array is null and `figure` is not called, so the lambdas below
    // can use the run unchecked. With one, single entries of the recurrence and first passage may
    // still be null.
    const auto perState = [&](auto&& figure) {
        if (!d.longRun) return json(nullptr);
        json values = json::array();
        for (std::int32_t s = 1; s <= kStateCount; ++s)
            values.push_back(figure(*d.longRun, s));
        return values;
    };
    // The library makes an object of a braced list whose elements are all pairs starting with a
    // string, and an array of others: "expected_sum" becomes an object, "bounds" an array of four
    // numbers.
    json result = {
        {"states", states},
        {"bounds", {d.bounds.r0, d.bounds.w1, d.bounds.w2, d.bounds.w3}},
        {"increments", increments},
        {"observations", d.observations},
        {"counts", counts},
        {"successors", successors},
        {"probabilities", probabilities},
        {"level", d.level},
        {"lower", lower},
        {"upper", upper},
        {"classes", classes},
        {"stationary",
         perState([](const LongRun& run, std::int32_t s) { return json(run.stationary[index(s)]); })},
        {"drift", d.longRun ? json(d.longRun->drift) : json(nullptr)},
        {"recurrence",
         perState([](const LongRun& run, std::int32_t s) { return optionalJson(run.recurrence[index(s)]); })},
        {"first_passage_from_R0", perState([](const LongRun& run, std::int32_t s) {
             return optionalJson(run.firstPassageFromR0[index(s)]);
         })},
        {"expected_sum",
         {{"steps", d.steps}, {"mean", d.longRun ? json(d.longRun->expectedSum) : json(nullptr)}}},
        {"independence", testJson(d.independence)},
        {"second_order", testJson(d.secondOrder)},
    };
    if (posterior) result["posterior"] = posteriorJson(*posterior);
    if (d.spectrum) addSpectrumJson(result, *d.spectrum);
    // By default dump throws on a string that is not valid UTF-8, which matters for free text such
    // as the spectrum's note.
    return result.dump(2) + "\n";
}

}  // namespace markov
