/*
 * Holds one copied or cut remote entry, kept as its folder and name, and pastes it into a
 * destination through the source window's client. pasteRefusal is asked first and names why a
 * paste on the same account cannot go ahead. copyTo borrows the source window's client when the
 * target is another window, runs copyEntry, and afterwards puts the client's and the tree's
 * directory back, whether the copy ended normally or threw. copyEntry finds the entry again in the
 * source listing, copies a folder through the ServerCopy walk or a file by fetch and store, and
 * removes a cut source only when all of it arrived.
 */
#include "session/CopySource.h"

#include "model/FileDisplayCollection.h"
#include "session/CopyBuffer.h"
#include "session/ServerCopy.h"
#include "session/ViewController.h"
#include "session/WindowTransfers.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"
#include "util/PlumoException.h"
#include "util/RemotePath.h"

#include <QTemporaryFile>
#include <QUrl>

namespace {

// The failed command's client, when there is one, says why.
[[noreturn]] void fail(const QString& message, const PlumoClient* client = nullptr)
{
    // The operation is always named "copyTo"; without a client the cause is an empty string.
    throw PlumoException(QStringLiteral("copyTo"), message, client ? client->lastFailure() : QString());
}

} // namespace

CopySource::CopySource(const QString& fullPath, bool isCut, ViewController* sourceController)
    : m_cut(isCut)
    , m_srcController(sourceController)
{
    // The path is split once with RemotePath; fullPath joins the two halves back the same way.
    const RemotePath path(fullPath);
    m_directory = path.parent().toString();
    m_fileName = path.name();
}

namespace {

// The account a window works on: one server script and one user on it.
std::pair<QUrl, QString> accountOf(ViewController& window)
{
    // The settings are read on the source window's own thread.
    const ConnectSettings settings = onThreadOf(window, [&window] { return window.connectionSetting(); });
    // Normalising the URL lets the same script written with or without a trailing slash count as
    // one account.
    return { QUrl(settings.urlString()).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments),
             settings.userId() };
}

} // namespace

QString CopySource::pasteRefusal(ViewController& destination, const QString& targetDirectory) const
{
    // An empty string means no refusal: a missing source window or another account is never
    // refused here.
    if (!m_srcController || accountOf(*m_srcController) != accountOf(destination))
        return {};
    const RemotePath target(targetDirectory);
    if (target == RemotePath(m_directory))
        return MyUtil::internationalFormat("%@ is already in this folder", m_fileName);
    // Refuses the entry itself and anything below it, such as pasting "/a" into "/a/b".
    if (target.isSameOrBelow(RemotePath(fullPath())))
        return MyUtil::localized("cannot paste a folder into itself");
    return {};
}

QString CopySource::fullPath() const
{
    return RemotePath(m_directory).child(m_fileName).toString();
}

void CopySource::copyTo(ServerCopy& destination) const
{
    ViewController* source = m_srcController;
    if (!source)
        fail(MyUtil::localized("source file not found"));
    ViewController& target = destination.destination();
    const bool otherWindow = source != &target;
    PlumoClient& client = source->client();
    // Both directories are saved before any command runs, so that restore can set them back.
    const QString clientDirectory = client.currentDirectory();
    const QString treeDirectory = onThreadOf(*source, [source] { return source->tree().currentDirectory(); });
    // The paste drives the source window's client: that window starts nothing meanwhile.
    if (otherWindow && !onThreadOf(*source, [source] { return source->transfers().lendClient(true); }))
        fail(MyUtil::localized("the source window is busy"));
    // restore runs on both the normal and the throwing path; the tree reselection and the end of
    // the loan apply only when the client was borrowed from another window.
    const auto restore = [&] {
        client.setCurrentDirectory(clientDirectory);
        if (!otherWindow)
            return;
        onThreadOf(*source, [source, &treeDirectory] {
            if (const auto listing = source->findListing(treeDirectory))
                source->silentDirectorySelectionHasChanged(*listing);
            source->transfers().lendClient(false);
        });
    };
    try {
        copyEntry(destination, *source);
        // After a cut, the target's copy buffer is emptied, so the entry cannot be pasted a second
        // time.
        if (m_cut) {
            onThreadOf(target, [&target] { target.copyBuffer().emptyCopy(); });
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void CopySource::copyEntry(ServerCopy& destination, ViewController& source) const
{
    WindowTransfers& host = destination.host();
    PlumoClient& client = source.client();
    // Looked up anew: the entry may have gone since it was copied.
    const std::shared_ptr<FileDisplay> entry = onThreadOf(source, [this, &source] {
        FileDisplayCollection* directory = source.session().listedDirectory(m_directory);
        if (!directory || !source.fullpathListFileDisplay(*directory))
            return std::shared_ptr<FileDisplay>();
        FileDisplay* found = directory->fileDisplay(m_fileName);
        return found && found != directory ? found->shared_from_this() : std::shared_ptr<FileDisplay>();
    });
    if (!entry)
        fail(MyUtil::localized("source file not found"));

    bool whole = false;
    if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr) {
        // whole is true only when the walk reports that everything under the folder arrived.
        whole = destination.copyDirectory(*directory, source);
        // What under it arrived goes now that the walk is over, never while it still runs.
        destination.removeMovedSources(source);
    } else {
        host.updateProgressTitle(m_fileName, m_directory, "Fetching:");
        client.setCurrentDirectory(m_directory);
        const std::unique_ptr<QTemporaryFile> content = ServerCopy::fetch(client, m_fileName);
        if (!content)
            fail(MyUtil::localized("RETR failed"), &client);
        // A cancel after the fetch skips the store, so whole stays false and a cut source is kept.
        if (!host.isCanceled())
            whole = destination.storeFile(m_fileName, content->fileName()) == ServerCopy::Stored::Copied;
    }
    // A cut entry goes only when all of it arrived: a skipped one would otherwise exist nowhere.
    if (m_cut && whole && !host.isCanceled()) {
        // The directory is set again because the walk or the store may have moved the client
        // elsewhere.
        client.setCurrentDirectory(m_directory);
        const bool removed = entry->isDirectory() ? client.rmd(m_fileName) : client.rm(m_fileName);
        if (!removed)
            fail(MyUtil::internationalFormat("remove failed", m_fileName), &client);
    }
}
