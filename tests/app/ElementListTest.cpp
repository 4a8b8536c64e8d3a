/*
 * Tests the element list: its columns and fixed behaviour, how ShowRows replaces the rows, and,
 * through the main dialog, that selecting a tree node lists exactly the rows ElementRowsOf makes
 * for that node's record. The expected rows are built separately, by reopening the same medium
 * with OpenDicomDir and taking records out of its CDicomDir hierarchy. They are then compared with
 * ListRows().
 */
#include <QHeaderView>
#include <QTreeWidget>

#include "app/ElementList.h"
#include "app/TreeDicomDir.h"
#include "dicomdir/DicomDir.h"
#include "dicomdir/ElementRows.h"
#include "dicomdir/OpenDicomDir.h"
#include "app/ViewerTestSupport.h"

namespace {

// Converts ElementRowsOf's UTF-16 cells to QString, the form ListRows() returns, so the two can be
// compared directly.
std::vector<std::vector<QString>> RowsOf(const CTagArray* dataSet)
{
    std::vector<std::vector<QString>> rows;
    for (const ElementRow& row : ElementRowsOf(dataSet)) {
        std::vector<QString> cells;
        for (const std::u16string& cell : row)
            cells.push_back(QString::fromStdU16String(cell));
        rows.push_back(cells);
    }
    return rows;
}

// Every item is made first: those of collapsed series are made when the series is expanded.
QTreeWidgetItem* ItemLabelled(MCTreeDicomDir* tree, const QString& label)
{
    tree->CreateAllItems();
    // MatchRecursive also searches below the top level; the first match is taken, so each label
    // must be unique in the tree.
    const QList<QTreeWidgetItem*> found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.constFirst();
}

// Returns the requested cell of the first row whose group and element cells match, given as four
// hex digits such as "0004". It returns null when no row matches, so callers assert before
// dereferencing. `column` must be below the row's cell count.
const QString* Cell(
    const std::vector<std::vector<QString>>& rows, const QString& group, const QString& element, int column)
{
    for (const auto& row : rows) {
        if (row[0] == group && row[1] == element)
            return &row[size_t(column)];
    }
    return nullptr;
}

TEST(ElementListView, ColumnsAndBehaviour)
{
    ElementList list;
    const std::vector<std::pair<QString, int>> expected{
        {"Group", 60}, {"Element", 60}, {"Tag Description", 200}, {"VR", 30}, {"Length", 50}, {"Value", 160}};
    ASSERT_EQ(list.columnCount(), int(expected.size()));
    for (int column = 0; column < list.columnCount(); ++column) {
        EXPECT_EQ(list.horizontalHeaderItem(column)->text(), expected[size_t(column)].first);
        EXPECT_EQ(list.columnWidth(column), expected[size_t(column)].second);
    }
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(list.showGrid());
    // Sorting and clickable headers are off, so rows stay in the order ElementRowsOf gives them.
    EXPECT_FALSE(list.isSortingEnabled());
    EXPECT_FALSE(list.horizontalHeader()->sectionsClickable());
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(ElementListView, ShowingRowsReplacesThePreviousOnes)
{
    ElementList list;
    list.ShowRows({{u"0008", u"0005", u"Specific Character Set", u"CS", u"10", u"ISO_IR 100"},
        {u"0010", u"0010", u"Patient's Name", u"PN", u"4", u"DOE"}});
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.item(1, 5)->text(), QStringLiteral("DOE"));
    // The second call leaves only its own row. An empty description or value shows as an empty
    // cell, and the length is shown exactly as given, for example FFFFFFFF.
    list.ShowRows({{u"0020", u"000D", u"", u"UI", u"FFFFFFFF", u""}});
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.item(0, 4)->text(), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(list.item(0, 2)->text(), QString());
    // An empty list clears the table.
    list.ShowRows({});
    EXPECT_EQ(list.rowCount(), 0);
}

// Each kind of node lists its own record: the DICOMDIR's data set for the root, the
// record of a patient, study or series, and the image node's record.
TEST_F(ViewerTest, ListShowsTheRecordOfTheSelectedNode)
{
    Browse(FixtureMedium());
    const OpenedDicomDir expected = OpenDicomDir(FixtureMedium().toStdU16String());
    ASSERT_TRUE(expected.hierarchy);
    const CDicomDir& dir = *expected.hierarchy;
    const QString folder = FixtureMediumFolder();
    struct Case {
        QString label;
        const CTagArray* record;
    };
    const std::vector<Case> cases{
        {"Patient 2: STR\u00D8M^INGRID", dir.patients[1]->record},
        {"DICOMDIR", expected.file.get()},
        {"Study 1: Fixture gradient study (20240201, " + folder + ")", dir.patients[0]->studies[0]->record},
        {"Series 2:  (OT, 1, IMAGES\\)", dir.patients[0]->studies[0]->series[1]->record},
        {"Image 1: IMAGES\\IM0002", dir.patients[0]->studies[0]->series[0]->images[1]->Record()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        QTreeWidgetItem* item = ItemLabelled(Dialog().Tree(), c.label);
        ASSERT_NE(item, nullptr);
        Dialog().Tree()->setCurrentItem(item);
        const auto rows = ListRows();
        // Requiring more than three rows keeps an empty record from passing by matching an equally
        // empty expectation.
        EXPECT_GT(rows.size(), 3u);
        EXPECT_EQ(rows, RowsOf(c.record));
    }
}

TEST_F(ViewerTest, ListCellsReadAsTheFileSays)
{
    Browse(FixtureMedium());
    auto rows = ListRows(); // the DICOMDIR's own elements
    ASSERT_NE(Cell(rows, "0004", "1130", 5), nullptr);
    EXPECT_EQ(*Cell(rows, "0004", "1130", 2), QStringLiteral("File-set ID"));
    EXPECT_EQ(*Cell(rows, "0004", "1130", 3), QStringLiteral("CS"));
    EXPECT_EQ(*Cell(rows, "0004", "1130", 5), QStringLiteral("FIXTURE_MEDIUM"));
    EXPECT_EQ(*Cell(rows, "0004", "1200", 5), QStringLiteral("376 ")); // numbers end in a space
    EXPECT_EQ(*Cell(rows, "0004", "1220", 3), QStringLiteral("SQ"));

    // If the label were missing, the item would be null, and the ASSERT below catches the missing
    // row.
    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Patient 2: STR\u00D8M^INGRID")));
    rows = ListRows();
    ASSERT_NE(Cell(rows, "0010", "0010", 5), nullptr);
    // Rendered with the record's own ISO_IR 100: Ø is the byte D8.
    EXPECT_EQ(*Cell(rows, "0010", "0010", 5), QStringLiteral("STR\u00D8M^INGRID"));
    EXPECT_EQ(*Cell(rows, "0010", "0010", 2), QStringLiteral("Patient's Name"));
}

TEST_F(ViewerTest, ClearedSelectionEmptiesTheList)
{
    Browse(FixtureMedium());
    ASSERT_GT(Dialog().Elements()->rowCount(), 0);
    // Clearing the selection empties the list but keeps the DICOMDIR open.
    Dialog().Tree()->clearSelection();
    EXPECT_EQ(Dialog().Elements()->rowCount(), 0);
    EXPECT_TRUE(Dialog().HasDicomDir());
}

} // namespace
