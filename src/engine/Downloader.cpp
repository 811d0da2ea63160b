/*
 * Downloads remote files and directory trees to the local disk. Selected entries come in through
 * retrieveFiles, where the user chooses a place for each, or through retrieveDroppedFile, which
 * uses one fixed local folder. saveDirectory and recursiveSaveDirectory walk directories depth
 * first, listing each remote directory before they create its local folder. Each file goes through
 * dispatchFetch to the TransferPool, whose jobs write it with fetchInto. The client's current
 * directory follows the walk and is set back to the shown listing afterwards, and the pool gathers
 * failures so they are shown once.
 */
#include "engine/Downloader.h"

#include "engine/RemoteSession.h"
#include "engine/SkipOverwrite.h"
#include "engine/TransferHost.h"
#include "model/FileDisplayCollection.h"
#include "protocol/ContentSink.h"
#include "util/MyUtil.h"
#include "util/PlumoException.h"
#include "util/Prompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {

// The command name carried by the PlumoException thrown when a fetch fails.
const QString kRetr = QStringLiteral("retr");

// The outcome of fetchInto: FetchFailed blames the server, SaveFailed the local disk, and Canceled
// means a fully received file was thrown away.
enum class Fetch { Written, FetchFailed, SaveFailed, Canceled };

// Fetches a file of the client's current directory straight into a temporary file beside target,
// which replaces target only when the whole file arrived and was written; a cancel meanwhile
// leaves nothing behind.
Fetch fetchInto(TransferHost& host, PlumoClient& client, const QString& title, const QString& target, QString& cause)
{
    // The elapsed time is reported to the host together with the size.
    QElapsedTimer clock;
    clock.start();
    QFileInfo existing(target);
    // A real folder standing at the target is reported as a save failure before anything is
    // opened.
    if (existing.isDir() && !existing.isSymLink()) {
        cause = MyUtil::localized("a folder of that name is in the way");
        return Fetch::SaveFailed;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        cause = file.errorString();
        return Fetch::SaveFailed;
    }
    // The sink is given the save file, so the fetched bytes go into the temporary file while they
    // arrive.
    FileSink sink(file);
    if (!client.retr(title, sink)) {
        // Read before cancelling: cancelling marks the file as failed itself.
        const bool saveFailed = sink.hasFailed() || file.error() != QFileDevice::NoError;
        // The server's message wins. The file's own error is used only when the client gave no
        // message and the local write failed.
        cause = client.lastFailure().isEmpty() && saveFailed ? file.errorString() : client.lastFailure();
        file.cancelWriting();
        return saveFailed ? Fetch::SaveFailed : Fetch::FetchFailed;
    }
    // Progress is reported before the cancel check, so a file that arrived during a cancel is
    // counted and then thrown away.
    host.transferred(title, sink.size(), clock.elapsed());
    if (host.isCanceled()) {
        file.cancelWriting();
        return Fetch::Canceled;
    }
    // commit renames the temporary file over the target; when it fails, any older file at the
    // target stays untouched.
    if (file.commit())
        return Fetch::Written;
    cause = file.errorString();
    return Fetch::SaveFailed;
}

// joined("/tmp", "a") and joined("/tmp/", "a") both give "/tmp/a".
QString joined(const QString& parent, const QString& name)
{
    return parent.endsWith(u'/') ? QString(parent + name) : QString(parent + u'/' + name);
}

} // namespace

Downloader::Downloader(TransferHost& host, FileDisplayCollection& shown, SkipOverwrite& conflicts)
    : m_host(host)
    , m_shown(shown)
    , m_conflicts(conflicts)
    , m_pool(TransferPool::of(host))
{ }

Downloader::~Downloader() = default;

