/*
 * Lays out a chain's description as lines of tab-separated cells, and builds the notes and the
 * prior value that go with it. describeText creates one Sections object and passes it to the
 * helpers, which append to it in the order the text is read; nothing is inserted later. A line
 * stays open until endLine, so a helper can add cells to a line that another began. Absent figures
 * travel as empty optionals and become "-" only when Sections prints them. The note functions and
 * parsePrior stand apart from that object and work from their arguments alone.
 */
#include "batch/describe_text.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "batch/commands.h"
#include "model/decimal_text.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"

namespace markov::batch {

namespace {

// The state number is the slot itself, with no 1 subtracted: the tables are looked up by state,
// and the loops over them start at 1.
std::size_t index(std::int32_t state) {
    return static_cast<std::size_t>(state);
}

// Significant digits of a p-value where no --digits is given: the window's number texts'.
constexpr int kWindowDigits = 15;

// Collects the text and keeps the tab rule: a tab goes before each cell except the first of its
// line. `atLineStart_` carries that from call to call, so a line has to be closed with endLine
// before the next one begins.
class Sections {
  public:
    Sections(char separator, int digits) : separator_(separator), digits_(digits) {}

    // A `digits_` of 0 selects the default number text; any other value is the count of
    // significant digits.
    void number(double x) {
        cell(digits_ == 0 ? printNumber(x, separator_) : printSignificant(x, digits_, separator_));
    }
    // Always in exponent form, which shows a p-value of any size alike; one that is 0 as a double fell
    // below the smallest double, and says so rather than claim a certainty.
    void pValue(const std::optional<double>& p) {
        // No p-value at all is "-", which keeps it apart from one that underflowed to 0.
        if (!p) {
            cell("-");
        } else if (*p == 0.0) {
            cell("<" + printScientific(std::numeric_limits<double>::denorm_min(), 2, separator_));
        } else {
            cell(printScientific(*p, digits_ == 0 ? kWindowDigits : digits_, separator_));
        }
    }
    void number(const std::optional<double>& x) {
        if (x) {
            // The dereferenced value is a plain double, so this picks the overload for double and
            // does not call itself.
            number(*x);
        } else {
            cell("-");
        }
    }
    void count(std::int64_t n) { cell(std::to_string(n)); }
    void cell(const std::string& text) {
        // The flag decides on the tab, not the text, so an empty string still takes up a column.
        if (!atLineStart_) text_.push_back('\t');
        text_ += text;
        atLineStart_ = false;
    }
    void endLine() {
        text_.push_back('\n');
        atLineStart_ = true;
    }
    // Leaves `atLineStart_` as it is, so it belongs after endLine. In an open line it would merely
    // end that line, and the next cell would start with a tab.
    void blankLine() { text_.push_back('\n'); }
    // A line headed `name` and the nine symbols.
    void symbolHeader(const std::string& name) {
        // The line is left open for the caller, which may add columns of its own, as the counts
        // table does with "successors", before endLine.
        cell(name);
        for (const std::string_view symbol : kSymbols)
            cell(std::string(symbol));
    }
    const std::string& text() const { return text_; }

