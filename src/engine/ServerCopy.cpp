/*
 * Copies files and directories from one remote window's tree into the pasting window's target
 * directory, asking skip or overwrite where a name exists. The walk, the new folders and the
 * removals go in order through the two windows' own clients. Each reach into a window's model goes
 * through onThreadOf on that window's thread. Each file becomes a TransferPool job that fetches it
 * into a temporary file and stores it from there. holdSource must come before copyDirectory, which
 * reads the held window; finish waits for the jobs and, under a cut, removes the moved entries at
 * the source.
 */
#include "engine/ServerCopy.h"

#include "engine/CopyWindow.h"
#include "engine/RemoteSession.h"
#include "engine/SkipOverwrite.h"
#include "engine/TransferHost.h"
#include "engine/TransferPool.h"
#include "model/FileDisplayCollection.h"
#include "protocol/ContentSink.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"
#include "util/PlumoException.h"
#include "util/RemotePath.h"

#include <QElapsedTimer>
#include <QTemporaryFile>

namespace {

// The failed command's client, when there is one, says why.
[[noreturn]] void fail(const char* name, const QString& message, const PlumoClient* client = nullptr)
{
    // With no client, the third argument is an empty string.
    throw PlumoException(QString::fromLatin1(name), message, client ? client->lastFailure() : QString());
}

[[noreturn]] void failWith(const char* name, const char* key, const PlumoClient* client = nullptr)
{
    fail(name, MyUtil::localized(key), client);
}

// Lists a listing anew in its window and keeps it alive while the worker walks it.
std::shared_ptr<FileDisplayCollection> relisted(CopyWindow& window, FileDisplayCollection& listing)
{
    // The shared pointer is taken before the refresh, so the caller holds the listing alive
    // through and after it.
    return onThreadOf(window.context(), [&window, &listing] {
        auto keep = listing.sharedListing();
        window.session().fullpathListFileDisplay(listing);
        return keep;
    });
}

std::shared_ptr<FileDisplay> entryNamed(CopyWindow& window, FileDisplayCollection& listing, const QString& title)
{
    // An entry that turns out to be the listing itself counts as absent, and the entry is handed
    // back shared so it stays valid after later relistings.
    return onThreadOf(window.context(), [&listing, &title] {
        FileDisplay* entry = listing.fileDisplay(title);
        return entry && entry != &listing ? entry->shared_from_this() : std::shared_ptr<FileDisplay>();
    });
}

// A file of the client's current directory in a temporary file; null when it failed.
std::unique_ptr<QTemporaryFile> fetch(PlumoClient& client, const QString& name)
{
    // The file is flushed before it is returned because the store reads it back by file name, not
    // through this object.
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open())
        return nullptr;
    FileSink sink(*file);
    if (!client.retr(name, sink) || !file->flush())
        return nullptr;
    return file;
}

} // namespace

// What holdSource takes from the source window and the destructor gives back.
struct ServerCopy::Held
{
    CopyWindow& window;
    bool lent = false; // another window's client, lent to the paste
    // The client's working directory when it was held, set back on that client at the end.
    QString clientDirectory;
    // The directory the source tree showed, followed again at the end when the client was lent.
    QString treeDirectory;
};

// The pool is built here, so its connection count and account are fixed for the whole paste.
ServerCopy::ServerCopy(TransferHost& host, CopyWindow& destination, SkipOverwrite& conflicts,
                       const QString& savedCurDir, bool isCut)
    : m_host(host)
    , m_destination(destination)
    , m_conflicts(conflicts)
    , m_savedCurDir(savedCurDir)
    , m_cut(isCut)
    , m_pool(TransferPool::of(host))
{ }

ServerCopy::~ServerCopy()
{
    // The source is given back only once nothing reads from its account any more.
    m_pool.reset();
    // Without a held source there is nothing to give back.
    if (!m_held)
        return;
    CopyWindow& source = m_held->window;
    // The paste moved the source client with setCurrentDirectory, so it is moved back directly on
    // this thread.
    source.session().client().setCurrentDirectory(m_held->clientDirectory);
    if (!m_held->lent)
        return;
    onThreadOf(source.context(), [&source, held = m_held.get()] {
        if (const auto listing = source.session().knownListing(held->treeDirectory))
            source.followDirectory(*listing);
        source.lendClient(false);
    });
}

