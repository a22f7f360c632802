/*
 * Builds the analysis report as one HTML text and writes it either as a web page or, laid out by
 * QTextDocument, as a PDF. reportHtml puts the parts in order for both: source, chart, tables,
 * figures, commands. The Xhtml flavour carries its chart and heat map as inline SVG, so the page
 * needs no other file; the Printed flavour keeps to what Qt's rich text can show, with a coloured
 * table and an image that writeReportPdf must supply under the name "fan". Text from the analysis
 * is escaped where it enters the markup, so the helpers take plain text and return HTML.
 */
#include "ui/results_report.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "model/markov_error.h"
#include "ui/analysis_window_texts.h"
#include "ui/charts/chart_picture.h"
#include "ui/results_commands.h"
#include "ui/results_tables.h"

namespace {

// The fan's steps a report's table shows; the CSV files hold every one.
constexpr std::size_t kReportFanRows = 21;

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// As the window's cells: white for 0 to a deep blue for 1.
QColor heat(double p) {
    // Clamped, so that a value outside 0 to 1 still gives valid colour parts. Each part runs in a
    // straight line between its ends: 0.5 gives 142.5, 162.5 and 212.5, rounded to 143, 163 and
    // 213.
    const double t = std::clamp(p, 0.0, 1.0);
    const auto mix = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
    return QColor(mix(255, 30), mix(255, 70), mix(255, 170));
}

// White writing on the darker cells of heat(), black on the lighter; 0.55 itself still gets black.
QString textColour(double p) {
    return p > 0.55 ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
}

// Lines of plain text as paragraphs.
QString paragraphs(const QString& text) {
    // Empty lines are dropped, so an empty text gives no markup at all. Callers rely on this to
    // pass a warning or caveat without testing it first.
    QString html;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        html += QStringLiteral("<p>%1</p>\n").arg(escaped(line));
    return html;
}

QString tableHtml(const ResultTable& table, bool coloured) {
    QString html =
        QStringLiteral("<h3>%1</h3>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>")
            .arg(escaped(table.title));
    for (const QString& name : table.header)
        html += QStringLiteral("<th>%1</th>").arg(escaped(name));
    html += QStringLiteral("</tr>\n");
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        const QStringList& row = table.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            // `heat` is indexed like the rows, the name column included, and may be shorter than
            // they are: a cell it does not reach has no probability and is drawn plain. Both
            // bounds are tested before the access.
            const std::optional<double> p = coloured && r < table.heat.size() && c < table.heat[r].size()
                                                ? table.heat[r][c]
                                                : std::nullopt;
            if (c == 0) {
                html += QStringLiteral("<th>%1</th>").arg(escaped(row[c]));
            } else if (p) {
                html += QStringLiteral("<td style=\"background-color:%1; color:%2;\">%3</td>")
                            .arg(heat(*p).name(), textColour(*p), escaped(row[c]));
            } else {
                html += QStringLiteral("<td>%1</td>").arg(escaped(row[c]));
            }
        }
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

// The heat map as a drawing of its own: a square per cell, the probability written in it.
QString heatSvg(const ResultTable& table) {
    constexpr int kCell = 52;
    constexpr int kHead = 36;
    // The side follows from the number of rows and serves as the width too, so the table must have
    // no more columns of values than rows. Five rows give 36 + 5 * 52 = 296.
    const int size = kHead + kCell * static_cast<int>(table.rows.size());
    QString svg = QStringLiteral(
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                      "viewBox=\"0 0 %1 %1\" font-family=\"sans-serif\" font-size=\"12\">\n"
                      "<title>%2</title>\n")
                      .arg(size)
                      .arg(escaped(table.title));
    for (qsizetype k = 1; k < table.header.size(); ++k) {
        // Column 0 holds the row names, so column k starts k - 1 cells after the margin: column 2
        // at 36 + 52 = 88, with its text centred at 114.
        const int x = kHead + kCell * static_cast<int>(k - 1);
        svg +=
            QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" font-weight=\"bold\">%3</text>\n")
                .arg(x + kCell / 2)
                .arg(kHead - 12)
                .arg(escaped(table.header[k]));
    }
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const int y = kHead + kCell * static_cast<int>(r);
        svg += QStringLiteral("<text x=\"4\" y=\"%1\" font-weight=\"bold\">%2</text>\n")
                   .arg(y + kCell / 2 + 4)
                   .arg(escaped(table.rows[r].value(0)));
        for (qsizetype c = 1; c < table.rows[r].size(); ++c) {
            const int x = kHead + kCell * static_cast<int>(c - 1);
            // Here `heat` must have an entry for each row, as heat[r] is not tested. A row of it
            // may be short: value() then gives no probability, and the square is pale grey with
            // black text.
            const std::optional<double> p = table.heat[r].value(c);
            svg += QStringLiteral(
                       "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" fill=\"%4\" stroke=\"#c0c0c0\"/>"
                       "<text x=\"%5\" y=\"%6\" text-anchor=\"middle\" fill=\"%7\">%8</text>\n")
                       .arg(x)
                       .arg(y)
                       .arg(kCell)
                       .arg(p ? heat(*p).name() : QStringLiteral("#f4f4f4"))
                       .arg(x + kCell / 2)
                       .arg(y + kCell / 2 + 4)
                       .arg(p ? textColour(*p) : QStringLiteral("#000000"), escaped(table.rows[r][c]));
        }
    }
    return svg + QStringLiteral("</svg>\n");
}

