/*
 * Turns the figures on show, and the snapshot they were made from, back into text: command lines
 * that make them again, the table simulate reads, a caption for the fan's picture and a caveat. A
 * description yields a describe command and a non-empty fan a simulate command, so repeatCommands
 * may return none, one or two. Doubles pass through exactNumber, which keeps them free of rounding
 * and of the desktop's decimal separator.
 */
#include "ui/results_commands.h"

#include <QRegularExpression>
#include <array>
#include <charconv>

#include "ui/analysis_window_texts.h"

namespace {

QString boundsArgument(const markov::Bounds& b) {
    return QStringList{exactNumber(b.r0), exactNumber(b.w1), exactNumber(b.w2), exactNumber(b.w3)}.join(u',');
}

QString incrementsArgument(const markov::Increments& increments) {
    QStringList values;
    // Element 0 is passed over; the others keep their order.
    for (std::size_t k = 1; k < increments.size(); ++k)
        values << exactNumber(increments[k]);
    return values.join(u',');
}

// A here-document's end that no line of `text` equals, so that the table cannot end it early.
QString endMarker(const QString& text) {
    // With both TABLE and TABLE_ among the lines the marker grows to TABLE__. The loop ends
    // because the text has a finite number of lines.
    const QStringList lines = text.split(u'\n');
    QString marker = QStringLiteral("TABLE");
    while (lines.contains(marker))
        marker += u'_';
    return marker;
}

}  // namespace

QString shellQuoted(const QString& word) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./,:=+-]+$"));
    // The pattern needs at least one character, so an empty word comes out as '', which the shell
    // still counts as an argument.
    if (safe.match(word).hasMatch() && !word.startsWith(u'-')) return word;
    QString quoted = word;
    // The word it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString exactNumber(double x) {
    std::array<char, 32> text{};
    // Without a format or precision to_chars gives the shortest exact form, at most 24 characters
    // for a double, so 32 suffice. It writes no terminating null, hence the length from the
    // returned pointer.
    const auto end = std::to_chars(text.data(), text.data() + text.size(), x).ptr;
    return QString::fromLatin1(text.data(), end - text.data());
}

QString tableText(const AnalysisSnapshot& source) {
    const markov::MemoryGrid& table = source.request.table;
    QStringList rows;
    for (int r = 0; r < markov::MemoryGrid::kSize; ++r) {
        QStringList cells;
        // cell() takes the column first; with the two swapped the table would come out transposed.
        for (int c = 0; c < markov::MemoryGrid::kSize; ++c)
            cells << QString::fromStdString(table.cell(c, r));
        rows << cells.join(u'\t');
    }
    // The last row needs its line feed too: repeatCommands puts the closing marker right after
    // this text, and the shell knows it only on a line of its own.
    return rows.join(u'\n') + u'\n';
}

QStringList repeatCommands(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source) {
    const markov::AnalysisRequest& request = source.request;
    const QString comma = request.separator == ',' ? QStringLiteral(" --decimal-comma") : QString();
    QStringList commands;
    if (analysis.description) {
        const bool means = analysis.incrementChoice == markov::IncrementChoice::kMeans;
        const QString file = source.file.isEmpty() ? QStringLiteral("observations.txt") : source.file;
        // The file's name goes in with the last arg(), which fills several places in one pass, so
        // a %1 inside the name stays as it is. The table below is put in the same way.
        commands << QStringLiteral("markov-batch describe --json --bounds %1 --level %2 --steps %3%4%5 %6")
                        .arg(boundsArgument(request.bounds), exactNumber(request.level))
                        .arg(analysis.description->steps)
                        .arg(means ? QStringLiteral(" --increments mean") : QString(), comma,
                             shellQuoted(file));
    }
    if (!analysis.fan.empty()) {
        const QString table = tableText(source);
        const QString marker = endMarker(table);
        // Quoted, the here-document's end leaves every character of the table as it is.
        commands << QStringLiteral(
                        "markov-batch simulate --paths %1 --steps %2 --seed %3 --bounds %4 --increments "
                        "%5%6 - <<'%7'\n%8%7")
                        .arg(request.paths)
                        .arg(analysis.fan.size())
                        .arg(request.seed)
                        .arg(boundsArgument(request.bounds), incrementsArgument(analysis.increments), comma,
                             marker, table);
    }
    return commands;
}

QString fanCommandLine(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source) {
    if (analysis.fan.empty()) return {};
    const markov::AnalysisRequest& request = source.request;
    return QStringLiteral(
               "markov-batch simulate --paths %1 --steps %2 --seed %3 --bounds %4 --increments %5%6 "
               "table.txt")
        .arg(request.paths)
        .arg(analysis.fan.size())
        .arg(request.seed)
        .arg(boundsArgument(request.bounds), incrementsArgument(analysis.increments),
             request.separator == ',' ? QStringLiteral(" --decimal-comma") : QString());
}

QStringList fanCaption(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source) {
    QStringList lines{QStringLiteral("Fan of simulated trajectories (Markov Chain Tool)")};
    if (analysis.fan.empty()) return lines;
    const markov::AnalysisRequest& request = source.request;
    const markov::Bounds& b = request.bounds;
    // Short lines, so that a narrow chart shows them whole.
    lines << QStringLiteral("%1 paths of %2 steps, seed %3")
                 .arg(request.paths)
                 .arg(analysis.fan.size())
                 .arg(request.seed)
          << QStringLiteral("bounds R0 %1, W1 %2, W2 %3, W3 %4")
                 .arg(exactNumber(b.r0), exactNumber(b.w1), exactNumber(b.w2), exactNumber(b.w3))
          << QStringLiteral("the walk %1").arg(incrementsText(analysis.incrementChoice));
    return lines;
}

QString repeatCaveat(const markov::SeriesAnalysis& analysis, const AnalysisSnapshot& source) {
    // Without a description there is no describe command to warn about, and the simulate command
    // carries its own table.
    if (!analysis.description) return {};
    if (source.file.isEmpty()) {
        return QStringLiteral(
            "No file was loaded: describe reads observations.txt, which must hold the upper box's numbers.");
    }
    if (source.conversions.size() != 1 || analysis.tableStale) {
        return QStringLiteral(
            "The lower box is not one conversion of the file with these bounds, or the table is not its "
            "estimate: describe repeats the figures only for symbols converted once from the file.");
    }
    return {};
}
