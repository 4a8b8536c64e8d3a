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

bool IsExpandKey(int key)
{
    return key == Qt::Key_Right || key == Qt::Key_Plus || key == Qt::Key_Asterisk;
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
    // However an item comes to be expanded (its control, the keys, a double-click, the
    // code), its children are there once it is.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (const std::optional<size_t> index = IndexOf(item))
            MakeChildren(*index);
    });
}

bool MCTreeDicomDir::Opens(const QTreeWidgetItem* item) const
{
    const TreeNodeRecord* node = NodeOf(item);
    return node && (node->kind == NodeKind::Image || node->kind == NodeKind::Series);
}

void MCTreeDicomDir::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        // The view moves into the children of the item it expands: they must exist first.
        if (const std::optional<size_t> index = IndexOf(currentItem()); index && IsExpandKey(event->key()))
            MakeChildren(*index);
        return QTreeWidget::keyPressEvent(event);
    }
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
    firstChild_.clear();
    children_.clear();
    childrenMade_.clear();
    statuses_.clear();
    statusOf_.clear();
    counts_.clear();
    shown_ = nullptr;
}

const QIcon& MCTreeDicomDir::MarkedIconOf(ImageFileState state) const
{
    return marks_.at(state == ImageFileState::Missing ? 0 : 1);
}

// The items shown expanded are made with their children, and linked below their parents
// before the root enters the view, so that the view takes them in one step. The children
// of the items shown collapsed (the images of a series) wait until they are expanded.
void MCTreeDicomDir::BuildItems(const CDicomDirImage* select)
{
    nodes_.Build(shown_, TreeWords(), select);
    const std::vector<TreeItem>& nodes = nodes_.Items();
    if (nodes.empty())
        return;
    LinkChildren();
    items_.assign(nodes.size(), nullptr);
    childrenMade_.assign(nodes.size(), false);
    QList<QTreeWidgetItem*> topLevel;
    for (size_t i = 0; i < nodes.size(); ++i) { // parents come before their children
        const bool hasParent = nodes[i].parent >= 0 && size_t(nodes[i].parent) < i;
        if (!hasParent)
            topLevel.append(MakeItem(i));
        if (items_[i] && nodes[i].expanded)
            MakeChildren(i);
    }
    addTopLevelItems(topLevel);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (items_[i] && nodes[i].expanded)
            items_[i]->setExpanded(true);
    }
    const int selected = nodes_.SelectedItem();
    if (selected >= 0 && size_t(selected) < nodes.size()) {
        QTreeWidgetItem* item = ItemAt(size_t(selected));
        setCurrentItem(item); // the dialog lists the record now
        scrollToItem(item);
    }
}

// The children of each node, in the order of the nodes, which is the order shown.
void MCTreeDicomDir::LinkChildren()
{
    const std::vector<TreeItem>& nodes = nodes_.Items();
    const auto parentOf = [&nodes](size_t i) -> std::optional<size_t> {
        const int parent = nodes[i].parent;
        return parent >= 0 && size_t(parent) < i ? std::optional<size_t>(size_t(parent)) : std::nullopt;
    };
    firstChild_.assign(nodes.size() + 1, 0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (const std::optional<size_t> parent = parentOf(i))
            ++firstChild_[*parent + 1];
    }
    for (size_t i = 1; i < firstChild_.size(); ++i)
        firstChild_[i] += firstChild_[i - 1];
    children_.assign(firstChild_.back(), 0);
    std::vector<size_t> next(firstChild_.begin(), firstChild_.end() - 1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (const std::optional<size_t> parent = parentOf(i))
            children_[next[*parent]++] = i;
    }
}

QTreeWidgetItem* MCTreeDicomDir::MakeItem(size_t index)
{
    const TreeItem& node = nodes_.Items()[index];
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdU16String(node.label));
    item->setIcon(0, IconOf(node.node.kind));
    item->setData(0, NodeIndexRole, qulonglong(index));
    if (firstChild_[index + 1] > firstChild_[index])
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator); // before they are made
    items_[index] = item;
    ShowMarks(index);
    return item;
}

