// Counts of any kind through describe: read from a counts file, counted from a series of numbers or of
// symbols, or raw tables of any size. The description keeps its figures in range (probabilities and
// p-values in [0, 1], intervals around their estimate, long-run shares non-negative and summing to 1),
// its text prints no NaN and reads back in range, and its JSON holds exactly its figures, null exactly
// where a figure is none.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"
#include "batch/commands.h"
#include "batch/counts_text.h"
#include "batch/describe_text.h"
#include "fuzz/fuzz_check.h"
#include "model/chain_statistics.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"

using markov::fuzz::check;

namespace {

using markov::ChainDescription;
using markov::kStateCount;
using markov::kTableSize;

// Room for rounding in sums of nine shares and in intervals computed apart from their estimate.
constexpr double kSlack = 1e-9;

std::size_t at(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

bool isProbability(double x) {
    return x >= 0.0 && x <= 1.0;
}

void checkTest(const markov::OrderTest& test) {
    check(test.df >= 0);
    check(test.pearson >= 0.0);
    check(!std::isnan(test.g2) && test.g2 >= -kSlack * (1.0 + test.pearson));
    check(test.pPearson.has_value() == (test.df > 0) && test.pG2.has_value() == (test.df > 0));
    if (test.pPearson) check(isProbability(*test.pPearson) && isProbability(*test.pG2));
}

void checkDescription(const ChainDescription& d) {
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        double rowSum = 0.0;
        for (std::int32_t j = 1; j <= kStateCount; ++j) {
            const std::optional<double>& p = d.probabilities[at(i)][at(j)];
            const std::optional<markov::Interval>& interval = d.intervals[at(i)][at(j)];
            check(p.has_value() == (d.successors[at(i)] > 0) && interval.has_value() == p.has_value());
            if (!p) continue;
            check(isProbability(*p));
            rowSum += *p;
            check(isProbability(interval->lower) && isProbability(interval->upper));
            check(interval->lower <= *p + kSlack && *p <= interval->upper + kSlack);
        }
        check(rowSum <= 1.0 + kSlack);
    }
    checkTest(d.independence);
    checkTest(d.secondOrder);

    std::vector<int> seen(kTableSize, 0);
    for (const markov::ChainClass& c : d.classes) {
        check(!c.states.empty());
        for (const std::int32_t s : c.states) {
            check(s >= 1 && s <= kStateCount);
            check(++seen[at(s)] == 1);
        }
    }
    check(d.longRun.has_value() == d.missingRows.empty());
    if (!d.longRun) return;
    const markov::LongRun& run = *d.longRun;
    double total = 0.0;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        const double share = run.stationary[at(s)];
        check(isProbability(share));
        total += share;
        if (const std::optional<double>& r = run.recurrence[at(s)]) check(*r >= 1.0 - kSlack);
        if (const std::optional<double>& f = run.firstPassageFromR0[at(s)]) check(*f >= 0.0);
    }
    check(std::fabs(total - 1.0) <= kSlack);
    check(!std::isnan(run.drift) && !std::isnan(run.expectedSum));
}

std::vector<std::vector<std::string_view>> cellsOf(std::string_view text) {
    std::vector<std::vector<std::string_view>> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        check(end != std::string_view::npos);  // every line is ended
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        std::vector<std::string_view>& cells = lines.emplace_back();
        for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
            cells.push_back(line.substr(0, tab));
        cells.push_back(line);
    }
    return lines;
}

// A printed figure that must be a probability, or "-" for none.
void checkPrintedProbability(std::string_view cell, char separator) {
    if (cell == "-") return;
    check(isProbability(markov::parseNumber(cell, separator)));
}

// A printed p-value: a probability, "-" for none, or "<" and the smallest double for one that fell below
// it.
void checkPrintedPValue(std::string_view cell, char separator) {
    if (cell.starts_with('<')) {
        const double below = markov::parseNumber(cell.substr(1), separator);
        check(below > 0.0 && below < 1e-300);
        return;
    }
    checkPrintedProbability(cell, separator);
}

