#include "app/ViewerTestSupport.h"

#include <QComboBox>
#include <QProcess>

#include "app/ElementList.h"

QStringList ViewerTest::ComboItems()
{
    QStringList items;
    QComboBox* box = Dialog().RecentFileBox();
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

std::vector<std::vector<QString>> ViewerTest::ListRows()
{
    std::vector<std::vector<QString>> rows;
    ElementList* list = Dialog().Elements();
    for (int row = 0; row < list->rowCount(); ++row) {
        std::vector<QString> cells;
        for (int column = 0; column < list->columnCount(); ++column) {
            const QTableWidgetItem* cell = list->item(row, column);
            cells.push_back(cell ? cell->text() : QStringLiteral("<no cell>"));
        }
        rows.push_back(cells);
    }
    return rows;
}

bool RunCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(VELKA_CLI_PATH), arguments);
    if (!cli.waitForFinished(60000))
        return false;
    return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}
