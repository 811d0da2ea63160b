/*
 * A blocking HTTP/1.1 client over one kept TCP or TLS socket. exchange drives each request:
 * connectTo reuses the open connection when scheme, host and port match and it is still idle, and
 * otherwise opens a new one; sendRequest writes the head and body; readHead parses the status and
 * the few headers used; readBody hands the body in pieces to the caller's reader, framed by
 * chunks, by length or by the connection's end. Redirects loop back through the same steps. Each
 * failure goes through fail, which keeps the reason in m_failure, and the socket is closed
 * whenever the server asked for it or the connection's state after the reply is not known.
 */
#include "protocol/HttpTransport.h"

#include "protocol/CertificateFingerprint.h"
#include "protocol/ProtocolLog.h"
#include "protocol/ServerTrust.h"
#include "util/MyUtil.h"

#include <QIODevice>
#include <QSslSocket>

namespace {

// Caps the socket's read buffer: once it is full, the socket stops reading until bytes are taken,
// so a fast server cannot make it grow while the reader is slow.
constexpr qint64 kSocketBuffer = 256 * 1024; // what the connection may hold unread
// The largest piece read or written at a time; during an upload, four of them is the most left
// unsent before waiting.
constexpr qint64 kPiece = 64 * 1024;
// The most header bytes one response head may carry, line ends not counted.
constexpr qsizetype kHeadLimit = 64 * 1024;
constexpr qsizetype kLineLimit = kHeadLimit + 2; // one line of a head, with its CR LF
// exchange's loop runs for 0 through 50, so it makes the first request plus at most 50 redirected
// ones.
constexpr int kMaxRedirects = 50;

int defaultPort(const QString& scheme)
{
    return scheme == u"https" ? 443 : 80;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Rounds up to whole seconds: 1500 ms gives "2", 1000 gives "1", 0 gives "0".
QString seconds(int timeoutMs)
{
    return QString::number((timeoutMs + 999) / 1000);
}

// Why a certificate did not verify, in the user's words.
QString reasonOf(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return MyUtil::localized("self-signed");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return MyUtil::localized("unknown issuer");
    case QSslError::CertificateExpired:
        return MyUtil::localized("expired");
    case QSslError::CertificateNotYetValid:
        return MyUtil::localized("not yet valid");
    case QSslError::HostNameMismatch:
        return MyUtil::localized("name mismatch");
    default:
        return error.errorString();
    }
}

} // namespace

// Always returns false, so callers can write return fail(...). It clears m_timedOut; socketFailed
// sets it again after calling fail.
bool HttpTransport::fail(const QString& why)
{
    m_failure = why;
    m_timedOut = false;
    qCDebug(lcProtocol) << "exchange failed:" << why;
    return false;
}

// With no socket, the error counts as unknown and the reason is empty. Only a time-out sets
// m_timedOut, which keeps readBody's cutShort from replacing the wait's own message.
bool HttpTransport::socketFailed(const char* timeoutKey, int timeoutMs)
{
    switch (m_socket ? m_socket->error() : QAbstractSocket::UnknownSocketError) {
    case QAbstractSocket::SocketTimeoutError:
        fail(MyUtil::format(MyUtil::localized(timeoutKey), { seconds(timeoutMs) }));
        m_timedOut = true;
        return false;
    case QAbstractSocket::RemoteHostClosedError:
        return fail(MyUtil::localized("the server closed the connection"));
    default:
        return fail(m_socket ? m_socket->errorString() : QString());
    }
}

// What readHead gathers from a response head. contentLength stays -1 when no length was sent;
// close means the connection must not be reused; noBody marks 204 and 304.
struct HttpTransport::Head
{
    Reply reply;
    qint64 contentLength = -1;
    bool chunked = false;
    bool close = false;
    QByteArray location;
    bool noBody = false;
};

HttpTransport::HttpTransport() = default;

HttpTransport::~HttpTransport() = default;

// abort drops the connection at once, unsent bytes included; the reset then makes the next
// connectTo open a new socket.
void HttpTransport::close()
{
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
}

