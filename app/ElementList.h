#pragma once

#include <vector>

#include <QTableWidget>

#include "dicomdir/ElementRows.h"

// The element list: one row per top-level element of a data set, with the columns
// "Group", "Element", "Tag Description", "VR", "Length" and "Value". Rows are selected
// whole, one at a time; the header does not sort.
class ElementList : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int ColumnCount = 6;

    explicit ElementList(QWidget* parent = nullptr);

    // Replaces the rows; no rows empties the list.
    void ShowRows(const std::vector<ElementRow>& rows);
};
