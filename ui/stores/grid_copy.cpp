/*
 * Copies a table's selection as tab-separated text. It first finds the rectangle around all
 * selected ranges, then walks it row by row and leaves unselected cells empty so that the columns
 * stay aligned.
 */
#include "ui/stores/grid_copy.h"

#include <QItemSelectionModel>
#include <QList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTableWidgetSelectionRange>
#include <algorithm>

QString selectedCellsText(const QTableWidget& table, int role) {
    const QList<QTableWidgetSelectionRange> ranges = table.selectedRanges();
    if (ranges.isEmpty()) return {};
    int top = ranges.front().topRow();
    int bottom = ranges.front().bottomRow();
    int left = ranges.front().leftColumn();
    int right = ranges.front().rightColumn();
    for (const QTableWidgetSelectionRange& range : ranges) {
        top = std::min(top, range.topRow());
        bottom = std::max(bottom, range.bottomRow());
        left = std::min(left, range.leftColumn());
        right = std::max(right, range.rightColumn());
    }

    const QItemSelectionModel* selection = table.selectionModel();
    QString text;
    for (int row = top; row <= bottom; ++row) {
        // Separators go before each row and cell but the first, so none trails.
        if (row > top) text += u'\n';
        for (int column = left; column <= right; ++column) {
            if (column > left) text += u'\t';
            const QTableWidgetItem* item = table.item(row, column);
            // The rectangle can cover unselected cells: selecting only (0, 0) and (1, 2) gives two
            // lines of three cells, four of them empty. A cell that was never given an item is
            // null.
            if (item && selection->isSelected(table.model()->index(row, column)))
                text += item->data(role).toString();
        }
    }
    return text;
}
