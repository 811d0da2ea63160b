#include "engine/ServerCopy.h"

#include "engine/CopyWindow.h"
#include "engine/RemoteSession.h"
#include "engine/SkipOverwrite.h"
#include "engine/TransferHost.h"
#include "model/FileDisplayCollection.h"
#include "protocol/ContentSink.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"
#include "util/PlumoException.h"

#include <QTemporaryFile>

namespace {

// The failed command's client, when there is one, says why.
[[noreturn]] void fail(const char* name, const QString& message, const PlumoClient* client = nullptr)
{
    throw PlumoException(QString::fromLatin1(name), message, client ? client->lastFailure() : QString());
}

[[noreturn]] void failWith(const char* name, const char* key, const PlumoClient* client = nullptr)
{
    fail(name, MyUtil::localized(key), client);
}

// Lists a listing anew in its window and keeps it alive while the worker walks it.
std::shared_ptr<FileDisplayCollection> relisted(CopyWindow& window, FileDisplayCollection& listing)
{
    return onThreadOf(window.context(), [&window, &listing] {
        auto keep = listing.sharedListing();
        window.session().fullpathListFileDisplay(listing);
        return keep;
    });
}

std::shared_ptr<FileDisplay> entryNamed(CopyWindow& window, FileDisplayCollection& listing, const QString& title)
{
    return onThreadOf(window.context(), [&listing, &title] {
        FileDisplay* entry = listing.fileDisplay(title);
        return entry && entry != &listing ? entry->shared_from_this() : std::shared_ptr<FileDisplay>();
    });
}

} // namespace

ServerCopy::ServerCopy(TransferHost& host, CopyWindow& destination, SkipOverwrite& conflicts,
                       const QString& savedCurDir, bool isCut)
    : m_host(host)
    , m_destination(destination)
    , m_conflicts(conflicts)
    , m_savedCurDir(savedCurDir)
    , m_cut(isCut)
{ }

void ServerCopy::movedAtSource(const FileDisplayCollection& directory, const QString& name, bool isDirectory)
{
    if (m_cut)
        m_moved.append({ directory.fullPath(), name, isDirectory });
}

void ServerCopy::removeMovedSources(CopyWindow& source)
{
    const QList<Moved> moved = std::exchange(m_moved, {});
    if (!m_cut || m_host.isCanceled())
        return;
    PlumoClient& client = source.session().client();
    for (const Moved& entry : moved) {
        client.setCurrentDirectory(entry.directory);
        if (!(entry.isDirectory ? client.rmd(entry.name) : client.rm(entry.name)))
            fail("recursiveCopyDirectory", MyUtil::internationalFormat("remove failed", entry.name), &client);
    }
}

std::unique_ptr<QTemporaryFile> ServerCopy::fetch(PlumoClient& client, const QString& name)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open())
        return nullptr;
    FileSink sink(*file);
    if (!client.retr(name, sink) || !file->flush())
        return nullptr;
    return file;
}

