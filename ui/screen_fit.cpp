/*
 * Moves a window, and shrinks it if it must, until its frame lies inside the usable part of its
 * screen. fitToScreen() measures the frame and picks the screen, and fittedGeometry() does the
 * arithmetic on plain rectangles.
 */
#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect fittedGeometry(const QRect& client, const QMargins& frame, const QRect& available) {
    const QRect framed = client.marginsAdded(frame);
    const int width = std::min(framed.width(), available.width());
    const int height = std::min(framed.height(), available.height());
    // The width was capped first, so the clamp's bounds cannot cross. Left plus width is used
    // because QRect::right() is one less: a 300 wide frame at 900 in an area from 0 to 1000 moves
    // to 700.
    const int left =
        std::clamp(framed.left(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(framed.top(), available.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height).marginsRemoved(frame);
}

void fitToScreen(QWidget& window) {
    const QRect client = window.geometry();
    const QScreen* screen = QGuiApplication::screenAt(client.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect frameRect = window.frameGeometry();
    // The frame's thickness on each side; it is zero while the window has no frame yet.
    const QMargins frame(client.left() - frameRect.left(), client.top() - frameRect.top(),
                         frameRect.right() - client.right(), frameRect.bottom() - client.bottom());
    const QRect fitted = fittedGeometry(client, frame, screen->availableGeometry());
    if (fitted != client) window.setGeometry(fitted);
}
