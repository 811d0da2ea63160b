#pragma once

#include "protocol/Endpoint.h"
#include "protocol/ListingReceiver.h"
#include "protocol/ResultTarget.h"

#include <QStringList>

// A result target that remembers what a client handed it, in order. Listing events a client took
// back are gone from events, as they are from a session's listings.
class RecordingTarget final : public ResultTarget, public ListingReceiver
{
public:
    Endpoint account;
    QStringList directories; // "<null>" for an absent one
    QStringList events; // "path:/x", "line:...", "end"
    int disconnects = 0;
    int discards = 0; // replies whose listing events were taken back

    Endpoint endpoint() const override { return account; }
    void setCurrentDirectory(const QString& directory) override
    {
        directories.append(directory.isNull() ? QStringLiteral("<null>") : directory);
    }
    ListingReceiver* fileDisplayController() override { return this; }
    void disconnected() override { ++disconnects; }

    void setProcessPath(const QString& path) override { listingEvent(u"path:" + path); }
    void addFileDisplay(QStringView line) override { listingEvent(u"line:" + line.toString()); }
    void addFileDisplayEnd() override { listingEvent(QStringLiteral("end")); }
    void keepListings() override { m_pending = 0; }
    void discardListings() override
    {
        ++discards;
        events.resize(events.size() - m_pending);
        m_pending = 0;
    }

private:
    void listingEvent(const QString& event)
    {
        events.append(event);
        ++m_pending;
    }

    qsizetype m_pending = 0; // the listing events of the reply under way
};