std::shared_ptr<FileDisplayCollection> ServerCopy::listedTarget()
{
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

ServerCopy::Stored ServerCopy::storeFile(const QString& name, const QString& localPath)
{
    const std::shared_ptr<FileDisplayCollection> target
        = onThreadOf(m_destination.context(), [this] { return m_destination.session().knownListing(m_savedCurDir); });
    if (!target)
        failWith("copyTo", "STOR failed");
    if (entryNamed(m_destination, *target, name) && m_conflicts.isSkipRemoteFile(name)) {
        ++m_kept;
        return Stored::Skipped;
    }
    PlumoClient& client = m_destination.session().client();
    m_host.updateProgressTitle(name, client.currentDirectory(), "Storing:");
    client.setCurrentDirectory(m_savedCurDir);
    if (!client.storFile(name, localPath))
        failWith("copyTo", "STOR failed", &client);
    return Stored::Copied;
}

bool ServerCopy::copyDirectory(FileDisplayCollection& sourceDirectory, CopyWindow& source)
{
    const QString sourcePath = sourceDirectory.fullPath();
    const QString name = sourceDirectory.fileTitle();
    // Listed in its own window, so its entries are known; the node is taken again afterwards.
    const std::shared_ptr<FileDisplayCollection> sourceNode
        = onThreadOf(source.context(), [&source, &sourceDirectory, &sourcePath] {
              source.followDirectory(sourceDirectory);
              return source.session().knownListing(sourcePath);
          });
    if (!sourceNode)
        failWith("copyDirectory", "LIST failed", &source.session().client());

    const std::shared_ptr<FileDisplayCollection> targetNode = listedTarget();
    FileDisplayCollection& target = *targetNode;
    PlumoClient& client = m_destination.session().client();
    const std::shared_ptr<FileDisplay> existing = entryNamed(m_destination, target, name);
    if (existing) {
        if (m_conflicts.isSkipRemoteFile(name)) {
            ++m_kept;
            return false;
        }
        if (!existing->isDirectory()) {
            client.setCurrentDirectory(m_savedCurDir);
            if (!client.rm(name))
                fail("copyDirectory", MyUtil::internationalFormat("remove failed", name), &client);
        }
    }
    if (!existing || !existing->isDirectory()) {
        client.setCurrentDirectory(m_savedCurDir);
        if (!client.mkd(name))
            failWith("copyDirectory", "MKD failed", &client);
    }
    relisted(m_destination, target);
    const std::shared_ptr<FileDisplay> made = entryNamed(m_destination, target, name);
    FileDisplayCollection* directory = made && made->isDirectory() ? made->asCollection() : nullptr;
    if (!directory)
        failWith("copyDirectory", "LIST failed", &client);
    return recursiveCopyDirectory(*directory, name, *sourceNode, source);
}

bool ServerCopy::recursiveCopyDirectory(FileDisplayCollection& target, const QString& relativePath,
                                        FileDisplayCollection& sourceDirectory, CopyWindow& source)
{
    bool whole = true;
    PlumoClient& client = m_destination.session().client();
    for (qsizetype index = 0;; ++index) {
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
        relisted(m_destination, target);
        std::shared_ptr<FileDisplay> existing = entryNamed(m_destination, target, title);
        if (FileDisplayCollection* sourceChild = entry->isDirectory() ? entry->asCollection() : nullptr) {
            const QString childPath = relativePath + u'/' + title;
            if (existing && m_conflicts.isSkipRemoteFile(childPath)) {
                ++m_kept;
                whole = false;
                continue;
            }
            if (existing && !existing->isDirectory()) {
                client.setCurrentDirectory(target.fullPath());
                if (!client.rm(title))
                    fail("recursiveCopyDirectory", MyUtil::internationalFormat("remove failed", title), &client);
                existing.reset();
            }
            if (!existing) {
                client.setCurrentDirectory(target.fullPath());
                if (!client.mkd(title))
                    failWith("recursiveCopyDirectory", "MKD failed", &client);
                relisted(m_destination, target);
                existing = entryNamed(m_destination, target, title);
            }
            FileDisplayCollection* targetChild
                = existing && existing->isDirectory() ? existing->asCollection() : nullptr;
            if (!targetChild)
                failWith("recursiveCopyDirectory", "MKD failed", &client);
            relisted(source, *sourceChild);
            if (recursiveCopyDirectory(*targetChild, childPath, *sourceChild, source))
                movedAtSource(sourceDirectory, title, true);
            else
                whole = false;
        } else {
            if (existing
                && m_conflicts.isSkipRemoteFile(MyUtil::format(QStringLiteral("%@/%@"), { relativePath, title }))) {
                ++m_kept;
                whole = false;
                continue;
            }
            if (existing && existing->isDirectory()) {
                client.setCurrentDirectory(target.fullPath());
                if (!client.rmd(title))
                    fail("recursiveCopyDirectory", MyUtil::internationalFormat("remove failed", title), &client);
            }
            PlumoClient& sourceClient = source.session().client();
            m_host.updateProgressTitle(title, sourceDirectory.fullPath(), "Fetching:");
            sourceClient.setCurrentDirectory(sourceDirectory.fullPath());
            const std::unique_ptr<QTemporaryFile> content = fetch(sourceClient, title);
            if (!content)
                failWith("recursiveCopyDirectory", "RETR failed", &sourceClient);
            m_host.updateProgressTitle(title, target.fullPath(), "Storing:");
            client.setCurrentDirectory(target.fullPath());
            if (!client.storFile(title, content->fileName()))
                failWith("recursiveCopyDirectory", "STOR failed", &client);
            movedAtSource(sourceDirectory, title, false);
        }
        if (m_host.isCanceled())
            return false;
    }
    return whole;
}
