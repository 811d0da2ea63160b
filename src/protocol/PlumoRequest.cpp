/*
 * Builds the HTTP POST that carries one command, as plain values. createRequest picks the headers
 * and one of three body shapes: a URL-encoded form for any command other than STOR, an in-memory
 * multipart body for STOR with content, or a prefix, local file and suffix for STOR from a file.
 * boundaryFor chooses a multipart boundary that no part of the body holds. headersFor names that
 * boundary in Content-Type and uploadEnvelope writes it into the body, so both must be given the
 * same value.
 */
#include "protocol/PlumoRequest.h"

#include "util/Encoder.h"
#include "util/PlumoException.h"

#include <QFile>

namespace {

// Whether a local file holds the bytes of needle, read in pieces.
bool fileHolds(const QString& path, const QByteArray& needle)
{
    // A null path means the upload is in memory, so there is no file to search; a file that cannot
    // be opened also counts as not holding the needle.
    if (path.isNull())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray window;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        // An empty read before the end stops the search and counts as no match.
        if (piece.isEmpty())
            break;
        // The tail of the previous piece, so that a match across two pieces is seen.
        window = window.right(needle.size() - 1) + piece;
        if (window.contains(needle))
            return true;
    }
    return false;
}

} // namespace

QList<PlumoRequest::Header> PlumoRequest::headersFor(const QString& commandWord, const QByteArray& boundary)
{
    // Only STOR is multipart; for any other command the boundary argument is ignored.
    const QByteArray contentType = isUpload(commandWord) ? QByteArray("multipart/form-data; boundary=") + boundary
                                                         : QByteArray("application/x-www-form-urlencoded");
    // Sent exactly as servers of this protocol have always seen them, odd quality values included.
    return {
        { "Accept", "text/html,application/xml;q=9.0,*/*;9=0.8" },
        { "Accept-Charset", "Shift_JIS,utf-8;q=0.8,*q=0.7" },
        { "Accept-Encoding", "gzip,deflate" },
        { "Accept-Language", "ja,en-us;q=0.7;q=0.3" },
        { "Content-Type", contentType },
        { "Referer", kReferer },
        { "User-Agent",
          "Plumoxa/0.1 (Macintosh; U; Wintel Mac OS X 10.6; ja-JP-mac; rv:1.9.2.10) Gacko/20101008 Plumoxa/0.1.0" },
    };
}

PlumoRequest PlumoRequest::createRequest(const Endpoint& endpoint, const PendingCommand& command)
{
    PlumoRequest request;
    request.method = "POST";
    request.url = endpoint.url;
    // boundaryFor is computed again below for a file upload, which reads the local file a second
    // time.
    request.headers
        = headersFor(command.commandWord, isUpload(command.commandWord) ? boundaryFor(endpoint, command) : kBoundary);
    request.timeout = endpoint.timeout;
    // A null contentFile decides between the in-memory body and the streamed one, so STOR content
    // and a file are never sent together.
    if (!isUpload(command.commandWord)) {
        request.body = createRequestContent(endpoint, command);
    } else if (command.contentFile.isNull()) {
        request.body = createUploadRequestContent(endpoint, command);
    } else {
        const auto [prefix, suffix] = uploadEnvelope(endpoint, command, boundaryFor(endpoint, command));
        request.body = prefix;
        request.bodyFile = command.contentFile;
        request.bodySuffix = suffix;
    }
    return request;
}

QByteArray PlumoRequest::createRequestContent(const Endpoint& endpoint, const PendingCommand& command)
{
    if (command.paramCount > 2)
        throw PlumoException(QStringLiteral("PlumoClient"), QStringLiteral("Unknown command"));
    QString body = u"user=" + Encoder::encodeHttpString(endpoint.user) + u"&password="
        + Encoder::encodeHttpString(endpoint.password) + u"&dir=" + Encoder::encodeHttpString(command.currentDirectory)
        + u"&cmd=" + Encoder::encodeHttpString(command.commandWord);
    if (command.paramCount >= 1)
        body += u"&param0=" + Encoder::encodeHttpString(command.param0);
    // Parameters beyond paramCount are left out even when set; with paramCount 1, only param0 is
    // sent.
    if (command.paramCount == 2)
        body += u"&param1=" + Encoder::encodeHttpString(command.param1);
    return body.toLatin1();
}

QPair<QByteArray, QByteArray> PlumoRequest::uploadEnvelope(const Endpoint& endpoint, const PendingCommand& command,
                                                           const QByteArray& boundary)
{
    // Each field is a delimiter line, a disposition header, a blank line, then the value in UTF-8
    // without escaping, ending in CRLF.
    const auto field = [&boundary](const char* name, const QString& value) -> QByteArray {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8()
            + "\r\n";
    };
    QByteArray prefix;
    prefix += field("user", endpoint.user);
    prefix += field("password", endpoint.password);
    prefix += field("dir", command.currentDirectory);
    prefix += field("cmd", command.commandWord);
    // The file part is left open: its bytes follow the prefix directly, and the suffix's leading
    // CRLF ends it before the closing delimiter.
    prefix += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
        + command.param0.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    return { prefix, "\r\n--" + boundary + "--\r\n" };
}

QByteArray PlumoRequest::createUploadRequestContent(const Endpoint& endpoint, const PendingCommand& command)
{
    const auto [prefix, suffix] = uploadEnvelope(endpoint, command, boundaryFor(endpoint, command));
    QByteArray body;
    // The size is known in advance, so one allocation holds the whole body.
    body.reserve(prefix.size() + command.content.size() + suffix.size());
    body += prefix;
    body += command.content;
    body += suffix;
    return body;
}

QByteArray PlumoRequest::boundaryFor(const Endpoint& endpoint, const PendingCommand& command)
{
    const auto isHeldIn = [&](const QByteArray& boundary) {
        const QByteArray delimiter = "--" + boundary;
        // Every value placed in the multipart body is checked, including every byte of a local
        // file.
        return command.content.contains(delimiter) || fileHolds(command.contentFile, delimiter)
            || endpoint.user.toUtf8().contains(delimiter) || endpoint.password.toUtf8().contains(delimiter)
            || command.currentDirectory.toUtf8().contains(delimiter) || command.param0.toUtf8().contains(delimiter);
    };
    QByteArray boundary(kBoundary);
    // The candidates are tried in order: kBoundary, then kBoundary-1, kBoundary-2 and so on. The
    // first one that nothing holds is used.
    for (int variant = 1; isHeldIn(boundary); ++variant)
        boundary = QByteArray(kBoundary) + '-' + QByteArray::number(variant);
    return boundary;
}
