#include "unit2.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>

#include "chart_picture.h"
#include "command_guard.h"
#include "screen_fit.h"
#include "trajectory_chart_view.h"
#include "ui_unit2.h"

TForm2* Form2 = nullptr;

namespace {

const QStringList kPictureFilters = {QStringLiteral("PNG image (*.png)"),
                                     QStringLiteral("SVG drawing (*.svg)")};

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
        SaveChartDialog->setNameFilters(kPictureFilters);
        SaveChartDialog->setDefaultSuffix(QStringLiteral("png"));
        connect(SaveChartDialog, &QFileDialog::filterSelected, SaveChartDialog,
                [this](const QString& filter) {
                    SaveChartDialog->setDefaultSuffix(filter == kPictureFilters[1] ? QStringLiteral("svg")
                                                                                   : QStringLiteral("png"));
                });
    }
    if (SaveChartDialog->exec() != QDialog::Accepted) return;
    QString path = SaveChartDialog->selectedFiles().value(0);
    if (path.isEmpty()) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    PictureFormat format = PictureFormat::Png;
    if (suffix == QLatin1String("svg")) {
        format = PictureFormat::Svg;
    } else if (suffix != QLatin1String("png")) {
        const bool svg = SaveChartDialog->selectedNameFilter() == kPictureFilters[1];
        format = svg ? PictureFormat::Svg : PictureFormat::Png;
        path += svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    }
    saveChartPicture(*Chart1, path, format);
}

void TForm2::copyChart() {
    QGuiApplication::clipboard()->setImage(chartImage(*Chart1));
}
