#include "protocol/PlumoClient.h"

#include "protocol/ContentDecoder.h"
#include "protocol/ContentSink.h"
#include "protocol/ExchangeThread.h"
#include "protocol/HttpTransport.h"
#include "protocol/ListingReceiver.h"
#include "protocol/ListingReplyReader.h"
#include "protocol/PlumoRequest.h"
#include "protocol/ProtocolLog.h"
#include "protocol/ResultTarget.h"
#include "protocol/RetrReplyReader.h"
#include "protocol/UploadBodyDevice.h"
#include "protocol/XmlResponseScanner.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"
#include "util/Prompter.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A time-out that is not a positive number of seconds would switch the limit off; use the default.
int timeoutMilliseconds(double seconds)
{
    if (!(seconds > 0))
        seconds = MyUtil::kDefaultTimeout;
    const double ms = std::ceil(seconds * 1000);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

// The bytes of a compressed body inflated at once.
constexpr qsizetype kCompressedSlice = 2 * 1024;

bool canStart(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

} // namespace

// Holds the client for one command. The command's state (directory, parameters, buffers) belongs
// to the caller under way, so a second caller meanwhile is refused: loudly, and without touching
// anything.
class PlumoClient::CommandUse final
{
public:
    explicit CommandUse(PlumoClient& client)
        : m_client(client)
        , m_taken(!client.m_inUse.exchange(true))
    {
        if (m_taken)
            return;
        qCCritical(lcProtocol) << "a command was refused: the client is running another caller's command";
#ifdef PLUMOXA_CHECK_THREADS
        qFatal("PlumoClient: a second caller while a command runs");
#endif
    }
    ~CommandUse()
    {
        if (m_taken)
            m_client.m_inUse = false;
    }
    Q_DISABLE_COPY_MOVE(CommandUse)

    explicit operator bool() const
    {
        return m_taken;
    }

private:
    PlumoClient& m_client;
    const bool m_taken;
};

// One HTTP exchange and the scan of its reply, run on the exchange thread.
struct PlumoClient::Exchange
{
    PlumoRequest request;
    ContentSink* contentReceiver = nullptr;
    const Progress* progress = nullptr;
    qint64 replyLimit = kDefaultReplyLimit;
    // Hands the listing lines of the reply on as they arrive, on the exchange thread.
    ListingReplyReader::Deliver deliverListing;

    bool transferred = false; // the reply arrived whole (whatever its HTTP status)
    bool sinkFailed = false; // the local receiver of a file refused its bytes (a full disk)
    ReplyEncoding encoding = ReplyEncoding::Utf8;
    std::optional<XmlResponseScanner> scanner;
    XmlResponseScanner::Status status = XmlResponseScanner::Status::LoginFailed;
    QString failure; // why the command failed, in words for the user; empty when it did not
    std::optional<CertificateQuestion> untrusted; // the certificate that stopped the handshake
    bool listed = false; // listing lines were handed on: they are to be kept or taken back

    void run(HttpTransport& transport);

private:
    QString failureOf(const HttpTransport& transport, const HttpTransport::Reply& reply, bool decoded, bool cutShort,
                      bool writeFailed) const;
};

QString PlumoClient::Exchange::failureOf(const HttpTransport& transport, const HttpTransport::Reply& reply,
                                         bool decoded, bool cutShort, bool writeFailed) const
{
    if (writeFailed) {
        const QString why = contentReceiver ? contentReceiver->errorString() : QString();
        return why.isEmpty() ? MyUtil::localized("the file could not be written here") : why;
    }
    if (!reply.complete) {
        if (!transport.failure().isEmpty())
            return transport.failure();
        if (!decoded)
            return MyUtil::localized("the reply's compressed content is damaged");
        return MyUtil::format(MyUtil::localized("the reply is larger than %@ MiB"),
                              { QString::number(replyLimit >> 20) });
    }
    if (!decoded)
        return MyUtil::localized("the reply's compressed content is damaged");
    switch (status) {
    case XmlResponseScanner::Status::Done:
        return {};
    case XmlResponseScanner::Status::CommandFailed:
        // A server that does not say why leaves the message as it is.
        return scanner && scanner->failure() ? scanner->failure()->describe() : QString();
    case XmlResponseScanner::Status::LoginFailed:
        break;
    }
    if (cutShort)
        return MyUtil::localized("the reply was cut short");
    if (scanner && scanner->failure())
        return scanner->failure()->describe();
    if (scanner && scanner->hasLoginResult())
        return MyUtil::localized("the server refused the user name or password");
    if (reply.status >= 400)
        return QStringLiteral("HTTP %1 %2").arg(reply.status).arg(QString::fromLatin1(reply.reason));
    return MyUtil::format(MyUtil::localized("the reply is not the protocol's (HTTP %@, %@)"),
                          { QString::number(reply.status), QString::fromLatin1(reply.contentType) });
}

void PlumoClient::Exchange::run(HttpTransport& transport)
{
    std::unique_ptr<UploadBodyDevice> upload;
    if (!request.bodyFile.isNull()) {
        upload = std::make_unique<UploadBodyDevice>(request.body, request.bodyFile, request.bodySuffix);
        upload->open(QIODevice::ReadOnly);
    }
    const qint64 receivedBefore = contentReceiver ? contentReceiver->size() : 0;
    std::unique_ptr<ContentDecoder> decoder;
    std::unique_ptr<RetrReplyReader> retr;
    std::unique_ptr<ListingReplyReader> text;
    qint64 textSize = 0;
    QByteArray piece;
    const auto started = [&](const HttpTransport::Reply& reply) {
        decoder = std::make_unique<ContentDecoder>(reply.contentEncoding);
        encoding = findEncodeString(reply.contentType);
        if (contentReceiver) {
            retr = std::make_unique<RetrReplyReader>(*contentReceiver);
            retr->setEncoding(encoding);
        } else {
            text = std::make_unique<ListingReplyReader>(encoding, deliverListing);
            textSize = 0;
        }
    };
    const auto readBody = [&](QByteArrayView received) {
        // A compressed piece may inflate a hundredfold: taken a slice at a time, what is held of
        // it stays small (the buffer keeps its capacity from one slice to the next).
        const qsizetype slice = decoder->inflates() ? kCompressedSlice : received.size();
        for (qsizetype at = 0; at < received.size(); at += slice) {
            piece.resize(0);
            if (!decoder->feed(received.sliced(at, std::min(slice, received.size() - at)), piece))
                return false;
            if (retr) {
                if (!retr->feed(piece))
                    return false;
                continue;
            }
            textSize += piece.size();
            if (textSize > replyLimit)
                return false;
            text->feed(piece);
        }
        return true;
    };
    const HttpTransport::Reply reply = transport.exchange(request, upload.get(), timeoutMilliseconds(request.timeout),
                                                          started, readBody, progress ? *progress : Progress());
    // An HTTP error page is a reply like any other: its text decides. Only a failure to get a
    // whole reply (network error, time-out, untrusted certificate) fails the transfer.
    const bool decoded = decoder && decoder->finish();
    transferred = reply.complete && decoded;
    sinkFailed = retr && retr->sinkFailed();
    qCDebug(lcProtocol) << "reply" << reply.status << (transferred ? "complete" : "failed");

    // Only a body whose length was announced and arrived is known whole; one that ended with the
    // connection is taken as cut when it ends inside a block.
    const bool whole = transferred && reply.framed;
    if (transferred && retr) {
        status = retr->finish(whole);
        transferred = !retr->sinkFailed();
        if (const XmlResponseScanner* header = retr->scanner())
            scanner.emplace(*header);
    } else if (transferred) {
        status = text->finish(whole);
        scanner.emplace(text->scanner());
    }
    listed = text && text->hasDelivered();
    // Nothing of a failed command stays in the receiver.
    if (contentReceiver && (!transferred || status != XmlResponseScanner::Status::Done))
        contentReceiver->truncate(receivedBefore);
    untrusted = transport.untrustedCertificate();
    failure = failureOf(transport, reply, decoder ? decoded : true,
                        retr ? retr->wasCutShort() : text && text->wasCutShort(), retr && retr->sinkFailed());
}

PlumoClient::PlumoClient(ResultTarget* controller)
    : m_controller(controller)
    , m_notifier(std::make_unique<QObject>())
{ }

PlumoClient::~PlumoClient() = default;

bool PlumoClient::connect(bool doConnect)
{
    const CommandUse use(*this);
    if (!use)
        return false;
    m_command = QStringLiteral("CONN");
    m_paramCount = 0;
    if (!doConnect) {
        m_connect = false;
        m_uploadLimit.reset();
        m_currentDirectory = QStringLiteral("~");
        m_commandResult = true;
        // A disconnected session keeps no connection: the next login starts on a fresh one.
        if (m_exchangeThread)
            m_exchangeThread->run([](HttpTransport& transport) { transport.close(); });
        return true;
    }
    m_connect = true;
    const bool result = send();
    if (!result)
        m_connect = false;
    return result;
}

void PlumoClient::joinLogin(std::optional<UploadLimit> limit)
{
    const CommandUse use(*this);
    if (!use)
        return;
    m_uploadLimit = limit;
    m_connect = true;
}

void PlumoClient::loginEnded()
{
    const CommandUse use(*this);
    if (!use || !m_connect)
        return;
    m_connect = false;
    disconnectedMainThread();
}

bool PlumoClient::list(const QString& directory)
{
    const CommandUse use(*this);
    if (!use || !m_connect)
        return false;
    m_currentDirectory = directory;
    return runCommand(QStringLiteral("LIST"), 0);
}

namespace {

// The multipart body names the file inside a quoted header value: a double quote or a line break
// there would make the server store it under another name.
bool canCarryFileName(const QString& fileName)
{
    return !fileName.contains(u'"') && !fileName.contains(u'\r') && !fileName.contains(u'\n');
}

} // namespace

bool PlumoClient::exceedsUploadLimit(qint64 size)
{
    if (!m_uploadLimit || size <= m_uploadLimit->bytes)
        return false;
    m_commandResult = false;
    m_lastFailure = MyUtil::format(MyUtil::localized("the file is %@ MiB; %@"),
                                   { ServerFailure::mebibytes(size, true),
                                     ServerFailure::describeLimit(m_uploadLimit->bytes, m_uploadLimit->setting) });
    return true;
}

bool PlumoClient::stor(const QString& fileName, const QByteArray& content)
{
    const CommandUse use(*this);
    if (!use || !m_connect || !canCarryFileName(fileName) || exceedsUploadLimit(content.size()))
        return false;
    m_contentSender = content;
    const bool result = runCommand(QStringLiteral("STOR"), 0, fileName);
    m_contentSender.clear();
    return result;
}

bool PlumoClient::storFile(const QString& fileName, const QString& localPath)
{
    const CommandUse use(*this);
    if (!use || !m_connect || !canCarryFileName(fileName) || exceedsUploadLimit(QFileInfo(localPath).size()))
        return false;
    m_contentFile = localPath.isNull() ? QStringLiteral("") : localPath;
    const bool result = runCommand(QStringLiteral("STOR"), 0, fileName);
    m_contentFile.clear();
    return result;
}

bool PlumoClient::retr(const QString& fileName, QByteArray& content)
{
    ByteArraySink sink(content);
    return retr(fileName, sink);
}

bool PlumoClient::retr(const QString& fileName, ContentSink& content)
{
    const CommandUse use(*this);
    if (!use || !m_connect)
        return false;
    m_contentReceiver = &content;
    const bool result = runCommand(QStringLiteral("RETR"), 1, fileName);
    m_contentReceiver = nullptr;
    return result;
}

bool PlumoClient::mkd(const QString& directoryName)
{
    const CommandUse use(*this);
    return use && m_connect && runCommand(QStringLiteral("MKD"), 1, directoryName);
}

bool PlumoClient::rm(const QString& fileName)
{
    const CommandUse use(*this);
    return use && m_connect && runCommand(QStringLiteral("RM"), 1, fileName);
}

bool PlumoClient::rmd(const QString& directoryName)
{
    const CommandUse use(*this);
    return use && m_connect && runCommand(QStringLiteral("RMD"), 1, directoryName);
}

bool PlumoClient::chmod(const QString& fileName, const QString& mode)
{
    const CommandUse use(*this);
    return use && m_connect && runCommand(QStringLiteral("CHMOD"), 2, fileName, mode);
}

bool PlumoClient::renameFileFrom(const QString& oldName, const QString& newName)
{
    const CommandUse use(*this);
    return use && m_connect && runCommand(QStringLiteral("REN"), 2, oldName, newName);
}

bool PlumoClient::runCommand(const QString& word, unsigned paramCount, const QString& p0, const QString& p1)
{
    m_command = word;
    m_paramCount = paramCount;
    m_param0 = p0;
    m_param1 = p1;
    return send();
}

bool PlumoClient::send()
{
    m_commandResult = false;
    if (!m_controller)
        return false;

    Exchange exchange;
    const PendingCommand pending { m_command,          m_param0,        m_param1,     m_paramCount,
                                   m_currentDirectory, m_contentSender, m_contentFile };
    Endpoint endpoint;
    onOwnerThread([&] { endpoint = m_controller->endpoint(); });
    exchange.request = PlumoRequest::createRequest(endpoint, pending);
    exchange.contentReceiver = m_contentReceiver;
    exchange.progress = &m_progress;
    exchange.replyLimit = m_replyLimit;
    // The caller's thread waits in the exchange and takes each piece of a listing to the model.
    exchange.deliverListing = [this](const QList<ListingEvent>& events) {
        m_exchangeThread->handBack([&] { onOwnerThread([&] { receiveListing(events); }); });
    };
    if (!canStart(QUrl(exchange.request.url))) {
        qCDebug(lcProtocol) << "no connection can be made to" << exchange.request.url;
        m_lastFailure = MyUtil::localized("the URL is not an http or https address with a host");
        return false;
    }
    qCDebug(lcProtocol) << "sending" << m_command << "in" << m_currentDirectory;

    if (!m_exchangeThread)
        m_exchangeThread = std::make_unique<ExchangeThread>();
    do {
        m_exchangeThread->run([this, &exchange](HttpTransport& transport) {
            transport.setTrust(&m_trust);
            exchange.run(transport);
        });
    } while (exchange.untrusted && trustCertificate(*exchange.untrusted));

    m_htmlEnc = exchange.encoding;
    m_lastFailure = exchange.failure;
    // The server was fine and the login holds: only this command failed, on the local side.
    if (exchange.sinkFailed)
        return false;
    if (!exchange.scanner) {
        if (exchange.listed)
            onOwnerThread([&] { settleListings(false); });
        m_connect = false;
        disconnectedMainThread();
        return false;
    }
    onOwnerThread([&] { reflectResults(exchange, *exchange.scanner); });
    return exchange.status == XmlResponseScanner::Status::Done;
}

bool PlumoClient::trustCertificate(const CertificateQuestion& question)
{
    switch (Prompter::instance().askTrustCertificate(question)) {
    case Prompter::TrustChoice::Refuse:
        return false;
    case Prompter::TrustChoice::Once:
        m_trust.trustOnce(question.host, question.port, question.fingerprint);
        return true;
    case Prompter::TrustChoice::Always:
        break;
    }
    QString error;
    if (!m_trust.trustAlways(question.host, question.port, question.fingerprint, &error)) {
        // Trusted for this session all the same: the user has looked at it.
        Prompter::instance().failureBox(MyUtil::localized("the trusted certificate could not be remembered"),
                                        m_trust.store().path() + u": " + error);
    }
    return true;
}

void PlumoClient::reflectResults(const Exchange& exchange, const XmlResponseScanner& scanner)
{
    if (exchange.listed)
        settleListings(exchange.status == XmlResponseScanner::Status::Done);
    switch (exchange.status) {
    case XmlResponseScanner::Status::LoginFailed:
        m_connect = false;
        disconnectedMainThread();
        return;
    case XmlResponseScanner::Status::CommandFailed:
        return;
    case XmlResponseScanner::Status::Done:
        break;
    }
    m_commandResult = true;
    if (scanner.command() == u"CONN")
        m_uploadLimit = scanner.uploadLimit();
    m_controller->setCurrentDirectory(scanner.currentDirectory());
}

void PlumoClient::receiveListing(const QList<ListingEvent>& events)
{
    ListingReceiver* tree = m_controller->fileDisplayController();
    if (!tree)
        return;
    for (const ListingEvent& event : events) {
        switch (event.kind) {
        case ListingEvent::Kind::Path:
            tree->setProcessPath(event.text.toString());
            break;
        case ListingEvent::Kind::Line:
            tree->addFileDisplay(event.text);
            break;
        case ListingEvent::Kind::End:
            tree->addFileDisplayEnd();
            break;
        }
    }
}

void PlumoClient::settleListings(bool keep)
{
    ListingReceiver* tree = m_controller->fileDisplayController();
    if (!tree)
        return;
    if (keep)
        tree->keepListings();
    else
        tree->discardListings();
}

void PlumoClient::onOwnerThread(const std::function<void()>& step)
{
    onThreadOf(*m_notifier, step);
}

void PlumoClient::disconnectedMainThread()
{
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [this] {
            if (m_controller)
                m_controller->disconnected();
        },
        Qt::QueuedConnection);
}