void ServerCopy::holdSource(CopyWindow& source)
{
    // Every entry of one paste comes from the same window.
    if (m_held)
        return;
    // The pasting window's own client is not lent to itself.
    const bool otherWindow = &source != &m_destination;
    PlumoClient& client = source.session().client();
    QObject& context = source.context();
    // The tree's directory and the endpoint belong to the source's model, so they are read on its
    // thread.
    const auto [treeDirectory, endpoint] = onThreadOf(context, [&source] {
        return std::pair(source.session().tree().currentDirectory(), source.session().endpoint());
    });
    // The paste drives the source window's client: that window starts nothing meanwhile.
    if (otherWindow && !onThreadOf(context, [&source] { return source.lendClient(true); }))
        fail("copyTo", MyUtil::localized("the source window is busy"));
    // For another window the client's directory is read only after the lend succeeded.
    m_held.reset(new Held { source, otherWindow, client.currentDirectory(), treeDirectory });
    // Jobs fetch through this client, or, with several connections, log in separately with this
    // endpoint.
    m_pool->readFrom(client, endpoint);
}

void ServerCopy::movedAtSource(const QString& directory, const QString& name, bool isDirectory)
{
    // A copy records nothing, so finish has nothing to remove.
    if (m_cut)
        m_moved.append({ directory, name, isDirectory });
}

void ServerCopy::finish()
{
    // conclude waits for every job; on a failure, failed throws it.
    if (!m_pool->conclude())
        failed();
    // The list is emptied first, so a second finish removes nothing again.
    const QList<Moved> moved = std::exchange(m_moved, {});
    // A cancelled paste keeps every source entry.
    if (!m_cut || !m_held || m_host.isCanceled())
        return;
    PlumoClient& client = m_held->window.session().client();
    for (const Moved& entry : moved) {
        client.setCurrentDirectory(entry.directory);
        // The list holds children before their folder: a tree a/b.txt gives (parent, "b.txt") then
        // (parent, "a", directory), so rmd meets an empty folder.
        if (!(entry.isDirectory ? client.rmd(entry.name) : client.rm(entry.name)))
            fail("copyTo", MyUtil::internationalFormat("remove failed", entry.name), &client);
    }
}

void ServerCopy::failed()
{
    // Waits for what still runs, so the failure read next is final.
    m_pool->conclude();
    // With no failure recorded, a default failure is thrown.
    const TransferPool::Failure failure = m_pool->failure().value_or(TransferPool::Failure {});
    throw PlumoException(QStringLiteral("copyTo"), MyUtil::localized(failure.reason), failure.cause);
}

void ServerCopy::dispatchCopy(const QString& sourceDirectory, const QString& name, qint64 size,
                              const QString& targetDirectory)
{
    TransferPool::Job job;
    // The pool holds back a second job for the same path until this one ends, and settle waits on
    // it.
    job.target = RemotePath(targetDirectory).child(name).toString();
    job.size = size;
    // Every failure starts as a fetch failure; the store step replaces the reason when it fails.
    job.failure = { QStringLiteral("RETR failed"), QString(), false, name };
    // Names and directories are captured by value because the job may run on a pool thread after
    // this method returns; the host is referenced, and ~ServerCopy destroys the pool, waiting for
    // its jobs, first.
    job.run = [&host = m_host, sourceDirectory, name, targetDirectory](TransferPool::Lane& lane,
                                                                       TransferPool::Failure& failure) {
        // The held client with one connection, or the pool thread's own login to the source
        // account.
        PlumoClient& source = *lane.source;
        host.updateProgressTitle(name, sourceDirectory, "Fetching:");
        source.setCurrentDirectory(sourceDirectory);
        // The whole file is fetched before anything is stored.
        const std::unique_ptr<QTemporaryFile> content = fetch(source, name);
        if (!content) {
            failure.cause = source.lastFailure();
            return false;
        }
        // Cancelled meanwhile: nothing is stored, and a cut removes nothing.
        if (host.isCanceled())
            return true;
        // Only the store is timed.
        QElapsedTimer clock;
        clock.start();
        host.updateProgressTitle(name, targetDirectory, "Storing:");
        lane.client.setCurrentDirectory(targetDirectory);
        if (!lane.client.storFile(name, content->fileName())) {
            failure.reason = QStringLiteral("STOR failed");
            failure.cause = lane.client.lastFailure();
            return false;
        }
        // The temporary file's size is what was stored.
        host.transferred(name, content->size(), clock.elapsed());
        return true;
    };
    // false means an earlier job failed; failed throws that failure, not this one.
    if (!m_pool->dispatch(std::move(job)))
        failed();
}

