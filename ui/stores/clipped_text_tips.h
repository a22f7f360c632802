#pragma once

#include <QStyledItemDelegate>

// Draws cells as the standard delegate does, and gives a cell whose text does not fit its width a
// tooltip with the whole text.
class ClippedTextTips : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the text of `index` is wider than the room the style gives it in a cell like `option`.
    bool isClipped(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
