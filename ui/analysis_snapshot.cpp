/*
 * Copies the table's cells into a grid of the model; both indices run from 0, the headers, to
 * kStateCount inclusive.
 */
#include "ui/analysis_snapshot.h"

#include "model/state_alphabet.h"
#include "ui/stores/widget_stores.h"

markov::MemoryGrid copyOfTable(QTableWidget& table) {
    const TableCells cells(table);
    markov::MemoryGrid copy;
    for (int row = 0; row <= markov::kStateCount; ++row) {
        for (int column = 0; column <= markov::kStateCount; ++column)
            copy.setCell(column, row, cells.cell(column, row));
    }
    return copy;
}
