#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP(S) server on 127.0.0.1 for what a good server never sends: it answers each
// request with the next scripted raw response, or misbehaves as that answer says (a server that
// dies while the request comes in, one that trickles its reply). It runs on a plain thread with
// blocking sockets (the client under test blocks the test's thread while it waits), so thread
// checkers see every hand-over. It serves one connection at a time: a connection kept open after
// an answer is closed when the client opens another.
//
//   responder.script({ CannedResponder::response(reply),                  // a whole response
//                      CannedResponder::response(reply).left(100),        // cut: closed after 100 bytes
//                      CannedResponder::closeAfterBody(64 * 1024),        // dies while a body comes in
//                      CannedResponder::trickled(CannedResponder::response(reply), 16, 1500),
//                      CannedResponder::kept(reply) });                   // the connection stays open
class CannedResponder final
{
public:
    // Http6: plain HTTP on the IPv6 loopback, [::1].
    enum class Transport { Http, Https, Http6 };
    // Raw bytes for an answer that is either written whole or one of these.
    static const QByteArray kHang; // keep the connection open, never answer
    static const QByteArray kClose; // close the connection without answering

    // One scripted answer: raw bytes (or kHang, kClose), and how the exchange misbehaves.
    struct Answer
    {
        Answer(const QByteArray& raw = kHang)
            : bytes(raw)
        { }
        QByteArray bytes;
        // At least 0: nothing more of the request is read once this many bytes of its body have
        // arrived, and no answer is written: the connection is closed (kClose) or held open (kHang).
        qint64 stopAfterBody = -1;
        // Above 0: the bytes are written this many at a time, with a pause of pieceDelayMs before
        // each piece but the first (the connection closes after the last piece, or once the peer
        // has gone).
        qsizetype pieceSize = 0;
        int pieceDelayMs = 0;
        // After the bytes, a body of this many bytes made as it is written (patternByte), so that
        // a large one takes no memory here.
        qint64 patternBytes = 0;
        // The connection stays open for the next request (a kept-alive connection).
        bool keepOpen = false;
    };
    static Answer closeAfterBody(qint64 bodyBytes);
    // Takes no more of the request after bodyBytes of its body, answers nothing, keeps it open.
    static Answer stallAfterBody(qint64 bodyBytes);
    static Answer trickled(const QByteArray& bytes, qsizetype pieceSize, int pieceDelayMs);
    static Answer kept(const QByteArray& bytes);
    // head, then a body of bodyBytes pattern bytes.
    static Answer patterned(const QByteArray& head, qint64 bodyBytes);
    // The byte at offset at of a pattern body; its period, 251, is a prime, so it lines up with no
    // power-of-two piece and a misplaced piece shows.
    static char patternByte(qint64 at) { return char(at % 251); }

    explicit CannedResponder(Transport transport = Transport::Http);
    ~CannedResponder();
    Q_DISABLE_COPY_MOVE(CannedResponder)

    bool isListening() const { return m_port != 0; }
    QString url(const QString& path = QStringLiteral("/plumoxa")) const;

    // Answers are used in order; once the script is empty every request hangs.
    void script(const QList<Answer>& answers);
    // The raw requests received so far (request line, headers, body).
    QList<QByteArray> requests() const;
    // The connections accepted, and those the responder has closed, so far.
    int connectionsAccepted() const { return m_accepted; }
    int connectionsClosed() const { return m_closed; }
    // Waits up to ms for the pattern body under way to stall (the client takes no more, so the
    // next write would block) or to end; how many of its bytes were written by then, or -1.
    qint64 patternWrittenWhenStalled(int ms);
    // The PEM certificate of the HTTPS transport, for a test that chooses to trust it.
    QByteArray certificate() const { return m_certificate; }

    static QByteArray response(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                               int status = 200);
    // A response that announces no length: its body ends where the connection closes.
    static QByteArray unframedResponse(const QByteArray& body);

private:
    class Connection;

    void serve();
    // True when the connection is kept open for another request.
    bool answer(Connection& connection);
    // Waits for the next request on a kept connection; false (the connection closed) when the
    // client closed it, opened another one, or the responder stops.
    bool awaitNextRequest(Connection& connection);
    void closeConnection(int socket);
    bool writePattern(Connection& connection, qint64 size);
    void setPatternState(qint64 written, bool stalled, bool ended);
    Answer nextAnswer(const QByteArray& request);
    // The next answer's stopAfterBody (-1 when there is none).
    qint64 nextStopAfterBody() const;
    // Waits up to ms milliseconds; false when the peer on socket has gone or the responder stops.
    bool pause(int socket, int ms) const;

    Transport m_transport;
    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    quint16 m_port = 0;
    std::shared_ptr<void> m_tls; // SSL_CTX of the HTTPS transport
    QByteArray m_certificate;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_accepted = 0;
    std::atomic<int> m_closed = 0;
    std::vector<int> m_held; // connections kept open without an answer
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    QList<QByteArray> m_requests;
    std::condition_variable m_patternChanged;
    qint64 m_patternWritten = 0;
    bool m_patternStalled = false;
    bool m_patternEnded = false;
    std::thread m_thread;
};