bool Downloader::isSafeLocalName(const QString& name)
{
    // A NUL character is refused as well, besides the empty name, ".", ".." and any name holding
    // "/".
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// The check applies to the title that names the local file, while the message shows the entry's
// name as listed. Every caller treats the null result as the end of its walk.
QString Downloader::localChild(const QString& parent, const FileDisplay& entry) const
{
    const QString name = entry.fileTitle();
    if (!isSafeLocalName(name)) {
        MyUtil::messageBox(MyUtil::format(MyUtil::localized("unsafe name refused: %@"), { entry.fileName() }));
        return {};
    }
    return joined(parent, name);
}

QString Downloader::directoryOf(const QString& path)
{
    // For "/home/u/a.txt", the five characters of "a.txt" are cut off, which gives "/home/u/".
    return path.left(path.size() - QFileInfo(path).fileName().size());
}

void Downloader::showRetrieveFailed() const
{
    // A file the pool reports as failed supplies its own item and cause. Otherwise the selected
    // entry under way is shown with the last listing or folder cause.
    const auto failed = m_pool->failure();
    MyUtil::failureBox(MyUtil::internationalFormat("retrieve failed", failed ? failed->item : m_item),
                       failed ? failed->cause : m_cause);
}

void Downloader::showFailure(const QString& message) const
{
    MyUtil::failureBox(message, m_cause);
}

// A directory is saved to a folder the user picks in saveDirectory, and a file to a path picked in
// retrieveFileContents. The first failure or a cancel ends the loop.
void Downloader::retrieveFiles(const QList<FileDisplay*>& entries)
{
    PlumoClient& client = m_host.session().client();
    bool done = true;
    for (FileDisplay* entry : entries) {
        m_item = entry->fileName();
        if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr) {
            // The client moves into the folder, because the folder's files are fetched relative to
            // its current directory, and it returns to the shown listing afterwards.
            client.setCurrentDirectory(directory->fullPath());
            try {
                // An exception thrown inside the walk counts as a failure, the same as a false
                // return.
                done = saveDirectory(*directory, QString());
            } catch (const PlumoException&) {
                done = false;
            }
            client.setCurrentDirectory(m_shown.fullPath());
        } else {
            // Every selected entry is in the shown directory, wherever a folder's walk ended.
            client.setCurrentDirectory(m_shown.fullPath());
            try {
                retrieveFileContents(*entry, QString());
            } catch (const PlumoException&) {
                done = false;
            }
        }
        if (!done || m_host.isCanceled())
            break;
    }
    // finish is called first in every case, so fetches still running end before any message is
    // shown.
    if (!finish() || !done)
        showRetrieveFailed();
}

// Nothing is asked here: each entry goes under destination by its own name, and m_conflicts
// settles any clash with a local file. An unsafe name, a failed folder, a failed file or a cancel
// stops the loop.
void Downloader::retrieveDroppedFile(const QList<FileDisplay*>& entries, const QString& destination)
{
    PlumoClient& client = m_host.session().client();
    for (FileDisplay* entry : entries) {
        m_item = entry->fileName();
        const QString target = localChild(destination, *entry);
        if (target.isNull())
            break;
        if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr) {
            client.setCurrentDirectory(directory->fullPath());
            bool saved = false;
            try {
                saved = saveDirectory(*directory, target);
            } catch (const PlumoException&) {
                saved = false;
            }
            if (!saved)
                break;
        } else {
            m_pool->settle(target);
            if (!m_conflicts.isSkipFile(target, false)) {
                // The last directory is remembered only for a file that is actually fetched, not
                // for one that was skipped.
                m_host.setLastDirectory(destination);
                client.setCurrentDirectory(m_shown.fullPath());
                try {
                    retrieveFileContents(*entry, target);
                } catch (const PlumoException&) {
                    // A thrown failure of a file ends the loop; finish below then finds the pool's
                    // failure to report.
                    break;
                }
            }
        }
        if (m_host.isCanceled())
            break;
    }
    // A folder's own failure has been shown where it stopped; a selected file's is shown here.
    if (!finish() && !m_pool->failure()->nested)
        showRetrieveFailed();
    // The client is moved back to the shown directory only while it is still connected.
    if (client.isConnect())
        client.setCurrentDirectory(m_shown.fullPath());
}

// The job captures the title, the current remote directory and the target by value, because it
// runs later on one of the pool's lanes with that lane's own client, which it first moves into the
// same directory. It returns false to report a failure and fills in the cause. For a local write
// failure it also replaces the reason "RETR failed" with "file save failed". A cancel returns
// true, so it is never reported as a failure.
bool Downloader::dispatchFetch(const FileDisplay& entry, const QString& target, const QString& savingIn, bool nested)
{
    const QString title = entry.fileTitle();
    const QString directory = m_host.session().client().currentDirectory();
    m_host.updateProgressTitle(title, directory, "Fetching:");
    TransferPool::Job job;
    job.target = target;
    job.size = entry.fileSize();
    // nested records whether the file was inside a folder, so retrieveDroppedFile shows a message
    // itself only for a selected file.
    job.failure = { QStringLiteral("RETR failed"), QString(), nested, m_item };
    job.run = [&host = m_host, title, directory, target, savingIn](TransferPool::Lane& lane,
                                                                   TransferPool::Failure& failure) {
        PlumoClient& client = lane.client;
        client.setCurrentDirectory(directory);
        switch (fetchInto(host, client, title, target, failure.cause)) {
        case Fetch::FetchFailed:
            return false;
        case Fetch::SaveFailed:
            failure.reason = QStringLiteral("file save failed");
            return false;
        case Fetch::Canceled:
            return true;
        case Fetch::Written:
            break;
        }
        // savingIn is the file's own path for a selected file and its folder for a nested one.
        host.updateProgressTitle(title, savingIn, "Saving:");
        return true;
    };
    return m_pool->dispatch(std::move(job));
}

bool Downloader::finish()
{
    return m_pool->conclude();
}

std::optional<TransferPool::Failure> Downloader::failure() const
{
    return m_pool->failure();
}

