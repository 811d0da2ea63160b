/*
 * Connects the HTTP library to the file store's protocol. setUp chooses an HTTPS or a bounded
 * plain server, installs the connection queue and the routes, and bind and run must follow in that
 * order. Each POST is routed by content type. A urlencoded form is read whole within
 * m_maxFormBytes, decoded and passed to answer, which checks the fields and the login and then
 * runs the CommandHandler; a multipart body streams through a MultipartUpload for STOR. Replies
 * are encoded in the configured charset, RETR streams its file in chunks, and each request writes
 * one log line with its result word.
 */
#include "PlumoxaServer.h"

#include "BoundedHttpServer.h"
#include "ConnectionQueue.h"
#include "FormDecoder.h"
#include "MultipartUpload.h"
#include "ReplyWriter.h"
#include "RequestLog.h"
#include "RetrStream.h"
#include "RootJail.h"
#include "ServerOptions.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Applied to both servers: the plain one through its limits, the HTTPS one through the keep-alive
// count.
constexpr std::size_t kRequestsPerConnection = 100;
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The library answers "br" in Accept-Encoding with brotli at its top quality, which compresses at
// well under a megabyte a second and would throttle every download; gzip keeps pace. The request
// object is the library's own mutable one, handed to handlers as const.
void offerGzipOnly(const httplib::Request& request)
{
    // Editing the headers in place makes the library's later choice of compression see only what
    // is left here.
    auto& headers = const_cast<httplib::Headers&>(request.headers);
    bool acceptsGzip = false;
    const auto [first, last] = headers.equal_range("Accept-Encoding");
    for (auto it = first; it != last; ++it)
        acceptsGzip = acceptsGzip || it->second.find("gzip") != std::string::npos;
    // erase removes every Accept-Encoding header, and a single "gzip" is put back if any of them
    // mentioned it.
    headers.erase("Accept-Encoding");
    if (acceptsGzip)
        headers.emplace("Accept-Encoding", "gzip");
}

// gzip saves about a quarter of a file's Base64 but would hold every download to the speed of one
// core compressing it: downloads go uncompressed.
void sendUncompressed(const httplib::Request& request)
{
    const_cast<httplib::Headers&>(request.headers).erase("Accept-Encoding");
}

Failure loginRefused()
{
    return Failure { Failure::Code::Login, "the user name or the password is wrong", 0, std::string() };
}

} // namespace

// m_lister and m_commands receive references to m_encoding and m_lister, so those members must be
// declared, and thus constructed, before them.
PlumoxaServer::PlumoxaServer(const ServerOptions& options, const RootJail& jail, std::string startDir, RequestLog& log)
    : m_host(options.listenHost)
    , m_port(options.listenPort)
    , m_tls(!options.tlsCert.empty())
    , m_tlsCert(options.tlsCert)
    , m_tlsKey(options.tlsKey)
    , m_maxFormBytes(options.maxFormBytes)
    , m_maxConnections(options.maxConnections)
    , m_idleTimeoutSeconds(options.idleTimeoutSeconds)
    , m_requestTimeoutSeconds(options.requestTimeoutSeconds)
    , m_log(log)
    , m_encoding(options.charset)
    , m_credentials(options.user, options.password)
    , m_lister(jail, m_encoding, log)
    , m_commands(jail, std::move(startDir), m_encoding, m_lister, options.maxUploadBytes)
{ }

PlumoxaServer::~PlumoxaServer() = default;

bool PlumoxaServer::setUp(std::string& error)
{
    // TLS is used exactly when a certificate path was given.
    if (m_tls) {
        auto server = std::make_unique<httplib::SSLServer>(m_tlsCert.c_str(), m_tlsKey.c_str());
        if (!server->is_valid()) {
            error = "cannot use the TLS certificate " + m_tlsCert + " with the key " + m_tlsKey;
            return false;
        }
        m_http = std::move(server);
    } else {
        BoundedHttpServer::Limits limits;
        limits.requestsPerConnection = kRequestsPerConnection;
        // The options are in seconds and the plain server's limits in milliseconds: 30 becomes
        // 30000.
        limits.idleTimeoutMs = m_idleTimeoutSeconds * 1000;
        limits.requestTimeoutMs = m_requestTimeoutSeconds * 1000;
        limits.maxHeadBytes = kMaxHeadBytes;
        m_http = std::make_unique<BoundedHttpServer>(limits);
    }
    const auto connections = std::size_t(m_maxConnections);
    // Each queue is given the connection count and m_stopping, which stop() sets.
    m_http->new_task_queue = [this, connections] { return new ConnectionQueue(connections, connections, m_stopping); };
    // The HTTPS server reads with the library's own loop; these apply there (and are the same
    // bounds the plain server applies itself).
    m_http->set_keep_alive_max_count(kRequestsPerConnection);
    m_http->set_keep_alive_timeout(m_idleTimeoutSeconds);
    m_http->set_read_timeout(m_requestTimeoutSeconds);
    m_http->set_write_timeout(m_requestTimeoutSeconds);
    // Replies go out in several writes; without this each exchange waits out a delayed ACK.
    m_http->set_tcp_nodelay(true);
    route(*m_http);
    return true;
}

