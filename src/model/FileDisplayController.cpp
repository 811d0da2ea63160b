/*
 * Owns the root listing at "/" and the path registry shared by the whole tree, and routes each
 * reply's listing lines to the listing registered under the process path. The first line of a
 * reply for a listing begins its receiving; keepListings commits them all, and discardListings
 * takes them back, newest first. It also feeds the outline view: the root is the only item under
 * null, and a directory's children are its directory children, listed on demand when none are
 * known. Selecting an item makes its path the current directory the table shows.
 */
#include "model/FileDisplayController.h"

#include "model/SessionController.h"

#include <algorithm>

FileDisplayController::FileDisplayController()
    : m_currentDirectory(QLatin1String(""))
    , m_collection(FileDisplayCollection::create())
    , m_processPath(QLatin1String(""))
    , m_pathDictionary(std::make_shared<PathRegistry>())
{
    m_collection->setFullPath(QStringLiteral("/"));
    // Registering needs shared ownership, which create() gives the root.
    m_collection->setPathDictionary(m_pathDictionary);
}

FileDisplayController::~FileDisplayController() = default;

void FileDisplayController::setController(SessionController* controller)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_controller = controller;
    m_collection->setController(controller);
}

void FileDisplayController::setProcessPath(const QString& path)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_processPath = path;
}

std::shared_ptr<FileDisplayCollection> FileDisplayController::registered(const QString& path) const
{
    const auto found = m_pathDictionary->constFind(path);
    // A path never registered, or whose listing is gone, gives null.
    return found == m_pathDictionary->constEnd() ? nullptr : found->lock();
}

FileDisplay* FileDisplayController::retrieveFileDisplay(const QString& path) const
{
    if (path == u"/")
        return m_collection.get();
    return m_collection->fileDisplay(path);
}

std::shared_ptr<FileDisplayCollection> FileDisplayController::currentFileViewDataSource() const
{
    return registered(m_currentDirectory);
}

std::shared_ptr<FileDisplayCollection> FileDisplayController::receiving()
{
    auto listing = registered(m_processPath);
    // beginReceiving runs once per listing per reply; later lines for the same listing reuse it.
    if (!listing || std::find(m_receiving.begin(), m_receiving.end(), listing) != m_receiving.end())
        return listing;
    listing->beginReceiving();
    m_receiving.push_back(listing);
    return listing;
}

void FileDisplayController::addFileDisplay(QStringView line)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    if (const auto listing = receiving())
        listing->addFileDisplay(line);
}

void FileDisplayController::addFileDisplayEnd()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    if (const auto listing = receiving())
        listing->childrenSort();
}

void FileDisplayController::keepListings()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    for (const auto& listing : m_receiving)
        listing->keepReceived();
    m_receiving.clear();
}

void FileDisplayController::discardListings()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Last first: a listing that arrived inside an earlier one goes before that one is taken back.
    for (auto listing = m_receiving.rbegin(); listing != m_receiving.rend(); ++listing)
        (*listing)->dropReceived();
    m_receiving.clear();
}

void FileDisplayController::updateAll()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_processPath = QLatin1String("");
}

void FileDisplayController::invalidate()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Clearing drops every registration; the root registers again so "/" can still be looked up.
    m_pathDictionary->clear();
    m_collection->setPathDictionary(m_pathDictionary);
}

void FileDisplayController::removeAllObjects()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_collection->removeAllObjects();
    invalidate();
}

void FileDisplayController::expandOutlineView(OutlineView& view)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_collection->expandOutlineView(view, m_currentDirectory);
}

qsizetype FileDisplayController::numberOfChildrenOfItem(FileDisplayCollection* item)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Null is the outline's top level, which holds only the root listing.
    if (!item)
        return 1;
    // On the way to the shown directory the tree already knows what it needs.
    if (m_currentDirectory.startsWith(item->fullPath()))
        return item->directoryCount();
    // A listing that already has directory children answers without asking the server; one with
    // none is listed again.
    if (const qsizetype known = item->directoryCount())
        return known;
    if (!m_controller)
        return 0;
    // Held so the item stays alive through the listing below.
    const auto keep = item->shared_from_this();
    // invalidate and updateAll bracket the listing, so children that come back keep their objects.
    item->invalidate();
    m_controller->clientList(item->fullPath());
    item->updateAll();
    const qsizetype listed = item->directoryCount();
    // Later commands of the window act in the directory the table shows again.
    m_controller->clientSetCurrentDirectory(m_currentDirectory);
    return listed;
}

FileDisplayCollection* FileDisplayController::childOfItem(qsizetype index, const FileDisplayCollection* item) const
{
    if (!item)
        return m_collection.get();
    return item->directoryAtIndex(index);
}

bool FileDisplayController::isItemExpandable(const FileDisplayCollection* item) const
{
    Q_UNUSED(item);
    return true;
}

QString FileDisplayController::objectValueForItem(const FileDisplayCollection* item) const
{
    if (!item)
        return QString();
    // The root shows its full path; every other item shows its name.
    return item == m_collection.get() ? item->fullPath() : item->fileName();
}

bool FileDisplayController::shouldSelectItem(FileDisplayCollection* item)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    if (!item)
        return true;
    const auto keep = item->shared_from_this();
    if (m_controller)
        m_controller->directorySelectionHasChanged(*item);
    m_currentDirectory = item->fullPath();
    return true;
}
