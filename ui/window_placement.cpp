#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

namespace {

// Room between the kept controls and the window over them, so that their edges stay in sight.
constexpr int kGap = 8;
// The least room worth taking: the tables' columns beside a fan a few hundred pixels wide, and a few
// rows of each. Below it a place over the other window is better than a strip beside it.
constexpr QSize kWorthTaking(960, 480);

// At `top` if the height fits below it, else as low as the area lets it.
int clampedTop(int top, int height, const QRect& area) {
    return std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - height));
}

bool hasMinimum(const QRect& r, const QSize& minimum) {
    return r.width() >= minimum.width() && r.height() >= minimum.height();
}

}  // namespace

QRect placedBeside(const PlacementRequest& request) {
    const QRect& other = request.other;
    const QRect& area = request.available;
    const QSize& preferred = request.preferred;
    const int height = std::min(preferred.height(), area.height());
    const int top = clampedTop(other.top(), height, area);

    const int rightRoom = area.right() - other.right();
    const int leftRoom = other.left() - area.left();
    const QRect right(other.right() + 1, top, std::min(preferred.width(), rightRoom), height);
    const int leftWidth = std::min(preferred.width(), leftRoom);
    const QRect left(other.left() - leftWidth, top, leftWidth, height);
    for (const QRect& beside : {right, left}) {
        if (hasMinimum(beside, request.minimum)) return beside;
    }

    // Over the other window: right of what must stay in sight, else below it.
    const int overLeft = std::max(area.left(), request.keep.right() + 1 + kGap);
    const QRect overRight(overLeft, top, std::min(preferred.width(), area.right() + 1 - overLeft), height);
    const int belowTop = std::max(area.top(), request.keep.bottom() + 1 + kGap);
    const int belowWidth = std::min(preferred.width(), area.width());
    const int belowLeft =
        std::clamp(other.left(), area.left(), std::max(area.left(), area.right() + 1 - belowWidth));
    const QRect below(belowLeft, belowTop, belowWidth,
                      std::min(preferred.height(), area.bottom() + 1 - belowTop));
    const std::array<QRect, 2> over = {overRight, below};
    for (const QRect& place : over) {
        if (hasMinimum(place, request.minimum)) return place;
    }
    const auto size = [](const QRect& r) {
        return r.isEmpty() ? 0LL : static_cast<long long>(r.width()) * r.height();
    };
    return size(overRight) >= size(below) ? overRight : below;
}

void placeBeside(QWidget& window, const QWidget& other, std::initializer_list<const QWidget*> keep) {
    const QScreen* screen = other.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect kept;
    for (const QWidget* widget : keep)
        kept |= QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QRect client = other.geometry();
    const QRect framed = other.frameGeometry();
    const QMargins frame(client.left() - framed.left(), client.top() - framed.top(),
                         framed.right() - client.right(), framed.bottom() - client.bottom());
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize preferred = window.size() + frameSize;
    // Never smaller than its layout allows, which the window system would not honour.
    const QSize layoutMinimum = window.minimumSizeHint().expandedTo(window.minimumSize()) + frameSize;
    const PlacementRequest request{.other = framed,
                                   .keep = kept,
                                   .preferred = preferred,
                                   .minimum = kWorthTaking.boundedTo(preferred).expandedTo(layoutMinimum),
                                   .available = screen->availableGeometry()};
    window.setGeometry(placedBeside(request).marginsRemoved(frame));
}