// Bytes already waiting before any request was sent would be read as the next reply, so they
// disqualify the connection.
bool HttpTransport::keptConnectionAlive()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0)
        return false;
    // Takes in what arrived while the connection sat idle without waiting: an end of stream (the
    // server's idle time-out) closes the socket; bytes no request asked for mean it is unusable.
    m_socket->waitForReadyRead(0);
    // Either the zero-length wait took in an end of stream, or stray bytes arrived; both rule out
    // reuse.
    return m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
}

bool HttpTransport::connectTo(const QUrl& url, int timeoutMs)
{
    const QString scheme = url.scheme();
    const QString host = url.host();
    const int port = url.port(defaultPort(scheme));
    // Reuse needs all three to match and the connection to still be idle; anything else closes it
    // and starts afresh.
    if (scheme == m_scheme && host == m_host && port == m_port && keptConnectionAlive())
        return true;
    if (m_socket)
        qCDebug(lcProtocol) << "the kept connection is closed; opening a new one";
    close();
    m_scheme = scheme;
    m_host = host;
    m_port = port;
    if (scheme == u"https") {
        auto socket = std::make_unique<QSslSocket>();
        socket->setReadBufferSize(kSocketBuffer);
        QSslSocket* handshake = socket.get();
        // A certificate that does not verify may still be one the user trusts for this host.
        QObject::connect(handshake, &QSslSocket::sslErrors, handshake, [this, handshake, host, port] {
            if (m_trust && m_trust->accepts(host, port, CertificateFingerprint::of(handshake->peerCertificate())))
                handshake->ignoreSslErrors();
        });
        socket->connectToHostEncrypted(host, quint16(port));
        if (!socket->waitForEncrypted(timeoutMs)) {
            const bool connected = socket->state() == QAbstractSocket::ConnectedState;
            // Not a time-out, and either the socket connected or the handshake reported errors:
            // the certificate was refused, so the user gets a question about it. Otherwise the
            // wait for the connection or for the handshake ran out.
            if (socket->error() != QAbstractSocket::SocketTimeoutError
                && (connected || !socket->sslHandshakeErrors().isEmpty())) {
                return tlsFailed(*socket, host, port);
            }
            // Kept long enough for socketFailed and connectFailed to read the socket's error, then
            // closed.
            m_socket = std::move(socket);
            // Connected, so the handshake is the wait that timed out.
            if (connected)
                socketFailed("no TLS handshake within %@ s", timeoutMs);
            else
                connectFailed(host, timeoutMs);
            close();
            return false;
        }
        m_socket = std::move(socket);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->setReadBufferSize(kSocketBuffer);
        m_socket->connectToHost(host, quint16(port));
        if (!m_socket->waitForConnected(timeoutMs)) {
            connectFailed(host, timeoutMs);
            close();
            return false;
        }
    }
    // Turns off Nagle's delay, so a small request head is not held back waiting for more bytes.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

// Builds the certificate question and stores it in m_untrusted for the caller to put to the user.
// Repeated reasons are merged, so two self-signed errors give one "self-signed". With no reasons
// or no certificate, the socket's own message is the failure.
bool HttpTransport::tlsFailed(const QSslSocket& socket, const QString& host, int port)
{
    const QSslCertificate certificate = socket.peerCertificate();
    QStringList reasons;
    for (const QSslError& error : socket.sslHandshakeErrors())
        reasons.append(reasonOf(error));
    reasons.removeDuplicates();
    if (reasons.isEmpty() || certificate.isNull())
        return fail(socket.errorString());
    CertificateQuestion question;
    question.host = host;
    question.port = port;
    question.reasons = reasons;
    question.subject = certificate.subjectDisplayName();
    question.issuer = certificate.issuerDisplayName();
    question.validFrom = certificate.effectiveDate();
    question.validUntil = certificate.expiryDate();
    question.fingerprint = CertificateFingerprint::of(certificate);
    if (m_trust)
        question.rememberedFingerprint = m_trust->remembered(host, port);
    // A remembered fingerprint equal to the one presented is cleared, so only a different
    // remembered one stays in the question.
    if (question.rememberedFingerprint == question.fingerprint)
        question.rememberedFingerprint.clear();
    m_untrusted = question;
    // For a changed certificate, the question's own text is the reason; otherwise the reasons
    // joined by commas, followed by the subject and the fingerprint.
    if (question.isChange())
        return fail(question.text());
    return fail(
        reasons.join(QStringLiteral(", ")) + u' '
        + MyUtil::format(MyUtil::localized("(certificate %@, %@)"), { question.subject, question.fingerprint }));
}

// Reads m_socket's error, so it is called only after the failed socket was stored there.
void HttpTransport::connectFailed(const QString& host, int timeoutMs)
{
    switch (m_socket->error()) {
    case QAbstractSocket::HostNotFoundError:
        fail(MyUtil::format(MyUtil::localized("the host %@ was not found"), { host }));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(MyUtil::localized("connection refused"));
        break;
    default:
        socketFailed("no connection within %@ s", timeoutMs);
        break;
    }
}

bool HttpTransport::sendRequest(const QUrl& url, const QByteArray& method, const QList<PlumoRequest::Header>& headers,
                                const QByteArray& body, QIODevice* bodyDevice, int timeoutMs, const Progress& progress)
{
    // With a device, the two body terms cancel and total is the device's size alone: a 1000-byte
    // device gives 1000, whatever body holds. Without one, total is body's size.
    const qint64 total = body.size() + (bodyDevice ? bodyDevice->size() - body.size() : 0);
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address goes in brackets, so that its colons are not read as the port's.
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + host;
    // The port goes into Host only when the URL names one, so a default port is left out.
    if (url.port() != -1)
        head += ':' + QByteArray::number(url.port());
    head += "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // Only a request other than GET announces a length; a GET is sent with no body.
    if (method != "GET")
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";

    // Waits until at most limit bytes remain unsent: 0 at the end, 4 × kPiece (256 KiB) during an
    // upload, so a large body is never held in memory whole.
    const auto flush = [&](qint64 limit) {
        while (m_socket->bytesToWrite() > limit) {
            if (!m_socket->waitForBytesWritten(timeoutMs))
                return socketFailed("the server took no more of the request for %@ s", timeoutMs);
        }
        return true;
    };
    m_socket->write(head);
    if (method == "GET")
        return flush(0);
    if (!bodyDevice) {
        m_socket->write(body);
    } else {
        // The device gives the whole body, envelope included, read a piece at a time.
        qint64 sent = 0;
        while (sent < total) {
            // An empty read before total bytes were sent means the device gave less than its size
            // promised.
            const QByteArray piece = bodyDevice->read(std::min(kPiece, total - sent));
            if (piece.isEmpty())
                return fail(MyUtil::localized("the file to send could not be read"));
            m_socket->write(piece);
            sent += piece.size();
            if (!flush(4 * kPiece))
                return false;
            if (progress)
                progress(sent - m_socket->bytesToWrite(), total);
        }
    }
    return flush(0);
}

bool HttpTransport::readSome(QByteArray& into, qint64 maxSize, int timeoutMs)
{
    // Waits only when nothing is buffered. A read that comes back empty after the wait means the
    // server closed the connection.
    if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(timeoutMs))
        return socketFailed("the reply stopped coming for %@ s", timeoutMs);
    into = m_socket->read(maxSize);
    return !into.isEmpty() || fail(MyUtil::localized("the server closed the connection"));
}

