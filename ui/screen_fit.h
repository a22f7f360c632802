#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window of client rectangle `client` and frame `frame` goes so that the framed window lies
// wholly inside `available`: unchanged when it already does, otherwise moved the least distance, and only
// where it is still too large shrunk to fit (keeping its top left corner at the area's).
QRect fittedGeometry(const QRect& client, const QMargins& frame, const QRect& available);

// Applies fittedGeometry to a top-level window for the available area of the screen its centre lies on
// (the primary screen when on none), with its frame once the window system has given it one.
void fitToScreen(QWidget& window);