void PlumoxaServer::route(httplib::Server& http)
{
    // This runs before routing on every request; returning Unhandled lets the request continue to
    // its handler.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        offerGzipOnly(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A GET on any path gets only a short text saying the protocol uses POST.
    http.Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plumoxa-server: a Plumoxa file store; its protocol is spoken by POST.\n", "text/plain");
    });
    http.Post(".*",
              [this](const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader) { handlePost(request, response, reader); });
}

bool PlumoxaServer::bind(std::string& error)
{
    // Port 0 asks for any free port; the port that was bound is stored so that url() reports it.
    if (m_port == 0) {
        m_port = m_http->bind_to_any_port(m_host);
        if (m_port < 0) {
            error = "cannot listen on " + m_host + " (any port)";
            return false;
        }
    } else if (!m_http->bind_to_port(m_host, m_port)) {
        error = "cannot listen on " + m_host + ":" + std::to_string(m_port);
        return false;
    }
    return true;
}

std::string PlumoxaServer::url() const
{
    // A host containing ':' is an IPv6 literal and is bracketed: "::1" becomes "[::1]".
    const std::string host = m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
    return std::string(m_tls ? "https" : "http") + "://" + host + ":" + std::to_string(m_port) + "/plumoxa";
}

bool PlumoxaServer::run()
{
    return m_http->listen_after_bind();
}

bool PlumoxaServer::isRunning() const
{
    return m_http->is_running();
}

void PlumoxaServer::stop()
{
    // The flag is set before the server stops.
    m_stopping = true;
    m_http->stop();
}

void PlumoxaServer::handlePost(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader)
{
    const std::string contentType = lowerCase(request.get_header_value("Content-Type"));
    // The header is lowercased and only its start is compared, so
    // "Application/X-WWW-Form-Urlencoded; charset=utf-8" still matches.
    if (contentType.starts_with("application/x-www-form-urlencoded"))
        handleForm(request, response, reader);
    else if (request.is_multipart_form_data())
        handleMultipart(response, reader);
    else
        badRequest(response, "the body must be a form or multipart/form-data", nullptr);
}

