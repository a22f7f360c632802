#include "ui/charts/picture_save.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <array>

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

}  // namespace

void saveChartAs(QWidget& parent, QFileDialog*& dialog, const QString& objectName, QWidget& chart,
                 PictureOptions options) {
    // Made at the first save rather than at start-up, which most sessions never need.
    if (!dialog) {
        dialog = new QFileDialog(&parent);
        dialog->setObjectName(objectName);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilters(pictureFilters());
        dialog->setDefaultSuffix(QStringLiteral("png"));
        QFileDialog* made = dialog;
        QObject::connect(made, &QFileDialog::filterSelected, made, [made](const QString& filter) {
            made->setDefaultSuffix(suffixOf(pictureChoice(filter).format));
        });
    }
    if (dialog->exec() != QDialog::Accepted) return;
    QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty()) return;
    const PictureChoice& chosen = pictureChoice(dialog->selectedNameFilter());
    const QString suffix = QFileInfo(path).suffix().toLower();
    PictureFormat format = PictureFormat::Png;
    options.scale = 1;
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
    saveChartPicture(chart, path, format, options);
}