std::shared_ptr<FileDisplayCollection> ServerCopy::listedTarget()
{
    // Looked up and refreshed on the destination's thread, so the names checked next are current.
    const std::shared_ptr<FileDisplayCollection> target = onThreadOf(m_destination.context(), [this] {
        RemoteSession& session = m_destination.session();
        std::shared_ptr<FileDisplayCollection> listing = session.knownListing(m_savedCurDir);
        if (listing)
            session.fullpathListFileDisplay(*listing);
        return listing;
    });
    if (!target)
        failWith("copyTo", "STOR failed");
    return target;
}

void ServerCopy::removeInTarget(const QString& directory, const QString& name, bool isDirectory)
{
    PlumoClient& client = m_destination.session().client();
    // A file of that path still going up would meet the removal half-way.
    m_pool->settle(RemotePath(directory).child(name).toString());
    client.setCurrentDirectory(directory);
    // The kind decides between RMD and a file removal.
    if (!(isDirectory ? client.rmd(name) : client.rm(name)))
        fail("copyTo", MyUtil::internationalFormat("remove failed", name), &client);
}

ServerCopy::Stored ServerCopy::copyFile(const QString& directory, const QString& name, qint64 size)
{
    // The known listing is not refreshed here, so conflicts are judged against its last listing.
    const std::shared_ptr<FileDisplayCollection> target
        = onThreadOf(m_destination.context(), [this] { return m_destination.session().knownListing(m_savedCurDir); });
    if (!target)
        failWith("copyTo", "STOR failed");
    // A file in the way is left for the store to overwrite; only a directory must go first.
    if (const std::shared_ptr<FileDisplay> existing = entryNamed(m_destination, *target, name)) {
        if (m_conflicts.isSkipRemoteFile(name)) {
            ++m_kept;
            return Stored::Skipped;
        }
        if (existing->isDirectory())
            removeInTarget(m_savedCurDir, name, true);
    }
    dispatchCopy(directory, name, size, m_savedCurDir);
    return Stored::Copied;
}

bool ServerCopy::copyDirectory(FileDisplayCollection& sourceDirectory)
{
    // Needs holdSource to have run.
    CopyWindow& source = m_held->window;
    const QString sourcePath = sourceDirectory.fullPath();
    const QString name = sourceDirectory.fileTitle();
    // Listed in its own window, so its entries are known; the node is taken again afterwards.
    const std::shared_ptr<FileDisplayCollection> sourceNode
        = onThreadOf(source.context(), [&source, &sourceDirectory, &sourcePath] {
              source.followDirectory(sourceDirectory);
              return source.session().knownListing(sourcePath);
          });
    // A source directory whose listing is not known after following it fails the paste.
    if (!sourceNode)
        failWith("copyDirectory", "LIST failed", &source.session().client());

    const std::shared_ptr<FileDisplayCollection> targetNode = listedTarget();
    FileDisplayCollection& target = *targetNode;
    PlumoClient& client = m_destination.session().client();
    // A directory already there is kept and merged into; a file of that name is removed.
    const std::shared_ptr<FileDisplay> existing = entryNamed(m_destination, target, name);
    if (existing) {
        if (m_conflicts.isSkipRemoteFile(name)) {
            ++m_kept;
            return false;
        }
        if (!existing->isDirectory())
            removeInTarget(m_savedCurDir, name, false);
    }
    // MKD only when no directory of that name remains.
    if (!existing || !existing->isDirectory()) {
        client.setCurrentDirectory(m_savedCurDir);
        if (!client.mkd(name))
            failWith("copyDirectory", "MKD failed", &client);
    }
    // Relisted so the new folder appears as an entry and can be walked as a collection.
    relisted(m_destination, target);
    const std::shared_ptr<FileDisplay> made = entryNamed(m_destination, target, name);
    FileDisplayCollection* directory = made && made->isDirectory() ? made->asCollection() : nullptr;
    if (!directory)
        failWith("copyDirectory", "LIST failed", &client);
    // The relative path starts at the folder's name and keys the skip questions below it.
    return recursiveCopyDirectory(*directory, name, *sourceNode);
}

