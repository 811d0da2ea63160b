/*
 * A Qt item model that shows only the directories of the session's tree, in one column, with the
 * tree's root as the single top-level row. Each index carries its node pointer; a node's parent
 * and row come from m_links, a cache filled by index() and linkOf and cleared at every reset and
 * relisting. Listing children is lazy: fetchMore queues a request, and fetchPending runs
 * m_childLister between beginRelisting and endRelisting, which hide the node's rows while the tree
 * changes and announce them again afterwards. m_fetched and m_pending hold paths rather than
 * pointers, so they still make sense after the tree is rebuilt.
 */
#include "ui/DirectoryTreeModel.h"
#include "util/RemotePath.h"

DirectoryTreeModel::DirectoryTreeModel(FileDisplayController& tree, QObject* parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
{ }

FileDisplayCollection* DirectoryTreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<FileDisplayCollection*>(index.internalPointer()) : nullptr;
}

int DirectoryTreeModel::childCount(const FileDisplayCollection* node) const
{
    // An invalid parent is the model's root, whose one row is the tree's root collection.
    if (!node)
        return 1;
    // The node under relisting shows no rows until endRelisting announces them again.
    if (node == m_hidden)
        return 0;
    return int(node->directoryCount());
}

DirectoryTreeModel::Link DirectoryTreeModel::linkOf(const FileDisplayCollection* node) const
{
    if (const auto known = m_links.constFind(node); known != m_links.constEnd())
        return *known;
    Link link;
    const FileDisplayCollection* root = m_tree.collection();
    // Null and the tree's root have no parent: the link stays empty and nothing is cached.
    if (!node || node == root)
        return link;
    // The parent's full path is the node's without its last component.
    FileDisplay* found = m_tree.retrieveFileDisplay(RemotePath(node->fullPath()).parent().toString());
    FileDisplayCollection* parent = found ? found->asCollection() : nullptr;
    if (!parent)
        return link;
    const qsizetype count = parent->directoryCount();
    // A linear search of the parent's subdirectories; a hit is cached, a miss is not, so it is
    // searched again next time.
    for (qsizetype row = 0; row < count; ++row) {
        if (parent->directoryAtIndex(row) == node) {
            link = { parent, int(row) };
            m_links.insert(node, link);
            return link;
        }
    }
    return link;
}

QModelIndex DirectoryTreeModel::indexOf(const FileDisplayCollection* node) const
{
    if (!node)
        return {};
    // The tree's root is always row 0 under the invalid index.
    if (node == m_tree.collection())
        return createIndex(0, 0, const_cast<FileDisplayCollection*>(node));
    const Link link = linkOf(node);
    if (!link.parent)
        return {};
    return createIndex(link.row, 0, const_cast<FileDisplayCollection*>(node));
}

void DirectoryTreeModel::beginReset()
{
    beginResetModel();
    m_links.clear();
}

void DirectoryTreeModel::endReset()
{
    // Cleared again because lookups made while the change ran may have cached links into the old
    // or half-built tree.
    m_links.clear();
    m_fetched.clear();
    endResetModel();
}

void DirectoryTreeModel::beginRelisting(FileDisplayCollection& node)
{
    // The depth counts nested relistings; while it is above zero canFetchMore refuses, so no fetch
    // starts inside one.
    ++m_relistingDepth;
    const QModelIndex index = indexOf(&node);
    // One node is hidden at a time: a nested relisting while one is hidden changes only the depth.
    if (!index.isValid() || m_hidden)
        return;
    // Counted before m_hidden is set, since childCount then gives 0: a node with 3 subdirectories
    // removes rows 0 to 2, leaving the view and childCount agreeing on none.
    const int rows = childCount(&node);
    if (rows > 0)
        beginRemoveRows(index, 0, rows - 1);
    m_hidden = &node;
    if (rows > 0)
        endRemoveRows();
}

