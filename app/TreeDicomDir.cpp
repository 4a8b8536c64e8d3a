#include "app/TreeDicomDir.h"

#include <unordered_map>
#include <vector>

#include <QHeaderView>
#include <QKeyEvent>
#include <QTextDocument>

#include "app/ViewerResources.h"
#include "app/ViewerTexts.h"

namespace {

// Item data: the position of the item's record in the tree model.
constexpr int NodeIndexRole = Qt::UserRole;

// Paths and reasons come from the medium: a tooltip that Qt would take for markup is
// shown as the plain text it is.
QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString ImageToolTip(const ImageFileStatus& status)
{
    if (status.state == ImageFileState::Missing)
        return QString::fromUtf8(ViewerText::FileNotFound).arg(QString::fromStdU16String(status.path));
    return QString::fromUtf8(ViewerText::CannotRead).arg(QString::fromStdString(status.reason));
}

// How many images lie below an item, and how many of them are missing or unreadable.
struct ImageCounts {
    size_t total = 0;
    size_t missing = 0;
    size_t unreadable = 0;
};

QString CountsToolTip(const ImageCounts& counts)
{
    QStringList lines;
    if (counts.missing > 0)
        lines.append(QString::fromUtf8(ViewerText::ImagesMissing).arg(counts.missing).arg(counts.total));
    if (counts.unreadable > 0)
        lines.append(QString::fromUtf8(ViewerText::ImagesUnreadable).arg(counts.unreadable).arg(counts.total));
    return lines.join(u'\n');
}

} // namespace

MCTreeDicomDir::MCTreeDicomDir(QWidget* parent)
    : QTreeWidget(parent)
    , icons_(TreeIcons())
    , marks_(MarkedImageIcons())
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

void MCTreeDicomDir::ShowDicomDir(const CDicomDir* dicomDir, const CDicomDirImage* select)
{
    if (dicomDir == shown_)
        return;
    ClearItems();
    shown_ = dicomDir;
    if (dicomDir)
        BuildItems(select);
}

void MCTreeDicomDir::ClearItems()
{
    items_.clear();
    clear();
    // The records point into the hierarchy that is going away; no item refers to them now.
    nodes_.Clear();
    shown_ = nullptr;
}

const QIcon& MCTreeDicomDir::MarkedIconOf(ImageFileState state) const
{
    return marks_.at(state == ImageFileState::Missing ? 0 : 1);
}

void MCTreeDicomDir::BuildItems(const CDicomDirImage* select)
{
    nodes_.Build(shown_, TreeWords(), select);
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
    items_ = std::move(items);
    const int selected = nodes_.SelectedItem();
    if (selected >= 0 && size_t(selected) < items_.size()) {
        setCurrentItem(items_[size_t(selected)]); // the dialog lists the record now
        scrollToItem(items_[size_t(selected)]);
    }
}

// The statuses follow the images given, not the items: each image is looked up by its
// node, so what the check found lands on the right item whatever order it came in.
void MCTreeDicomDir::MarkImageFiles(const CDicomDir* checked, const std::vector<const CDicomDirImage*>& images,
    const std::vector<ImageFileStatus>& statuses)
{
    if (!checked || checked != shown_ || images.size() != statuses.size())
        return;
    std::unordered_map<const CDicomDirImage*, size_t> itemOf;
    const std::vector<TreeItem>& nodes = nodes_.Items();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].node.kind == NodeKind::Image && nodes[i].node.image)
            itemOf.emplace(nodes[i].node.image, i);
    }
    std::vector<size_t> imageItems;
    std::vector<ImageFileStatus> states;
    for (size_t i = 0; i < images.size(); ++i) {
        const auto found = itemOf.find(images[i]);
        if (found == itemOf.end())
            continue;
        imageItems.push_back(found->second);
        states.push_back(statuses[i]);
        if (statuses[i].state != ImageFileState::Present)
            MarkImage(found->second, statuses[i]);
    }
    SayImagesMissing(imageItems, states);
}

void MCTreeDicomDir::MarkImage(size_t index, const ImageFileStatus& status)
{
    QTreeWidgetItem* item = items_.at(index);
    item->setIcon(0, MarkedIconOf(status.state));
    item->setToolTip(0, PlainToolTip(ImageToolTip(status)));
}

// Every item above an image counts it; those with images missing or unreadable say so.
void MCTreeDicomDir::SayImagesMissing(const std::vector<size_t>& images, const std::vector<ImageFileStatus>& states)
{
    const std::vector<TreeItem>& nodes = nodes_.Items();
    std::vector<ImageCounts> counts(nodes.size());
    for (size_t i = 0; i < images.size(); ++i) {
        for (int above = nodes[images[i]].parent; above >= 0; above = nodes[size_t(above)].parent) {
            ImageCounts& count = counts[size_t(above)];
            ++count.total;
            count.missing += states[i].state == ImageFileState::Missing;
            count.unreadable += states[i].state == ImageFileState::Unreadable;
        }
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (counts[i].missing > 0 || counts[i].unreadable > 0)
            items_[i]->setToolTip(0, CountsToolTip(counts[i]));
    }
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