// The chart as Qt's SVG generator draws it, without the XML declaration, to stand inside the page.
QString chartSvg(QWidget& chart, const QString& title) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator drawing;
    drawing.setOutputDevice(&buffer);
    drawing.setTitle(escaped(title));
    drawing.setDescription(escaped(title));
    drawing.setSize(chart.size());
    drawing.setViewBox(chart.rect());
    drawing.setResolution(96);
    QPainter painter(&drawing);
    chart.render(&painter);
    // The generator completes its document when the painter ends, so the buffer can be read only
    // after this.
    painter.end();
    const QString svg = QString::fromUtf8(buffer.data());
    // An XML declaration may stand only at the very start of a document, so the text is cut to
    // begin at the svg element. Were none found, indexOf would give -1 and max would keep the
    // whole text.
    return svg.mid(std::max<qsizetype>(0, svg.indexOf(QStringLiteral("<svg")))) + u'\n';
}

QString fanTitle(const ResultsInput& input) {
    const markov::AnalysisRequest& r = input.source.request;
    return QStringLiteral("Fan of %1 paths of %2 steps, seed %3, bounds R0 %4, W1 %5, W2 %6, W3 %7")
        .arg(r.paths)
        .arg(input.analysis.fan.size())
        .arg(r.seed)
        .arg(exactNumber(r.bounds.r0), exactNumber(r.bounds.w1), exactNumber(r.bounds.w2),
             exactNumber(r.bounds.w3));
}

QString sourceHtml(const ResultsInput& input) {
    const AnalysisSnapshot& s = input.source;
    const markov::AnalysisRequest& r = s.request;
    const markov::SeriesAnalysis& a = input.analysis;
    // Both texts go in with a single arg() call, so a %2 in a file's name is not taken for the
    // place of the value.
    const auto row = [](const QString& name, const QString& value) {
        return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(escaped(name), escaped(value));
    };
    QString html =
        QStringLiteral("<h2>Source</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
    html += row(QStringLiteral("file"), s.file.isEmpty() ? QStringLiteral("none loaded") : s.file);
    html += row(QStringLiteral("lines of the file"), QString::number(s.fileLines));
    html += row(QStringLiteral("bounds R0, W1, W2, W3"),
                QStringList{exactNumber(r.bounds.r0), exactNumber(r.bounds.w1), exactNumber(r.bounds.w2),
                            exactNumber(r.bounds.w3)}
                    .join(QStringLiteral(", ")));
    html += row(QStringLiteral("increments"), incrementsText(a.incrementChoice));
    html += row(QStringLiteral("level"), exactNumber(r.level));
    html += row(QStringLiteral("seed of the fan"), QString::number(r.seed));
    html += row(QStringLiteral("paths"), QString::number(r.paths));
    html += row(QStringLiteral("steps"), QString::number(a.fan.size()));
    html += row(QStringLiteral("symbols, pairs"), QStringLiteral("%1, %2").arg(a.symbols).arg(a.pairs));
    html += row(QStringLiteral("program version"), programVersion());
    html += QStringLiteral("</table>\n");
    return html + paragraphs(warningText(a, s.conversions, r.separator));
}

}  // namespace

