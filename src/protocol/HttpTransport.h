#pragma once

#include "protocol/PlumoRequest.h"
#include "util/CertificateQuestion.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QSslSocket;
class QTcpSocket;
class ServerTrust;

// HTTP/1.1 over one kept-alive connection (TLS with the platform's trust and the certificates the
// user trusts, the application's proxy), for one exchange at a time on the thread that owns it. It reads from the
// connection only as fast as the reply is consumed, so a large reply never piles up in memory; redirects are followed
// as Qt's default policy does (never from HTTPS to HTTP).
class HttpTransport
{
public:
    struct Reply
    {
        bool complete = false; // a whole response arrived (whatever its status)
        // Its length was announced (Content-Length or chunks), so complete proves the body whole;
        // a body that ends with the connection cannot tell a cut from its end.
        bool framed = false;
        int status = 0;
        QByteArray reason; // the status line's reason phrase ("Not Found")
        QByteArray contentType;
        QByteArray contentEncoding;
    };
    // A piece of the body as it arrives; false stops the exchange.
    using BodyReader = std::function<bool(QByteArrayView piece)>;
    // Called before the body of each response: a redirect's body is discarded.
    using ResponseStart = std::function<void(const Reply& reply)>;
    using Progress = std::function<void(qint64 done, qint64 total)>;

    HttpTransport();
    ~HttpTransport();
    Q_DISABLE_COPY_MOVE(HttpTransport)

    // Sends request (its body from request.body, or streamed through bodyDevice) and hands the
    // body of the final response to readBody. timeoutMs limits every wait for the peer.
    Reply exchange(const PlumoRequest& request, QIODevice* bodyDevice, int timeoutMs, const ResponseStart& started,
                   const BodyReader& readBody, const Progress& progress);

    // The certificates that did not verify but are accepted all the same; none: only those that
    // verify. Read during each handshake, so it must not change while an exchange runs.
    void setTrust(const ServerTrust* trust) { m_trust = trust; }
    // The certificate that the last exchange refused because it did not verify, as the user is
    // asked about it; none when no certificate was refused.
    const std::optional<CertificateQuestion>& untrustedCertificate() const { return m_untrusted; }

    // Closes the kept connection; the next exchange opens a new one.
    void close();
    // Why the last exchange got no whole reply, in words for the user (the host not found, the
    // connection refused, which wait timed out, the certificate refused, a redirect from HTTPS to
    // HTTP refused, the reply cut short).
    // Empty when the reply came whole, or when the body reader refused it (its reason is its own).
    QString failure() const { return m_failure; }

private:
    struct Head;

    // The kept connection is still open at both ends and holds nothing unread.
    bool keptConnectionAlive();
    // Records why the exchange failed; returns false.
    bool fail(const QString& why);
    // The socket's error as a reason; timeoutKey words a time-out (a format with the seconds).
    bool socketFailed(const char* timeoutKey, int timeoutMs);
    void connectFailed(const QString& host, int timeoutMs);
    // The handshake failed: on a certificate that did not verify, it becomes the question.
    bool tlsFailed(const QSslSocket& socket, const QString& host, int port);
    bool connectTo(const QUrl& url, int timeoutMs);
    bool sendRequest(const QUrl& url, const QByteArray& method, const QList<PlumoRequest::Header>& headers,
                     const QByteArray& body, QIODevice* bodyDevice, int timeoutMs, const Progress& progress);
    bool readHead(Head& head, int timeoutMs);
    bool readBody(const Head& head, int timeoutMs, const BodyReader& readBody, const Progress& progress);
    bool readSome(QByteArray& into, qint64 maxSize, int timeoutMs);
    // first: the reply's first line, whose time-out means no answer at all.
    bool readLine(QByteArray& line, int timeoutMs, bool first = false);

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_scheme;
    QString m_host;
    int m_port = 0;
    QString m_failure;
    const ServerTrust* m_trust = nullptr;
    std::optional<CertificateQuestion> m_untrusted;
    // The last failure is a wait that timed out: its reason stands over the cut reply it leaves.
    bool m_timedOut = false;
};