void MCTreeDicomDir::MakeChildren(size_t index)
{
    if (index >= items_.size() || !items_[index] || childrenMade_[index])
        return;
    childrenMade_[index] = true;
    QList<QTreeWidgetItem*> made;
    made.reserve(qsizetype(firstChild_[index + 1] - firstChild_[index]));
    for (size_t c = firstChild_[index]; c < firstChild_[index + 1]; ++c)
        made.append(MakeItem(children_[c]));
    items_[index]->addChildren(made);
    items_[index]->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* MCTreeDicomDir::ItemAt(size_t index)
{
    const std::vector<TreeItem>& nodes = nodes_.Items();
    std::vector<size_t> above; // the ancestors without the item, nearest first
    for (size_t at = index; !items_[at];) {
        const int parent = nodes[at].parent;
        if (parent < 0 || size_t(parent) >= at)
            return nullptr;
        at = size_t(parent);
        above.push_back(at);
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        MakeChildren(*it);
    return items_[index];
}

void MCTreeDicomDir::CreateAllItems()
{
    for (size_t i = 0; i < items_.size(); ++i) // parents come before their children
        MakeChildren(i);
}

// The statuses follow the images given, not the items: each image is looked up by its
// node, so what the check found lands on the right item whatever order it came in. Only
// the items made so far are touched; the others get their marks when they are made.
void MCTreeDicomDir::MarkImageFiles(const CDicomDir* checked, const std::vector<const CDicomDirImage*>& images,
    std::vector<ImageFileStatus> statuses)
{
    if (!checked || checked != shown_ || images.size() != statuses.size())
        return;
    const std::vector<TreeItem>& nodes = nodes_.Items();
    std::unordered_map<const CDicomDirImage*, size_t> itemOf;
    itemOf.reserve(images.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].node.kind == NodeKind::Image && nodes[i].node.image)
            itemOf.emplace(nodes[i].node.image, i);
    }
    statusOf_.resize(nodes.size(), -1);
    std::vector<ImageCounts> counts(nodes.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const auto found = itemOf.find(images[i]);
        if (found == itemOf.end())
            continue;
        const ImageFileState state = statuses[i].state;
        for (int above = nodes[found->second].parent; above >= 0; above = nodes[size_t(above)].parent) {
            ImageCounts& count = counts[size_t(above)];
            ++count.total;
            count.missing += state == ImageFileState::Missing;
            count.unreadable += state == ImageFileState::Unreadable;
        }
        if (state == ImageFileState::Present)
            continue;
        statusOf_[found->second] = int32_t(statuses_.size());
        statuses_.push_back(std::move(statuses[i]));
        ShowMarks(found->second);
    }
    // Every item above an image counts it; those with images missing or unreadable say so.
    counts_.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (counts[i].missing > 0 || counts[i].unreadable > 0) {
            counts_[i] = counts[i];
            ShowMarks(i);
        }
    }
}

namespace {

QString CountsToolTip(size_t total, size_t missing, size_t unreadable)
{
    QStringList lines;
    if (missing > 0)
        lines.append(QString::fromUtf8(ViewerText::ImagesMissing).arg(missing).arg(total));
    if (unreadable > 0)
        lines.append(QString::fromUtf8(ViewerText::ImagesUnreadable).arg(unreadable).arg(total));
    return lines.join(u'\n');
}

} // namespace

// The marks of a node that the check gave, on its item if it is made.
void MCTreeDicomDir::ShowMarks(size_t index)
{
    QTreeWidgetItem* item = items_[index];
    if (!item)
        return;
    if (index < statusOf_.size() && statusOf_[index] >= 0) {
        const ImageFileStatus& status = statuses_[size_t(statusOf_[index])];
        item->setIcon(0, MarkedIconOf(status.state));
        item->setToolTip(0, PlainToolTip(ImageToolTip(status)));
    } else if (index < counts_.size() && (counts_[index].missing > 0 || counts_[index].unreadable > 0)) {
        const ImageCounts& count = counts_[index];
        item->setToolTip(0, CountsToolTip(count.total, count.missing, count.unreadable));
    }
}

std::optional<size_t> MCTreeDicomDir::IndexOf(const QTreeWidgetItem* item) const
{
    if (!item || item->treeWidget() != this)
        return std::nullopt;
    bool valid = false;
    const qulonglong index = item->data(0, NodeIndexRole).toULongLong(&valid);
    if (!valid || index >= nodes_.Items().size())
        return std::nullopt;
    return size_t(index);
}

const TreeNodeRecord* MCTreeDicomDir::NodeOf(const QTreeWidgetItem* item) const
{
    const std::optional<size_t> index = IndexOf(item);
    return index ? &nodes_.Items()[*index].node : nullptr;
}

QTreeWidgetItem* MCTreeDicomDir::SelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}
