/*
 * Saves the analysis to disk, as one JSON object or as a folder of CSV tables. resultsSource
 * gathers what the figures were made from, with the commands that repeat them, and both formats
 * write it beside the figures. Each file is built in memory and handed to writeWhole, so a
 * half-written one never replaces an old one. CSV fields are quoted by csvRecord, except in the
 * rows of the fan, which fanCsv prints straight into a buffer.
 */
#include "ui/results_files.h"

#include <QDir>
#include <QSaveFile>
#include <charconv>

#include "model/number_text.h"

#include "model/markov_error.h"
#include "ui/results_commands.h"
#include "ui/results_tables.h"

QString programVersion() {
    return QStringLiteral(MARKOV_VERSION);
}

markov::ResultsSource resultsSource(const ResultsInput& input) {
    const markov::AnalysisRequest& request = input.source.request;
    markov::ResultsSource s;
    s.file = input.source.file.toStdString();
    s.fileLines = input.source.fileLines;
    s.bounds = request.bounds;
    s.incrementChoice =
        input.analysis.incrementChoice == markov::IncrementChoice::kMeans ? "mean" : "midpoints";
    s.increments = input.analysis.increments;
    s.level = request.level;
    s.seed = request.seed;
    s.paths = request.paths;
    // The fan's own length, so 0 when there is no fan.
    s.steps = static_cast<std::int32_t>(input.analysis.fan.size());
    s.version = programVersion().toStdString();
    for (const QString& command : repeatCommands(input.analysis, input.source))
        s.commands.push_back(command.toStdString());
    return s;
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // commit() also reports any write that failed on the way; until then the file is a temporary.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw markov::MarkovError("Unable to write file \"" + path.toStdString() + "\"");
}

void writeResultsJson(const QString& path, const ResultsInput& input) {
    const markov::SeriesAnalysis& a = input.analysis;
    const std::string json = markov::resultsJson(a.description ? &*a.description : nullptr, a.fan, a.expected,
                                                 resultsSource(input));
    writeWhole(path, QByteArray::fromStdString(json));
}

QByteArray csvRecord(const QStringList& fields) {
    QByteArray record;
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (k > 0) record += ',';
        QByteArray field = fields[k].toUtf8();
        // Inner quotes are doubled before the outer ones go on; the other way round the outer ones
        // would be doubled too. The field say "hi" becomes "say ""hi""".
        if (field.contains(',') || field.contains('"') || field.contains('\n') || field.contains('\r')) {
            field.replace("\"", "\"\"");
            field = '"' + field + '"';
        }
        record += field;
    }
    return record + "\r\n";
}

namespace {

// The fan's table as resultTables makes it, every step, written here in one buffer: a million steps of
// QString cells took seconds. No field holds a comma, a quote or a line end.
QByteArray fanCsv(const markov::SeriesAnalysis& analysis) {
    const std::size_t steps = analysis.fan.size();
    QByteArray text = csvRecord({QStringLiteral("step"), QStringLiteral("mean"), QStringLiteral("p5"),
                                 QStringLiteral("p25"), QStringLiteral("p50"), QStringLiteral("p75"),
                                 QStringLiteral("p95"), QStringLiteral("expected")});
    const qsizetype header = text.size();
    // Room for the longest rows: eight fields of the greatest length with a comma each, and two
    // characters for CR LF. The writes below do not check for the end of the buffer, so another
    // column needs a larger factor than 8 here.
    text.resize(header + static_cast<qsizetype>(steps * (8 * (markov::kMaxNumberTextLength + 1) + 2)));
    char* out = text.data() + header;
    char* const begin = out;
    for (std::size_t n = 1; n <= steps; ++n) {
        // Row n pairs fan[n - 1] with expected[n]: the fan starts at step 1, while element 0 of
        // the expected values is not in this table. A step beyond the expected values gets "-".
        const markov::FanStep& step = analysis.fan[n - 1];
        out = std::to_chars(out, out + 20, n).ptr;
        const auto cell = [&out](double x) {
            *out++ = ',';
            out += markov::printNumberTo(out, x, '.');
        };
        cell(step.mean);
        for (const double q : step.quantiles)
            cell(q);
        if (n < analysis.expected.size()) {
            cell(analysis.expected[n]);
        } else {
            *out++ = ',';
            *out++ = '-';
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    // Cuts off the room left over. `out` and `begin` point into the buffer of `text`, so nothing
    // may resize it between taking them and this line.
    text.resize(header + (out - begin));
    return text;
}

}  // namespace

void writeResultsCsv(const QString& folder, const ResultsInput& input) {
    if (!QDir().mkpath(folder))
        throw markov::MarkovError("Unable to make the folder \"" + folder.toStdString() + "\"");
    const QDir dir(folder);
    // '.' whatever the desktop's separator: the fields are separated by commas.
    for (const ResultTable& table : resultTables(input.analysis, '.', 0, false)) {
        // Each file is whole or absent, but the set is not one unit: a failure here leaves the
        // tables already written in the folder.
        QByteArray text = csvRecord(table.header);
        for (const QStringList& row : table.rows)
            text += csvRecord(row);
        writeWhole(dir.filePath(table.name + QStringLiteral(".csv")), text);
    }
    if (!input.analysis.fan.empty())
        writeWhole(dir.filePath(QStringLiteral("fan.csv")), fanCsv(input.analysis));
    const markov::ResultsSource s = resultsSource(input);
    QByteArray text = csvRecord({QStringLiteral("field"), QStringLiteral("value")});
    const auto field = [&text](const QString& name, const QString& value) {
        text += csvRecord({name, value});
    };
    field(QStringLiteral("file"), input.source.file);
    field(QStringLiteral("file_lines"), QString::number(s.fileLines));
    // The four bounds share one field, whose commas make csvRecord quote it: 0, 1, 2 and 3 give
    // "0,1,2,3".
    field(QStringLiteral("bounds"), QStringList{exactNumber(s.bounds.r0), exactNumber(s.bounds.w1),
                                                exactNumber(s.bounds.w2), exactNumber(s.bounds.w3)}
                                        .join(u','));
    field(QStringLiteral("increments"), QString::fromStdString(s.incrementChoice));
    field(QStringLiteral("level"), exactNumber(s.level));
    field(QStringLiteral("seed"), QString::number(s.seed));
    field(QStringLiteral("paths"), QString::number(s.paths));
    field(QStringLiteral("steps"), QString::number(s.steps));
    field(QStringLiteral("version"), QString::fromStdString(s.version));
    // One record per command, each under the same name. The simulate command holds line feeds, so
    // its quoted value runs over several lines of the file.
    for (const std::string& command : s.commands)
        field(QStringLiteral("command"), QString::fromStdString(command));
    writeWhole(dir.filePath(QStringLiteral("source.csv")), text);
}
