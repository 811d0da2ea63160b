/*
 * Checks that ListingReplyReader, fed one raw reply in pieces, reports what an XmlResponseScanner
 * run over the whole decoded reply reports. Each data row gives the reply's bytes, their encoding,
 * whether the reply counts as whole, the expected status and the expected events in describe's
 * form. The test first runs the scanner once as the reference. It then feeds a fresh reader for
 * each piece size and compares the status, the events handed on, the cut-short flag, the
 * directory, the command and whether an upload limit was read.
 */
#include "protocol/ListingReplyReader.h"
#include "support/TestRegistry.h"

#include <QTest>

using Status = XmlResponseScanner::Status;

namespace {

// Builds a reply whose login and command succeed in directory /d, with the given command echo and
// result count ahead of the blocks; rows change the count and the command to see how they bound or
// suppress the blocks.
QByteArray listReply(const QByteArray& blocks, const QByteArray& count = "1", const QByteArray& command = "LIST")
{
    return "<login_result>TRUE</login_result><command>" + command
        + "</command><command_result>TRUE</command_result><current_dir>/d</current_dir><result_count>" + count
        + "</result_count>" + blocks;
}

// What a reader handed on, as "path:/d|line:a|end".
QString describe(const QList<ListingEvent>& events)
{
    QStringList described;
    for (const ListingEvent& event : events) {
        switch (event.kind) {
        case ListingEvent::Kind::Path:
            described.append(u"path:" + event.text.toString());
            break;
        case ListingEvent::Kind::Line:
            described.append(u"line:" + event.text.toString());
            break;
        case ListingEvent::Kind::End:
            described.append(QStringLiteral("end"));
            break;
        }
    }
    // Events are joined with '|', so a list with no events gives the empty string that rows
    // expecting nothing handed on use.
    return described.join(u'|');
}

} // namespace

