#include "engine/Uploader.h"

#include "engine/RemoteSession.h"
#include "engine/SkipOverwrite.h"
#include "engine/TransferHost.h"
#include "engine/TransferPool.h"
#include "model/FileDisplayCollection.h"
#include "util/MyUtil.h"
#include "util/RemotePath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

Uploader::Uploader(TransferHost& host, FileDisplayCollection& target, SkipOverwrite& conflicts)
    : m_host(host)
    , m_target(target)
    , m_conflicts(conflicts)
    , m_pool(TransferPool::of(host))
{ }

Uploader::~Uploader() = default;

bool Uploader::send(const QString& localPath, const QString& remoteName, const QString& directory, bool nested)
{
    m_host.updateProgressTitle(remoteName, directory, "Storing:");
    TransferPool::Job job;
    job.target = RemotePath(directory).child(remoteName).toString();
    job.size = QFileInfo(localPath).size();
    job.failure = { QStringLiteral("STOR failed"), QString(), nested, m_item };
    job.run
        = [&host = m_host, localPath, remoteName, directory](TransferPool::Lane& lane, TransferPool::Failure& failure) {
              PlumoClient& client = lane.client;
              QElapsedTimer clock;
              clock.start();
              client.setCurrentDirectory(directory);
              // Streamed from the file. Only a regular file that opens is sent: anything else would
              // reach the server empty and replace a file there with nothing (or, a pipe, wait for a
              // writer).
              if (QFile file(localPath); !QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly)) {
                  failure.cause = file.errorString();
                  return false;
              }
              if (!client.storFile(remoteName, localPath)) {
                  failure.cause = client.lastFailure();
                  return false;
              }
              host.transferred(remoteName, QFileInfo(localPath).size(), clock.elapsed());
              return true;
          };
    return m_pool->dispatch(std::move(job));
}

bool Uploader::finish()
{
    return m_pool->conclude();
}

QString Uploader::failureCause() const
{
    const auto failure = m_pool->failure();
    return failure ? failure->cause : m_host.session().client().lastFailure();
}

QString Uploader::failedItem() const
{
    const auto failure = m_pool->failure();
    return failure ? failure->item : m_item;
}

bool Uploader::storeFile(const QString& localPath)
{
    m_item = localPath;
    const QString name = QFileInfo(localPath).fileName();
    bool isDir = false;
    if (m_target.hasPath(name, &isDir) && m_conflicts.isSkipRemoteFile(name))
        return true;
    // The names just tested are those of the target, whatever an earlier item left the client in.
    m_host.session().client().setCurrentDirectory(m_target.fullPath());
    if (send(localPath, name, m_target.fullPath(), false))
        return true;
    finish();
    return false;
}

bool Uploader::storeDirectory(const QString& localPath)
{
    m_item = localPath;
    return storeDirectoryRecursive(localPath, QFileInfo(localPath).fileName());
}

bool Uploader::storeDirectoryRecursive(const QString& localPath, const QString& relativePath)
{
    const int made = makeDirectory(relativePath);
    if (made < 0)
        return false;
    if (made == 0)
        return true;
    const QString canonical = QFileInfo(localPath).canonicalFilePath();
    if (m_walking.contains(canonical))
        return true;
    m_walking.append(canonical);
    const bool stored = storeChildren(localPath, relativePath);
    m_walking.removeLast();
    return stored;
}

bool Uploader::storeChildren(const QString& localPath, const QString& relativePath)
{
    const QDir dir(localPath);
    const QStringList items = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& item : items) {
        if (item.startsWith(u'.'))
            continue;
        const QString local = dir.filePath(item);
        // Only folders and regular files are sent: a link to nothing, a pipe, a socket or a
        // device has no contents to send and is passed over.
        if (!MyUtil::isDirectory(local) && !QFileInfo(local).isFile())
            continue;
        const QString relative = relativePath + u'/' + item;
        if (MyUtil::isDirectory(local)) {
            if (!storeDirectoryRecursive(local, relative))
                return false;
        } else {
            FileDisplay* node = m_target.fileDisplay(relativePath);
            FileDisplayCollection* listing = node ? node->asCollection() : nullptr;
            if (!listing)
                return false;
            m_host.session().client().setCurrentDirectory(listing->fullPath());
            bool isDir = false;
            if (listing->hasPath(item, &isDir) && m_conflicts.isSkipRemoteFile(item))
                continue;
            if (!send(local, item, listing->fullPath(), true)) {
                finish();
                return false;
            }
        }
        if (m_host.isCanceled())
            return true;
    }
    return true;
}

QPair<QString, QString> Uploader::remoteParts(const QString& relativePath) const
{
    // An item directly under the root acts in "/": an empty directory is no absolute path, and
    // servers refuse it.
    const RemotePath full = RemotePath(m_target.fullPath()).child(relativePath);
    // A file of that path still going up would meet the folder's commands half-way.
    m_pool->settle(full.toString());
    return { full.parent().toString(), full.name() };
}

int Uploader::makeDirectory(const QString& relativePath)
{
    PlumoClient& client = m_host.session().client();
    if (FileDisplay* existing = m_target.fileDisplay(relativePath)) {
        if (FileDisplayCollection* listing = existing->asCollection(); listing && existing->isDirectory()) {
            // Merge into it: its names are needed for the conflict tests below.
            m_host.fullpathListFileDisplay(*listing);
            return 1;
        }
        if (m_conflicts.isSkipRemoteFile(relativePath))
            return 0;
        const auto [directory, name] = remoteParts(relativePath);
        client.setCurrentDirectory(directory);
        if (!client.rm(name))
            return -1;
    }
    const auto [directory, name] = remoteParts(relativePath);
    client.setCurrentDirectory(directory);
    if (!client.mkd(name))
        return -1;
    if (const RemotePath below(relativePath); !below.parent().isRoot()) {
        FileDisplay* parent = m_target.fileDisplay(below.parent().toString());
        if (FileDisplayCollection* listing = parent ? parent->asCollection() : nullptr)
            m_host.addDummyDirectory(*listing, name);
    } else {
        m_host.fullpathListFileDisplay(m_target);
    }
    return 1;
}