bool HttpTransport::readLine(QByteArray& line, int timeoutMs, bool first)
{
    line.clear();
    while (!m_socket->canReadLine()) {
        // This many buffered bytes with no line end cannot become a valid line, so reading stops
        // rather than waiting for more.
        if (m_socket->bytesAvailable() >= kLineLimit)
            return fail(MyUtil::localized("the reply is not HTTP"));
        // Nothing at all of the reply, or a reply that began and then stalled.
        const bool nothing = first && m_socket->bytesAvailable() == 0;
        if (!m_socket->waitForReadyRead(timeoutMs))
            return socketFailed(nothing ? "no answer within %@ s" : "the reply stopped coming for %@ s", timeoutMs);
    }
    // At most kLineLimit bytes (readLine(n) takes n - 1): a line not ended by then is too long.
    line = m_socket->readLine(kLineLimit + 1);
    if (!line.endsWith('\n'))
        return fail(MyUtil::localized("the reply is not HTTP"));
    // Strips the CR LF, so "HTTP/1.1 200 OK\r\n" becomes "HTTP/1.1 200 OK".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpTransport::readHead(Head& head, int timeoutMs)
{
    QByteArray line;
    do {
        if (!readLine(line, timeoutMs, true))
            return false;
        // "HTTP/1.1 200 OK"; an interim 1xx response is skipped with its headers.
        const QList<QByteArray> parts = line.split(' ');
        bool number = false;
        if (parts.size() >= 2)
            head.reply.status = parts.at(1).toInt(&number);
        if (!number || parts.at(1).size() != 3 || head.reply.status < 100 || !parts.first().startsWith("HTTP/"))
            return fail(MyUtil::localized("the reply is not HTTP"));
        // For "HTTP/1.1 200 OK": parts are "HTTP/1.1", "200", "OK"; the reason starts at 8 + 3 + 2
        // = 13 and is "OK".
        head.reply.reason = line.mid(parts.at(0).size() + parts.at(1).size() + 2).trimmed();
        // HTTP/1.0 defaults to closing; a Connection header read below replaces that choice either
        // way.
        head.close = parts.first() == "HTTP/1.0";
        // Counted per head, so it starts again after each interim response.
        qsizetype headerBytes = 0;
        for (;;) {
            if (!readLine(line, timeoutMs))
                return false;
            if (line.isEmpty())
                break;
            headerBytes += line.size();
            if (headerBytes > kHeadLimit)
                return fail(MyUtil::localized("the reply is not HTTP"));
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or one that starts with a colon, is ignored.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Names are lower-cased, so any spelling matches; a repeated header overwrites the
            // earlier value.
            if (name == "content-length")
                head.contentLength = value.toLongLong();
            else if (name == "transfer-encoding")
                head.chunked = value.toLower().contains("chunked");
            else if (name == "connection")
                head.close = value.toLower().contains("close");
            else if (name == "content-type")
                head.reply.contentType = value;
            else if (name == "content-encoding")
                head.reply.contentEncoding = value;
            else if (name == "location")
                head.location = value;
        }
    } while (head.reply.status >= 100 && head.reply.status < 200);
    // A 204 or 304 has no body, whatever its length headers say.
    head.noBody = head.reply.status == 204 || head.reply.status == 304;
    return true;
}

// The framing is chosen in order: chunks win over a length, and a length wins over reading until
// the connection ends.
bool HttpTransport::readBody(const Head& head, int timeoutMs, const BodyReader& readBody, const Progress& progress)
{
    if (head.noBody)
        return true;
    QByteArray piece;
    qint64 received = 0;
    // Passes contentLength to progress, which is -1 when the length is unknown.
    const auto deliver = [&](const QByteArray& bytes) {
        received += bytes.size();
        if (progress)
            progress(received, head.contentLength);
        if (readBody(bytes))
            return true;
        // The reader refused the bytes: the reason is its own.
        m_failure.clear();
        return false;
    };
    const auto cutShort = [&] {
        if (m_timedOut)
            return false; // the wait's own reason stands
        // For example, "cut short after 100 of 500 bytes" when a 500-byte body stopped at 100.
        return fail(head.contentLength >= 0
                        ? MyUtil::format(MyUtil::localized("the reply was cut short after %@ of %@ bytes"),
                                         { QString::number(received), QString::number(head.contentLength) })
                        : MyUtil::localized("the reply was cut short"));
    };
    if (head.chunked) {
        QByteArray line;
        for (;;) {
            if (!readLine(line, timeoutMs))
                return cutShort();
            bool ok = false;
            // The size is hexadecimal and extensions after ';' are ignored: "1a;x=y" gives 26.
            qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return cutShort();
            if (size == 0) {
                // Trailers end with an empty line.
                do {
                    if (!readLine(line, timeoutMs))
                        return cutShort();
                } while (!line.isEmpty());
                return true;
            }
            // One chunk may arrive over several reads, each at most kPiece bytes.
            while (size > 0) {
                if (!readSome(piece, std::min(size, kPiece), timeoutMs))
                    return cutShort();
                if (!deliver(piece))
                    return false;
                size -= piece.size();
            }
            // The data of each chunk must end with an empty line; anything else means the framing
            // was lost.
            if (!readLine(line, timeoutMs) || !line.isEmpty())
                return cutShort();
        }
    }
    if (head.contentLength >= 0) {
        // readSome never returns an empty piece on success, so left falls with each round.
        for (qint64 left = head.contentLength; left > 0; left -= piece.size()) {
            if (!readSome(piece, std::min(left, kPiece), timeoutMs))
                return cutShort();
            if (!deliver(piece))
                return false;
        }
        return true;
    }
    // Neither length nor chunks: the body ends with the connection.
    for (;;) {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(timeoutMs)) {
            // A wait that fails because the server closed the connection is this body's normal
            // end.
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return true;
            return socketFailed("the reply stopped coming for %@ s", timeoutMs);
        }
        piece = m_socket->read(kPiece);
        if (!deliver(piece))
            return false;
    }
}