// A null target, and not merely an empty one, makes the user choose the path. The folder of the
// chosen path is remembered, so the next prompt opens there.
void Downloader::retrieveFileContents(FileDisplay& entry, const QString& target)
{
    QString path = target;
    if (path.isNull()) {
        // Asked before the fetch, so that the file can be written as it arrives.
        path = Prompter::instance().chooseSavePath(m_host.lastDirectory(), entry.fileTitle());
        if (path.isNull())
            return; // the user chose not to save: no failure
        m_pool->settle(path);
    }
    if (!dispatchFetch(entry, path, path, false)) {
        // The pool's failure holds the reason and cause of the file that failed, which may be an
        // earlier file than this one.
        const TransferPool::Failure failed = *m_pool->failure();
        throw PlumoException(kRetr, failed.reason, failed.cause);
    }
    m_host.setLastDirectory(directoryOf(path));
}

bool Downloader::saveFile(const QString& path, const QByteArray& content)
{
    // Written beside the target and renamed into place: an interrupted write never leaves a
    // half-written file under the target's name, and an existing file stays until then.
    QFileInfo existing(path);
    if (existing.isDir() && !existing.isSymLink())
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// An existing folder, or a link to one, is used as it is. A file or a symlink, even a dangling one
// that exists() reports as missing, is removed first so that mkdir can take its place. The cause
// of an mkdir failure is read from errno.
bool Downloader::createDirectory(const QString& path)
{
    const QFileInfo existing(path);
    if (existing.isDir())
        return true;
    QFile replaced(path);
    if ((existing.exists() || existing.isSymLink()) && !replaced.remove()) {
        m_cause = replaced.errorString();
        return false;
    }
    if (QDir().mkdir(path))
        return true;
    m_cause = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The listing is refreshed first; both the call and the server's commandResult must succeed. With
// a target (a drop), a conflict can skip the whole folder. Without one, the user picks the folder,
// and declining is not a failure. Entries are fetched in listing order, and a subfolder recurses
// with the client moved into it and then back.
bool Downloader::saveDirectory(FileDisplayCollection& listing, const QString& target)
{
    if (!m_host.fullpathListFileDisplay(listing) || !m_host.session().client().commandResult()) {
        m_cause = m_host.session().client().lastFailure();
        showFailure(MyUtil::localized("LIST failed"));
        return false;
    }
    QString path = target;
    if (!path.isNull()) {
        if (m_conflicts.isSkipFile(path, true))
            return true;
        if (!createDirectory(path))
            return false;
    } else {
        path = Prompter::instance().chooseSaveFolderPath(m_host.lastDirectory(), listing.fileTitle());
        if (path.isNull())
            return true;
        if (!createDirectory(path))
            return false;
        m_host.setLastDirectory(directoryOf(path));
    }
    PlumoClient& client = m_host.session().client();
    for (qsizetype row = 0; row < listing.displayCount(); ++row) {
        FileDisplay* entry = listing.displayObjectAtIndex(row);
        if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr) {
            client.setCurrentDirectory(directory->fullPath());
            if (!recursiveSaveDirectory(*directory, path))
                return false;
            client.setCurrentDirectory(listing.fullPath());
        } else if (!retrieveFile(*entry, path)) {
            return false;
        }
        // A cancel ends the walk with true, so stopping is not reported as a failure.
        if (m_host.isCanceled())
            return true;
    }
    return true;
}

// Runs the same listing check as saveDirectory, but the local folder is made under parent with the
// listing's own title, and nothing is asked of the user.
bool Downloader::recursiveSaveDirectory(FileDisplayCollection& listing, const QString& parent)
{
    if (!m_host.fullpathListFileDisplay(listing) || !m_host.session().client().commandResult()) {
        m_cause = m_host.session().client().lastFailure();
        showFailure(MyUtil::localized("LIST failed"));
        return false;
    }
    const QString target = localChild(parent, listing);
    if (target.isNull())
        return false;
    if (m_conflicts.isSkipFile(target, true))
        return true;
    if (!createDirectory(target))
        return false;
    PlumoClient& client = m_host.session().client();
    for (qsizetype row = 0; row < listing.displayCount(); ++row) {
        FileDisplay* entry = listing.displayObjectAtIndex(row);
        if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr) {
            if (!recursiveSaveDirectory(*directory, target))
                return false;
            // After a subfolder, the client returns to this listing's directory, because the next
            // files are fetched relative to the current directory.
            client.setCurrentDirectory(listing.fullPath());
        } else if (!retrieveFile(*entry, target)) {
            return false;
        }
        if (m_host.isCanceled())
            return true;
    }
    return true;
}

// One file inside a folder. It is skipped silently when m_conflicts says so. After a failed
// dispatch, finish waits for the other fetches before the walk stops.
bool Downloader::retrieveFile(FileDisplay& entry, const QString& parent)
{
    m_host.setCancel(false);
    const QString target = localChild(parent, entry);
    if (target.isNull())
        return false;
    m_pool->settle(target);
    if (m_conflicts.isSkipFile(target, false))
        return true;
    if (dispatchFetch(entry, target, parent, true))
        return true;
    finish();
    return false;
}
