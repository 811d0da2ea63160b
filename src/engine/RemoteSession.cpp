/*
 * Keeps the client and the tree of listings in step, and sends each request of the model either to
 * the observing window or to a plain default. Listing replies arrive through the ListingReceiver
 * calls. setProcessPath notes which known listing a reply fills; keepListings moves those notes
 * into m_received once the reply has ended well, and discardListings drops them. m_received keys
 * weak pointers by path, so a listing counts as received only while that very object is still the
 * one at its path.
 */
#include "engine/RemoteSession.h"

RemoteSession::RemoteSession(SettingsSource settings)
    : m_settings(std::move(settings))
    , m_client(this)
{
    // The tree sends its requests, such as listing, chmod, rename and selection, back to this
    // session as its controller.
    m_tree.setController(this);
}

RemoteSession::~RemoteSession() = default;

bool RemoteSession::connectSession()
{
    // Cleared before the login, so only listings filled by this login's replies count as received.
    m_received.clear();
    return m_client.connect(true);
}

void RemoteSession::disconnectSession()
{
    m_tree.setCurrentDirectory(QStringLiteral("/"));
    m_client.connect(false);
    m_tree.removeAllObjects();
    // The root stays the same object: what it held must not count as received after a new login.
    m_received.clear();
}

void RemoteSession::changeListing(FileDisplayCollection& listing, const std::function<void()>& change)
{
    // Without an observer, the change runs directly and no one is told of it.
    if (m_observer)
        m_observer->changeListing(listing, change);
    else
        change();
}

bool RemoteSession::fullpathListFileDisplay(FileDisplayCollection& listing)
{
    bool listed = false;
    changeListing(listing, [&] {
        // updateAll runs only when the command went through; a failed list leaves the listing
        // invalidated.
        listing.invalidate();
        listed = m_client.list(listing.fullPath());
        if (listed)
            listing.updateAll();
    });
    return listed;
}

void RemoteSession::addDummyDirectory(FileDisplayCollection& listing, const QString& name)
{
    changeListing(listing, [&] { listing.addDummyDirectory(name); });
}

std::shared_ptr<FileDisplayCollection> RemoteSession::knownListing(const QString& absolutePath) const
{
    FileDisplay* node = m_tree.retrieveFileDisplay(absolutePath);
    FileDisplayCollection* listing = node && node->isDirectory() ? node->asCollection() : nullptr;
    // The shared pointer keeps the listing alive for the caller, even if the tree drops it later.
    return listing ? listing->sharedListing() : nullptr;
}

// For "/a/b", the components are "a" and "b". Empty parts from a leading, doubled or trailing
// slash are skipped, so "/" yields the root itself.
FileDisplayCollection* RemoteSession::listedDirectory(const QString& absolutePath)
{
    FileDisplayCollection* node = m_tree.collection();
    const auto components = QStringView(absolutePath).split(u'/', Qt::SkipEmptyParts);
    for (const QStringView component : components) {
        FileDisplay* child = node->childNamed(component);
        if (!child) {
            // A listing the server sent has the last word on its names. Below a directory not
            // listed yet the step is only made known: listing it could fail where the target
            // lists fine, and costs a command either way.
            if (isReceived(*node))
                return nullptr;
            addDummyDirectory(*node, component.toString());
            child = node->childNamed(component);
        }
        // A step that names something other than a directory ends the walk with null.
        if (!child || !child->asCollection())
            return nullptr;
        node = child->asCollection();
    }
    if (isReceived(*node))
        return node;
    // A listing that has not been received is listed now, and both the call and the server's
    // verdict must succeed.
    if (!fullpathListFileDisplay(*node) || !m_client.commandResult())
        return nullptr;
    return node;
}

bool RemoteSession::isReceived(const FileDisplayCollection& listing) const
{
    const auto found = m_received.constFind(listing.fullPath());
    // A path alone is not enough: once the tree has replaced a listing, the old weak pointer has
    // expired or points to another object, so the new listing counts as not received.
    return found != m_received.constEnd() && found->lock().get() == &listing;
}

ConnectSettings RemoteSession::connectionSetting() const
{
    // With no settings source, default-constructed settings are returned.
    return m_settings ? m_settings() : ConnectSettings();
}

Endpoint RemoteSession::endpointOf(const ConnectSettings& settings)
{
    return { settings.urlString(), settings.userId(), settings.password(), settings.timeout() };
}

Endpoint RemoteSession::endpoint() const
{
    return endpointOf(connectionSetting());
}

void RemoteSession::setCurrentDirectory(const QString& path)
{
    // A null path leaves the tree's current directory as it was.
    if (!path.isNull())
        m_tree.setCurrentDirectory(path);
}

void RemoteSession::disconnected()
{
    // An observer decides when the local state is cleared; without one, it is cleared at once.
    if (m_observer)
        m_observer->disconnected();
    else
        disconnectSession();
}

void RemoteSession::clientSetCurrentDirectory(const QString& path)
{
    m_client.setCurrentDirectory(path);
}

bool RemoteSession::clientList(const QString& path)
{
    return m_client.list(path);
}

bool RemoteSession::changeMode(FileDisplayCollection& listing, const QString& fileName, const QString& mode)
{
    // The command takes a name relative to the client's current directory, so the client moves
    // into the listing first.
    m_client.setCurrentDirectory(listing.fullPath());
    return m_client.chmod(fileName, mode);
}

bool RemoteSession::rename(FileDisplayCollection& listing, const QString& from, const QString& to)
{
    m_client.setCurrentDirectory(listing.fullPath());
    return m_client.renameFileFrom(from, to);
}

bool RemoteSession::chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode)
{
    // Each edit goes through the observer when there is one, and otherwise is sent as the bare
    // command.
    return m_observer ? m_observer->chmod(listing, fileName, mode) : changeMode(listing, fileName, mode);
}

bool RemoteSession::renameFile(FileDisplayCollection& listing, const QString& from, const QString& to)
{
    return m_observer ? m_observer->renameFile(listing, from, to) : rename(listing, from, to);
}

void RemoteSession::directorySelectionHasChanged(FileDisplayCollection& listing)
{
    if (m_observer)
        m_observer->directorySelectionHasChanged(listing);
    else if (m_client.isConnect())
        fullpathListFileDisplay(listing);
}

bool RemoteSession::droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing)
{
    // Only an observer can take a drop; without one, the result is false.
    return m_observer && m_observer->droppedFromFinder(drop, listing);
}

void RemoteSession::setProcessPath(const QString& path)
{
    m_tree.setProcessPath(path);
    // The listing the tree hands the lines to: the one known under exactly the path named.
    FileDisplay* known = m_tree.retrieveFileDisplay(path);
    FileDisplayCollection* listing = known ? known->asCollection() : nullptr;
    // Only a listing whose own path matches the named path exactly is noted.
    if (listing && listing->fullPath() == path)
        m_receiving.append({ path, listing->sharedListing() });
}

void RemoteSession::addFileDisplay(QStringView line)
{
    m_tree.addFileDisplay(line);
}

void RemoteSession::addFileDisplayEnd()
{
    m_tree.addFileDisplayEnd();
}

void RemoteSession::keepListings()
{
    m_tree.keepListings();
    // The notes are moved only now that the reply has ended well; an entry with the same path
    // replaces the older one.
    for (const auto& [path, listing] : std::as_const(m_receiving))
        m_received.insert(path, listing);
    m_receiving.clear();
}

void RemoteSession::discardListings()
{
    m_tree.discardListings();
    // A reply that failed leaves m_received as it was.
    m_receiving.clear();
}
