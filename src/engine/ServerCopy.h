#pragma once

#include <QList>
#include <QString>

#include <memory>

class CopyWindow;
class FileDisplayCollection;
class PlumoClient;
class QTemporaryFile;
class SkipOverwrite;
class TransferHost;

// The pasting window's side of a copy between windows: it stores into the paste's target
// directory and below it, asking skip or overwrite where a name exists. Every file goes through a
// temporary local file, fetched from the source as it arrives and sent from there, so a copy needs
// no memory in proportion to a file. Runs on the pasting window's worker thread; failures throw
// PlumoException with the message to show. A cut moves: each file is removed at the source once
// it arrived, each directory once everything in it did, so what the user skipped stays there; the
// removals wait until the whole walk is over, so a walk that fails or is cancelled removes nothing.
class ServerCopy final
{
public:
    // host runs the paste (progress, cancel); destination is the pasting window.
    ServerCopy(TransferHost& host, CopyWindow& destination, SkipOverwrite& conflicts, const QString& savedCurDir,
               bool isCut);
    Q_DISABLE_COPY_MOVE(ServerCopy)

    TransferHost& host() const { return m_host; }
    CopyWindow& destination() const { return m_destination; }
    QString savedCurDir() const { return m_savedCurDir; }

    enum class Stored { Copied, Skipped };
    // A fetched file into the paste target under name.
    Stored storeFile(const QString& name, const QString& localPath);
    // A directory of the source tree into the paste target; true when every entry below it was
    // copied (under a cut, also removed at the source, so that the directory itself can go).
    bool copyDirectory(FileDisplayCollection& sourceDirectory, CopyWindow& source);
    // Under a cut, removes at the source what the walks of copyDirectory copied whole, children
    // before their folders, once nothing is cancelled; what was skipped, and any folder holding
    // it, stays. Throws on the first removal that fails, leaving the rest in place.
    void removeMovedSources(CopyWindow& source);
    // Entries left alone at the user's answer: a cut keeps them at the source.
    int keptCount() const { return m_kept; }

    // A file of the client's current directory into a temporary file; null when it failed.
    static std::unique_ptr<QTemporaryFile> fetch(PlumoClient& client, const QString& name);

private:
    bool recursiveCopyDirectory(FileDisplayCollection& target, const QString& relativePath,
                                FileDisplayCollection& sourceDirectory, CopyWindow& source);
    // The paste target's listing, listed anew.
    std::shared_ptr<FileDisplayCollection> listedTarget();
    // Under a cut, an entry of a source directory that was copied whole, to be removed after the walk.
    void movedAtSource(const FileDisplayCollection& directory, const QString& name, bool isDirectory);

    struct Moved
    {
        QString directory;
        QString name;
        bool isDirectory = false;
    };

    TransferHost& m_host;
    CopyWindow& m_destination;
    SkipOverwrite& m_conflicts;
    QString m_savedCurDir;
    bool m_cut = false;
    int m_kept = 0;
    // In the order they arrived whole: a folder after everything in it.
    QList<Moved> m_moved;
};
