#pragma once

#include "engine/TransferPool.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class FileDisplay;
class FileDisplayCollection;
class PlumoClient;
class SkipOverwrite;
class TransferHost;

// Fetches remote entries, files and whole directory trees, into local files and folders: one
// "RETR" per file, one "LIST" per directory, walked depth first. A file is written to a temporary
// file beside its target and renamed into place only when it was written whole. The walk, its
// questions, listings and folders take their turn one after another; the files come over as many
// connections as the host allows (TransferPool), and a failure among them stops the walk at its
// next file.
class Downloader
{
public:
    Downloader(TransferHost& host, FileDisplayCollection& shown, SkipOverwrite& conflicts);
    ~Downloader();
    Q_DISABLE_COPY_MOVE(Downloader)

    // The selected entries of the shown listing, each to a place the user chooses.
    void retrieveFiles(const QList<FileDisplay*>& entries);
    // The selected entries of the shown listing into a local folder.
    void retrieveDroppedFile(const QList<FileDisplay*>& entries, const QString& destination);

    // One file to a path, or to a place the user chooses first when the path is null; throws
    // PlumoException("retr", reason) on failure (of this file, or of one before it).
    void retrieveFileContents(FileDisplay& entry, const QString& target);
    // Waits for the files under way; false when one failed, after the message of a file inside a
    // folder (as the walk shows it where it stops).
    bool finish();
    // The failed file's report, when one failed.
    std::optional<TransferPool::Failure> failure() const;
    // Writes bytes held in memory the same way a fetched file is written.
    static bool saveFile(const QString& path, const QByteArray& content);
    bool createDirectory(const QString& path);
    bool saveDirectory(FileDisplayCollection& listing, const QString& target);
    bool recursiveSaveDirectory(FileDisplayCollection& listing, const QString& parent);
    bool retrieveFile(FileDisplay& entry, const QString& parent);

    // A name as the server lists it may be used as one local path component only when it is
    // not empty, "." or "..", and holds no "/": anything else could reach outside the target.
    static bool isSafeLocalName(const QString& name);

private:
    // Hands the fetch of a file of the client's current directory to target to the pool; false
    // when a file failed (this one or one before). savingIn names where it is written.
    bool dispatchFetch(const FileDisplay& entry, const QString& target, const QString& savingIn, bool nested);
    // The local path for an entry inside a folder, or null (after a message) for an unsafe name.
    QString localChild(const QString& parent, const FileDisplay& entry) const;
    // The folder part of a path, with its trailing "/".
    static QString directoryOf(const QString& path);
    // "retrieve failed" for the selected entry the download stopped in.
    void showRetrieveFailed() const;
    // Shows the message with the cause of the last failure.
    void showFailure(const QString& message) const;

    TransferHost& m_host;
    FileDisplayCollection& m_shown;
    SkipOverwrite& m_conflicts;
    std::unique_ptr<TransferPool> m_pool;
    // Why the last listing or local folder failed, in words for the user.
    QString m_cause;
    QString m_item; // the name of the selected entry under way
};