// Returns true only when nothing below was skipped and the walk was not cancelled.
bool ServerCopy::recursiveCopyDirectory(FileDisplayCollection& target, const QString& relativePath,
                                        FileDisplayCollection& sourceDirectory)
{
    CopyWindow& source = m_held->window;
    bool whole = true;
    PlumoClient& client = m_destination.session().client();
    // Listed once: the walk itself adds only names of the source directory, which are unique.
    relisted(m_destination, target);
    // Entries are read one at a time on the source's thread, by index, until the index passes the
    // end.
    for (qsizetype index = 0;; ++index) {
        // Checked before each entry and again after it.
        if (m_host.isCanceled())
            return false;
        const std::shared_ptr<FileDisplay> entry = onThreadOf(source.context(), [&sourceDirectory, index] {
            FileDisplay* at
                = index < sourceDirectory.displayCount() ? sourceDirectory.displayObjectAtIndex(index) : nullptr;
            return at ? at->shared_from_this() : std::shared_ptr<FileDisplay>();
        });
        if (!entry)
            break;
        const QString title = entry->fileTitle();
        std::shared_ptr<FileDisplay> existing = entryNamed(m_destination, target, title);
        if (FileDisplayCollection* sourceChild = entry->isDirectory() ? entry->asCollection() : nullptr) {
            // relativePath "docs" and title "img" give "docs/img".
            const QString childPath = relativePath + u'/' + title;
            if (existing && m_conflicts.isSkipRemoteFile(childPath)) {
                ++m_kept;
                whole = false;
                continue;
            }
            // The file in the way goes, and existing is cleared so the folder is made next.
            if (existing && !existing->isDirectory()) {
                removeInTarget(target.fullPath(), title, false);
                existing.reset();
            }
            if (!existing) {
                client.setCurrentDirectory(target.fullPath());
                if (!client.mkd(title))
                    failWith("recursiveCopyDirectory", "MKD failed", &client);
                // Relisted to find the folder just made.
                relisted(m_destination, target);
                existing = entryNamed(m_destination, target, title);
            }
            FileDisplayCollection* targetChild
                = existing && existing->isDirectory() ? existing->asCollection() : nullptr;
            if (!targetChild)
                failWith("recursiveCopyDirectory", "MKD failed", &client);
            // The source folder is listed before it is walked, so its entries are known.
            relisted(source, *sourceChild);
            // The folder is recorded only after the recursion recorded its children, and only when
            // nothing below it stayed behind.
            if (recursiveCopyDirectory(*targetChild, childPath, *sourceChild))
                movedAtSource(sourceDirectory.fullPath(), title, true);
            else
                whole = false;
        } else {
            // The question names the file by its path below the paste, such as "docs/a.txt".
            if (existing
                && m_conflicts.isSkipRemoteFile(MyUtil::format(QStringLiteral("%@/%@"), { relativePath, title }))) {
                ++m_kept;
                whole = false;
                continue;
            }
            // A directory in the way goes before the file is stored.
            if (existing && existing->isDirectory())
                removeInTarget(target.fullPath(), title, true);
            dispatchCopy(sourceDirectory.fullPath(), title, entry->fileSize(), target.fullPath());
            // Recorded at dispatch; the removal itself waits in finish until every file arrived.
            movedAtSource(sourceDirectory.fullPath(), title, false);
        }
        if (m_host.isCanceled())
            return false;
    }
    return whole;
}
