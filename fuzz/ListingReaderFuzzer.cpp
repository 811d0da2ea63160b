// Differential: the reader of a reply as it arrives, fed the reply in pieces of varying size, must
// end with the same status as scanning the whole decoded reply, hand on exactly the listing lines
// of a reply that ended well, and tell a cut exactly when the whole scan does; in every reply
// encoding, for a reply known whole as for one that ended with the connection. That holds for
// replies that are valid text in their encoding: a sequence that is not, split between pieces,
// may decode to another number of replacement characters than it does whole. For every reply,
// none but a cut reply hands lines on and then fails (its lines are taken back).

#include "FuzzCheck.h"

#include "protocol/ListingReplyReader.h"
#include "protocol/XmlResponseScanner.h"

#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first two bytes pick the piece sizes and (the top bit) whether the reply is known whole,
    // the third the encoding; the rest is the reply.
    const unsigned pieceSeed = data[0] | unsigned(data[1]) << 8;
    const bool knownWhole = (pieceSeed & 0x8000u) != 0;
    const ReplyEncoding encoding = data[2] % 3 == 0 ? ReplyEncoding::Utf8
        : data[2] % 3 == 1                          ? ReplyEncoding::ShiftJis
                                                    : ReplyEncoding::EucJp;
    const QByteArrayView reply(reinterpret_cast<const char*>(data) + 3, qsizetype(size) - 3);

    QStringDecoder decoder = decoderFor(encoding);
    const QString text = decoder.decode(reply);
    // A stateless decoder also counts a sequence cut off at the end as an error.
    QStringDecoder validator(decoderFor(encoding).name(), QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString checked = validator.decode(reply); // the conversion runs here
    const bool validText = validator.isValid() && !validator.hasError();
    XmlResponseScanner scanner(text, nullptr);
    scanner.setWhole(knownWhole);
    const XmlResponseScanner::Status expected = scanner.scan();
    QStringList expectedEvents;
    for (const XmlResponseScanner::ListBlock& block : scanner.listBlocks()) {
        expectedEvents.append(u"path:" + block.path);
        for (const QStringView line : block.lines)
            expectedEvents.append(u"line:" + line.toString());
        if (block.complete)
            expectedEvents.append(QStringLiteral("end"));
    }

    QStringList events;
    ListingReplyReader reader(encoding, [&events](const QList<ListingEvent>& piece) {
        FUZZ_CHECK(!piece.isEmpty());
        for (const ListingEvent& event : piece) {
            switch (event.kind) {
            case ListingEvent::Kind::Path:
                events.append(u"path:" + event.text.toString());
                break;
            case ListingEvent::Kind::Line:
                events.append(u"line:" + event.text.toString());
                break;
            case ListingEvent::Kind::End:
                events.append(QStringLiteral("end"));
                break;
            }
        }
    });
    qsizetype at = 0;
    unsigned seed = pieceSeed;
    while (at < reply.size()) {
        const qsizetype piece = std::min<qsizetype>(reply.size() - at, 1 + seed % 97);
        seed = seed * 1103515245u + 12345u;
        reader.feed(reply.sliced(at, piece));
        at += piece;
    }
    const XmlResponseScanner::Status status = reader.finish(knownWhole);
    FUZZ_CHECK(reader.hasDelivered() == !events.isEmpty());
    FUZZ_CHECK(status == XmlResponseScanner::Status::Done || reader.wasCutShort() || events.isEmpty());
    if (!validText)
        return 0;
    FUZZ_CHECK(status == expected);
    FUZZ_CHECK(reader.wasCutShort() == scanner.isCutShort());
    if (status != XmlResponseScanner::Status::Done)
        return 0;
    FUZZ_CHECK(events == expectedEvents);
    FUZZ_CHECK(reader.scanner().command() == scanner.command());
    FUZZ_CHECK(reader.scanner().currentDirectory() == scanner.currentDirectory());
    FUZZ_CHECK(reader.scanner().uploadLimit().has_value() == scanner.uploadLimit().has_value());
    FUZZ_CHECK(!scanner.uploadLimit() || reader.scanner().uploadLimit()->bytes == scanner.uploadLimit()->bytes);
    return 0;
}
