#include "ui/results_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include "ui/busy_cursor.h"
#include "ui/results_report.h"

namespace {

const QString kJsonFilter = QStringLiteral("JSON figures (*.json)");
const QString kCsvFilter = QStringLiteral("CSV tables, one file each, in a new folder (*)");
const QString kHtmlFilter = QStringLiteral("HTML report (*.html)");
const QString kPdfFilter = QStringLiteral("PDF report (*.pdf)");

// The save dialog named `name` among `parent`'s children, made at its first use with `filters`.
QFileDialog& saveDialog(QWidget& parent, const QString& name, const QStringList& filters) {
    auto* dialog = parent.findChild<QFileDialog*>(name, Qt::FindDirectChildrenOnly);
    if (dialog) return *dialog;
    dialog = new QFileDialog(&parent);
    dialog->setObjectName(name);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(filters);
    return *dialog;
}

// The file chosen, or an empty text for Cancel; a name without a suffix gets the one of the filter
// chosen, in `suffixes` by the filters' order, where it is not empty. Added here rather than by the
// dialog, which changes its default suffix only for a filter the user picks, not for one chosen
// beforehand.
QString chosenFile(QFileDialog& dialog, const QStringList& suffixes) {
    if (dialog.exec() != QDialog::Accepted) return {};
    QString path = dialog.selectedFiles().value(0);
    const QString suffix = suffixes.value(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    if (!path.isEmpty() && !suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += u'.' + suffix;
    return path;
}

}  // namespace

void saveResultsAs(QWidget& parent, const ResultsInput& input) {
    QFileDialog& dialog = saveDialog(parent, QStringLiteral("SaveResultsDialog"), {kJsonFilter, kCsvFilter});
    // A folder's name keeps what was typed.
    const QString path = chosenFile(dialog, {QStringLiteral("json"), QString()});
    if (path.isEmpty()) return;
    const BusyCursor busy;
    const bool json = dialog.selectedNameFilter() != kCsvFilter ||
                      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    if (json) {
        writeResultsJson(path, input);
    } else {
        writeResultsCsv(path, input);
    }
}

void saveReportAs(QWidget& parent, const ResultsInput& input) {
    QFileDialog& dialog = saveDialog(parent, QStringLiteral("SaveReportDialog"), {kHtmlFilter, kPdfFilter});
    const QString path = chosenFile(dialog, {QStringLiteral("html"), QStringLiteral("pdf")});
    if (path.isEmpty()) return;
    const BusyCursor busy;
    // The name's suffix decides; one that is neither takes the filter's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf") ||
                     (suffix != QLatin1String("html") && dialog.selectedNameFilter() == kPdfFilter);
    if (pdf) {
        writeReportPdf(path, input);
    } else {
        writeReportHtml(path, input);
    }
}