// Returns a default-constructed Reply on any failure before the body starts, with the reason in
// m_failure and, for a refused certificate, the question in m_untrusted.
HttpTransport::Reply HttpTransport::exchange(const PlumoRequest& request, QIODevice* bodyDevice, int timeoutMs,
                                             const ResponseStart& started, const BodyReader& readBody,
                                             const Progress& progress)
{
    // Resets the reasons left by the previous exchange on this transport.
    m_failure.clear();
    m_timedOut = false;
    m_untrusted.reset();
    QUrl url(request.url);
    QByteArray method = request.method;
    QByteArray body = request.body;
    QList<PlumoRequest::Header> headers = request.headers;
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        Head head;
        // A kept connection is checked before the request goes out (connectTo), so a request
        // is never sent twice: one that fails on the way fails its exchange.
        if (!connectTo(url, timeoutMs))
            return {};
        // The device is rewound so each attempt, including one after a 307 or 308, sends the body
        // from its start.
        if (bodyDevice && !bodyDevice->seek(0))
            return {};
        // After a failure here, the connection's state is unknown, so it is dropped.
        if (!sendRequest(url, method, headers, body, bodyDevice, timeoutMs, progress) || !readHead(head, timeoutMs)) {
            close();
            return {};
        }
        // A redirect with no Location goes back to the caller as an ordinary reply.
        if (isRedirect(head.reply.status) && !head.location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(head.location));
            // As Qt's default policy: the form, password included, never leaves HTTPS.
            if (url.scheme() == u"https" && next.scheme() == u"http") {
                close();
                fail(MyUtil::format(MyUtil::localized("a redirect from HTTPS to %@ was refused"),
                                    { next.toDisplayString() }));
                return {};
            }
            // A Location that does not resolve to a valid URL falls through, and the redirect
            // itself is returned as the final reply.
            if (next.isValid()) {
                // Drain the redirect's own body so the connection can be used again.
                if (!this->readBody(head, timeoutMs, [](QByteArrayView) { return true; }, {}) || head.close)
                    close();
                // 301, 302 and 303 turn into a GET with no body; 307 and 308 keep the method and
                // the body.
                if (head.reply.status <= 303) {
                    // As browsers do: the form is not posted again after these.
                    method = "GET";
                    body.clear();
                    bodyDevice = nullptr;
                    headers.removeIf([](const PlumoRequest::Header& h) { return h.first == "Content-Type"; });
                }
                url = next;
                continue;
            }
        }
        // Called before the body, so the caller sees the status and content type first.
        if (started)
            started(head.reply);
        head.reply.complete = this->readBody(head, timeoutMs, readBody, progress);
        // framed means the protocol marked where the body ends, rather than the connection
        // closing.
        head.reply.framed = head.chunked || head.contentLength >= 0 || head.noBody;
        // Closes when the body was not fully read, when the server asked, or when the body ran
        // until the connection ended.
        if (!head.reply.complete || head.close || (head.contentLength < 0 && !head.chunked && !head.noBody))
            close();
        return head.reply;
    }
    // Reached only when every request of the loop was redirected.
    fail(MyUtil::localized("too many redirects"));
    close();
    return {};
}
