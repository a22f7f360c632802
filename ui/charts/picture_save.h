#pragma once

#include <QString>

#include "ui/charts/chart_picture.h"

class QFileDialog;
class QWidget;

// The save command of a chart window: asks for a file in `dialog` (made at the first call, a child of
// `parent` named `objectName`, offering PNG at the window's pixels, at twice and four times them, and
// SVG) and writes `chart` to it with `options`' title and description. A name ending in .svg is an SVG,
// one ending in .png a PNG at the chosen scale (at the window's pixels under the SVG choice); any other
// name gets the chosen type's suffix. Cancel writes nothing. Throws as saveChartPicture.
void saveChartAs(QWidget& parent, QFileDialog*& dialog, const QString& objectName, QWidget& chart,
                 PictureOptions options);
