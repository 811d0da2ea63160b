#pragma once

#include <QString>
#include <QStringView>

// Where the listing blocks of a reply go: the directory tree of a session. The lines arrive while
// the reply still does, so they only stand once the reply has ended well: then keepListings is
// called, else discardListings, after which every listing is as it was before the reply.
class ListingReceiver
{
public:
    virtual ~ListingReceiver() = default;

    // The directory whose lines follow, exactly as the server names it.
    virtual void setProcessPath(const QString& path) = 0;
    // One listing line for that directory, unchanged.
    virtual void addFileDisplay(QStringView line) = 0;
    // The directory's listing is complete (after a "CONN" block only).
    virtual void addFileDisplayEnd() = 0;
    // The reply that brought the calls since the last keep or discard ended well.
    virtual void keepListings() = 0;
    // It failed after all (cut short, a failed transfer): its calls are taken back.
    virtual void discardListings() = 0;
};
