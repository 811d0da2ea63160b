/*
 * Runs a loopback HTTP or HTTPS server on its own thread that answers each request with the next
 * entry of a script of raw responses. The constructor binds a port the kernel picks and starts
 * serve, which accepts one connection at a time and hands it to answer. answer reads the request
 * until it is whole or its Answer says to stop early, then writes, trickles, patterns, holds or
 * closes as nextAnswer dictates. The test thread fills the script and reads requests and pattern
 * progress under m_mutex, the same lock the serving thread takes to pop answers. A byte the
 * destructor writes to a pipe wakes every blocking poll so the thread can be joined.
 */
#include "support/CannedResponder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Sentinels that answer compares by content against an Answer's bytes; a scripted response equal
// to either is acted on, never written.
const QByteArray CannedResponder::kHang = QByteArrayLiteral("\x01hang");
const QByteArray CannedResponder::kClose = QByteArrayLiteral("\x01close");

namespace {

// A TLS context with a self-signed certificate made for this run (its PEM in certificate): no
// client trusts it unless told to.
std::shared_ptr<void> makeTlsContext(QByteArray& certificate)
{
    // The temporary directory and both PEM files are deleted when dir goes out of scope; by then
    // the context has loaded them, and only the text copied into certificate lasts.
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    // Uses the openssl command found on PATH; -nodes leaves the key unencrypted so the context
    // loads it without a passphrase, and the subject names the loopback address clients connect
    // to.
    openssl.start(QStringLiteral("openssl"),
                  { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                    dir.filePath("key.pem"), "-out", dir.filePath("cert.pem") });
    // Waits up to 60 s; any failure here or below returns an empty pointer, which the constructor
    // treats as no listener.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return {};
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context)
        return {};
    // Owning the context from here frees it on each later early return.
    std::shared_ptr<void> owned(context, [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
    QFile pem(dir.filePath("cert.pem"));
    if (!pem.open(QIODevice::ReadOnly))
        return {};
    certificate = pem.readAll();
    if (SSL_CTX_use_certificate_file(context, QFile::encodeName(dir.filePath("cert.pem")).constData(), SSL_FILETYPE_PEM)
            != 1
        || SSL_CTX_use_PrivateKey_file(context, QFile::encodeName(dir.filePath("key.pem")).constData(),
                                       SSL_FILETYPE_PEM)
            != 1)
        return {};
    return owned;
}

// How many bytes of its body buffer holds, or -1 while the request's head is incomplete.
qint64 bodyReceived(const QByteArray& buffer)
{
    // Example: a 100-byte buffer whose blank line starts at offset 36 holds 100 - 40 = 60 body
    // bytes.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    return end < 0 ? -1 : buffer.size() - (end + 4);
}

// True when buffer holds a whole request: headers and as many body bytes as Content-Length says.
bool isComplete(const QByteArray& buffer)
{
    // Only Content-Length is consulted, matched in any case; 15 is the length of
    // "content-length:", and trimmed drops the header line's trailing \r. Without that header a
    // request is whole at the blank line. Example: blank line at 36 with Content-Length 10 needs
    // at least 50 bytes.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    return buffer.size() >= end + 4 + length;
}

} // namespace

// One accepted connection, plain or TLS.
class CannedResponder::Connection
{
public:
    // For TLS the handshake runs here, blocking on the accepted socket; a failed handshake leaves
    // isReady false and serve closes the socket. Clearing the OpenSSL error queue keeps a failed
    // handshake's errors from showing up in later calls on this thread.
    Connection(int socket, void* tlsContext)
        : m_socket(socket)
    {
        if (!tlsContext)
            return;
        m_ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext));
        SSL_set_fd(m_ssl, socket);
        m_ready = SSL_accept(m_ssl) == 1;
        ERR_clear_error();
    }
    // Frees only the SSL object; the socket is closed by closeConnection or, for held sockets, by
    // the responder's destructor.
    ~Connection()
    {
        if (m_ssl)
            SSL_free(m_ssl);
    }
    Q_DISABLE_COPY_MOVE(Connection)

    bool isReady() const { return m_ready; }
    int socket() const { return m_socket; }

    // Returns the bytes read, or 0 or less at end of stream or on error, from whichever layer the
    // connection uses; size is narrowed to int for SSL_read, and answer passes 16 KiB.
    qsizetype read(char* buffer, qsizetype size)
    {
        return m_ssl ? SSL_read(m_ssl, buffer, int(size)) : ::read(m_socket, buffer, size_t(size));
    }
    // False once the peer has gone.
    bool write(QByteArrayView bytes)
    {
        qsizetype done = 0;
        // Partial writes resume from done; a write returning 0 or less stops, and since serve
        // blocks SIGPIPE this includes writing to a peer that has closed.
        while (done < bytes.size()) {
            const qsizetype n = m_ssl ? SSL_write(m_ssl, bytes.data() + done, int(bytes.size() - done))
                                      : ::write(m_socket, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    int m_socket;
    SSL* m_ssl = nullptr;
    bool m_ready = true;
};

// Each failure returns early with m_port still 0, so isListening is false and no thread starts;
// descriptors opened before the failure are closed by the destructor.
CannedResponder::CannedResponder(Transport transport)
    : m_transport(transport)
{
    // Https needs its TLS context first; without one nothing is opened.
    if (transport == Transport::Https && !(m_tls = makeTlsContext(m_certificate)))
        return;
    int wake[2];
    const bool ipv6 = transport == Transport::Http6;
    m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::pipe2(wake, O_CLOEXEC) != 0)
        return;
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    // sin_port stays 0 so the kernel picks a free port, which getsockname writes back into the
    // bound structure.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6 {};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    // Both structures are filled but only the one matching the family is bound and read back.
    sockaddr* bound = ipv6 ? reinterpret_cast<sockaddr*>(&address6) : reinterpret_cast<sockaddr*>(&address);
    socklen_t length = ipv6 ? sizeof address6 : sizeof address;
    if (::bind(m_listener, bound, length) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, bound, &length) != 0)
        return;
    m_port = ntohs(ipv6 ? address6.sin6_port : address.sin_port);
    // Started last, once every member serve reads has been set.
    m_thread = std::thread([this] { serve(); });
}

