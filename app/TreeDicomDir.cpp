#include "app/TreeDicomDir.h"

#include <vector>

#include <QHeaderView>
#include <QKeyEvent>

#include "app/ViewerResources.h"

namespace {

// Item data: the position of the item's record in the tree model.
constexpr int NodeIndexRole = Qt::UserRole;

} // namespace

MCTreeDicomDir::MCTreeDicomDir(QWidget* parent)
    : QTreeWidget(parent)
    , icons_(TreeIcons())
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(TreeIconSize, TreeIconSize));
    setUniformRowHeights(true);
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long labels scroll sideways instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // A double-click on an image or a series opens it; on other items it expands or
    // collapses them, as it always did.
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (Opens(item))
            emit OpenRequested(item);
        else if (item)
            item->setExpanded(!item->isExpanded());
    });
}

bool MCTreeDicomDir::Opens(const QTreeWidgetItem* item) const
{
    const TreeNodeRecord* node = NodeOf(item);
    return node && (node->kind == NodeKind::Image || node->kind == NodeKind::Series);
}

void MCTreeDicomDir::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return QTreeWidget::keyPressEvent(event);
    event->accept();
    QTreeWidgetItem* item = currentItem();
    if (Opens(item))
        emit OpenRequested(item);
    else if (item)
        item->setExpanded(!item->isExpanded());
}

void MCTreeDicomDir::ShowDicomDir(const CDicomDir* dicomDir)
{
    if (dicomDir == shown_)
        return;
    clear();
    nodes_.Clear();
    shown_ = dicomDir;
    if (dicomDir)
        BuildItems();
}

void MCTreeDicomDir::ClearItems()
{
    clear();
    // The records point into the hierarchy that is going away; no item refers to them now.
    nodes_.Clear();
    shown_ = nullptr;
}

void MCTreeDicomDir::BuildItems()
{
    nodes_.Build(shown_);
    const std::vector<TreeItem>& nodes = nodes_.Items();
    if (nodes.empty())
        return;
    // Items are linked below their parents before the root enters the view, so the view
    // takes the whole hierarchy in one step.
    std::vector<QTreeWidgetItem*> items(nodes.size(), nullptr);
    QList<QTreeWidgetItem*> topLevel;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TreeItem& node = nodes[i];
        const bool hasParent = node.parent >= 0 && size_t(node.parent) < i;
        auto* item = hasParent ? new QTreeWidgetItem(items[size_t(node.parent)]) : new QTreeWidgetItem();
        item->setText(0, QString::fromStdU16String(node.label));
        item->setIcon(0, IconOf(node.node.kind));
        item->setData(0, NodeIndexRole, qulonglong(i));
        items[i] = item;
        if (!hasParent)
            topLevel.append(item);
    }
    addTopLevelItems(topLevel);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].expanded)
            items[i]->setExpanded(true);
    }
    const int selected = nodes_.SelectedItem();
    if (selected >= 0 && size_t(selected) < items.size())
        setCurrentItem(items[size_t(selected)]); // the dialog lists the record now
}

const TreeNodeRecord* MCTreeDicomDir::NodeOf(const QTreeWidgetItem* item) const
{
    if (!item || item->treeWidget() != this)
        return nullptr;
    bool valid = false;
    const qulonglong index = item->data(0, NodeIndexRole).toULongLong(&valid);
    if (!valid || index >= nodes_.Items().size())
        return nullptr;
    return &nodes_.Items()[index].node;
}

QTreeWidgetItem* MCTreeDicomDir::SelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}
