#include "chart_picture.h"

#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>

#include "markov_error.h"

QImage chartImage(QWidget& chart) {
    return chart.grab().toImage();
}

void saveChartPicture(QWidget& chart, const QString& path, PictureFormat format) {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && format == PictureFormat::Png) {
        written = chartImage(chart).save(&file, "PNG");
    } else if (written) {
        QSvgGenerator drawing;
        drawing.setOutputDevice(&file);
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
