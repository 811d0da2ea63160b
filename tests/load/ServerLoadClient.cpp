/*
 * Runs one worker's share of a server load test. For each index in a range it sends one protocol
 * command over a single HttpTransport, decodes the body and checks the result. Indexes cycle
 * through seven commands on a subdirectory d of the worker's own directory, so each command relies
 * on the one before it having succeeded. run returns the number of failed commands and keeps
 * descriptions of the first few in m_failures.
 */
#include "ServerLoadClient.h"

#include "protocol/ContentDecoder.h"
#include "protocol/HttpTransport.h"
#include "protocol/PlumoRequest.h"
#include "protocol/XmlResponseScanner.h"

#include <memory>

namespace {

// Each exchange gets 60 s; Endpoint takes the same limit in seconds, as 60.0.
constexpr int kTimeoutMs = 60000;
// The cap counts every failure this object has kept, since m_failures is never cleared here.
constexpr int kKeptFailures = 5;

} // namespace

ServerLoadClient::ServerLoadClient(QString url, QString user, QString password, QString directory)
    : m_url(std::move(url))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_directory(std::move(directory))
{ }

int ServerLoadClient::run(int first, int count, const std::atomic<bool>& stop)
{
    const Endpoint endpoint { m_url, m_user, m_password, kTimeoutMs / 1000.0 };
    HttpTransport transport;
    const QString subdirectory = m_directory + u"/d";
    int failed = 0;
    // stop is checked before each command, so setting it ends the loop once the current exchange
    // returns.
    for (int i = first; i < first + count && !stop; ++i) {
        // The text is unique per directory and index, padded with 200 to 249 'x' characters
        // according to i % 50.
        const QByteArray content = QByteArray("file of ") + m_directory.toUtf8() + " at " + QByteArray::number(i)
            + QByteArray(200 + i % 50, 'x');
        PendingCommand command;
        // i % 7 picks the step: 0 MKD d, 1 STOR, 2 RETR, 3 LIST, 4 REN, 5 RM, 6 RMD d. For
        // example, i = 9 gives 9 % 7 = 2, so it retrieves what i = 8 stored.
        switch (i % 7) {
        case 0:
            command = { QStringLiteral("MKD"), QStringLiteral("d"), {}, 1, m_directory, {}, {} };
            break;
        case 1:
            command = { QStringLiteral("STOR"), QStringLiteral("f.txt"), {}, 1, subdirectory, content, {} };
            break;
        case 2:
            command = { QStringLiteral("RETR"), QStringLiteral("f.txt"), {}, 1, subdirectory, {}, {} };
            break;
        case 3:
            command = { QStringLiteral("LIST"), {}, {}, 0, subdirectory, {}, {} };
            break;
        case 4:
            command
                = { QStringLiteral("REN"), QStringLiteral("f.txt"), QStringLiteral("g.txt"), 2, subdirectory, {}, {} };
            break;
        case 5:
            command = { QStringLiteral("RM"), QStringLiteral("g.txt"), {}, 1, subdirectory, {}, {} };
            break;
        default:
            command = { QStringLiteral("RMD"), QStringLiteral("d"), {}, 1, m_directory, {}, {} };
            break;
        }
        const PlumoRequest request = PlumoRequest::createRequest(endpoint, command);
        std::unique_ptr<ContentDecoder> decoder;
        QByteArray body;
        const HttpTransport::Reply reply = transport.exchange(
            request, nullptr, kTimeoutMs,
            [&](const HttpTransport::Reply& started) {
                // The decoder is created when the head arrives, for its content encoding. If no
                // head comes it stays null, which the check below counts as a failure.
                decoder = std::make_unique<ContentDecoder>(started.contentEncoding);
            },
            [&](QByteArrayView piece) { return decoder->feed(piece, body); }, {});

        QString failure;
        // An incomplete reply, any status other than 200, a missing decoder or a false from finish
        // all count as an HTTP failure.
        if (!reply.complete || reply.status != 200 || !decoder || !decoder->finish()) {
            failure = QStringLiteral("HTTP exchange failed (status %1)").arg(reply.status);
        } else {
            QByteArray retrieved;
            XmlResponseScanner scanner(QString::fromUtf8(body), &retrieved);
            if (scanner.scan() != XmlResponseScanner::Status::Done)
                failure = QStringLiteral("command failed: ") + QString::fromUtf8(body.left(300));
            else if (i % 7 == 2
                     && retrieved
                         != QByteArray("file of ") + m_directory.toUtf8() + " at " + QByteArray::number(i - 1)
                             + QByteArray(200 + (i - 1) % 50, 'x'))
                failure = QStringLiteral("retrieved bytes differ");
            else if (i % 7 == 3
                     && (scanner.listBlocks().size() != 1 || scanner.listBlocks().first().lines.size() != 1
                         || !scanner.listBlocks().first().lines.first().endsWith(u" f.txt")))
                failure = QStringLiteral("listing differs: ") + QString::fromUtf8(body.left(300));
        }
        if (!failure.isNull()) {
            ++failed;
            if (m_failures.size() < kKeptFailures)
                m_failures.append(m_directory + u' ' + command.commandWord + u": " + failure);
        }
    }
    return failed;
}
