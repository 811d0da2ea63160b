/*
 * Holds RetrReplyReader, which is fed a RETR reply piece by piece and writes the decoded file
 * bytes to a ContentSink, to the results of XmlResponseScanner's whole-reply scan. Every row is
 * fed in pieces of 1, 3 and 7 bytes and then whole, each time with a fresh reader and sink. finish
 * then returns the Status, and its flag says whether the reply is known to be whole. The
 * known-whole table reuses the first table's rows and adds rows where that flag changes the
 * outcome. A large-file test checks that decoding stays exact across many feeds.
 */
#include "protocol/RetrReplyReader.h"
#include "protocol/ContentSink.h"
#include "support/TestRegistry.h"

#include <QTest>

using Status = XmlResponseScanner::Status;

namespace {

// Builds a successful reply head with current_dir "/d". The count limits how many blocks are read,
// and the command echo decides whether retr blocks are read at all.
QByteArray retrReply(const QByteArray& blocks, const QByteArray& count = "1", const QByteArray& command = "RETR")
{
    return "<login_result>TRUE</login_result><command>" + command
        + "</command><command_result>TRUE</command_result><current_dir>/d</current_dir><result_count>" + count
        + "</result_count>" + blocks;
}

} // namespace

// The streaming reader must give exactly what scanning the whole reply gives, however the reply
// is cut into pieces.
class RetrReplyReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheWholeReplyScan_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("one block") << retrReply("<retr>Zm9vYmFy\n</retr>") << int(Status::Done) << QByteArray("foobar");
        QTest::newRow("padding") << retrReply("<retr>Zm9vYg==\n</retr>") << int(Status::Done) << QByteArray("foob");
        // Block tags match in any case, and the text between blocks is skipped.
        QTest::newRow("two blocks in order") << retrReply("<retr>Zm9v\n</retr>junk<RETR>YmFy\n</Retr>", "2")
                                             << int(Status::Done) << QByteArray("foobar");
        // A count of 1 stops after the first block, so the second block is never delivered.
        QTest::newRow("count 1 of two") << retrReply("<retr>Zm9v\n</retr><retr>YmFy\n</retr>") << int(Status::Done)
                                        << QByteArray("foo");
        // The first block has five characters, not a multiple of four, so it adds nothing. The
        // second block is still decoded.
        QTest::newRow("block not a multiple of four gives nothing")
            << retrReply("<retr>Zm9vY\n</retr><retr>YmFy\n</retr>", "2") << int(Status::Done) << QByteArray("bar");
        // When the reply ends before "</retr>" and is not known whole, it is reported as
        // LoginFailed and nothing reaches the sink.
        QTest::newRow("a reply ending inside a block is cut short")
            << retrReply("<retr>Zm9vYmFy") << int(Status::LoginFailed) << QByteArray();
        QTest::newRow("a reply ending inside the second block is cut short")
            << retrReply("<retr>Zm9v\n</retr><retr>YmFy", "2") << int(Status::LoginFailed) << QByteArray();
        QTest::newRow("login failed delivers nothing")
            << QByteArray("<login_result>FALSE</login_result><retr>Zm9v\n</retr>") << int(Status::LoginFailed)
            << QByteArray();
        // A command result of FALSE stops the read before any block, even though the count and a
        // block follow.
        QTest::newRow("command failed delivers nothing")
            << QByteArray("<login_result>TRUE</login_result><command>RETR</command><command_result>FALSE"
                          "</command_result><result_count>1</result_count><retr>Zm9v\n</retr>")
            << int(Status::CommandFailed) << QByteArray();
        // A LIST echo reads no file data, but its list block must still be seen to end before the
        // reply can finish Done.
        QTest::newRow("a LIST echo cut inside its list block is cut short")
            << retrReply("<list path=\"/d\"><path>x</path>", "1", "LIST") << int(Status::LoginFailed) << QByteArray();
        QTest::newRow("a LIST echo cut inside its list path is cut short")
            << retrReply("<list path=\"/d", "1", "LIST") << int(Status::LoginFailed) << QByteArray();
        QTest::newRow("a whole LIST echo delivers nothing")
            << retrReply("<list path=\"/d\"><path>x</path></list><retr>Zm9v\n</retr>", "1", "LIST") << int(Status::Done)
            << QByteArray();
        // A retr block after a LIST echo is skipped.
        QTest::newRow("other echo delivers nothing")
            << retrReply("<retr>Zm9v\n</retr>", "1", "LIST") << int(Status::Done) << QByteArray();
        // Without result_count no block is read.
        QTest::newRow("no count, no blocks")
            << QByteArray("<login_result>TRUE</login_result><command>RETR</command><command_result>TRUE"
                          "</command_result><current_dir>/</current_dir><retr>Zm9v\n</retr>")
            << int(Status::Done) << QByteArray();
        QTest::newRow("empty file") << retrReply("<retr>\n</retr>") << int(Status::Done) << QByteArray();
        // A closing tag before login_result does not disturb the search for the items.
        QTest::newRow("stray closing tag before the items")
            << "</result_count>" + retrReply("<retr>Zm9v\n</retr>") << int(Status::Done) << QByteArray("foo");
    }
    void matchesTheWholeReplyScan()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, content);
        // A piece size of reply.size() feeds the whole reply at once. The min below shortens the
        // last piece to what remains.
        for (const qsizetype pieceSize : { qsizetype(1), qsizetype(3), qsizetype(7), reply.size() }) {
            // The prefix shows that the sink appends to what it is given, and that a failed reply
            // appends nothing at all.
            QByteArray received("kept:");
            ByteArraySink sink(received);
            RetrReplyReader reader(sink);
            for (qsizetype at = 0; at < reply.size(); at += pieceSize)
                QVERIFY(reader.feed(QByteArrayView(reply).sliced(at, std::min(pieceSize, reply.size() - at))));
            // finish(false) means the reply's end was not known, so a block missing its end tag
            // counts as cut short.
            QCOMPARE(int(reader.finish(false)), status);
            QCOMPARE(received, "kept:" + content);
        }
    }

    // A reply known whole (its announced length arrived) is read by the scanning rules: a block
    // without its end tag runs to the end of the reply. The streaming reader gives what the
    // whole-reply scan gives then too.
    void knownWholeMatchesTheWholeReplyScan_data()
    {
        // The status column of the added rows is 0 and is not read. The test below takes the
        // expected status from the scanner.
        matchesTheWholeReplyScan_data();
        QTest::newRow("whole: retr without the line feed before its end tag")
            << retrReply("<retr>Zm9v</retr>") << 0 << QByteArray();
        QTest::newRow("whole: second block without its end tag")
            << retrReply("<retr>Zm9v\n</retr><retr>YmFy", "2") << 0 << QByteArray();
        QTest::newRow("whole: a LIST echo without its list end tag")
            << retrReply("<list path=\"/d\"><path>x</path><retr>Zm9v\n</retr>", "1", "LIST") << 0 << QByteArray();
    }
    void knownWholeMatchesTheWholeReplyScan()
    {
        QFETCH(QByteArray, reply);
        QByteArray expected("kept:");
        // The expected content comes from a whole-reply scan with setWhole(true). Under that flag
        // a block without its end tag runs to the end of the reply.
        XmlResponseScanner scanner(QString::fromUtf8(reply), &expected);
        scanner.setWhole(true);
        const Status status = scanner.scan();
        // When the scan is not Done, the reader must have delivered nothing. The expectation is
        // reset to the bare prefix even if the scanner appended bytes.
        if (status != Status::Done)
            expected = "kept:";
        for (const qsizetype pieceSize : { qsizetype(1), qsizetype(3), qsizetype(7), reply.size() }) {
            QByteArray received("kept:");
            ByteArraySink sink(received);
            RetrReplyReader reader(sink);
            for (qsizetype at = 0; at < reply.size(); at += pieceSize)
                QVERIFY(reader.feed(QByteArrayView(reply).sliced(at, std::min(pieceSize, reply.size() - at))));
            QCOMPARE(reader.finish(true), status);
            QCOMPARE(received, expected);
        }
    }

    void largeFileDecodesWhole()
    {
        // 3 MiB plus one byte is not a multiple of three, so the base64 text ends in padding. It
        // also spans many 65536-byte feeds, so block text crosses piece boundaries.
        QByteArray file(3 * 1024 * 1024 + 1, '\0');
        for (qsizetype i = 0; i < file.size(); ++i)
            file[i] = char(i * 131 % 251);
        const QByteArray reply = retrReply("<retr>" + file.toBase64() + "\n</retr>");
        QByteArray received;
        ByteArraySink sink(received);
        RetrReplyReader reader(sink);
        for (qsizetype at = 0; at < reply.size(); at += 65536)
            reader.feed(QByteArrayView(reply).sliced(at, std::min<qsizetype>(65536, reply.size() - at)));
        QCOMPARE(reader.finish(true), Status::Done);
        QCOMPARE(received.size(), file.size());
        QVERIFY(received == file);
        // After finish, the reader's scanner still holds the header items, such as current_dir
        // "/d".
        QCOMPARE(reader.scanner()->currentDirectory(), QStringLiteral("/d"));
    }
};

PLUMOXA_TEST(RetrReplyReaderTest);
#include "RetrReplyReaderTest.moc"