void PlumoxaServer::handleForm(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader)
{
    // Refuse an announced oversize body before reading it; a chunked one is cut off at the limit.
    if (request.get_header_value_count("Content-Length") > 0) {
        const std::string length = request.get_header_value("Content-Length");
        std::size_t announced = 0;
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), announced);
        // A length that does not parse as a number is refused, the same as one over the limit.
        if (error != std::errc() || announced > m_maxFormBytes) {
            badRequest(response, "the form body is over the size limit", nullptr);
            return;
        }
    }
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, std::size_t length) {
        // With a limit of 1000, 900 bytes held and a chunk of 200, reading stops and tooLarge is
        // set.
        if (body.size() + length > m_maxFormBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (tooLarge) {
        badRequest(response, "the form body is over the size limit", nullptr);
        return;
    }
    if (!complete) {
        badRequest(response, "the form body did not arrive whole", nullptr);
        return;
    }
    const ProtocolRequest decoded = FormDecoder::decode(body);
    // cmd is optional; an absent cmd compares unequal to "RETR".
    if (decoded.cmd == "RETR")
        sendUncompressed(request);
    answer(decoded, response);
}

void PlumoxaServer::handleMultipart(httplib::Response& response, const httplib::ContentReader& reader)
{
    // m_maxFormBytes also caps the total of the multipart text fields.
    MultipartUpload upload(m_credentials, m_commands, m_maxFormBytes);
    const bool complete
        = reader([&](const httplib::MultipartFormData& part) { return upload.beginPart(part.name, part.filename); },
                 [&](const char* data, std::size_t length) { return upload.receive(data, length); });
    if (!complete) {
        // The temporary file of an upload cut off goes with the MultipartUpload.
        badRequest(response, "the multipart body is malformed or incomplete", &upload.request());
        return;
    }
    const MultipartUpload::Result result = upload.finish();
    const ProtocolRequest& request = upload.request();
    ReplyWriter reply(request.cmd.value_or(std::string()));
    switch (result) {
    // Without a file part the fields form an ordinary request, which is answered as a form would
    // be.
    case MultipartUpload::Result::NoFile:
        answer(request, response);
        return;
    case MultipartUpload::Result::LoginFailed:
        reply.loginFailed(loginRefused());
        logRequest(request, "LOGIN_FAILED", 0);
        break;
    case MultipartUpload::Result::CommandFailed:
        reply.commandFailed(upload.failure());
        logRequest(request, "FALSE", 0);
        break;
    case MultipartUpload::Result::Stored:
        // A STOR reply carries no listing; its log line records the file's bytes.
        reply.commandSucceeded(upload.currentDir(), 0);
        logRequest(request, "TRUE", upload.fileBytes());
        break;
    }
    sendReply(response, reply.text());
}

void PlumoxaServer::answer(const ProtocolRequest& request, httplib::Response& response)
{
    // The fields and the login are both checked before any command runs.
    if (!request.hasRequiredFields()) {
        badRequest(response, "user, password, dir and cmd are required", &request);
        return;
    }
    ReplyWriter reply(*request.cmd);
    if (!m_credentials.matches(*request.user, *request.password)) {
        reply.loginFailed(loginRefused());
        logRequest(request, "LOGIN_FAILED", 0);
        sendReply(response, reply.text());
        return;
    }
    CommandHandler::Outcome outcome = m_commands.run(request);
    if (!outcome.succeeded) {
        reply.commandFailed(outcome.failure);
        logRequest(request, "FALSE", 0);
        sendReply(response, reply.text());
        return;
    }
    // Only a successful RETR carries a file; every other success is answered with one whole reply
    // text.
    if (outcome.retrFile.isValid()) {
        sendRetr(request, outcome, response);
        return;
    }
    // uploadLimit is set only by CONN, so the other commands pass nothing.
    reply.commandSucceeded(outcome.currentDir, static_cast<int>(outcome.lists.size()), outcome.uploadLimit);
    for (const CommandHandler::ListBlock& block : outcome.lists)
        reply.addListBlock(block.path, block.lines);
    // Commands without a file log the size of their reply.
    logRequest(request, "TRUE", reply.text().size());
    sendReply(response, reply.text());
}

void PlumoxaServer::sendReply(httplib::Response& response, const std::string& text)
{
    // Every value in the text passed canCarry(), so the conversion succeeds.
    const auto encoded = m_encoding.encode(text);
    response.set_content(encoded.value_or(std::string()), m_encoding.contentType());
}

void PlumoxaServer::sendRetr(const ProtocolRequest& request, CommandHandler::Outcome& outcome,
                             httplib::Response& response)
{
    ReplyWriter reply(*request.cmd);
    reply.commandSucceeded(outcome.currentDir, 1);
    // The encoded head ends inside an open RETR block; the file's content follows in chunks, then
    // the closing text.
    reply.openRetrBlock();
    auto stream = std::make_shared<RetrStream>(std::move(outcome.retrFile),
                                               m_encoding.encode(reply.text()).value_or(std::string()),
                                               std::string(ReplyWriter::retrClosing()));
    response.set_chunked_content_provider(
        m_encoding.contentType(),
        [stream](std::size_t, httplib::DataSink& sink) {
            std::string piece;
            if (!stream->next(piece))
                return false;
            if (!piece.empty() && !sink.write(piece.data(), piece.size()))
                return false;
            if (stream->atEnd())
                sink.done();
            return true;
        },
        [this, stream, request](bool success) {
            // The stream is shared by both lambdas, and the request is copied into this one,
            // because these run after handlePost has returned. A transfer that did not reach the
            // end logs ABORTED with the bytes read.
            logRequest(request, success && stream->atEnd() ? "TRUE" : "ABORTED", stream->bytesRead());
        });
}

void PlumoxaServer::badRequest(httplib::Response& response, const std::string& reason, const ProtocolRequest* request)
{
    // Without a request, the log line has empty user, cmd and dir fields.
    logRequest(request ? *request : ProtocolRequest(), "BAD_REQUEST", 0);
    response.status = 400;
    // The connection is closed rather than reused after a body that could not be read properly.
    response.set_header("Connection", "close");
    response.set_content("Bad request: " + reason + "\n", "text/plain");
}

void PlumoxaServer::logRequest(const ProtocolRequest& request, const std::string& result, std::uint64_t bytes)
{
    m_log.request(request.user.value_or(std::string()), request.cmd.value_or(std::string()),
                  request.dir.value_or(std::string()), result, bytes);
}
