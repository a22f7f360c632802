#include "ui/charts/chart_picture.h"

#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>

#include "model/markov_error.h"

QImage chartImage(QWidget& chart, int scale) {
    QImage shown = chart.grab().toImage();
    if (scale <= 1) return shown;
    // Drawn again, not enlarged: the chart is lines and letters, which the painter draws at any ratio.
    const qreal ratio = chart.devicePixelRatioF() * scale;
    QImage image(shown.size() * scale, shown.format());
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(shown.dotsPerMeterX() * scale);
    image.setDotsPerMeterY(shown.dotsPerMeterY() * scale);
    image.fill(Qt::transparent);
    chart.render(&image);
    return image;
}

void saveChartPicture(QWidget& chart, const QString& path, PictureFormat format,
                      const PictureOptions& options) {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && format == PictureFormat::Png) {
        written = chartImage(chart, options.scale).save(&file, "PNG");
    } else if (written) {
        QString title = options.title;
        if (title.isEmpty()) title = chart.window()->windowTitle();
        if (title.isEmpty()) title = QStringLiteral("Chart");
        QString description = options.description;
        if (description.isEmpty()) description = chart.accessibleDescription();
        if (description.isEmpty()) description = title;
        QSvgGenerator drawing;
        drawing.setOutputDevice(&file);
        // Qt writes both into the XML as they are (Qt 6.4), so markup characters are escaped here.
        drawing.setTitle(title.toHtmlEscaped());
        drawing.setDescription(description.toHtmlEscaped());
        drawing.setSize(chart.size());
        drawing.setViewBox(chart.rect());
        // SVG's pixel is a 96th of an inch, so at 96 dots per inch the drawing is the window's size.
        drawing.setResolution(96);
        QPainter painter;
        written = painter.begin(&drawing);
        if (written) {
            chart.render(&painter);
            written = painter.end();
        }
    }
    // commit() also reports any write that failed on the way.
    if (!written || !file.commit()) {
        throw markov::MarkovError("Unable to write file \"" + path.toStdString() + "\"");
    }
}
