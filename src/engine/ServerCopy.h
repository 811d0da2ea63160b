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
class TransferPool;

// The pasting window's side of a copy between windows: it stores into the paste's target
// directory and below it, asking skip or overwrite where a name exists. The walk, its questions
// and its folders go one after another through the two windows' own clients; each file is handed
// to the pasting window's transfers as a job that fetches it from the source into a temporary
// local file and sends it from there, so a copy needs no memory in proportion to a file, and
// several files go at once when the window allows several connections. Runs on the pasting
// window's worker thread; failures throw PlumoException with the message to show.
//
// A cut moves: the removals at the source wait until every file of the paste has arrived, so a
// paste that fails or is cancelled removes nothing; then each file goes, and each directory once
// everything in it went, so what the user skipped stays there.
class ServerCopy final
{
public:
    // host runs the paste (progress, cancel); destination is the pasting window.
    ServerCopy(TransferHost& host, CopyWindow& destination, SkipOverwrite& conflicts, const QString& savedCurDir,
               bool isCut);
    // Waits for the files under way and gives the source window back.
    ~ServerCopy();
    Q_DISABLE_COPY_MOVE(ServerCopy)

    TransferHost& host() const { return m_host; }
    CopyWindow& destination() const { return m_destination; }
    QString savedCurDir() const { return m_savedCurDir; }

    // Holds the window the entries come from until the paste ends: another window lends its
    // client (and starts nothing meanwhile), and its client's directory and its shown directory
    // are restored at the end. Throws when that window is busy with an operation of its own.
    void holdSource(CopyWindow& source);

    enum class Stored { Copied, Skipped };
    // A file of the source's directory into the paste target under its name.
    Stored copyFile(const QString& directory, const QString& name, qint64 size);
    // A directory of the source tree into the paste target; true when every entry below it was
    // copied.
    bool copyDirectory(FileDisplayCollection& sourceDirectory);
    // Under a cut, an entry of the source copied whole, to be removed once the paste is over.
    void movedAtSource(const QString& directory, const QString& name, bool isDirectory);
    // Waits until every file has arrived, then under a cut removes at the source what was moved,
    // children before their folders, unless the paste was cancelled. Throws on the first failure,
    // leaving the rest in place.
    void finish();
    // Entries left alone at the user's answer: a cut keeps them at the source.
    int keptCount() const { return m_kept; }

private:
    struct Held;
    struct Moved
    {
        QString directory;
        QString name;
        bool isDirectory = false;
    };

    bool recursiveCopyDirectory(FileDisplayCollection& target, const QString& relativePath,
                                FileDisplayCollection& sourceDirectory);
    // The paste target's listing, listed anew.
    std::shared_ptr<FileDisplayCollection> listedTarget();
    // Hands the copy of one file over to the transfers; throws when a copy has failed.
    void dispatchCopy(const QString& sourceDirectory, const QString& name, qint64 size, const QString& targetDirectory);
    // Waits for what runs and throws the failure that stopped the transfers.
    [[noreturn]] void failed();
    // Removes an entry of the target that is in the way of the copy of another kind.
    void removeInTarget(const QString& directory, const QString& name, bool isDirectory);

    TransferHost& m_host;
    CopyWindow& m_destination;
    SkipOverwrite& m_conflicts;
    QString m_savedCurDir;
    bool m_cut = false;
    int m_kept = 0;
    // In the order they arrived whole: a folder after everything in it.
    QList<Moved> m_moved;
    std::unique_ptr<Held> m_held;
    // Last, so that it waits for the files under way before the rest goes.
    std::unique_ptr<TransferPool> m_pool;
};