QString reportHtml(const ResultsInput& input, ReportFlavour flavour) {
    const markov::SeriesAnalysis& a = input.analysis;
    const char separator = input.source.request.separator;
    const bool xhtml = flavour == ReportFlavour::Xhtml;
    // The heading takes the bare file name; the source table shows the file as the snapshot holds
    // it.
    const QString name = input.source.file.isEmpty() ? QStringLiteral("the window's series")
                                                     : QFileInfo(input.source.file).fileName();
    const QString title = QStringLiteral("Markov chain analysis of %1").arg(name);
    QString html;
    if (xhtml) {
        html += QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n<head>\n"
                    "<meta charset=\"UTF-8\"/>\n<title>%1</title>\n<style>\n"
                    "body { font-family: sans-serif; max-width: 70em; }\n"
                    "table { border-collapse: collapse; margin-bottom: 1em; }\n"
                    "th, td { border: 1px solid #c0c0c0; padding: 2px 6px; text-align: right; }\n"
                    "pre { background: #f4f4f4; padding: 0.5em; white-space: pre-wrap; }\n"
                    "</style>\n</head>\n<body>\n")
                    .arg(escaped(title));
    } else {
        html += QStringLiteral("<html><head><title>%1</title></head><body>\n").arg(escaped(title));
    }
    html += QStringLiteral("<h1>%1</h1>\n").arg(escaped(title));
    html += sourceHtml(input);

    const std::vector<ResultTable> tables = resultTables(a, separator, kReportFanRows);
    // A running sum is enough for the chart to be shown, even without a fan.
    if (!a.fan.empty() || !a.runningSum.empty()) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(fanTitle(input)));
        html += xhtml ? chartSvg(input.fanChart, fanTitle(input))
                      : QStringLiteral("<p><img src=\"fan\" width=\"640\"/></p>\n");
    }
    for (const ResultTable& table : tables) {
        // A table with probabilities becomes the heat map: squares in SVG for the page, coloured
        // cells in print, since Qt's rich text does not draw inline SVG. The `continue` keeps it
        // from being added a second time as a plain table.
        if (!table.heat.isEmpty()) {
            html += QStringLiteral("<h2>Heat map of the probabilities</h2>\n");
            html += xhtml ? heatSvg(table) : tableHtml(table, true);
            continue;
        }
        html += tableHtml(table, false);
    }
    if (a.description) {
        QString figures = figuresText(*a.description, a.posterior ? &*a.posterior : nullptr, separator);
        // The note and the fan's figures are joined by line feeds, which paragraphs() turns into
        // separate paragraphs. Empty ones are left out.
        if (const QString note = posteriorNoteText(a); !note.isEmpty()) figures += QLatin1Char('\n') + note;
        if (const QString fan = fanFiguresText(a, separator); !fan.isEmpty())
            figures += QLatin1Char('\n') + fan;
        html += QStringLiteral("<h2>Figures and tests</h2>\n") + paragraphs(figures);
    } else {
        html += paragraphs(QString::fromStdString(a.noDescription));
    }
    html += paragraphs(chainText(a, separator));

    html += QStringLiteral("<h2>Commands that repeat these figures</h2>\n");
    html += paragraphs(repeatCaveat(a, input.source));
    if (!xhtml && !a.fan.empty()) {
        html +=
            paragraphs(QStringLiteral("In the simulate command the table's cells are separated by tabs, "
                                      "shown here as spaces: paste the "
                                      "commands from the HTML report, or write the table with tabs."));
    }
    for (const QString& command : repeatCommands(a, input.source)) {
        // In the page <pre> keeps tabs and line feeds, so a command copied from it still holds a
        // table that simulate can read.
        if (xhtml) {
            html += QStringLiteral("<pre>%1</pre>\n").arg(escaped(command));
        } else {
            // Qt's printed rich text keeps neither the tabs nor always the lines of <pre>: the lines are
            // broken here, and the table's tabs, which a PDF's text does not keep, shown as spaces.
            QStringList lines = command.split(u'\n');
            // Each line is escaped before the <br/> tags join them; escaping afterwards would turn
            // the tags into visible text. The start of a here-document, <<, becomes &lt;&lt;.
            for (QString& line : lines)
                line = escaped(line).replace(u'\t', QStringLiteral("    "));
            html += QStringLiteral("<p style=\"font-family: monospace;\">%1</p>\n")
                        .arg(lines.join(QStringLiteral("<br/>")));
        }
    }
    return html + QStringLiteral("</body>\n</html>\n");
}

void writeReportHtml(const QString& path, const ResultsInput& input) {
    // UTF-8, as the XML declaration and the meta element of the page state.
    writeWhole(path, reportHtml(input, ReportFlavour::Xhtml).toUtf8());
}

void writeReportPdf(const QString& path, const ResultsInput& input) {
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Sans Serif"), 8));
    // The name must be the one in the img element of the Printed flavour: the document looks the
    // picture up by it, and no file of that name is read.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("fan")),
                         chartImage(input.fanChart, 2));
    document.setHtml(reportHtml(input, ReportFlavour::Printed));
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // The writer ends its file when it goes, before the commit.
        QPdfWriter writer(&file);
        // Page size and resolution are set before print(), which lays the pages out by what the
        // writer reports.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Markov chain analysis"));
        writer.setCreator(QStringLiteral("Markov Chain Tool ") + programVersion());
        document.print(&writer);
    }
    // A file that did not open is not committed. Either failure throws and leaves an earlier
    // report at `path` as it was, since QSaveFile replaces it only in commit(). writeWhole is not
    // used here because the PDF writer needs a device to write to.
    if (!written || !file.commit())
        throw markov::MarkovError("Unable to write file \"" + path.toStdString() + "\"");
}
