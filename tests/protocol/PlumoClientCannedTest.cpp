/*
 * Drives PlumoClient against a CannedResponder that plays scripted HTTP answers, one per request
 * in script order, while a RecordingTarget records the account, directories, events, disconnect
 * notices and discards. Session wires them together: the responder's URL and the user u with
 * password p go into the target's account, and the client reports to that target. Most tests
 * script kConnReply first so connect(true) succeeds, then one answer for the command under test,
 * and check its result, isConnect, lastFailure, the requests the responder saw and the notices the
 * target got.
 */
#include "protocol/PlumoClient.h"
#include "support/CannedResponder.h"
#include "support/TestRegistry.h"

#include "RecordingTarget.h"

#include <QTest>
#include <QUrl>

#include <atomic>
#include <thread>

#include <zlib.h>

namespace {

// A successful CONN reply with directory /home and one block of one line; it is the first answer
// in most scripts.
const QByteArray kConnReply = "<login_result>TRUE</login_result><command>CONN</command>"
                              "<command_result>TRUE</command_result><current_dir>/home</current_dir>"
                              "<result_count>1</result_count><list path=\"/home\">"
                              "<path>-rw-r--r-- 1 u g 3 Jan  1  2020 a.txt</path></list>";

// A reply whose body comes in one chunk and the last, empty one.
QByteArray chunkedResponse(const QByteArray& body)
{
    // The chunk size is written in hexadecimal as chunked framing requires, so a 26-byte body gets
    // the size line "1a"; the zero-size chunk closes the body, so the reply counts as whole even
    // if its tags are not.
    return "HTTP/1.1 200 Canned\r\nContent-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
           "Connection: close\r\n\r\n"
        + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

// The same successful reply shape as kConnReply, with the given command echo and blocks after a
// result count of 1.
QByteArray reply(const char* command, const QByteArray& blocks)
{
    return "<login_result>TRUE</login_result><command>" + QByteArray(command)
        + "</command><command_result>TRUE</command_result><current_dir>/home</current_dir>"
          "<result_count>1</result_count>"
        + blocks;
}

// windowBits picks zlib's framing: 16 + MAX_WBITS writes a gzip stream, MAX_WBITS a zlib-wrapped
// one and a negative value raw deflate, which the rows use to cover both forms a "deflate" header
// may carry.
QByteArray compress(const QByteArray& data, int windowBits)
{
    z_stream stream {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound plus slack so a single Z_FINISH call can write all the output; the
    // buffer is then cut to total_out.
    QByteArray out(int(deflateBound(&stream, data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Members are built in declaration order, so the responder exists before its URL is read and the
// target before the client takes its address.
struct Session
{
    CannedResponder responder;
    RecordingTarget target;
    PlumoClient client { &target };

    explicit Session(CannedResponder::Transport transport = CannedResponder::Transport::Http)
        : responder(transport)
    {
        target.account.url = responder.url();
        target.account.user = QStringLiteral("u");
        target.account.password = QStringLiteral("p");
    }
};

} // namespace

class PlumoClientCannedTest : public QObject
{
    Q_OBJECT

private slots:
    void readsEncodedReplies_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("directory");
        const auto headers = [](const QByteArray& encoding) {
            return QList<QPair<QByteArray, QByteArray>> { { "Content-Encoding", encoding } };
        };
        QTest::newRow("plain") << CannedResponder::response(kConnReply) << "/home";
        QTest::newRow("gzip") << CannedResponder::response(compress(kConnReply, 16 + MAX_WBITS), headers("gzip"))
                              << "/home";
        QTest::newRow("deflate") << CannedResponder::response(compress(kConnReply, MAX_WBITS), headers("deflate"))
                                 << "/home";
        QTest::newRow("raw deflate") << CannedResponder::response(compress(kConnReply, -MAX_WBITS), headers("deflate"))
                                     << "/home";
        const QByteArray japanese = QByteArray(kConnReply).replace("/home", "/\x93\xfa\x96\x7b");
        QTest::newRow("Shift_JIS") << CannedResponder::response(japanese,
                                                                { { "Content-Type", "text/html; charset=Shift_JIS" } })
                                   << QStringLiteral("/日本");
        const QByteArray euc = QByteArray(kConnReply).replace("/home", "/\xc6\xfc\xcb\xdc");
        QTest::newRow("EUC-JP") << CannedResponder::response(euc, { { "Content-Type", "text/html; charset=EUC-JP" } })
                                << QStringLiteral("/日本");
        // A 500 status with a valid protocol body still connects: the row expects the same
        // directory as the plain reply.
        QTest::newRow("error status with a good body") << CannedResponder::response(kConnReply, {}, 500) << "/home";
    }
    void readsEncodedReplies()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, directory);
        Session session;
        session.responder.script({ answer });
        QVERIFY(session.client.connect(true));
        QVERIFY(session.client.isConnect());
        QVERIFY(session.client.commandResult());
        QCOMPARE(session.target.directories, QStringList { directory });
        // The single block with one line gives three recorded events, the last being the block's
        // end.
        QCOMPARE(session.target.events.size(), 3);
        QCOMPARE(session.target.events.last(), QStringLiteral("end"));
    }

    void firstConnectSendsExactRequest()
    {
        Session session;
        session.responder.script({ CannedResponder::response(kConnReply) });
        QVERIFY(session.client.connect(true));
        // value(0) gives an empty array when no request was recorded, so the checks fail instead
        // of reading past the list.
        const QByteArray request = session.responder.requests().value(0);
        QVERIFY(request.startsWith("POST /plumoxa HTTP/1.1\r\n"));
        // The body is form-encoded with the command last; dir=~ is the directory the client starts
        // from, as disconnectSendsNothing also shows.
        QVERIFY(request.endsWith("\r\n\r\nuser=u&password=p&dir=~&cmd=CONN"));
        // Only the head is lowercased so header names compare without case; the expected values
        // are written in lower case to match.
        const QByteArray headers = request.left(request.indexOf("\r\n\r\n")).toLower();
        qsizetype previous = -1;
        for (const char* name : { "accept:", "accept-charset:", "accept-encoding: gzip,deflate",
                                  "accept-language:", "content-type: application/x-www-form-urlencoded",
                                  "referer:", "user-agent: plumoxa/0.1" }) {
            // Each name is searched after "\r\n" so it must start a header line; a missing header
            // gives -1, which is never greater than previous, so absence fails just as wrong order
            // does.
            const qsizetype at = headers.indexOf(QByteArray(QByteArray("\r\n") + name));
            QVERIFY2(at > previous, name);
            previous = at;
        }
    }

    void failedTransfersDisconnectOnce_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("reply never comes") << CannedResponder::kHang;
        QTest::newRow("connection closed") << CannedResponder::kClose;
        QTest::newRow("HTTP error page") << CannedResponder::response("<html>Internal error</html>", {}, 500);
        QTest::newRow("broken gzip") << CannedResponder::response("not gzip at all",
                                                                  { { "Content-Encoding", "gzip" } });
        QTest::newRow("login refused") << CannedResponder::response("<login_result>FALSE</login_result>");
    }
    void failedTransfersDisconnectOnce()
    {
        QFETCH(QByteArray, answer);
        Session session;
        // A 1-second time-out keeps the hanging row short.
        session.target.account.timeout = 1;
        // The first answer serves connect, the second the list that must fail.
        session.responder.script({ CannedResponder::response(kConnReply), answer });
        QVERIFY(session.client.connect(true));
        QVERIFY(!session.client.list(QStringLiteral("/home")));
        QVERIFY(!session.client.isConnect());
        // The notice is queued to this thread, never delivered while the command runs.
        QCOMPARE(session.target.disconnects, 0);
        QTRY_COMPARE(session.target.disconnects, 1);
        // Letting the event loop run once more shows that no second notice was queued.
        QTest::qWait(0);
        QCOMPARE(session.target.disconnects, 1);
        // Disconnected now: the next command sends nothing.
        const auto sent = session.responder.requests().size();
        QVERIFY(!session.client.list(QStringLiteral("/home")));
        QCOMPARE(session.responder.requests().size(), sent);
    }

    void oversizedReplyFailsTheCommand()
    {
        Session session;
        // 4096 bytes is far below the reply, which gains 8192 spaces before its line, so connect
        // fails with nothing handed on and a disconnect notice.
        session.client.setReplyLimit(4096);
        QByteArray huge = kConnReply;
        huge.replace("<path>", QByteArray(QByteArray(8192, ' ') + "<path>"));
        session.responder.script({ CannedResponder::response(huge) });
        QVERIFY(!session.client.connect(true));
        QVERIFY(session.target.events.isEmpty());
        QTRY_COMPARE(session.target.disconnects, 1);
    }

    // Lines arrive while the reply does; a reply that fails after some of them (cut short, or
    // over the size limit) has them taken back, and one whose characters are split between the
    // pieces reads them whole.
    void listingsArriveAsTheReplyDoes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qsizetype>("pieceSize");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("lastLine");
        QByteArray lines;
        // Two hundred lines make the listing span many 4096-byte pieces, so some lines are handed
        // on before a later failure.
        for (int i = 0; i < 200; ++i)
            lines += "<path>-rw-r--r-- 1 u g 3 Jan  1  2020 f" + QByteArray::number(i) + ".txt</path>\n";
        const QByteArray list = reply("LIST", "<list path=\"/home\">" + lines + "</list>");
        const QByteArray answer = CannedResponder::response(list);
        QTest::newRow("whole, in pieces") << answer << qsizetype(4096) << PlumoClient::kDefaultReplyLimit << true
                                          << "-rw-r--r-- 1 u g 3 Jan  1  2020 f199.txt";
        // Dropping the last 100 bytes of the HTTP response cuts the body inside the listing,
        // before its announced length.
        QTest::newRow("cut short mid-listing")
            << answer.chopped(100) << qsizetype(4096) << PlumoClient::kDefaultReplyLimit << false << "";
        // Half the body's size lets some lines arrive before the limit is passed.
        QTest::newRow("over the size limit after some lines")
            << answer << qsizetype(4096) << qint64(list.size() / 2) << false << "";
        const QByteArray japanese = reply("LIST",
                                          "<list path=\"/home\"><path>-rw-r--r-- 1 u g 3 Jan  1  2020 "
                                          "\x93\xfa\x96\x7b.txt</path></list>");
        // Three-byte pieces split the multi-byte characters of the name between pieces.
        QTest::newRow("Shift_JIS characters split between pieces")
            << CannedResponder::response(japanese, { { "Content-Type", "text/html; charset=Shift_JIS" } })
            << qsizetype(3) << PlumoClient::kDefaultReplyLimit << true
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan  1  2020 日本.txt");
    }
    void listingsArriveAsTheReplyDoes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qsizetype, pieceSize);
        QFETCH(qint64, limit);
        QFETCH(bool, done);
        QFETCH(QString, lastLine);
        Session session;
        session.target.account.timeout = 5;
        // kConnReply answers connect at once; the listing then comes in pieces of pieceSize bytes,
        // with a pause set by the last argument between them.
        session.responder.script(
            { CannedResponder::response(kConnReply), CannedResponder::trickled(answer, pieceSize, 1) });
        QVERIFY(session.client.connect(true));
        // Events from connect are cleared so that only the listing's events are checked.
        session.target.events.clear();
        session.client.setReplyLimit(limit);
        QCOMPARE(session.client.list(QStringLiteral("/home")), done);
        // A failed reply leaves no events: the lines it had handed on were taken back.
        QCOMPARE(session.target.events.isEmpty(), !done);
        // value gives an empty string when there are no events, matching the rows that expect no
        // last line; the "line:" prefix is stripped before comparing.
        QCOMPARE(session.target.events.value(session.target.events.size() - 1).remove(QStringLiteral("line:")),
                 lastLine);
        // The failed replies had lines handed on before they failed.
        QCOMPARE(session.target.discards, done ? 0 : 1);
    }

    void commandFailureKeepsSession()
    {
        Session session;
        session.responder.script({ CannedResponder::response(kConnReply),
                                   CannedResponder::response("<login_result>TRUE</login_result><command>RM</command>"
                                                             "<command_result>FALSE</command_result>") });
        QVERIFY(session.client.connect(true));
        QVERIFY(!session.client.rm(QStringLiteral("a.txt")));
        QVERIFY(!session.client.commandResult());
        QVERIFY(session.client.isConnect());
        // Running the event loop once gives any queued disconnect notice the chance to arrive;
        // none must.
        QTest::qWait(0);
        QCOMPARE(session.target.disconnects, 0);
    }

    void connectWhoseCommandFailsStaysDisconnectedWithoutNotice()
    {
        Session session;
        session.responder.script({ CannedResponder::response(
            "<login_result>TRUE</login_result><command>CONN</command><command_result>FALSE</command_result>") });
        // A CONN whose command fails leaves the client disconnected, yet it was never connected,
        // so no notice is sent.
        QVERIFY(!session.client.connect(true));
        QVERIFY(!session.client.isConnect());
        QTest::qWait(0);
        QCOMPARE(session.target.disconnects, 0);
    }

    // A failed command says why, in words a person can act on.
    void failuresSayWhy_data()
    {
        // The transport is stored as an int and cast back to CannedResponder::Transport in
        // failuresSayWhy.
        QTest::addColumn<int>("transport");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("why"); // a part of lastFailure
        const QByteArray list = "<login_result>TRUE</login_result><command>LIST</command>"
                                "<command_result>TRUE</command_result><current_dir>/home</current_dir>"
                                "<result_count>1</result_count><list path=\"/home\"><path>x</path></list>";
        const int http = int(CannedResponder::Transport::Http);
        // The "1 s" in the expected text follows from the 1-second time-out failuresSayWhy sets.
        QTest::newRow("a reply that never comes") << http << CannedResponder::kHang << "no answer within 1 s";
        QTest::newRow("a connection closed without an answer")
            << http << CannedResponder::kClose << "the server closed the connection";
        QTest::newRow("an HTTP error page")
            << http << CannedResponder::response("<html>oops</html>", {}, 500) << "HTTP 500 Canned";
        QTest::newRow("a page that is not the protocol's")
            << http << CannedResponder::response("<html>hello</html>")
            << "the reply is not the protocol's (HTTP 200, text/html; charset=utf-8)";
        QTest::newRow("refused credentials") << http << CannedResponder::response("<login_result>FALSE</login_result>")
                                             << "the server refused the user name or password";
        // A command the server refuses without a reason leaves lastFailure empty.
        QTest::newRow("a command the server refused")
            << http
            << CannedResponder::response("<login_result>TRUE</login_result><command>LIST</command>"
                                         "<command_result>FALSE</command_result>")
            << "";
        // The last 10 bytes of the body are dropped, so for a body of N bytes the message must
        // read "after N-10 of N bytes".
        QTest::newRow("a body cut short")
            << http << CannedResponder::response(list).chopped(10)
            << QString("the reply was cut short after %1 of %2 bytes").arg(list.size() - 10).arg(list.size());
        // "trickle" is a marker, not expected text: failuresSayWhy scripts a slow body for it and
        // puts the real expected text in its place.
        QTest::newRow("a reply that stops coming") << http << CannedResponder::response(list) << "trickle";
        QTest::newRow("damaged compression")
            << http << CannedResponder::response("not gzip at all", { { "Content-Encoding", "gzip" } })
            << "the reply's compressed content is damaged";
        // The responder's certificate is not signed by a known authority; the failure must show a
        // SHA256 fingerprint.
        QTest::newRow("a certificate nobody signed")
            << int(CannedResponder::Transport::Https) << CannedResponder::response(kConnReply) << "SHA256:";
        QTest::newRow("success") << http << CannedResponder::response(list) << "";
    }
    void failuresSayWhy()
    {
        QFETCH(int, transport);
        QFETCH(QByteArray, answer);
        QFETCH(QString, why);
        const bool tls = transport == int(CannedResponder::Transport::Https);
        Session session { CannedResponder::Transport(transport) };
        session.target.account.timeout = 1;
        if (why == u"trickle") {
            // The head comes at once, the body more slowly than the time-out allows.
            session.responder.script(
                { CannedResponder::response(kConnReply), CannedResponder::trickled(answer, answer.size() - 8, 2500) });
            why = QStringLiteral("the reply stopped coming for 1 s");
            QVERIFY(session.client.connect(true));
            session.client.list(QStringLiteral("/home"));
        } else if (tls) {
            // Over TLS the connect itself fails, so only that one answer is scripted.
            session.responder.script({ answer });
            QVERIFY(!session.client.connect(true));
        } else {
            session.responder.script({ CannedResponder::response(kConnReply), answer });
            QVERIFY(session.client.connect(true));
            // A successful connect must leave no failure text behind before the list runs.
            QCOMPARE(session.client.lastFailure(), QString());
            session.client.list(QStringLiteral("/home"));
        }
        if (why.isEmpty())
            QCOMPARE(session.client.lastFailure(), QString());
        else
            QVERIFY2(session.client.lastFailure().contains(why), qPrintable(session.client.lastFailure()));
    }

    // The reason a server adds to a failed reply: ours (translated) for the codes we know, the
    // server's own words otherwise; a login the host could not check because it dropped a body
    // over its size limit fails the command, not the session.
    void serverReasons_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("connected");
        // The failure element follows the command result directly after a line feed, which is the
        // place where a server's reason is read.
        const auto failed = [](const char* login, const QByteArray& failure) -> QByteArray {
            return "<login_result>" + QByteArray(login)
                + "</login_result>\n<command>RMD</command>\n"
                  "<command_result>FALSE</command_result>\n"
                + failure + "\n";
        };
        QTest::newRow("not empty") << failed("TRUE", "<failure code=\"not_empty\">Directory not empty</failure>")
                                   << "not empty" << true;
        QTest::newRow("not found") << failed("TRUE", "<failure code=\"not_found\">No such file</failure>")
                                   << "no such file or directory" << true;
        // The quota code is unknown, so the server's own words are shown with their entities
        // decoded.
        QTest::newRow("a code of a newer server, its words escaped")
            << failed("TRUE", "<failure code=\"quota\">over &quot;quota&quot; &lt;5 GB&gt; &amp; more</failure>")
            << "over \"quota\" <5 GB> & more" << true;
        // 2097152 bytes is exactly 2 MiB; the tag is in capitals and the setting name goes into
        // the text.
        QTest::newRow("over the host's limit") << failed(
            "TRUE", "<FAILURE code=\"too_large\" limit=\"2097152\" setting=\"upload_max_filesize\">too big</FAILURE>")
                                               << "the host accepts uploads up to 2 MiB (upload_max_filesize)" << true;
        // 8323072 bytes over 1048576 is 7.9375, shown as 7.9 MiB; although the login reads FALSE,
        // the row expects the session to stay connected.
        QTest::newRow("a body the host dropped, login unchecked")
            << failed("FALSE", "<failure code=\"too_large\" limit=\"8323072\" setting=\"post_max_size\">x</failure>")
            << "the host accepts uploads up to 7.9 MiB (post_max_size)" << true;
        // The login code with a FALSE login is a real refusal and ends the session.
        QTest::newRow("refused login") << failed("FALSE", "<failure code=\"login\">wrong password</failure>")
                                       << "the server refused the user name or password" << false;
        QTest::newRow("old server: nothing added") << failed("TRUE", "") << "" << true;
        // Only directly after the command result: text further on is somebody else's.
        QTest::newRow("not directly after the result")
            << failed("TRUE", "<x/><failure code=\"not_empty\">n</failure>") << "" << true;
    }
    void serverReasons()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, why);
        QFETCH(bool, connected);
        Session session;
        // The failing answer is scripted twice: once for rmd and once for the retr that follows.
        session.responder.script({ CannedResponder::response(kConnReply), CannedResponder::response(answer),
                                   CannedResponder::response(answer) });
        QVERIFY(session.client.connect(true));
        QVERIFY(!session.client.rmd(QStringLiteral("photos")));
        QCOMPARE(session.client.lastFailure(), why);
        QCOMPARE(session.client.isConnect(), connected);
        // A refused login ended the session, so there is no retr to try.
        if (!connected)
            return;
        // A download reads its reply as it streams: the same reason comes through.
        QByteArray content;
        QVERIFY(!session.client.retr(QStringLiteral("photos"), content));
        QCOMPARE(session.client.lastFailure(), why);
        QVERIFY(content.isEmpty());
    }

    // A login's reply names the largest upload; a larger file is refused before it is sent,
    // naming both sizes, and one within the limit goes.
    void uploadLimitIsHeldBeforeSending()
    {
        Session session;
        QByteArray conn = kConnReply;
        // The upload limit goes in just before current_dir, as a login reply may carry it.
        conn.insert(conn.indexOf("<current_dir>"),
                    "\n<upload_limit setting=\"upload_max_filesize\">2097152</upload_limit>\n");
        const QByteArray stored = "<login_result>TRUE</login_result><command>STOR</command>"
                                  "<command_result>TRUE</command_result><current_dir>/home</current_dir>";
        session.responder.script({ CannedResponder::response(conn), CannedResponder::response(stored) });
        QVERIFY(session.client.connect(true));
        QVERIFY(session.client.uploadLimit());
        QCOMPARE(session.client.uploadLimit()->bytes, 2097152);
        // 5,000,000 bytes over 1048576 is about 4.77, shown as 4.8 MiB beside the 2 MiB limit.
        QVERIFY(!session.client.stor(QStringLiteral("five.bin"), QByteArray(5 * 1000 * 1000, 'x')));
        QCOMPARE(session.client.lastFailure(),
                 QStringLiteral("the file is 4.8 MiB; the host accepts uploads up to 2 MiB (upload_max_filesize)"));
        QVERIFY(session.client.isConnect());
        // Only the CONN request was sent: the oversized file was refused before any upload.
        QCOMPARE(session.responder.requests().size(), 1);
        // A file of exactly 2097152 bytes equals the limit and is sent.
        QVERIFY(session.client.stor(QStringLiteral("two.bin"), QByteArray(2097152, 'x')));
        QCOMPARE(session.responder.requests().size(), 2);
    }

    void connectionRefused()
    {
        RecordingTarget target;
        {
            // The responder is destroyed at the end of this scope, so its URL points at a port
            // nobody listens on.
            CannedResponder closed;
            target.account.url = closed.url();
        }
        PlumoClient client(&target);
        QVERIFY(!client.connect(true));
        QVERIFY(!client.isConnect());
        QCOMPARE(client.lastFailure(), QStringLiteral("connection refused"));
        QTRY_COMPARE(target.disconnects, 1);
    }

    void unusableUrlSendsNothing()
    {
        RecordingTarget target;
        // A URL that cannot be used fails before anything is sent, and with no session to end no
        // notice comes.
        target.account.url = QStringLiteral("not a url");
        PlumoClient client(&target);
        QVERIFY(!client.connect(true));
        QTest::qWait(0);
        QCOMPARE(target.disconnects, 0);
    }

    void followsRedirect()
    {
        Session session;
        session.responder.script(
            { CannedResponder::response("", { { "Location", session.responder.url("/moved").toUtf8() } }, 307),
              CannedResponder::response(kConnReply) });
        QVERIFY(session.client.connect(true));
        QCOMPARE(session.responder.requests().size(), 2);
        QVERIFY(session.responder.requests().at(1).startsWith("POST /moved "));
    }

    void untrustedCertificateFails()
    {
        Session session(CannedResponder::Transport::Https);
        QVERIFY(session.responder.isListening());
        session.responder.script({ CannedResponder::response(kConnReply) });
        QVERIFY(!session.client.connect(true));
        QTRY_COMPARE(session.target.disconnects, 1);
        // Nothing was listed: connect failed before any directory reached the target.
        QVERIFY(session.target.directories.isEmpty());
    }

    // An IPv6 address is sent in brackets in the Host header, as the URL writes it.
    void hostHeaderOfAnIpv6Address()
    {
        Session session(CannedResponder::Transport::Http6);
        QVERIFY(session.responder.isListening());
        session.responder.script({ CannedResponder::response(kConnReply) });
        QVERIFY(session.client.connect(true));
        const QByteArray request = session.responder.requests().value(0);
        const QUrl url(session.responder.url());
        // The port is read back from the responder's URL, since the responder picks it.
        const QByteArray host = "\r\nHost: [::1]:" + QByteArray::number(url.port()) + "\r\n";
        QVERIFY2(request.contains(host), request.constData());
    }

    // A body whose announced length (or last chunk) arrived is whole: a closing tag missing in
    // it is read by the scanning rules. Only a body cut short is refused as a cut reply, and one
    // that ends with the connection cannot tell a missing tag from a cut.
    void repliesWholeOrCutShort_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QByteArray>("content");
        // open lacks the </list> end tag that whole has.
        const QByteArray open = reply("LIST", "<list path=\"/home\"><path>one</path><path>two</path>");
        const QByteArray whole = reply("LIST", "<list path=\"/home\"><path>one</path><path>two</path></list>");
        const QByteArray retr = reply("RETR", "<retr>Zm9vYmFy\n</retr>");
        const QByteArray retrNoLineFeed = reply("RETR", "<retr>Zm9vYmFy</retr>");
        // retrOpen has no </retr>, so its block runs to the end of the reply.
        const QByteArray retrOpen = reply("RETR", "<retr>Zm9vYmFy");
        QTest::newRow("list without its end tag, length announced")
            << QByteArray("LIST") << CannedResponder::response(open) << true << "one|two" << QByteArray();
        QTest::newRow("list without its end tag, chunked")
            << QByteArray("LIST") << chunkedResponse(open) << true << "one|two" << QByteArray();
        // With neither a length nor chunks, a body that ends with the connection may have been
        // cut, so the list fails.
        QTest::newRow("list without its end tag, ending with the connection")
            << QByteArray("LIST") << CannedResponder::unframedResponse(open) << false << "" << QByteArray();
        QTest::newRow("list cut short before its announced length")
            << QByteArray("LIST") << CannedResponder::response(whole).chopped(12) << false << "" << QByteArray();
        // Without a line feed before </retr> the download succeeds but adds no bytes.
        QTest::newRow("retr without the line feed before its end tag, length announced: no bytes")
            << QByteArray("RETR") << CannedResponder::response(retrNoLineFeed) << true << "" << QByteArray();
        QTest::newRow("retr block running to the end of a whole reply")
            << QByteArray("RETR") << CannedResponder::response(retrOpen) << true << "" << QByteArray("foobar");
        QTest::newRow("retr without its end tag, chunked")
            << QByteArray("RETR") << chunkedResponse(retrOpen) << true << "" << QByteArray("foobar");
        QTest::newRow("retr without its end tag, ending with the connection")
            << QByteArray("RETR") << CannedResponder::unframedResponse(retrOpen) << false << "" << QByteArray();
        // Dropping the last 14 bytes of the response cuts the body inside the retr block.
        QTest::newRow("retr cut short inside its block")
            << QByteArray("RETR") << CannedResponder::response(retr).chopped(14) << false << "" << QByteArray();
    }
    void repliesWholeOrCutShort()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        QFETCH(bool, done);
        QFETCH(QString, lines);
        QFETCH(QByteArray, content);
        Session session;
        session.target.account.timeout = 5;
        session.responder.script({ CannedResponder::response(kConnReply), answer });
        QVERIFY(session.client.connect(true));
        session.target.events.clear();
        // The "kept:" prefix shows that retr appends to the array and never replaces what was
        // there.
        QByteArray received("kept:");
        const bool result = command == "RETR" ? session.client.retr(QStringLiteral("f"), received)
                                              : session.client.list(QStringLiteral("/home"));
        QCOMPARE(result, done);
        // A cut reply fails the login test and ends the session.
        QCOMPARE(session.client.isConnect(), done);
        QCOMPARE(received, "kept:" + content);
        // Only line events are compared, their prefix removed and joined with '|', as in
        // "one|two".
        QCOMPARE(session.target.events.filter(QStringLiteral("line:")).join(u'|').remove(QStringLiteral("line:")),
                 lines);
    }

    void disconnectSendsNothing()
    {
        Session session;
        session.responder.script({ CannedResponder::response(kConnReply) });
        QVERIFY(session.client.connect(true));
        session.client.setCurrentDirectory(QStringLiteral("/home"));
        // connect(false) ends the session without a request and resets the directory to "~".
        QVERIFY(session.client.connect(false));
        QVERIFY(session.client.commandResult());
        QCOMPARE(session.client.currentDirectory(), QStringLiteral("~"));
        // Disconnected, the list is refused and the responder still has only the CONN request.
        QVERIFY(!session.client.list(QStringLiteral("/")));
        QCOMPARE(session.responder.requests().size(), 1);
    }

    // While one caller's command waits for its reply, a second caller is refused at once: it
    // sends nothing and changes nothing of the command under way, which ends as it would alone.
    void aSecondCallerIsRefusedWhileACommandRuns()
    {
#ifdef PLUMOXA_CHECK_THREADS
        QSKIP("a second caller stops the program in builds that check threads");
#endif
        Session session;
        const QByteArray list = "<login_result>TRUE</login_result><command>LIST</command>"
                                "<command_result>TRUE</command_result><current_dir>/home</current_dir>"
                                "<result_count>1</result_count><list path=\"/home\">"
                                "<path>-rw-r--r-- 1 u g 3 Jan  1  2020 b.txt</path></list>";
        // 64-byte pieces with a pause of 300 between them keep the list waiting long enough for
        // the second caller to try.
        session.responder.script({ CannedResponder::response(kConnReply),
                                   CannedResponder::trickled(CannedResponder::response(list), 64, 300) });
        QVERIFY(session.client.connect(true));
        // Both flags are written by the other thread and read here, so they are atomic.
        std::atomic<bool> listed = false;
        std::atomic<bool> finished = false;
        std::thread first([&] {
            listed = session.client.list(QStringLiteral("/home"));
            finished = true;
        });
        // Waiting for the second request ensures the list is under way before the other calls are
        // made.
        QTRY_COMPARE(session.responder.requests().size(), 2);
        QVERIFY(!finished);
        // Each call from this thread is refused at once while the list runs, and none adds a
        // request.
        QVERIFY(!session.client.mkd(QStringLiteral("x")));
        QVERIFY(!session.client.list(QStringLiteral("/elsewhere")));
        QVERIFY(!session.client.connect(false));
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        first.join();
        // The refused list to /elsewhere and the refused disconnect changed nothing: the directory
        // is the one the running list set, and the session is still up.
        QCOMPARE(session.client.currentDirectory(), QStringLiteral("/home"));
        QVERIFY(listed);
        QVERIFY(session.client.isConnect());
        QCOMPARE(session.responder.requests().size(), 2);
        QVERIFY(session.target.events.contains(QStringLiteral("line:-rw-r--r-- 1 u g 3 Jan  1  2020 b.txt")));
    }

    void retrAppendsOnlyDuringItsCommand()
    {
        Session session;
        const QByteArray retr = "<login_result>TRUE</login_result><command>RETR</command>"
                                "<command_result>TRUE</command_result><current_dir>/</current_dir>"
                                "<result_count>1</result_count><retr>YmFy\n</retr>";
        session.responder.script({ CannedResponder::response(kConnReply), CannedResponder::response(retr),
                                   CannedResponder::response(retr) });
        QVERIFY(session.client.connect(true));
        QByteArray content("foo");
        // The block is appended after the existing "foo", giving "foobar".
        QVERIFY(session.client.retr(QStringLiteral("b"), content));
        QCOMPARE(content, QByteArray("foobar"));
        QVERIFY(session.client.list(QStringLiteral("/")));
        // The later list must not add anything to the array that retr filled.
        QCOMPARE(content, QByteArray("foobar"));
    }
};

PLUMOXA_TEST(PlumoClientCannedTest);
#include "PlumoClientCannedTest.moc"