// The reader of a reply as it arrives hands on the lines that scanning the whole reply finds, and
// ends the same way, however the reply is cut into pieces: a piece may end inside a tag or inside
// a character of several bytes.
class ListingReplyReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheWholeReplyScan_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ReplyEncoding>("encoding");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("events"); // what was handed on, taken back or not

        // A later row keeps only the first 40 bytes of this: 16 for the list tag, 15 for the first
        // line and its line feed, then "<path>b</p", which ends inside the second line's end tag,
        // so only line a is expected.
        const QByteArray twoLines = "<list path=\"/d\"><path>a</path>\n<path>b</path>\n</list>";
        QTest::newRow("a listing") << listReply(twoLines) << ReplyEncoding::Utf8 << false << Status::Done
                                   << "path:/d|line:a|line:b";
        QTest::newRow("tags in any letter case")
            << listReply("<LIST PATH=\"/d\"><Path>a</pATH><PATH>b</PATH></List>") << ReplyEncoding::Utf8 << false
            << Status::Done << "path:/d|line:a|line:b";
        QTest::newRow("UTF-8 names split between pieces") << listReply(
            "<list path=\"/\xc3\xa9\"><path>\xe6\x97\xa5\xe6\x9c\xac.txt</path><path>\xf0\x9f\x98\x80</path>"
            "</list>") << ReplyEncoding::Utf8 << false << Status::Done
                                                          << QStringLiteral("path:/é|line:日本.txt|line:\U0001F600");
        QTest::newRow("Shift_JIS names split between pieces")
            << listReply("<list path=\"/\x93\xfa\"><path>\x93\xfa\x96\x7b.txt</path></list>") << ReplyEncoding::ShiftJis
            << false << Status::Done << QStringLiteral("path:/日|line:日本.txt");
        QTest::newRow("EUC-JP names split between pieces")
            << listReply("<list path=\"/\xc6\xfc\"><path>\xc6\xfc\xcb\xdc.txt</path></list>") << ReplyEncoding::EucJp
            << false << Status::Done << QStringLiteral("path:/日|line:日本.txt");
        // Unlike the LIST rows, the CONN echo with a count of 2 gives each of its two blocks an
        // end event.
        QTest::newRow("a login's blocks end complete")
            << listReply("<list path=\"/\"><path>a</path></list><list path=\"/d\"><path>b</path></list>", "2", "CONN")
            << ReplyEncoding::Utf8 << false << Status::Done << "path:/|line:a|end|path:/d|line:b|end";
        // The count of 1 stops reading after the first block, so the second block's path and line
        // never appear.
        QTest::newRow("the count bounds the blocks")
            << listReply("<list path=\"/a\"><path>x</path></list><list path=\"/b\"><path>y</path></list>")
            << ReplyEncoding::Utf8 << false << Status::Done << "path:/a|line:x";
        QTest::newRow("an empty line ends the block's lines")
            << listReply("<list path=\"/d\"><path>a</path><path></path><path>b</path></list>") << ReplyEncoding::Utf8
            << false << Status::Done << "path:/d|line:a";
        QTest::newRow("a line without its end tag ends with its block")
            << listReply("<list path=\"/d\"><path>a</list>") << ReplyEncoding::Utf8 << false << Status::Done
            << "path:/d|line:a";
        // A reply that is not whole and stops mid-listing still hands on the lines completed so
        // far, but reports LoginFailed.
        QTest::newRow("cut short mid-listing: the lines so far, then a failed login")
            << listReply(twoLines.first(40)) << ReplyEncoding::Utf8 << false << Status::LoginFailed << "path:/d|line:a";
        QTest::newRow("cut short inside the path")
            << listReply("<list path=\"/lo") << ReplyEncoding::Utf8 << false << Status::LoginFailed << "";
        // Marked whole, the same kind of unterminated reply reads its last line up to the end of
        // the bytes and reports Done.
        QTest::newRow("a whole reply without its end tags runs to its end")
            << listReply("<list path=\"/d\"><path>a</path><path>b") << ReplyEncoding::Utf8 << true << Status::Done
            << "path:/d|line:a|line:b";
        QTest::newRow("a failed command hands nothing on")
            << QByteArray("<login_result>TRUE</login_result><command>LIST</command><command_result>FALSE"
                          "</command_result><failure code=\"not_found\">gone</failure><result_count>1"
                          "</result_count><list path=\"/d\"><path>a</path></list>")
            << ReplyEncoding::Utf8 << false << Status::CommandFailed << "";
        QTest::newRow("a failed login hands nothing on")
            << QByteArray("<login_result>FALSE</login_result><list path=\"/d\"><path>a</path></list>")
            << ReplyEncoding::Utf8 << false << Status::LoginFailed << "";
        QTest::newRow("another echo reads no blocks")
            << listReply(twoLines, "1", "MKD") << ReplyEncoding::Utf8 << false << Status::Done << "";
        // A RETR block where a listing was expected hands nothing on, and being cut short it
        // reports LoginFailed.
        QTest::newRow("a file's block where none was asked for, cut short")
            << listReply("<retr>Zm9v", "1", "RETR") << ReplyEncoding::Utf8 << false << Status::LoginFailed << "";
        // The upload limit comes before current_dir with a space ahead of it; only whether a limit
        // was read is compared.
        QTest::newRow("a login's upload limit before the directory")
            << QByteArray("<login_result>TRUE</login_result><command>CONN</command><command_result>TRUE"
                          "</command_result> <upload_limit setting=\"s\">10</upload_limit><current_dir>/</current_dir>"
                          "<result_count>1</result_count><list path=\"/\"><path>a</path></list>")
            << ReplyEncoding::Utf8 << false << Status::Done << "path:/|line:a|end";
    }
    void readsAsTheWholeReplyScan()
    {
        QFETCH(QByteArray, reply);
        QFETCH(ReplyEncoding, encoding);
        QFETCH(bool, whole);
        QFETCH(Status, status);
        QFETCH(QString, events);

        // The reference: the whole reply decoded at once and scanned with the same whole flag the
        // reader will get at finish.
        QStringDecoder decoder = decoderFor(encoding);
        XmlResponseScanner scan(decoder.decode(reply), nullptr);
        scan.setWhole(whole);
        QCOMPARE(scan.scan(), status);

        // Pieces of 1, 2, 3 and 7 bytes cut multi-byte characters and tags at different places;
        // reply.size() feeds everything in one piece.
        for (const qsizetype pieceSize : { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), reply.size() }) {
            QStringList delivered;
            ListingReplyReader reader(
                encoding, [&delivered](const QList<ListingEvent>& piece) { delivered.append(describe(piece)); });
            // The last piece is shortened by std::min; a 10-byte reply fed 3 at a time arrives as
            // 3, 3, 3 and 1 bytes.
            for (qsizetype at = 0; at < reply.size(); at += pieceSize)
                reader.feed(QByteArrayView(reply).sliced(at, std::min(pieceSize, reply.size() - at)));
            QCOMPARE(reader.finish(whole), status);
            QCOMPARE(delivered.join(u'|'), events);
            // hasDelivered must be true exactly when the row expects some event to have been
            // handed on.
            QCOMPARE(reader.hasDelivered(), !events.isEmpty());
            QCOMPARE(reader.wasCutShort(), scan.isCutShort());
            QCOMPARE(reader.scanner().currentDirectory(), scan.currentDirectory());
            QCOMPARE(reader.scanner().command(), scan.command());
            QCOMPARE(reader.scanner().uploadLimit().has_value(), scan.uploadLimit().has_value());
        }
    }
};

PLUMOXA_TEST(ListingReplyReaderTest);
#include "ListingReplyReaderTest.moc"
