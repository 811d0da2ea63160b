#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class FileDisplayCollection;
class SkipOverwrite;
class TransferHost;
class TransferPool;

// Puts local files and folder trees into a remote directory (the target listing) and below it:
// one "STOR" per file, one "MKD" per folder. Hidden local items (names starting with ".") are not
// uploaded. Remote targets below the listing are named by relative paths such as "A/sub". The
// walk, its questions and its folders take their turn one after another; the files go over as
// many connections as the host allows (TransferPool), and a failure among them stops the walk at
// its next file.
class Uploader
{
public:
    Uploader(TransferHost& host, FileDisplayCollection& target, SkipOverwrite& conflicts);
    ~Uploader();
    Q_DISABLE_COPY_MOVE(Uploader)

    // True also when the file was skipped.
    bool storeFile(const QString& localPath);
    bool storeDirectory(const QString& localPath);
    bool storeDirectoryRecursive(const QString& localPath, const QString& relativePath);
    // 1: the remote directory exists now; 0: skipped (a remote non-directory stays); -1: failed.
    int makeDirectory(const QString& relativePath);
    // Waits for the files under way. False when one failed, after the message a file inside a
    // folder has of its own ("STOR failed"), which the caller's own report follows.
    bool finish();
    // Why the upload stopped, in words for the user, and the path given to storeFile or
    // storeDirectory that it stopped in.
    QString failureCause() const;
    QString failedItem() const;

private:
    // Hands one file to the pool, to be stored as remoteName in the remote directory; false when
    // a file failed (this one or one before), and the walk stops.
    bool send(const QString& localPath, const QString& remoteName, const QString& directory, bool nested);
    bool storeChildren(const QString& localPath, const QString& relativePath);
    // The remote full path of a relative one, split into its directory and its name.
    QPair<QString, QString> remoteParts(const QString& relativePath) const;

    TransferHost& m_host;
    // Canonical local folders being walked: a link back to one of them is not followed again.
    QStringList m_walking;
    FileDisplayCollection& m_target;
    SkipOverwrite& m_conflicts;
    std::unique_ptr<TransferPool> m_pool;
    QString m_item; // the path given to storeFile or storeDirectory, under way
};
