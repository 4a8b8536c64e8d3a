/*
 * Sets up a read-only table of whole-row, single selection with six columns. Its headers and pixel
 * widths come from a fixed table, and rows are rebuilt wholesale from ElementRow values. Each
 * row's cells are indexed by column number, so the order of Columns is the order of the cells in
 * an ElementRow.
 */
#include "app/ElementList.h"

#include <array>

#include <QHeaderView>

namespace {

struct Column {
    const char* header;
    int width; // pixels
};

// Entry k heads column k and sets its width. ShowRows reads cell k of each row into that column,
// so the two orders must agree.
constexpr std::array<Column, ElementList::ColumnCount> Columns{{
    {"Group", 60},
    {"Element", 60},
    {"Tag Description", 200},
    {"VR", 30},
    {"Length", 50},
    {"Value", 160},
}};

constexpr int RowPadding = 4;

} // namespace

ElementList::ElementList(QWidget* parent)
    : QTableWidget(0, ColumnCount, parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep one fixed height, the font height plus RowPadding; a 16-pixel font gives 20-pixel
    // rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + RowPadding);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < ColumnCount; ++column) {
        setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromLatin1(Columns[size_t(column)].header)));
        setColumnWidth(column, Columns[size_t(column)].width);
    }
}

void ElementList::ShowRows(const std::vector<ElementRow>& rows)
{
    // Repainting is held off while the table is rebuilt, so it repaints once at the end.
    // clearContents drops the old items, and the row count is then set to the new size, where zero
    // rows leaves the list empty.
    setUpdatesEnabled(false);
    clearContents();
    setRowCount(int(rows.size()));
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            // Each cell gets a new item, which setItem hands over to the table.
            auto* cell = new QTableWidgetItem(QString::fromStdU16String(rows[row][size_t(column)]));
            cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setItem(int(row), column, cell);
        }
    }
    setUpdatesEnabled(true);
}