void DirectoryTreeModel::endRelisting(FileDisplayCollection& node)
{
    --m_relistingDepth;
    // Links are dropped at every end, because the relisting may have moved rows under any node.
    m_links.clear();
    if (m_hidden != &node)
        return;
    // The subdirectories' rows went with the node's: opening them again may list them.
    const RemotePath relisted(node.fullPath());
    for (auto path = m_fetched.begin(); path != m_fetched.end();) {
        if (RemotePath(*path).isBelow(relisted))
            path = m_fetched.erase(path);
        else
            ++path;
    }
    // The rows come from the new listing and are announced only if the node can still be placed in
    // the model.
    const int rows = int(node.directoryCount());
    const QModelIndex index = indexOf(&node);
    if (rows > 0 && index.isValid())
        beginInsertRows(index, 0, rows - 1);
    m_hidden = nullptr;
    if (rows > 0 && index.isValid())
        endInsertRows();
}

void DirectoryTreeModel::forgetFetched(const QModelIndex& index)
{
    if (const FileDisplayCollection* item = node(index))
        m_fetched.remove(item->fullPath());
}

void DirectoryTreeModel::nodeOpened(const QModelIndex& index)
{
    const FileDisplayCollection* item = node(index);
    if (!item || item->directoryCount() > 0 || m_pending.contains(item->fullPath()))
        return;
    // An opened node with no known subdirectories is listed even if it was fetched before;
    // removing its path lets canFetchMore agree.
    m_fetched.remove(item->fullPath());
    fetchMore(index);
}

QModelIndex DirectoryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const FileDisplayCollection* item = node(parent);
    if (row >= childCount(item))
        return {};
    FileDisplayCollection* child = m_tree.childOfItem(row, item);
    if (!child)
        return {};
    // A null item is the model's root, whose child is the tree's root and needs no cached link.
    if (item)
        m_links.insert(child, { const_cast<FileDisplayCollection*>(item), row });
    return createIndex(row, 0, child);
}

QModelIndex DirectoryTreeModel::parent(const QModelIndex& child) const
{
    const FileDisplayCollection* item = node(child);
    if (!item || item == m_tree.collection())
        return {};
    return indexOf(linkOf(item).parent);
}

int DirectoryTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return childCount(node(parent));
}

int DirectoryTreeModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 1;
}

QVariant DirectoryTreeModel::data(const QModelIndex& index, int role) const
{
    const FileDisplayCollection* item = node(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return role == Qt::DisplayRole ? m_tree.objectValueForItem(item) : item->fullPath();
    case Qt::DecorationRole:
        return m_folderIcon;
    default:
        return {};
    }
}

bool DirectoryTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    const FileDisplayCollection* item = node(parent);
    // The model's root always has the tree's root below it; for a directory the tree decides, so
    // one not yet listed can still show an expander.
    return !item || m_tree.isItemExpandable(item);
}

bool DirectoryTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const FileDisplayCollection* item = node(parent);
    if (!item || !m_childLister || m_relistingDepth > 0 || item == m_hidden)
        return false;
    // On the way to the shown directory, and wherever subdirectories are known, the tree
    // already holds what the view needs.
    if (m_tree.currentDirectory().startsWith(item->fullPath()) || item->directoryCount() > 0)
        return false;
    return !m_fetched.contains(item->fullPath()) && !m_pending.contains(item->fullPath());
}

void DirectoryTreeModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const QString path = node(parent)->fullPath();
    m_pending.insert(path);
    // Queued, so the listing runs after the view's current call into the model has returned rather
    // than inside it.
    QMetaObject::invokeMethod(
        this, [this, path] { fetchPending(path); }, Qt::QueuedConnection);
}

void DirectoryTreeModel::fetchPending(const QString& path)
{
    // Leaves the pending set first, so any return below lets the path be requested again.
    m_pending.remove(path);
    // The node is found again by its path: the tree may have changed since the request.
    FileDisplay* found = m_tree.retrieveFileDisplay(path);
    FileDisplayCollection* item = found ? found->asCollection() : nullptr;
    // The same checks as canFetchMore, made again because the node may have been listed or
    // replaced while the request waited.
    if (!item || !m_childLister || item->directoryCount() > 0 || m_tree.currentDirectory().startsWith(path)
        || m_fetched.contains(path))
        return;
    const auto keep = item->shared_from_this();
    // Marked before the listing runs, so a fetch for the same path raised during it is refused.
    m_fetched.insert(path);
    beginRelisting(*item);
    m_childLister(*item);
    endRelisting(*item);
}
