#pragma once

#include <QString>

class QTableWidget;

// The selected cells of `table` as text a spreadsheet pastes cell for cell: the smallest rectangle that
// holds every selected cell, one line per row, lines joined by '\n' with no final one, the cells of a
// line joined by '\t'. Cells of the rectangle that are not selected, or hold no item, are empty. "" when
// nothing is selected.
QString selectedCellsText(const QTableWidget& table);
