#pragma once

#include "protocol/ListBlockScanner.h"
#include "protocol/ReplyEncoding.h"
#include "protocol/XmlResponseScanner.h"

#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>

// Reads the reply to any command but a file's retrieval as it arrives: the body is decoded piece
// by piece (a character split between pieces is decoded whole), the items before the blocks are
// scanned as soon as they are all there, and the lines of the list blocks are handed on as they
// complete. Only the text of a line under way is held, never the whole reply. A reply that fails
// the login or its command, or reads in any way the blocks cannot be told from as they come, is
// held and scanned whole at its end, as before.
//
// The lines handed on are only provisional: a reply cut short after them fails the login test
// (finish says so), and the receiver must then take them back.
class ListingReplyReader
{
public:
    // Receives the events of each piece, viewing into text that lives until it returns.
    using Deliver = std::function<void(const QList<ListingEvent>& events)>;

    ListingReplyReader(ReplyEncoding encoding, Deliver deliver);

    // The next bytes of the reply body (after its content encoding was undone).
    void feed(QByteArrayView bytes);
    // The end of the reply; returns the scan's status. whole: the body's announced length
    // arrived, so a block without its end tag runs to the end of the reply instead of being a cut.
    XmlResponseScanner::Status finish(bool whole);
    // The scan of the items before the blocks (after finish).
    const XmlResponseScanner& scanner() const { return *m_scanner; }
    // The reply ended inside a block and was taken as cut short.
    bool wasCutShort() const { return m_cutShort; }
    // Some events were handed on.
    bool hasDelivered() const { return m_delivered; }

private:
    enum class Mode {
        Head, // the items before the blocks are not all there yet
        Blocks, // the list blocks are read as they come
        Rest, // nothing after the items matters
        Whole, // the reply is held and scanned whole at its end
    };

    void readHead();
    void deliver();

    QStringDecoder m_decoder;
    Deliver m_deliver;
    Mode m_mode = Mode::Head;
    QString m_text; // decoded and not yet read
    std::optional<XmlResponseScanner> m_scanner;
    std::optional<ListBlockScanner> m_blocks;
    QList<ListingEvent> m_events;
    bool m_cutShort = false;
    bool m_delivered = false;
};
