#pragma once

#include <QString>
#include <Qt>

class QTableWidget;

// The selected cells of `table` as text a spreadsheet pastes cell for cell: the smallest rectangle that
// holds every selected cell, one line per row, lines joined by '\n' with no final one, the cells of a
// line joined by '\t'. Cells of the rectangle that are not selected, or hold no item, are empty. "" when
// nothing is selected.
// `role` is the item data copied: the text shown unless a table keeps a fuller text in another role.
QString selectedCellsText(const QTableWidget& table, int role = Qt::DisplayRole);
