#pragma once

#include "protocol/Endpoint.h"

#include <QString>
#include <QtGlobal>

class FileDisplayCollection;
class RemoteSession;
struct TransferTally;

// What an upload or a download asks of the window or terminal that runs it. The window runs
// transfers on a worker thread and answers the steps that touch the screen on its GUI thread.
class TransferHost
{
public:
    virtual ~TransferHost() = default;

    virtual RemoteSession& session() = 0;
    // Read by the transfers under way as well, on the threads they run on.
    virtual bool isCanceled() const = 0;
    virtual void setCancel(bool cancel) = 0;
    // The progress text: the localised format key filled with the file name and the directory,
    // or the key's text alone when there is no file name. Also called by the transfers under way.
    virtual void updateProgressTitle(const QString& fileName, const QString& directory, const char* formatKey) = 0;
    // The local folder the next file choice starts in.
    virtual QString lastDirectory() const = 0;
    virtual void setLastDirectory(const QString& directory) = 0;
    // Refreshes one listing from the server (the window also keeps its views in step).
    virtual bool fullpathListFileDisplay(FileDisplayCollection& listing) = 0;
    // Makes a directory just created known to its parent listing without listing it.
    virtual void addDummyDirectory(FileDisplayCollection& listing, const QString& name) = 0;
    // How many files may go over the wire at once, each on a connection of its own; 1 sends
    // them one after another through the session's client.
    virtual int transferConnections() const { return 1; }
    // The account those connections log in with.
    virtual Endpoint transferEndpoint() = 0;
    // One file went over the wire: its remote name, its size and how long it took. Called on the
    // thread that ran the transfer, by several at once.
    virtual void transferred(const QString& name, qint64 bytes, qint64 milliseconds)
    {
        Q_UNUSED(name);
        Q_UNUSED(bytes);
        Q_UNUSED(milliseconds);
    }
    // The figures over all the transfers of the operation, from any thread.
    virtual void transferTally(const TransferTally& tally) { Q_UNUSED(tally); }
};
