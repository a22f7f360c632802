#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

enum class PictureFormat { Png, Svg };

// What a saved picture holds beside the chart itself.
struct PictureOptions {
    // PNG only: the picture has `scale` times the pixels of what the window shows in each direction
    // (chartImage(chart, scale)). 1, 2 or 4.
    int scale = 1;
    // SVG only: the drawing's <title> and <desc>. An empty title is the chart's window's title, or
    // "Chart" when that is empty too; an empty description is the chart's accessible description, or
    // the title when that is empty too.
    QString title;
    QString description;
    // Lines written above the chart, in both formats, so that the picture says what it shows wherever
    // it goes: none by default.
    QStringList caption;
};

// What `chart` shows, pixel for pixel: its size times the screen's pixel ratio, that ratio recorded.
// With `scale` above 1 the same picture drawn again at `scale` times those pixels in each direction, its
// lines and letters as sharp as the pixels allow, the ratio and the dots per metre `scale` times the
// window's so that it prints at the window's size.
QImage chartImage(QWidget& chart, int scale = 1);

// `image` (a chartImage) with `caption`'s lines above it, dark on white, at the image's pixel ratio;
// `image` itself when there is no caption.
QImage captionedImage(const QImage& image, const QStringList& caption);

// Writes what `chart` shows to `path`: PNG as chartImage at options.scale, SVG as a drawing of the
// widget's size with options' title and description; both with options' caption above the chart. The file is
// replaced only once the whole picture is written, so a failure leaves whatever was there. Throws MarkovError
// "Unable to write file
// \"<path>\"" when the file cannot be written.
void saveChartPicture(QWidget& chart, const QString& path, PictureFormat format,
                      const PictureOptions& options = {});
