#pragma once

#include <QImage>
#include <QString>

class QWidget;

enum class PictureFormat { Png, Svg };

// What `chart` shows, pixel for pixel: its size times the screen's pixel ratio, that ratio recorded.
QImage chartImage(QWidget& chart);

// Writes what `chart` shows to `path`: PNG as chartImage, SVG as a drawing of the widget's size. The file
// is replaced only once the whole picture is written, so a failure leaves whatever was there. Throws
// MarkovError "Unable to write file \"<path>\"" when the file cannot be written.
void saveChartPicture(QWidget& chart, const QString& path, PictureFormat format);
