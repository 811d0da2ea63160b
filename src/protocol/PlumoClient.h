#pragma once

#include "protocol/PendingCommand.h"
#include "protocol/ReplyEncoding.h"
#include "protocol/ServerFailure.h"
#include "protocol/ServerTrust.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct CertificateQuestion;
class ContentSink;
class ExchangeThread;
class ResultTarget;
class XmlResponseScanner;
struct ListingEvent;

// The protocol client of one session. Each command is one POST; the call blocks until the reply
// has been received and scanned, and answers whether the server did it. The HTTP exchanges run on
// a thread of the client's own, which keeps connections open between commands where the server
// allows; the results are handed to the result target on the thread that made the client: the
// listings piece by piece while the reply arrives (kept or taken back at its end), the current
// directory before the call returns. A command issued from another thread (a transfer's worker)
// waits while that thread takes them, so the model is only ever changed by its owner. File contents stream in both
// directions. One caller at a time: a command issued while another caller's command runs is refused (an assertion in
// debug builds), never queued or dropped.
class PlumoClient final
{
public:
    explicit PlumoClient(ResultTarget* controller = nullptr);
    ~PlumoClient();
    Q_DISABLE_COPY_MOVE(PlumoClient)

    ResultTarget* controller() const { return m_controller; }
    void setController(ResultTarget* controller) { m_controller = controller; }

    // true logs in ("CONN"); false forgets the session locally and sends nothing.
    bool connect(bool doConnect);
    // Joins a session another client of the same account has logged in, without a login of its
    // own (every command carries the credentials): connected, with the upload limit that login
    // named. A reply that shows the login over ends this client's part of it.
    void joinLogin(std::optional<UploadLimit> limit);
    // Another client of the same account found the login over: the session ends here too, as if
    // a reply of this client had shown it (the result target is told, without waiting).
    void loginEnded();
    bool list(const QString& directory);
    // A name holding a double quote or a line break cannot be sent: NO, and nothing is sent.
    bool stor(const QString& fileName, const QByteArray& content);
    // Sends a local file, read as it goes out.
    bool storFile(const QString& fileName, const QString& localPath);
    // Appends the file's bytes to content (which is not emptied first); on failure content is
    // left as it was.
    bool retr(const QString& fileName, QByteArray& content);
    bool retr(const QString& fileName, ContentSink& content);
    bool mkd(const QString& directoryName);
    bool rm(const QString& fileName);
    bool rmd(const QString& directoryName);
    bool chmod(const QString& fileName, const QString& mode);
    bool renameFileFrom(const QString& oldName, const QString& newName);

    // Read by the window's menus while a worker's command may end the session.
    bool isConnect() const { return m_connect; }
    void setConnect(bool connect) { m_connect = connect; }
    QString currentDirectory() const { return m_currentDirectory; }
    void setCurrentDirectory(const QString& directory) { m_currentDirectory = directory; }
    bool commandResult() const { return m_commandResult; }
    void setCommandResult(bool result) { m_commandResult = result; }
    QString command() const { return m_command; }
    void setCommand(const QString& command) { m_command = command; }
    QString param0() const { return m_param0; }
    void setParam0(const QString& param) { m_param0 = param; }
    QString param1() const { return m_param1; }
    void setParam1(const QString& param) { m_param1 = param; }

    // The largest upload the host accepts, as its last login's reply named it; none when it
    // named no limit. A file over it is refused before anything is sent.
    std::optional<UploadLimit> uploadLimit() const { return m_uploadLimit; }

    // Why the last command failed, in words for the user: the transport's reason (host not found,
    // connection refused, a time-out, a refused certificate, a reply cut short), an HTTP error,
    // a reply that is not the protocol's, refused credentials, the server's reason for refusing
    // the command, an upload over the host's limit. Empty after a command that succeeded and
    // after one that a server refused without saying why; not touched by a refused second caller
    // or a command sent while disconnected.
    QString lastFailure() const { return m_lastFailure; }

    // The character set the last reply was read in.
    ReplyEncoding replyEncoding() const { return m_htmlEnc; }

    // A reply (outside the blocks of a file) longer than this fails its command rather than
    // filling memory.
    static constexpr qint64 kDefaultReplyLimit = qint64(1) << 30;
    void setReplyLimit(qint64 bytes) { m_replyLimit = bytes; }

    // The certificates this client accepts although they do not verify. A command whose server
    // presents a certificate that does not verify asks the user (Prompter::askTrustCertificate)
    // and, when the user trusts it, is sent again: nothing went out before the handshake failed.
    ServerTrust& trust() { return m_trust; }

    // Bytes done and total of the upload or download under way, reported on the exchange thread.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    void setTransferProgress(Progress progress) { m_progress = std::move(progress); }
    Progress transferProgress() const { return m_progress; }

private:
    struct Exchange;
    class CommandUse;

    // The upload of size bytes is over the host's limit: the command fails here, saying so.
    bool exceedsUploadLimit(qint64 size);
    bool runCommand(const QString& word, unsigned paramCount, const QString& p0 = {}, const QString& p1 = {});
    bool send();
    // Asks the user about a certificate that did not verify; true when it is now trusted.
    bool trustCertificate(const CertificateQuestion& question);
    void reflectResults(const Exchange& exchange, const XmlResponseScanner& scanner);
    // Hands a piece of a reply's listings to the result target's listing receiver.
    void receiveListing(const QList<ListingEvent>& events);
    // The reply whose listings were handed on ended: they stand when it ended well, else they are
    // taken back.
    void settleListings(bool keep);
    // Runs a step that touches the result target on the thread that made the client, waiting for
    // it when the command was issued elsewhere.
    void onOwnerThread(const std::function<void()>& step);
    void disconnectedMainThread();

    ResultTarget* m_controller = nullptr;
    // Lives on the thread that made the client: the disconnect notice is queued to it.
    std::unique_ptr<QObject> m_notifier;
    std::atomic<bool> m_connect = false;
    // A command runs: a second caller is refused until it has returned.
    std::atomic<bool> m_inUse = false;
    bool m_commandResult = false;
    QString m_currentDirectory = QStringLiteral("~");
    QString m_command = QStringLiteral("");
    QString m_param0;
    QString m_param1;
    unsigned m_paramCount = 0;
    ReplyEncoding m_htmlEnc = ReplyEncoding::Utf8;
    ContentSink* m_contentReceiver = nullptr;
    QByteArray m_contentSender;
    QString m_contentFile;
    Progress m_progress;
    qint64 m_replyLimit = kDefaultReplyLimit;
    QString m_lastFailure;
    std::optional<UploadLimit> m_uploadLimit;
    ServerTrust m_trust;
    std::unique_ptr<ExchangeThread> m_exchangeThread;
};
