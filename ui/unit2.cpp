#include "ui/unit2.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineSeries>
#include <QShortcut>
#include <QStringList>
#include <QValueAxis>

#include "model/number_text.h"
#include "ui/charts/chart_picture.h"
#include "ui/charts/picture_save.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/command_guard.h"
#include "ui/screen_fit.h"
#include "ui_unit2.h"

TForm2* Form2 = nullptr;

namespace {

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
    PictureOptions options;
    options.title = QStringLiteral("Simulated trajectories (Markov Chain Tool)");
    options.description = chartDescription(*Chart1);
    saveChartAs(*this, SaveChartDialog, QStringLiteral("SaveChartDialog"), *Chart1, options);
}

void TForm2::copyChart() {
    QGuiApplication::clipboard()->setImage(chartImage(*Chart1));
}
