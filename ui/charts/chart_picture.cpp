#include "ui/charts/chart_picture.h"

#include <QFontMetrics>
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

namespace {

constexpr int kCaptionMargin = 6;

int captionHeight(const QFont& font, const QStringList& caption) {
    if (caption.isEmpty()) return 0;
    return 2 * kCaptionMargin + QFontMetrics(font).lineSpacing() * static_cast<int>(caption.size());
}

// The caption's lines over a white strip `width` wide at the painter's top.
void drawCaption(QPainter& painter, int width, const QStringList& caption) {
    const int height = captionHeight(painter.font(), caption);
    painter.fillRect(QRect(0, 0, width, height), Qt::white);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    for (qsizetype k = 0; k < caption.size(); ++k) {
        const int baseline = kCaptionMargin + metrics.ascent() + metrics.lineSpacing() * static_cast<int>(k);
        painter.drawText(kCaptionMargin, baseline, caption[k]);
    }
}

}  // namespace

QImage captionedImage(const QImage& image, const QStringList& caption) {
    if (caption.isEmpty()) return image;
    const qreal ratio = image.devicePixelRatio();
    const QSize logical = (QSizeF(image.size()) / ratio).toSize();
    const int top = captionHeight(QFont(), caption);
    QImage result(QSizeF(QSizeF(logical.width(), logical.height() + top) * ratio).toSize(), image.format());
    result.setDevicePixelRatio(ratio);
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    result.fill(Qt::white);
    QPainter painter(&result);
    drawCaption(painter, logical.width(), caption);
    painter.drawImage(QPoint(0, top), image);
    painter.end();
    return result;
}

void saveChartPicture(QWidget& chart, const QString& path, PictureFormat format,
                      const PictureOptions& options) {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && format == PictureFormat::Png) {
        QImage image = captionedImage(chartImage(chart, options.scale), options.caption);
        // The title and description as the PNG's own texts too.
        if (!options.title.isEmpty()) image.setText(QStringLiteral("Title"), options.title);
        if (!options.description.isEmpty()) image.setText(QStringLiteral("Description"), options.description);
        written = image.save(&file, "PNG");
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
        const int top = captionHeight(chart.font(), options.caption);
        const QSize size(chart.width(), chart.height() + top);
        drawing.setSize(size);
        drawing.setViewBox(QRect(QPoint(0, 0), size));
        // SVG's pixel is a 96th of an inch, so at 96 dots per inch the drawing is the window's size.
        drawing.setResolution(96);
        QPainter painter;
        written = painter.begin(&drawing);
        if (written) {
            if (top > 0) {
                painter.setFont(chart.font());
                drawCaption(painter, chart.width(), options.caption);
            }
            chart.render(&painter, QPoint(0, top));
            written = painter.end();
        }
    }
    // commit() also reports any write that failed on the way.
    if (!written || !file.commit()) {
        throw markov::MarkovError("Unable to write file \"" + path.toStdString() + "\"");
    }
}
