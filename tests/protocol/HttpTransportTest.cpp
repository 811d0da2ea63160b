/*
 * Tests the client's HTTP/1.1 transport end to end over real sockets, against a CannedResponder
 * scripted with the exact bytes each case needs. The file-local helpers build raw responses,
 * pattern bodies and form POSTs, and read the bodies and headers back out of the requests the
 * responder recorded. Each test runs one or more exchanges through the `exchange` helper, which
 * collects the statuses, body pieces and failure text into an `Outcome`. Data-driven slots pair a
 * `_data` table with a body that fetches its columns. TrustedCertificate and FullListener set up
 * the HTTPS and unreachable-port cases and undo that setup when they go out of scope.
 */
#include "protocol/HttpTransport.h"
#include "support/CannedResponder.h"
#include "support/TestRegistry.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

using Answer = CannedResponder::Answer;
// Registers the responder's answer type with Qt's meta-type system so that it can be a QTest data
// column and be read back with QFETCH.
Q_DECLARE_METATYPE(CannedResponder::Answer)

namespace {

// The limit of every wait in a case that should not time out.
constexpr int kWaitMs = 10000;
// The largest head the transport reads (its lines without their line ends).
constexpr qsizetype kHeadLimit = 64 * 1024;

// A response written as it stands; kept alive unless headLines say otherwise.
QByteArray raw(int status, const QByteArray& headLines, const QByteArray& body = {})
{
    // The status line's reason phrase is always "Reason", so the tests can rely only on the
    // number. headLines must end each line with CRLF, because the blank line that closes the head
    // is added here.
    return "HTTP/1.1 " + QByteArray::number(status) + " Reason\r\n" + headLines + "\r\n" + body;
}

// A kept-alive response whose body's length is announced.
QByteArray sized(const QByteArray& body, int status = 200, const QByteArray& headLines = {})
{
    // Content-Length is appended after the caller's headLines, so a caller's extra headers come
    // first; for example, sized("hello") gives a head with "Content-Length: 5" and the body
    // "hello".
    return raw(status, headLines + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}

// A response whose header lines (without their line ends) add up to headerBytes, in lines of
// at most lineSize; its body ends with the connection.
QByteArray paddedHead(qsizetype headerBytes, qsizetype lineSize)
{
    // Each line counts its name and filler but not its CRLF: paddedHead(10, 1000) yields "X-Pad-0:
    // " (9 bytes) plus one 'a'. With 65536 bytes in lines of 1000 it writes 65 full lines and a
    // last line of 536.
    QByteArray lines;
    // n numbers the lines, so the names grow from 9 to 10 bytes at X-Pad-10; the filler shrinks by
    // the same amount and each line keeps its size.
    for (int n = 0; headerBytes > 0; ++n) {
        const QByteArray name = "X-Pad-" + QByteArray::number(n) + ": ";
        const qsizetype size = std::min(lineSize, headerBytes);
        lines += name + QByteArray(size - name.size(), 'a') + "\r\n";
        headerBytes -= size;
    }
    return raw(200, lines, "hello");
}

// Builds the bytes CannedResponder::patternByte gives for the absolute offsets from..from+size-1,
// so any slice of a streamed pattern body can be compared with it.
QByteArray pattern(qint64 from, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = CannedResponder::patternByte(from + i);
    return bytes;
}

// Takes everything after the first blank line, that is, the request body as the responder recorded
// it.
QByteArray bodyOf(const QByteArray& request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// The value of a request's header; null when it has none.
QByteArray headerOf(const QByteArray& request, const QByteArray& name)
{
    // Only the head is searched, and it is split on '\n', so each line keeps its '\r'. trimmed()
    // drops that '\r' and the space after the colon. Names match without regard to case.
    for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
        if (line.toLower().startsWith(QByteArray(name.toLower() + ':')))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

// Builds a form POST; tests pass an empty body when the payload is streamed through an upload
// device instead.
PlumoRequest post(const QString& url, const QByteArray& body = "user=u&cmd=LIST")
{
    PlumoRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
    request.body = body;
    return request;
}

// An upload body of pattern bytes made as it is read: a large one takes no memory.
class PatternDevice final : public QIODevice
{
public:
    // Opened Unbuffered so that pos() moves only as the transport actually reads, which keeps
    // every byte tied to its absolute offset.
    explicit PatternDevice(qint64 size)
        : m_size(size)
    {
        open(ReadOnly | Unbuffered);
    }
    // Reports the full length up front without reading anything; the tests expect the request's
    // Content-Length to equal this size.
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // pos() is still the offset before this read, so byte i of the piece is pattern byte
        // pos()+i. Once pos() reaches m_size, n is 0 and the read reports the end. Seeking back to
        // 0 replays the same bytes, which the 307/308 cases expect when a body is sent again.
        const qint64 n = std::min(maxSize, m_size - pos());
        for (qint64 i = 0; i < n; ++i)
            data[i] = CannedResponder::patternByte(pos() + i);
        return n;
    }
    // The device is read-only; writes are refused with -1.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
};

// What one exchange gave back.
struct Outcome
{
    HttpTransport::Reply reply;
    // After redirects this should hold only the final status, since the redirect tests expect
    // exactly { 200 }.
    QList<int> started; // the statuses handed to the start of a body
    QByteArray body;
    QString failure;
};

// Runs one exchange and collects everything it produced. timeoutMs defaults to kWaitMs; the
// timeout cases pass 1000.
Outcome exchange(HttpTransport& transport, const PlumoRequest& request, QIODevice* upload = nullptr,
                 int timeoutMs = kWaitMs)
{
    Outcome outcome;
    // The first callback records the status each time a body starts. The second appends each piece
    // and returns true so that reading goes on to the end.
    outcome.reply = transport.exchange(
        request, upload, timeoutMs, [&](const HttpTransport::Reply& reply) { outcome.started.append(reply.status); },
        [&](QByteArrayView piece) {
            outcome.body.append(piece);
            return true;
        },
        {});
    outcome.failure = transport.failure();
    return outcome;
}

// While it lives, the sockets opened trust a responder's self-signed certificate.
class TrustedCertificate
{
public:
    explicit TrustedCertificate(const QByteArray& pem)
        : m_saved(QSslConfiguration::defaultConfiguration())
    {
        // A copy of the saved default, so the responder's certificate is trusted alongside
        // whatever CAs the process already had.
        QSslConfiguration trusting = m_saved;
        trusting.addCaCertificates(QSslCertificate::fromData(pem));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    // Restores the process-wide default on scope exit, so later tests' sockets no longer trust the
    // certificate.
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    Q_DISABLE_COPY_MOVE(TrustedCertificate)

private:
    QSslConfiguration m_saved;
};

// A port on 127.0.0.1 that neither accepts nor refuses: its listener's queue is full (one
// connection that is never accepted), so the system drops every further attempt unanswered.
class FullListener
{
public:
    FullListener()
    {
        // The port is left zeroed so that bind picks a free port; getsockname then reads it back
        // into the same address.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* bound = reinterpret_cast<sockaddr*>(&address);
        // Backlog 0, plus the one connection from m_queued that is never accepted, fills the
        // queue. If any step fails, m_port stays 0 and url() names port 0.
        if (::bind(m_listener, bound, length) == 0 && ::listen(m_listener, 0) == 0
            && ::getsockname(m_listener, bound, &length) == 0 && ::connect(m_queued, bound, length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~FullListener()
    {
        ::close(m_queued);
        ::close(m_listener);
    }
    Q_DISABLE_COPY_MOVE(FullListener)

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/plumoxa").arg(m_port); }

private:
    // Both sockets are made by these initializers before the constructor body runs, and they are
    // closed in the destructor.
    int m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int m_queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 m_port = 0;
};

} // namespace

// The client's HTTP/1.1 transport against a responder that writes exactly the bytes each case
// needs, on real sockets: how replies are framed and read, redirects, kept connections, streamed
// uploads, reading no faster than the reader takes, and which wait timed out.
class HttpTransportTest : public QObject
{
    Q_OBJECT

private slots:
    // Each reply is read on a connection kept from an earlier exchange, as most are.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // what the reader was handed
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QString>("failure");
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
        // The chunk-size line "1117A" below is this length written in upper-case hex, so the chunk
        // arrives over several reads.
        const QByteArray large = pattern(0, 0x1117A);
        const QString cut = QStringLiteral("the reply was cut short");
        const QString notHttp = QStringLiteral("the reply is not HTTP");

        QTest::newRow("length announced") << sized("hello") << 200 << QByteArray("hello") << true << true << "";
        QTest::newRow("length announced, no body") << sized("") << 200 << QByteArray() << true << true << "";
        QTest::newRow("204, no body") << raw(204, "") << 204 << QByteArray() << true << true << "";
        QTest::newRow("chunks") << raw(200, chunked, "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n") << 200
                                << QByteArray("hello world") << true << true << "";
        QTest::newRow("chunk extensions and trailers")
            << raw(200, chunked,
                   "5;name=value\r\nhello\r\n6 ; a=\"b;c\"\r\n world\r\n0;last\r\nExpires: never\r\n"
                   "X-Digest: sha-256=abc\r\n\r\n")
            << 200 << QByteArray("hello world") << true << true << "";
        // The upper-case "A" checks that hex digits are parsed without regard to case.
        QTest::newRow("a chunk larger than a read, its size in upper-case hex")
            << raw(200, chunked, "1117A\r\n" + large + "\r\n0\r\n\r\n") << 200 << large << true << true << "";
        // With both headers present the body is read as chunks: five bytes arrive although
        // Content-Length says 3, and the exchange still counts as complete and framed.
        QTest::newRow("chunks beside a Content-Length: the chunks count")
            << raw(200, chunked + "Content-Length: 3\r\n", "5\r\nhello\r\n0\r\n\r\n") << 200 << QByteArray("hello")
            << true << true << "";
        // Interim 1xx responses are skipped; only the final status reaches the start callback, so
        // started holds just 201.
        QTest::newRow("100 Continue first") << "HTTP/1.1 100 Continue\r\n\r\n" + sized("hello", 201) << 201
                                            << QByteArray("hello") << true << true << "";
        QTest::newRow("103 Early Hints with its headers, then 100 Continue")
            << "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
                + sized("hello")
            << 200 << QByteArray("hello") << true << true << "";
        // complete but not framed: with no length and no chunks, the close of the connection is
        // the only end the reader has, so it cannot tell a full body from a cut one.
        QTest::newRow("no length, no chunks: the body ends with the connection")
            << raw(200, "", "hello") << 200 << QByteArray("hello") << true << false << "";
        QTest::newRow("HTTP/1.0 without a length")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << 200 << QByteArray("hello") << true << false << "";

        // chopped(4) drops "6789", so 6 of the announced 10 bytes arrive and the failure reports
        // both counts.
        QTest::newRow("cut short inside the body") << sized("0123456789").chopped(4) << 200 << QByteArray("012345")
                                                   << false << true << "the reply was cut short after 6 of 10 bytes";
        QTest::newRow("cut short right after the head")
            << raw(200, "Content-Length: 10\r\n") << 200 << QByteArray() << false << true
            << "the reply was cut short after 0 of 10 bytes";
        QTest::newRow("chunks cut inside a chunk")
            << raw(200, chunked, "a\r\nhello") << 200 << QByteArray("hello") << false << true << cut;
        QTest::newRow("chunks cut before the last one")
            << raw(200, chunked, "5\r\nhello\r\n") << 200 << QByteArray("hello") << false << true << cut;
        // A bad chunk size stops the read before any body is handed over, so the reader gets
        // nothing.
        QTest::newRow("a chunk size that is not hex")
            << raw(200, chunked, "zz\r\nhello\r\n0\r\n\r\n") << 200 << QByteArray() << false << true << cut;
        // The chunk announces 3 bytes; "hel" is delivered and the stray "lo" that follows is
        // reported as a cut reply.
        QTest::newRow("a chunk longer than its size")
            << raw(200, chunked, "3\r\nhello\r\n0\r\n\r\n") << 200 << QByteArray("hel") << false << true << cut;

        // A reply that is not HTTP never reaches the body, so the expected status is 0 and the
        // start callback must not fire.
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << 0 << QByteArray() << false << false
                                  << notHttp;
        QTest::newRow("a status that is not a number")
            << QByteArray("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n") << 0 << QByteArray() << false << false << notHttp;
        // No CRLF appears anywhere within the head limit, so the reply is rejected rather than
        // read without end.
        QTest::newRow("no line end within a head's size")
            << QByteArray(kHeadLimit + 100, 'x') << 0 << QByteArray() << false << false << notHttp;
        // Exactly at the limit the head is accepted; one byte more (the next row) is rejected.
        // Neither has a length, so framed is false.
        QTest::newRow("headers as large as a head may be")
            << paddedHead(kHeadLimit, 1000) << 200 << QByteArray("hello") << true << false << "";
        QTest::newRow("headers a byte larger")
            << paddedHead(kHeadLimit + 1, 1000) << 0 << QByteArray() << false << false << notHttp;
        QTest::newRow("one header line as large as a head may be")
            << paddedHead(kHeadLimit, kHeadLimit) << 200 << QByteArray("hello") << true << false << "";
        // A single line one byte under the limit sits just inside the boundary that the row below
        // crosses by a byte.
        QTest::newRow("one header line a byte smaller")
            << paddedHead(kHeadLimit - 1, kHeadLimit) << 200 << QByteArray("hello") << true << false << "";
        QTest::newRow("one header line a byte larger")
            << paddedHead(kHeadLimit + 1, kHeadLimit + 1) << 0 << QByteArray() << false << false << notHttp;
    }
    void replies()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, complete);
        QFETCH(bool, framed);
        QFETCH(QString, failure);
        CannedResponder responder;
        // The first answer is kept, so the case's answer is read on that same connection;
        // connectionsAccepted() == 1 checks this.
        responder.script({ CannedResponder::kept(sized("first")), answer });
        HttpTransport transport;
        QCOMPARE(exchange(transport, post(responder.url())).body, QByteArray("first"));
        const Outcome outcome = exchange(transport, post(responder.url()));
        QCOMPARE(responder.connectionsAccepted(), 1);
        QCOMPARE(outcome.failure, failure);
        QCOMPARE(outcome.reply.complete, complete);
        QCOMPARE(outcome.reply.framed, framed);
        QCOMPARE(outcome.reply.status, status);
        // The start callback fires once with the status, or not at all when the reply never got as
        // far as a status.
        QCOMPARE(outcome.started, status ? QList<int> { status } : QList<int>());
        QCOMPARE(outcome.body, body);
    }

    // 301, 302 and 303 turn the form into a GET without a body; 307 and 308 post it again,
    // a streamed body read anew. A redirect's own body is read past, so its connection is kept.
    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location"); // %1: the responder's scheme, host and port
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("301") << 301 << "%1/moved?x=1" << false << false << QByteArray("GET");
        QTest::newRow("302, a relative location") << 302 << "moved?x=1" << false << false << QByteArray("GET");
        QTest::newRow("303 on the kept connection") << 303 << "/moved?x=1" << false << true << QByteArray("GET");
        QTest::newRow("303 after a streamed upload") << 303 << "/moved?x=1" << true << false << QByteArray("GET");
        QTest::newRow("307") << 307 << "%1/moved?x=1" << false << false << QByteArray("POST");
        QTest::newRow("308 on the kept connection") << 308 << "/moved?x=1" << false << true << QByteArray("POST");
        QTest::newRow("307, a streamed upload") << 307 << "/moved?x=1" << true << false << QByteArray("POST");
        QTest::newRow("308, a streamed upload on the kept connection")
            << 308 << "/moved?x=1" << true << true << QByteArray("POST");
    }
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(bool, streamed);
        QFETCH(bool, kept);
        QFETCH(QByteArray, method);
        CannedResponder responder;
        // %1 becomes the responder's scheme, host and port, which turns the template into an
        // absolute location; rows without %1 test relative resolution.
        const QByteArray target = location.replace(QLatin1String("%1"), responder.url(QString())).toUtf8();
        // A kept redirect carries a chunked body that the transport must read past to reuse the
        // connection. Otherwise the redirect arrives as a plain response, and the follow-up is
        // expected on a second connection.
        const Answer redirect = kept
            ? CannedResponder::kept(
                raw(status, "Location: " + target + "\r\nTransfer-Encoding: chunked\r\n", "7\r\nis here\r\n0\r\n\r\n"))
            : Answer(CannedResponder::response("moved", { { "Location", target } }, status));
        responder.script({ redirect, sized("done") });
        HttpTransport transport;
        // Larger than the transport's pieces and than what it lets wait unsent.
        PatternDevice upload(300 * 1024 + 5);
        const Outcome outcome = exchange(transport, post(responder.url(), streamed ? QByteArray() : "user=u&cmd=LIST"),
                                         streamed ? &upload : nullptr);
        QCOMPARE(outcome.failure, QString());
        QVERIFY(outcome.reply.complete);
        QCOMPARE(outcome.started, QList<int> { 200 });
        QCOMPARE(outcome.body, QByteArray("done"));
        // One connection for kept redirects, two otherwise; this is also how the test tells that
        // the redirect body was drained.
        QCOMPARE(responder.connectionsAccepted(), kept ? 1 : 2);
        const QList<QByteArray> requests = responder.requests();
        QCOMPARE(requests.size(), 2);
        const QByteArray sent = streamed ? pattern(0, upload.size()) : QByteArray("user=u&cmd=LIST");
        QCOMPARE(bodyOf(requests.at(0)), sent);
        // On failure the message shows the first 60 bytes of the second request.
        QVERIFY2(requests.at(1).startsWith(QByteArray(method + " /moved?x=1 HTTP/1.1\r\n")),
                 requests.at(1).left(60).constData());
        // A GET after 301/302/303 must carry no body and neither entity header; a re-posted
        // 307/308 must repeat both the body and its headers.
        if (method == "GET") {
            QCOMPARE(bodyOf(requests.at(1)), QByteArray());
            QCOMPARE(headerOf(requests.at(1), "Content-Length"), QByteArray());
            QCOMPARE(headerOf(requests.at(1), "Content-Type"), QByteArray());
        } else {
            QCOMPARE(bodyOf(requests.at(1)), sent);
            QCOMPARE(headerOf(requests.at(1), "Content-Length"), QByteArray::number(sent.size()));
            QCOMPARE(headerOf(requests.at(1), "Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        }
    }

    void redirectLimit_data()
    {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<QString>("failure");
        QTest::newRow("50 are followed") << 50 << "";
        QTest::newRow("the 51st is refused") << 51 << "too many redirects";
    }
    void redirectLimit()
    {
        QFETCH(int, redirects);
        QFETCH(QString, failure);
        CannedResponder responder;
        // Every redirect is kept and points back at the same path; the final "done" follows after
        // them.
        QList<Answer> answers(redirects, CannedResponder::kept(sized("", 302, "Location: /again\r\n")));
        answers.append(CannedResponder::kept(sized("done")));
        responder.script(answers);
        HttpTransport transport;
        const Outcome outcome = exchange(transport, post(responder.url()));
        QCOMPARE(outcome.failure, failure);
        QCOMPARE(outcome.reply.complete, failure.isEmpty());
        QCOMPARE(outcome.body, failure.isEmpty() ? QByteArray("done") : QByteArray());
        // 51 requests either way: 50 redirects plus the final one, or 51 redirects of which the
        // last is refused without being followed.
        QCOMPARE(responder.requests().size(), 51);
    }

    // A redirect from HTTPS goes to HTTPS only: the form carries the password.
    void redirectsFromHttps_data()
    {
        QTest::addColumn<bool>("toHttp");
        QTest::newRow("to HTTPS: followed") << false;
        QTest::newRow("to HTTP: refused") << true;
    }
    void redirectsFromHttps()
    {
        QFETCH(bool, toHttp);
        CannedResponder secure(CannedResponder::Transport::Https);
        CannedResponder plain;
        QVERIFY(secure.isListening());
        const TrustedCertificate trust(secure.certificate());
        const QString target = toHttp ? plain.url(QStringLiteral("/moved")) : secure.url(QStringLiteral("/moved"));
        // The second scripted answer on the secure responder is used only when the redirect stays
        // on HTTPS.
        secure.script({ CannedResponder::response("moved", { { "Location", target.toUtf8() } }, 302),
                        CannedResponder::response("done") });
        plain.script({ CannedResponder::response("done") });
        HttpTransport transport;
        const Outcome outcome = exchange(transport, post(secure.url()));
        QCOMPARE(outcome.reply.complete, !toHttp);
        QCOMPARE(outcome.body, toHttp ? QByteArray() : QByteArray("done"));
        QCOMPARE(outcome.failure,
                 toHttp ? QStringLiteral("a redirect from HTTPS to %1 was refused").arg(target) : QString());
        QCOMPARE(secure.requests().size(), toHttp ? 1 : 2);
        // The plain responder must see nothing, even when the refused redirect pointed at it.
        QCOMPARE(plain.requests().size(), 0);
    }

    // The second of two exchanges, after the first left its connection as the case says: a
    // connection the server closed (or wrote to) while it sat idle is noticed before anything is
    // sent and the request goes on a new one; a request that reached the server is never sent
    // again, whatever became of its answer. The transport stays usable either way.
    void keptConnections_data()
    {
        QTest::addColumn<Answer>("first");
        QTest::addColumn<Answer>("second");
        QTest::addColumn<int>("connections");
        QTest::addColumn<QString>("failure");
        QTest::newRow("kept open: the next request goes on it")
            << CannedResponder::kept(sized("one")) << Answer(sized("two")) << 1 << "";
        QTest::newRow("closed by the server while idle") << Answer(sized("one")) << Answer(sized("two")) << 2 << "";
        // The 408 and its close arrive right after "one" on the idle connection; the transport
        // must notice them before sending, so the second request goes out on a new connection with
        // no failure.
        QTest::newRow("a 408 on the idle connection, then closed")
            << Answer(sized("one") + raw(408, "Connection: close\r\nContent-Length: 0\r\n")) << Answer(sized("two"))
            << 2 << "";
        QTest::newRow("Connection: close")
            << CannedResponder::kept(sized("one", 200, "Connection: close\r\n")) << Answer(sized("two")) << 2 << "";
        QTest::newRow("HTTP/1.0") << CannedResponder::kept("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\none")
                                  << Answer(sized("two")) << 2 << "";
        // Here the request did reach the server, so the transport reports the failure instead of
        // retrying; two requests in total shows that it was not re-sent.
        QTest::newRow("the request arrived, the server closed without answering")
            << CannedResponder::kept(sized("one")) << Answer(CannedResponder::kClose) << 1
            << "the server closed the connection";
        QTest::newRow("the request arrived, its answer was cut short")
            << CannedResponder::kept(sized("one")) << Answer(sized("two").chopped(1)) << 1
            << "the reply was cut short after 2 of 3 bytes";
    }
    void keptConnections()
    {
        QFETCH(Answer, first);
        QFETCH(Answer, second);
        QFETCH(int, connections);
        QFETCH(QString, failure);
        CannedResponder responder;
        responder.script({ first, second, CannedResponder::kept(sized("again")) });
        HttpTransport transport;
        QCOMPARE(exchange(transport, post(responder.url())).body, QByteArray("one"));
        // Waits until the responder has closed the first connection, so that the idle close has
        // already happened when the second request is sent.
        if (!first.keepOpen)
            QTRY_COMPARE(responder.connectionsClosed(), 1);
        const Outcome outcome = exchange(transport, post(responder.url()));
        QCOMPARE(outcome.failure, failure);
        QCOMPARE(outcome.reply.complete, failure.isEmpty());
        if (failure.isEmpty())
            QCOMPARE(outcome.body, QByteArray("two"));
        QCOMPARE(responder.requests().size(), 2);
        QCOMPARE(responder.connectionsAccepted(), connections);
        // The responder closes the connection after the second answer. A request sent while it
        // does could not be told from one the server lost, so the third waits for it.
        QTRY_COMPARE(responder.connectionsClosed(), connections);
        const Outcome next = exchange(transport, post(responder.url()));
        QCOMPARE(next.body, QByteArray("again"));
        QCOMPARE(responder.requests().size(), 3);
    }

    void streamedUploads_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("3 MiB and a bit") << qint64(3 * 1024 * 1024 + 17);
    }
    void streamedUploads()
    {
        QFETCH(qint64, size);
        CannedResponder responder;
        responder.script({ sized("stored") });
        HttpTransport transport;
        PatternDevice upload(size);
        const Outcome outcome = exchange(transport, post(responder.url(), QByteArray()), &upload);
        QCOMPARE(outcome.body, QByteArray("stored"));
        // value(0) yields an empty request if none was recorded, so a missing request fails the
        // comparisons below instead of reading out of range.
        const QByteArray request = responder.requests().value(0);
        QCOMPARE(headerOf(request, "Content-Length"), QByteArray::number(size));
        // QVERIFY rather than QCOMPARE avoids printing a multi-mebibyte body when it fails.
        QVERIFY(bodyOf(request) == pattern(0, size));
    }

    // A reader that takes each piece only once the responder can write no more, through a 64 MiB
    // body made as it is sent. What the responder got rid of beyond what the reader took sits in
    // the socket buffers between them: the system's (the responder sends through 64 KiB) and the
    // transport's (256 KiB). It stays within 1 MiB all the way: memory stays flat, where a
    // transport that read ahead would hold most of the body.
    void slowReaderKeepsMemoryFlat_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("HTTP") << int(CannedResponder::Transport::Http);
        QTest::newRow("HTTPS") << int(CannedResponder::Transport::Https);
    }
    void slowReaderKeepsMemoryFlat()
    {
        QFETCH(int, transport);
        // A 64 MiB body against a 1 MiB bound on how far the responder may get ahead of the
        // reader.
        constexpr qint64 kBody = 64 << 20;
        constexpr qint64 kBound = 1 << 20;
        CannedResponder responder { CannedResponder::Transport(transport) };
        QVERIFY(responder.isListening());
        std::optional<TrustedCertificate> trust;
        if (!responder.certificate().isEmpty())
            trust.emplace(responder.certificate());
        responder.script(
            { CannedResponder::patterned(raw(200, "Content-Length: " + QByteArray::number(kBody) + "\r\n"), kBody) });
        // Every run of the pattern starts within its first period.
        const QByteArray periods = pattern(0, 251 + 1024 * 1024);
        qint64 consumed = 0;
        qint64 mostAhead = 0;
        bool inOrder = true;
        bool stalled = true;
        HttpTransport client;
        const HttpTransport::Reply reply
            = client.exchange(post(responder.url()), nullptr, kWaitMs, {},
                              [&](QByteArrayView piece) {
                                  // A piece larger than the comparison window also counts as out
                                  // of order.
                                  inOrder = inOrder && piece.size() <= periods.size() - 251
                                      && piece == QByteArrayView(periods).sliced(consumed % 251, piece.size());
                                  consumed += piece.size();
                                  // Blocks until the responder can write no more and returns how
                                  // much it has written; a negative count is taken as a failed
                                  // wait.
                                  const qint64 written = responder.patternWrittenWhenStalled(kWaitMs);
                                  stalled = stalled && written >= 0;
                                  // written - consumed is what sits in buffers between the two
                                  // ends; its peak is checked against kBound.
                                  mostAhead = std::max(mostAhead, written - consumed);
                                  // Returning false stops the exchange at the first bad piece or
                                  // failed wait, rather than dragging through the rest of the 64
                                  // MiB.
                                  return inOrder && stalled;
                              },
                              {});
        QVERIFY(inOrder);
        QVERIFY(stalled);
        QCOMPARE(client.failure(), QString());
        QVERIFY(reply.complete);
        QCOMPARE(consumed, kBody);
        QVERIFY2(mostAhead < kBound, qPrintable(QStringLiteral("%1 bytes ahead of the reader").arg(mostAhead)));
    }

    // The failure names the wait that timed out and its limit.
    void timeouts_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("scheme"); // "full": a port whose listener takes no one
        QTest::addColumn<qint64>("upload");
        QTest::addColumn<QString>("failure");
        const QByteArray body(1000, 'b');
        const QByteArray framed = sized(body);
        const QByteArray unframed = raw(200, "", body);
        // "3e8" is 1000 in hex, the length of body, so the chunked reply carries the same 1000
        // bytes.
        const QByteArray chunks = raw(200, "Transfer-Encoding: chunked\r\n", "3e8\r\n" + body + "\r\n0\r\n\r\n");
        // The reply's bytes are sent only up to offset at, then nothing follows, which puts the
        // stall in the head, the body or the chunks depending on where at falls.
        const auto stalledAt
            = [](const QByteArray& bytes, qsizetype at) { return CannedResponder::trickled(bytes, at, 60000); };
        const QString stopped = QStringLiteral("the reply stopped coming for 1 s");
        // A default Answer is scripted where the responder is not meant to send a reply.
        QTest::newRow("connecting") << Answer() << "full" << qint64(0) << "no connection within 1 s";
        // The URL is switched to https on the plain responder, and the expected failure is the
        // handshake wait.
        QTest::newRow("the TLS handshake") << Answer() << "https" << qint64(0) << "no TLS handshake within 1 s";
        // A 256 MiB streamed upload cannot fit in the socket buffers, so the transport must wait
        // for the server to take more of the body.
        QTest::newRow("the request's body") << CannedResponder::stallAfterBody(0) << "http" << qint64(256 << 20)
                                            << "the server took no more of the request for 1 s";
        QTest::newRow("the first byte of the reply") << Answer() << "http" << qint64(0) << "no answer within 1 s";
        QTest::newRow("the rest of the head") << stalledAt(framed, 20) << "http" << qint64(0) << stopped;
        QTest::newRow("the body") << stalledAt(framed, framed.size() - 10) << "http" << qint64(0) << stopped;
        QTest::newRow("a body that ends with the connection")
            << stalledAt(unframed, unframed.size() - 10) << "http" << qint64(0) << stopped;
        QTest::newRow("chunks") << stalledAt(chunks, chunks.size() - 10) << "http" << qint64(0) << stopped;
    }
    void timeouts()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, scheme);
        QFETCH(qint64, upload);
        QFETCH(QString, failure);
        CannedResponder responder;
        responder.script({ answer });
        const FullListener full;
        // The "full" rows go to FullListener's port, where the connection attempt goes unanswered.
        QUrl url(scheme == u"full" ? full.url() : responder.url());
        if (scheme == u"https")
            url.setScheme(scheme);
        HttpTransport transport;
        PatternDevice body(upload);
        // The 1000 ms limit is what shows as "1 s" in each expected failure; a zero-size upload
        // passes no device.
        const Outcome outcome = exchange(transport, post(url.toString()), upload ? &body : nullptr, 1000);
        QVERIFY(!outcome.reply.complete);
        QCOMPARE(outcome.failure, failure);
    }
};

PLUMOXA_TEST(HttpTransportTest);
#include "HttpTransportTest.moc"