void checkText(const std::string& text, char separator) {
    check(text.find("NaN") == std::string::npos);
    const auto lines = cellsOf(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto& cells = lines[n];
        const std::string_view name = cells.front();
        if (name == "probabilities" || name == "lower" || name == "upper") {
            check(n + kStateCount < lines.size());
            for (std::int32_t i = 1; i <= kStateCount; ++i) {
                const auto& row = lines[n + at(i)];
                check(row.size() == kTableSize && row.front() == markov::symbolOfState(i));
                for (std::size_t j = 1; j < row.size(); ++j)
                    checkPrintedProbability(row[j], separator);
            }
        } else if (name == "stationary") {
            check(cells.size() == kTableSize);
            double total = 0.0;
            for (std::size_t j = 1; j < cells.size(); ++j) {
                checkPrintedProbability(cells[j], separator);
                if (cells[j] != "-") total += markov::parseNumber(cells[j], separator);
            }
            if (cells[1] != "-") check(std::fabs(total - 1.0) <= 1e-12 * kStateCount + kSlack);
        } else if (name == "independence" || name == "second order") {
            check(cells.size() == 7);
            checkPrintedPValue(cells[4], separator);
            checkPrintedPValue(cells[5], separator);
            check(cells[6] == "doubtful" || cells[6] == "fair" || (cells[6] == "-" && cells[3] == "0"));
        }
    }
}

// The JSON value of a figure: exactly the figure, or null where there is none (a NaN or an infinity,
// which JSON cannot hold, would show as a null where the figure exists).
void checkSame(const nlohmann::json& value, const std::optional<double>& figure) {
    check(value.is_null() == !figure.has_value());
    if (figure) check(value.is_number() && value.get<double>() == *figure);
}

void checkJson(const std::string& text, const ChainDescription& d) {
    const nlohmann::json j = nlohmann::json::parse(text);
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        const nlohmann::json& row = j["probabilities"][at(i) - 1];
        for (std::int32_t k = 1; k <= kStateCount; ++k) {
            const std::optional<double>& p = d.probabilities[at(i)][at(k)];
            // A row without successors is one null.
            if (row.is_null()) {
                check(!p.has_value());
            } else {
                checkSame(row[at(k) - 1], p);
            }
            const std::optional<markov::Interval>& interval = d.intervals[at(i)][at(k)];
            checkSame(j["lower"][at(i) - 1][at(k) - 1],
                      interval ? std::optional<double>(interval->lower) : std::nullopt);
            checkSame(j["upper"][at(i) - 1][at(k) - 1],
                      interval ? std::optional<double>(interval->upper) : std::nullopt);
        }
    }
    const std::pair<const char*, const markov::OrderTest*> tests[] = {{"independence", &d.independence},
                                                                      {"second_order", &d.secondOrder}};
    for (const auto& [key, test] : tests) {
        checkSame(j[key]["pearson"], test->pearson);
        checkSame(j[key]["g2"], test->g2);
        check(j[key]["df"].get<std::int64_t>() == test->df);
        checkSame(j[key]["p_pearson"], test->pPearson);
        checkSame(j[key]["p_g2"], test->pG2);
        // Cochran's rule, from the cells the statistics summed over.
        check(j[key]["doubtful"].get<bool>() == test->doubtful());
        check(test->sparseCells >= 0 && test->sparseCells <= test->cells);
        check(test->df == 0 || test->cells > 0);
    }
    check(j["stationary"].is_null() == !d.longRun.has_value());
    if (!d.longRun) return;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        checkSame(j["stationary"][at(s) - 1], d.longRun->stationary[at(s)]);
        checkSame(j["recurrence"][at(s) - 1], d.longRun->recurrence[at(s)]);
        checkSame(j["first_passage_from_R0"][at(s) - 1], d.longRun->firstPassageFromR0[at(s)]);
    }
    checkSame(j["drift"], d.longRun->drift);
    checkSame(j["expected_sum"]["mean"], d.longRun->expectedSum);
}

