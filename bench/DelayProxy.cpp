// A distant server on the loopback: a TCP proxy that hands every byte on in each direction a
// fixed time after it arrived, as a long link would (no bandwidth limit, no loss).
//
//   plumoxa-delay-proxy --to 127.0.0.1:PORT --delay-ms 20 [--listen 127.0.0.1:0]
//
// Prints the address it listens on ("127.0.0.1:PORT") as its first line, then serves until it is
// ended. A delay of 20 ms each way makes a round trip of 40 ms.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Address
{
    std::string host;
    int port = 0;
};

// Splits at the last colon. atoi gives 0 for text that is not a number, and port 0 passes the
// range check. For --listen that asks for any free port; main rejects 0 for --to.
bool parseAddress(const std::string& text, Address& address)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    address.host = text.substr(0, colon);
    address.port = std::atoi(text.c_str() + colon + 1);
    return address.port >= 0 && address.port < 65536;
}

sockaddr_in socketAddress(const Address& address)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(address.port));
    inet_pton(AF_INET, address.host.c_str(), &in.sin_addr);
    return in;
}

// Turns Nagle's algorithm off, so small pieces leave at their due time instead of waiting to be
// merged with later data.
void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One direction of one connection: what was read, each piece due at its arrival plus the delay.
// An empty piece stands for the end of the stream.
class DelayedPipe
{
public:
    DelayedPipe(int from, int to, std::chrono::milliseconds delay)
        : m_from(from)
        , m_to(to)
        , m_delay(delay)
    { }

    // The writer thread drains the queue while this thread reads; run returns once both have
    // ended.
    void run()
    {
        std::thread writer([this] { write(); });
        read();
        writer.join();
    }

private:
    struct Piece
    {
        Clock::time_point due;
        std::vector<char> bytes;
    };

    // Each recv becomes one piece stamped with its arrival plus the delay. With 20 ms, bytes read
    // at t = 0 leave at t = 20 ms. A writer that is behind finds the time past and sends at once,
    // and the deque keeps the order.
    void read()
    {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = ::recv(m_from, buffer.data(), buffer.size(), 0);
            // got <= 0 (end of stream or error) leaves the piece empty, and that empty piece is
            // the end marker. Reading then stops.
            Piece piece { Clock::now() + m_delay, {} };
            if (got > 0)
                piece.bytes.assign(buffer.begin(), buffer.begin() + got);
            {
                const std::lock_guard lock(m_mutex);
                m_pieces.push_back(std::move(piece));
            }
            m_changed.notify_one();
            if (got <= 0)
                return;
        }
    }

    void write()
    {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(m_mutex);
                // The predicate covers pieces queued before the wait began and any spurious
                // wakeup.
                m_changed.wait(lock, [this] { return !m_pieces.empty(); });
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
            }
            // The sleep happens outside the lock, so the reader keeps queueing during the delay.
            std::this_thread::sleep_until(piece.due);
            // End of stream: a write-side shutdown passes the end on to the peer while the other
            // direction keeps flowing.
            if (piece.bytes.empty()) {
                ::shutdown(m_to, SHUT_WR);
                return;
            }
            for (std::size_t sent = 0; sent < piece.bytes.size();) {
                // The loop resends the rest after partial sends. MSG_NOSIGNAL keeps a closed peer
                // from raising SIGPIPE.
                const ssize_t wrote = ::send(m_to, piece.bytes.data() + sent, piece.bytes.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    // The peer is gone: so is this connection, both ways.
                    ::shutdown(m_from, SHUT_RDWR);
                    ::shutdown(m_to, SHUT_RDWR);
                    // Shutting m_from down as well makes the blocked recv in read() return, so
                    // run() can join. The other pipe shares both sockets and ends too.
                    return;
                }
                sent += std::size_t(wrote);
            }
        }
    }

    const int m_from;
    const int m_to;
    const std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_pieces;
};

// Serves one accepted client on its own thread. The two pipes share the client and upstream
// sockets, which are closed only after both directions have ended.
void serveConnection(int client, Address upstream, std::chrono::milliseconds delay)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = socketAddress(upstream);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(client);
        ::close(server);
        return;
    }
    noDelay(client);
    noDelay(server);
    DelayedPipe up(client, server, delay);
    DelayedPipe down(server, client, delay);
    // up runs on a new thread and down on this one. Each run starts its own writer, so a
    // connection uses four threads.
    std::thread upward([&up] { up.run(); });
    down.run();
    upward.join();
    ::close(client);
    ::close(server);
}

} // namespace

int main(int argc, char** argv)
{
    Address listen { "127.0.0.1", 0 };
    Address upstream;
    int delayMs = -1;
    // Options come in pairs. An unknown option or a bad address sets delayMs to -1 and stops the
    // loop, which leads to the usage message.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--listen" && parseAddress(argv[i + 1], listen))
            continue;
        if (option == "--to" && parseAddress(argv[i + 1], upstream))
            continue;
        if (option == "--delay-ms") {
            delayMs = std::atoi(argv[i + 1]);
            continue;
        }
        delayMs = -1;
        break;
    }
    // An even argc means an option lacks its value, for example "--to a:1 --delay-ms" gives argc
    // 4.
    if (upstream.port == 0 || delayMs < 0 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: plumoxa-delay-proxy --to HOST:PORT --delay-ms MS [--listen HOST:PORT]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at = socketAddress(listen);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 64) != 0) {
        std::perror("plumoxa-delay-proxy");
        return 1;
    }
    socklen_t length = sizeof at;
    // Reads back the port the kernel chose when the listen port was 0.
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    std::printf("%s:%d\n", listen.host.c_str(), ntohs(at.sin_port));
    // Flushed at once, because a reader such as the copy benchmark waits for this first line.
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        // Failed accepts are retried. Each connection thread is detached and lives until its pipes
        // end.
        std::thread(serveConnection, client, upstream, std::chrono::milliseconds(delayMs)).detach();
    }
}
