#pragma once

class FileDisplayCollection;
class QObject;
class RemoteSession;

// A window taking part in a copy between accounts, as the paste's worker sees it: the paste reads
// the window's listings and drives its client. The worker runs every call but context() on the
// thread of context() (onThreadOf), which owns the window's model; the client alone is driven
// from the worker, while the paste holds it.
class CopyWindow
{
public:
    virtual ~CopyWindow() = default;

    // The object whose thread owns the window's model; while it lives, so does the window.
    virtual QObject& context() = 0;
    // The window's session: its account, client and listings.
    virtual RemoteSession& session() = 0;
    // Lists listing anew as the directory the window works in, without it counting as the user's
    // choice; a failure is shown in the window.
    virtual void followDirectory(FileDisplayCollection& listing) = 0;
    // Another window's paste takes the client (false while an operation of the window's own runs)
    // and gives it back; given back, the window goes on where it was.
    virtual bool lendClient(bool lent) = 0;
};