// Reads the input from its front: a byte, a little-endian number, or 0 past the end.
class Bytes {
  public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::uint8_t byte() {
        if (data_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(data_.front());
        data_.remove_prefix(1);
        return b;
    }
    std::uint64_t word(int bytes) {
        std::uint64_t w = 0;
        for (int k = 0; k < bytes; ++k)
            w |= std::uint64_t{byte()} << (8 * k);
        return w;
    }
    // A count, mostly small, sometimes of any size up to the int64 range.
    std::int64_t count() {
        const std::uint8_t b = byte();
        if (b < 0xF0) return b & 0x3F;
        return static_cast<std::int64_t>(word(8) >> (b - 0xF0 < 8 ? b - 0xF0 + 1 : 1));
    }
    std::string_view rest() const { return data_; }
    bool empty() const { return data_.empty(); }

  private:
    std::string_view data_;
};

// Counts as restore takes them, of any size; what does not fit in a sum is the description's to refuse.
markov::TransitionCounts rawCounts(Bytes& in) {
    markov::SuccessorCounts successors{};
    markov::TripleCounts triples{};
    for (std::size_t i = 1; i < kTableSize && !in.empty(); ++i) {
        for (std::size_t j = 0; j < kTableSize; ++j)
            successors[i][j] = in.count();
    }
    // A few triples where the input names them.
    for (int n = in.byte() % 16; n > 0; --n) {
        const std::size_t a = 1 + in.byte() % kStateCount;
        const std::size_t b = 1 + in.byte() % kStateCount;
        triples[a][b][1 + in.byte() % kStateCount] = in.count();
    }
    const std::int64_t lines = 2 + static_cast<std::int64_t>(in.word(7));
    const auto state = [&] { return static_cast<std::int32_t>(in.byte() % kTableSize); };
    const markov::TransitionCounts::Ends ends{
        .first = state(), .second = state(), .beforeLast = state(), .last = state()};
    return markov::TransitionCounts::restore(lines, ends, successors, triples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::uint8_t mode = in.byte();
    const double level = (in.byte() + 1.0) / 257.0;
    // Steps of any size: the expected sum takes them by squaring.
    const auto steps = static_cast<std::int64_t>(in.word(4) >> (in.byte() % 32));
    markov::Bounds bounds = markov::kDefaultBounds;
    std::optional<markov::TransitionCounts> counts;
    try {
        switch (mode % 4) {
            case 0: {
                const markov::batch::CountsFile file = markov::batch::readCounts(in.rest(), '.');
                if (file.bounds) bounds = *file.bounds;
                counts = file.counts;
                break;
            }
            case 1: {
                markov::batch::TextInput text(in.rest(), 5);
                counts = markov::batch::countSeries(text, bounds, '.');
                break;
            }
            case 2: {
                markov::batch::TextInput text(in.rest(), 5);
                counts = markov::batch::countSeries(text, std::nullopt, '.');
                break;
            }
            default:
                counts = rawCounts(in);
        }
    } catch (const markov::MarkovError&) {
        // What the readers refuse is theirs to check (fuzz_counts_text and the number targets).
        return 0;
    }
    ChainDescription description;
    try {
        description = markov::describeChain(*counts, bounds, level, steps);
    } catch (const markov::MarkovError& error) {
        // Counts whose sums do not fit are refused with a message, never described wrong.
        check(!error.message().empty());
        return 0;
    }
    checkDescription(description);
    checkText(markov::batch::describeText(description, '.'), '.');
    checkText(markov::batch::describeText(description, ','), ',');
    checkJson(markov::batch::describeJson(description), description);
    check(markov::batch::longRunNote(description).empty() == description.longRun.has_value());
    return 0;
}