  private:
    char separator_;
    int digits_;
    std::string text_;
    bool atLineStart_ = true;
};

// Writes one whole line: the name, then `figure(s)` for the states 1 to kStateCount. `figure` may
// return a double or an optional, as the overloads of number take either.
template <class Figure>
void stateLine(Sections& out, const std::string& name, Figure&& figure) {
    out.cell(name);
    for (std::int32_t s = 1; s <= kStateCount; ++s)
        out.number(figure(s));
    out.endLine();
}

// The cells follow the order of the header line that describeText writes before its two calls; a
// column added or moved here has to change there as well.
void testLine(Sections& out, const std::string& name, const OrderTest& test) {
    out.cell(name);
    out.number(test.pearson);
    out.number(test.g2);
    out.count(test.df);
    out.pValue(test.pPearson);
    out.pValue(test.pG2);
    // Few expected counts make the chi-squared p-values say little.
    out.cell(test.df <= 0 ? "-" : test.doubtful() ? "doubtful" : "fair");
    // Without Monte Carlo draws the line ends two cells earlier, rather than with two "-".
    if (test.monteCarloDraws > 0) {
        out.pValue(test.monteCarloPPearson);
        out.pValue(test.monteCarloPG2);
    }
    out.endLine();
}

// The figures of mixing: the states they cover, one line each, the reason beside a mixing time that is
// none; then the N-step table where asked for, "-" for a row that is none, and the row from R0 again.
void spectrumSections(Sections& out, const ChainSpectrum& spectrum) {
    out.blankLine();
    out.cell("mixing over");
    for (const std::int32_t s : spectrum.states)
        out.cell(std::string(symbolOfState(s)));
    out.endLine();
    // Only the first pair spells out its type and the second takes it over, so both figures have
    // to fit the type of the first.
    for (const auto& [name, figure] :
         {std::pair{"slem", spectrum.slem}, {"spectral gap", spectrum.spectralGap}}) {
        out.cell(name);
        out.number(figure);
        out.endLine();
    }
    out.cell("mixing time");
    if (spectrum.mixingTime) {
        out.count(*spectrum.mixingTime);
    } else {
        // The note gets a cell of its own after the "-", so the second column still holds either a
        // count or "-".
        out.cell("-");
        out.cell(spectrum.note);
    }
    out.endLine();
    for (const auto& [name, figure] :
         {std::pair{"entropy rate", spectrum.entropyRate}, {"kemeny", spectrum.kemeny}}) {
        out.cell(name);
        out.number(figure);
        out.endLine();
    }
    if (!spectrum.nStep) return;
    const NStepTable& n = *spectrum.nStep;
    const auto rowLine = [&](const std::string& name, std::int32_t from) {
        stateLine(out, name, [&](std::int32_t to) -> std::optional<double> {
            // A missing row yields an empty optional for each target state, so its line keeps the
            // full width, filled with "-".
            if (!n.table[index(from)]) return std::nullopt;
            return (*n.table[index(from)])[index(to)];
        });
    };
    out.blankLine();
    out.symbolHeader("n-step " + std::to_string(n.steps));
    out.endLine();
    for (std::int32_t i = 1; i <= kStateCount; ++i)
        rowLine(std::string(symbolOfState(i)), i);
    rowLine("from R0", kStateR0);
}

}  // namespace

namespace {

// The posterior's figures: for each, its mean, lower and upper bound and the draws where it exists.
void posteriorLines(Sections& out, const PosteriorLongRun& p, std::int64_t steps) {
    out.blankLine();
    out.cell("posterior");
    out.cell("draws");
    // This one line alternates names and values, unlike the tables below it, whose names stand in
    // the header.
    out.count(p.draws);
    out.cell("prior");
    out.number(p.prior);
    out.cell("seed");
    out.cell(std::to_string(p.seed));
    out.cell("level");
    out.number(p.level);
    out.cell("with long run");
    out.count(p.withLongRun);
    out.endLine();
    out.symbolHeader("posterior");
    out.endLine();
    // Four lines for each figure: mean, lower, upper and draws. The draws are integers and go
    // through count, so they are not subject to `digits` and cannot use stateLine.
    const auto perState = [&](const std::string& name, const std::array<PosteriorFigure, kTableSize>& f) {
        stateLine(out, "posterior " + name + " mean", [&](std::int32_t s) { return f[index(s)].mean; });
        stateLine(out, "posterior " + name + " lower", [&](std::int32_t s) { return f[index(s)].lower; });
        stateLine(out, "posterior " + name + " upper", [&](std::int32_t s) { return f[index(s)].upper; });
        out.cell("posterior " + name + " draws");
        for (std::int32_t s = 1; s <= kStateCount; ++s)
            out.count(f[index(s)].draws);
        out.endLine();
    };
    // The same four parts for a figure that has one value and not one per state, each on its own
    // line.
    const auto single = [&](const std::string& name, const PosteriorFigure& f) {
        for (const auto& [part, value] :
             {std::pair{"mean", f.mean}, {"lower", f.lower}, {"upper", f.upper}}) {
            out.cell("posterior " + name + " " + part);
            out.number(value);
            out.endLine();
        }
        out.cell("posterior " + name + " draws");
        out.count(f.draws);
        out.endLine();
    };
    perState("stationary", p.stationary);
    perState("recurrence", p.recurrence);
    perState("first passage from R0", p.firstPassageFromR0);
    single("drift", p.drift);
    single("expected sum after " + std::to_string(steps) + " steps", p.expectedSum);
}

}  // namespace

std::string describeText(const ChainDescription& d, char separator, int digits,
                         const PosteriorLongRun* posterior) {
    Sections out(separator, digits);
    out.symbolHeader("states");
    out.endLine();
    out.cell("bounds");
    for (const double b : {d.bounds.r0, d.bounds.w1, d.bounds.w2, d.bounds.w3})
        out.number(b);
    out.endLine();
    stateLine(out, "increments", [&](std::int32_t s) { return d.increments[index(s)]; });
    out.cell("observations");
    out.count(d.observations);
    out.endLine();

    out.blankLine();
    out.symbolHeader("counts");
    out.cell("successors");
    out.endLine();
    for (std::int32_t i = 1; i <= kStateCount; ++i) {
        out.cell(std::string(symbolOfState(i)));
        for (std::int32_t j = 1; j <= kStateCount; ++j)
            out.count(d.counts[index(i)][index(j)]);
        out.count(d.successors[index(i)]);
        out.endLine();
    }

    // A blank line, a header and one line per state i, with `cellOf(i, j)` as the cell in column
    // j. The probabilities and both interval bounds share this shape.
    const auto table = [&](const std::string& name, auto&& cellOf) {
        out.blankLine();
        out.symbolHeader(name);
        out.endLine();
        for (std::int32_t i = 1; i <= kStateCount; ++i)
            stateLine(out, std::string(symbolOfState(i)), [&](std::int32_t j) { return cellOf(i, j); });
    };
    table("probabilities",
          [&](std::int32_t i, std::int32_t j) { return d.probabilities[index(i)][index(j)]; });
    out.blankLine();
    out.cell("level");
    out.number(d.level);
    out.endLine();
    const auto bound = [&](bool upper) {
        // `upper` is captured by value because the returned lambda outlives this call, and a
        // reference to the parameter would dangle.
        return [&, upper](std::int32_t i, std::int32_t j) -> std::optional<double> {
            const auto& interval = d.intervals[index(i)][index(j)];
            if (!interval) return std::nullopt;
            return upper ? interval->upper : interval->lower;
        };
    };
    table("lower", bound(false));
    table("upper", bound(true));

    out.blankLine();
    out.cell("classes");
    out.endLine();
    // One line per class, as long as the class has states, so these lines differ in width.
    for (const ChainClass& c : d.classes) {
        out.cell(c.closed ? "closed" : "open");
        for (const std::int32_t s : c.states)
            out.cell(std::string(symbolOfState(s)));
        out.endLine();
    }

    out.blankLine();
    // Without a long run the lines below are still written, with "-" in each cell, so the section
    // has the same lines either way.
    const std::optional<LongRun>& run = d.longRun;
    out.symbolHeader("long run");
    out.endLine();
    stateLine(out, "stationary", [&](std::int32_t s) -> std::optional<double> {
        if (!run) return std::nullopt;
        return run->stationary[index(s)];
    });
    stateLine(out, "recurrence", [&](std::int32_t s) -> std::optional<double> {
        if (!run) return std::nullopt;
        return run->recurrence[index(s)];
    });
    stateLine(out, "first passage from R0", [&](std::int32_t s) -> std::optional<double> {
        if (!run) return std::nullopt;
        return run->firstPassageFromR0[index(s)];
    });
    out.cell("drift");
    // The double is wrapped because the conditional needs a common type, and a bare double and
    // std::nullopt have none.
    out.number(run ? std::optional<double>(run->drift) : std::nullopt);
    out.endLine();
    out.cell("expected sum after " + std::to_string(d.steps) + " steps");
    out.number(run ? std::optional<double>(run->expectedSum) : std::nullopt);
    out.endLine();
    if (posterior) posteriorLines(out, *posterior, d.steps);

    out.blankLine();
    for (const char* name : {"test", "pearson", "g2", "df", "p_pearson", "p_g2", "approximation"})
        out.cell(name);
    // The two extra headings follow the independence test, whose line comes first.
    if (d.independence.monteCarloDraws > 0) {
        out.cell("monte_carlo_p_pearson");
        out.cell("monte_carlo_p_g2");
    }
    out.endLine();
    testLine(out, "independence", d.independence);
    testLine(out, "second order", d.secondOrder);
    if (d.spectrum) spectrumSections(out, *d.spectrum);
    return out.text();
}

std::string mixingNote(const ChainDescription& d) {
    if (!d.longRun || !d.spectrum) return {};
    return d.spectrum->note.empty() ? std::string() : "note: " + d.spectrum->note;
}

std::string longRunNote(const ChainDescription& d) {
    if (d.longRun) return {};
    std::string names;
    for (const std::int32_t s : d.missingRows) {
        // The separator goes in before each name but the first, so the list has no trailing comma.
        if (!names.empty()) names += ", ";
        names += symbolOfState(s);
    }
    return "note: the walk from R0 can reach " + names +
           ", which no line ever follows, so the long-run figures are null";
}

std::string posteriorNote(const ChainDescription& d, const PosteriorLongRun& p) {
    if (p.withLongRun == p.draws) return {};
    std::string names;
    for (std::int32_t s = 1; s <= kStateCount; ++s) {
        // A state with no observed successor is one that no line follows, so the names come from
        // the observed counts and not from the draws.
        if (d.successors[index(s)] > 0) continue;
        if (!names.empty()) names += ", ";
        names += symbolOfState(s);
    }
    // With 1000 draws of which 940 have a long run, the note begins "note: 60 of 1000".
    return "note: " + std::to_string(p.draws - p.withLongRun) + " of " + std::to_string(p.draws) +
           " posterior draws can reach " + names +
           ", which no line ever follows, so their long-run figures are left out";
}

double parsePrior(const std::string& text, char separator) {
    if (text.empty()) return 0.5;
    // Starts at a value that the check below refuses. When parseNumber throws, the assignment does
    // not happen, so unreadable text and a number out of range end in the same UsageError.
    double prior = 0.0;
    try {
        prior = parseNumber(text, separator);
    } catch (const MarkovError&) {
    }
    // Written as a negated comparison so that NaN, which is not above 0, is refused too; infinity
    // passes that test and needs isfinite.
    if (!(prior > 0.0) || !std::isfinite(prior))
        throw UsageError("--prior takes a number above 0, such as 0.5, not \"" + text + "\"");
    return prior;
}

}  // namespace markov::batch
