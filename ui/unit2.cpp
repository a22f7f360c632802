#include "unit2.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineSeries>
#include <QShortcut>
#include <QStringList>
#include <QValueAxis>
#include <array>

#include "chart_picture.h"
#include "command_guard.h"
#include "number_text.h"
#include "screen_fit.h"
#include "trajectory_chart_view.h"
#include "ui_unit2.h"

TForm2* Form2 = nullptr;

namespace {

// The save dialog's choices, in its order.
struct PictureChoice {
    const char* filter;
    PictureFormat format;
    int scale;
};
constexpr std::array<PictureChoice, 4> kPictureChoices = {{
    {"PNG image (*.png)", PictureFormat::Png, 1},
    {"PNG image, twice the pixels (*.png)", PictureFormat::Png, 2},
    {"PNG image, four times the pixels (*.png)", PictureFormat::Png, 4},
    {"SVG drawing (*.svg)", PictureFormat::Svg, 1},
}};

QStringList pictureFilters() {
    QStringList filters;
    for (const PictureChoice& choice : kPictureChoices)
        filters << QString::fromLatin1(choice.filter);
    return filters;
}

// The choice whose filter is `filter`, or the first.
const PictureChoice& pictureChoice(const QString& filter) {
    for (const PictureChoice& choice : kPictureChoices)
        if (filter == QLatin1String(choice.filter)) return choice;
    return kPictureChoices.front();
}

QString suffixOf(PictureFormat format) {
    return format == PictureFormat::Svg ? QStringLiteral("svg") : QStringLiteral("png");
}

// What the saved drawing says of itself: the chart named, its lines counted, the ranges it shows.
QString chartDescription(const TrajectoryChartView& view) {
    qsizetype lines = 0;
    for (const QAbstractSeries* series : view.chart()->series())
        if (qobject_cast<const QLineSeries*>(series)) ++lines;
    QString text = QStringLiteral(
                       "Trajectories simulated by Markov Chain Tool from the transition "
                       "probabilities it estimated: %1 %2")
                       .arg(lines)
                       .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    const auto range = [](Qt::Orientation orientation, const QChart* chart) {
        const QList<QAbstractAxis*> axes = chart->axes(orientation);
        const auto* axis = axes.isEmpty() ? nullptr : qobject_cast<const QValueAxis*>(axes.front());
        if (!axis) return QString();
        return QStringLiteral("%1 to %2")
            .arg(QString::fromStdString(markov::printNumber(axis->min(), '.')),
                 QString::fromStdString(markov::printNumber(axis->max(), '.')));
    };
    const QString steps = range(Qt::Horizontal, view.chart());
    const QString values = range(Qt::Vertical, view.chart());
    if (!steps.isEmpty() && !values.isEmpty())
        text +=
            QStringLiteral("; step on the horizontal axis, %1 shown; value on the vertical axis, %2 shown")
                .arg(steps, values);
    return text + u'.';
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
    // The form's generated set-up applies only its size, so its place is set here. The coordinates are
    // the client area's, which setGeometry places (move would place the frame). A dialog given a place
    // is also no longer centred over its parent.
    setGeometry(433, 205, width(), height());
    Chart1 = ui_->Chart1;

    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { runGuarded([this] { saveChart(); }); });
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { runGuarded([this] { copyChart(); }); });
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // At every showing, before the window appears: its frame, once it has one, must fit too.
    fitToScreen(*this);
}

void TForm2::saveChart() {
    // Made at the first save rather than at start-up, which most sessions never need.
    if (!SaveChartDialog) {
        SaveChartDialog = new QFileDialog(this);
        SaveChartDialog->setObjectName(QStringLiteral("SaveChartDialog"));
        SaveChartDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveChartDialog->setNameFilters(pictureFilters());
        SaveChartDialog->setDefaultSuffix(QStringLiteral("png"));
        connect(SaveChartDialog, &QFileDialog::filterSelected, SaveChartDialog,
                [this](const QString& filter) {
                    SaveChartDialog->setDefaultSuffix(suffixOf(pictureChoice(filter).format));
                });
    }
    if (SaveChartDialog->exec() != QDialog::Accepted) return;
    QString path = SaveChartDialog->selectedFiles().value(0);
    if (path.isEmpty()) return;
    const PictureChoice& chosen = pictureChoice(SaveChartDialog->selectedNameFilter());
    const QString suffix = QFileInfo(path).suffix().toLower();
    PictureOptions options;
    PictureFormat format = PictureFormat::Png;
    if (suffix == QLatin1String("svg")) {
        format = PictureFormat::Svg;
    } else if (suffix == QLatin1String("png")) {
        // A PNG chosen at a scale keeps it; a .png typed under the SVG choice is a PNG of the window's
        // pixels.
        if (chosen.format == PictureFormat::Png) options.scale = chosen.scale;
    } else {
        format = chosen.format;
        options.scale = chosen.scale;
        path += u'.' + suffixOf(format);
    }
    options.title = QStringLiteral("Simulated trajectories (Markov Chain Tool)");
    options.description = chartDescription(*Chart1);
    saveChartPicture(*Chart1, path, format, options);
}

void TForm2::copyChart() {
    QGuiApplication::clipboard()->setImage(chartImage(*Chart1));
}