CannedResponder::~CannedResponder()
{
    // m_stopping alone cannot end a blocked poll; the byte written to the wake pipe makes
    // m_wakeRead readable for each poll in the thread, and it is never read, so later polls return
    // at once too.
    m_stopping = true;
    if (m_wakeWrite >= 0 && ::write(m_wakeWrite, "x", 1) < 0)
        qWarning("could not wake the responder");
    if (m_thread.joinable())
        m_thread.join();
    // Held sockets are closed only after the join, since the serving thread appends to m_held.
    for (int socket : m_held)
        ::close(socket);
    for (int fd : { m_listener, m_wakeRead, m_wakeWrite }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void CannedResponder::serve()
{
    // A client that gave up makes a write fail here instead of ending the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!m_stopping) {
        pollfd fds[2] = { { m_listener, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
        // A poll error or the wake pipe ends the thread; otherwise the listener is readable.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Counted before the handshake, so a TLS connection that fails it counts as both accepted
        // and closed.
        ++m_accepted;
        Connection connection(socket, m_tls.get());
        if (!connection.isReady()) {
            closeConnection(socket);
            continue;
        }
        // Serves requests on this connection until answer closes or holds it, or awaitNextRequest
        // sees the peer leave, a new connection wait or the stop signal; only then is the listener
        // accepted again, so connections are served strictly one at a time.
        while (answer(connection) && awaitNextRequest(connection)) { }
    }
}

bool CannedResponder::awaitNextRequest(Connection& connection)
{
    pollfd fds[3] = { { connection.socket(), POLLIN, 0 }, { m_listener, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
    // Poll waits without timeout; a readable kept socket with no stop pending continues, even if
    // the peer has closed, in which case the next answer reads 0 and closes it. A readable
    // listener with nothing on the kept socket closes the kept connection.
    if (::poll(fds, 3, -1) > 0 && (fds[0].revents & POLLIN) && !(fds[2].revents & POLLIN))
        return true;
    closeConnection(connection.socket());
    return false;
}

// shutdown sends FIN to the peer at once before the descriptor is released; m_closed counts
// sockets closed here, not held ones.
void CannedResponder::closeConnection(int socket)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    ++m_closed;
}

bool CannedResponder::answer(Connection& connection)
{
    QByteArray buffer;
    char chunk[16 * 1024];
    // An answer that stops reading while the body comes in acts before the request is whole.
    qint64 stopAfter = -1;
    // stopAfter is fetched from the next answer only once the head is complete, since bodyReceived
    // is -1 before. Example: with stopAfterBody 65536, reading stops once 65536 or more body bytes
    // are buffered; reads come in 16 KiB chunks, so the buffer can hold more than that.
    while (!isComplete(buffer)) {
        if (stopAfter < 0 && bodyReceived(buffer) >= 0)
            stopAfter = nextStopAfterBody();
        if (stopAfter >= 0 && bodyReceived(buffer) >= stopAfter)
            break;
        pollfd fds[2] = { { connection.socket(), POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
        // The stop signal or a poll error leaves the loop with an incomplete request, which is
        // closed below.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            break;
        const qsizetype n = connection.read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, n);
    }
    const bool stopped = stopAfter >= 0 && bodyReceived(buffer) >= stopAfter;
    // An incomplete request not stopped on purpose is closed without calling nextAnswer, so it is
    // not recorded and the script keeps its next entry.
    if (!isComplete(buffer) && !stopped) {
        closeConnection(connection.socket());
        return false;
    }
    // Records the request (a partial one too, when stopped early) and pops the script; an empty
    // script yields kHang.
    const Answer answer = nextAnswer(buffer);
    if (answer.bytes == kHang) {
        // The socket stays open and uncounted in m_closed until the destructor; returning false
        // sends serve back to accept.
        m_held.push_back(connection.socket());
        return false;
    }
    // A request stopped early never gets bytes, whatever the answer holds.
    bool written = answer.bytes != kClose && !stopped;
    if (written) {
        const QByteArrayView bytes(answer.bytes);
        // pieceSize 0 writes everything as one piece. Example: 40 bytes in pieces of 16 go at 0,
        // 16 and 32 (the last 8 bytes), with a pause before the second and third.
        const qsizetype piece = answer.pieceSize > 0 ? answer.pieceSize : bytes.size();
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            if ((at > 0 && !pause(connection.socket(), answer.pieceDelayMs))
                || !connection.write(bytes.sliced(at, std::min(piece, bytes.size() - at)))) {
                written = false;
                break;
            }
        }
        // The pattern body follows only if all raw bytes were written.
        written = written && writePattern(connection, answer.patternBytes);
    }
    // Only a fully written answer with keepOpen keeps the connection for another request.
    if (written && answer.keepOpen)
        return true;
    closeConnection(connection.socket());
    return false;
}

bool CannedResponder::writePattern(Connection& connection, qint64 size)
{
    if (size <= 0)
        return true;
    // Resets the shared state so a waiter does not see a previous pattern's end.
    setPatternState(0, false, false);
    // A small send buffer of its own, so that what the responder could write says how much the
    // client let pile up on its side.
    const int sendBuffer = 64 * 1024;
    ::setsockopt(connection.socket(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // Small writes, each taken whole once the socket is writable at all, so that a client that
    // stops reading leaves the responder waiting here (stalled), not inside a write.
    char block[4096];
    qint64 at = 0;
    while (at < size) {
        pollfd fds[2] = { { connection.socket(), POLLOUT, 0 }, { m_wakeRead, POLLIN, 0 } };
        // A zero-timeout poll tests first; only when neither fd is ready is stalled published with
        // the count so far, before blocking until the client drains or the stop signal arrives.
        if (::poll(fds, 2, 0) == 0) {
            setPatternState(at, true, false);
            ::poll(fds, 2, -1);
            setPatternState(at, false, false);
        }
        // The stop signal ends the body early, leaving at below size.
        if (fds[1].revents & POLLIN)
            break;
        // Example: 10000 pattern bytes go as blocks of 4096, 4096 and 1808.
        const qsizetype n = qsizetype(std::min<qint64>(sizeof block, size - at));
        // Bytes come from the absolute offset, so each block continues the previous one's
        // sequence.
        for (qsizetype i = 0; i < n; ++i)
            block[i] = patternByte(at + i);
        if (!connection.write(QByteArrayView(block, n)))
            break;
        at += n;
        setPatternState(at, false, false);
    }
    // ended is set even when the body stopped early, so a waiter wakes; the return says whether
    // the whole body went.
    setPatternState(at, false, true);
    return at == size;
}

void CannedResponder::setPatternState(qint64 written, bool stalled, bool ended)
{
    {
        std::lock_guard lock(m_mutex);
        m_patternWritten = written;
        m_patternStalled = stalled;
        m_patternEnded = ended;
    }
    // Notified after the lock is released, so a woken waiter can take m_mutex at once.
    m_patternChanged.notify_all();
}

qint64 CannedResponder::patternWrittenWhenStalled(int ms)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before waiting, so a pattern already stalled or ended returns at
    // once; an ended pattern keeps reporting its final count until the next writePattern resets
    // it. -1 means neither happened within ms.
    if (!m_patternChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                   [this] { return m_patternStalled || m_patternEnded; }))
        return -1;
    return m_patternWritten;
}

bool CannedResponder::pause(int socket, int ms) const
{
    // The peer sends nothing more after its request: the socket turns readable when it has gone.
    pollfd fds[2] = { { socket, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
    // 0 from poll means the full ms passed with neither fd readable; data, a closed peer, the wake
    // pipe or a poll error each give false.
    return ::poll(fds, 2, ms) == 0;
}

QString CannedResponder::url(const QString& path) const
{
    // Http6 uses the bracketed literal URLs require for IPv6; path is appended as given, so it
    // needs its leading slash.
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_transport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http"),
             m_transport == Transport::Http6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1"))
        .arg(m_port)
        .arg(path);
}

void CannedResponder::script(const QList<Answer>& answers)
{
    std::lock_guard lock(m_mutex);
    // Replaces any answers still queued instead of appending.
    m_answers.assign(answers.cbegin(), answers.cend());
}

QList<QByteArray> CannedResponder::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

qint64 CannedResponder::nextStopAfterBody() const
{
    std::lock_guard lock(m_mutex);
    // Peeks without popping; nextAnswer later pops the same front entry.
    return m_answers.empty() ? -1 : m_answers.front().stopAfterBody;
}

CannedResponder::Answer CannedResponder::nextAnswer(const QByteArray& request)
{
    std::lock_guard lock(m_mutex);
    // Recording and popping under one lock keeps requests and the script in step.
    m_requests.append(request);
    if (m_answers.empty())
        return Answer(kHang);
    Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

CannedResponder::Answer CannedResponder::closeAfterBody(qint64 bodyBytes)
{
    // kClose makes answer close the connection once bodyBytes of body have arrived, with nothing
    // written.
    Answer answer(kClose);
    answer.stopAfterBody = bodyBytes;
    return answer;
}

CannedResponder::Answer CannedResponder::stallAfterBody(qint64 bodyBytes)
{
    Answer answer(kHang);
    answer.stopAfterBody = bodyBytes;
    return answer;
}

CannedResponder::Answer CannedResponder::kept(const QByteArray& bytes)
{
    Answer answer(bytes);
    // keepOpen takes effect only when the bytes are written in full.
    answer.keepOpen = true;
    return answer;
}

CannedResponder::Answer CannedResponder::patterned(const QByteArray& head, qint64 bodyBytes)
{
    // head is written as given, so any framing header in it for the pattern body is the caller's.
    Answer answer(head);
    answer.patternBytes = bodyBytes;
    return answer;
}

CannedResponder::Answer CannedResponder::trickled(const QByteArray& bytes, qsizetype pieceSize, int pieceDelayMs)
{
    // Example: trickled(bytes, 16, 1500) sends 16 bytes, then 16 more every 1.5 s.
    Answer answer(bytes);
    answer.pieceSize = pieceSize;
    answer.pieceDelayMs = pieceDelayMs;
    return answer;
}

QByteArray CannedResponder::response(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers,
                                     int status)
{
    // Example: response("hi") gives "HTTP/1.1 200 Canned", then Content-Type text/html with utf-8,
    // Content-Length 2 and Connection close, a blank line and "hi". Content-Type is added only
    // when no header of that name, in any case, was given; Content-Length and Connection always
    // follow the caller's headers.
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\n";
    bool typed = false;
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
        typed = typed || name.toLower() == "content-type";
    }
    if (!typed)
        text += "Content-Type: text/html; charset=utf-8\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return text;
}

QByteArray CannedResponder::unframedResponse(const QByteArray& body)
{
    // With no Content-Length the body ends where answer closes the connection, which it does
    // unless the Answer keeps it open.
    return "HTTP/1.1 200 Canned\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n" + body;
}
