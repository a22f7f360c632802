#pragma once

#include <QRect>
#include <QSize>
#include <initializer_list>

class QWidget;

// Where a window opened from another goes, framed rectangles in global coordinates throughout.
struct PlacementRequest {
    QRect other;      // the window it is opened from
    QRect keep;       // the part of the other window that must stay in sight
    QSize preferred;  // the size the window is made for
    QSize minimum;    // the size below which a place beside or over the other is not worth taking
    QRect available;  // the area of the screen the other window is on
};

// Beside `other` where the screen has room for at least the minimum width, on the right first; else over
// the other window right of `keep`, else below it. Every place is as large as the preferred size and the
// screen allow. Where none of those has the minimum size, the largest of them that leaves `keep` in
// sight.
QRect placedBeside(const PlacementRequest& request);

// Moves and sizes the top-level `window`, not yet shown, by placedBeside beside the shown `other`,
// keeping the widgets of `keep` (children of `other`) in sight. Its frame is taken to be that of
// `other`, since the window system gives it one only when it shows.
void placeBeside(QWidget& window, const QWidget& other, std::initializer_list<const QWidget*> keep);
