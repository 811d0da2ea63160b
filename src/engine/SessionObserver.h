#pragma once

#include <QString>

#include <functional>

class FileDisplayCollection;
class QMimeData;

// What a window adds to a session it owns. It shows the listings, so every change of one runs
// between its views' announcements; and it answers what the remote model asks of the window: a
// directory picked in the tree, local files dropped on the table, the table's own edits, and the
// end of the login. The session calls it on the thread that owns the model.
class SessionObserver
{
public:
    virtual ~SessionObserver() = default;

    // Runs change, which changes listing, between the views' announcements of it.
    virtual void changeListing(FileDisplayCollection& listing, const std::function<void()>& change) = 0;
    virtual void directorySelectionHasChanged(FileDisplayCollection& listing) = 0;
    virtual bool droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing) = 0;
    virtual bool chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode) = 0;
    virtual bool renameFile(FileDisplayCollection& listing, const QString& from, const QString& to) = 0;
    // The reply showed that the login no longer holds.
    virtual void disconnected() = 0;
};
