#pragma once

#include "protocol/ServerFailure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Reads one reply of the server. The reply looks like XML but is read by searching for fixed tag
// strings in a fixed order: tags in any letter case, values taken verbatim (no entities decoded)
// and compared with case, each item searched for from where the previous one ended.
//
// The scanner only turns the text into plain values; applying them to the session (flags,
// current directory, the directory tree) is the client's job on the thread that owns the model.
class XmlResponseScanner final
{
public:
    // The lines view into the reply text (xmlString()), which every copy of the scanner shares:
    // a listing of many lines costs no text of its own.
    struct ListBlock
    {
        QString path; // the directory the lines describe
        QList<QStringView> lines;
        bool complete = false; // the receiver is told the listing is complete after the lines
    };

    // A reply that ends inside a list or retr block was cut short on the way when its body ended
    // with the connection (nothing told its length): like an empty reply it fails the login test.
    // A reply whose login could not be checked because the host dropped an upload over its size
    // limit (it says so with a "too_large" failure) fails only the command.
    enum class Status { Done, LoginFailed, CommandFailed };

    // contentReceiver, when given, receives the decoded retr blocks appended in order.
    XmlResponseScanner(QString xmlString, QByteArray* contentReceiver);

    // The body's announced length (or its last chunk) arrived: the reply is whole, and a missing
    // closing tag is read as the scanning rules say (the value runs to the end), not as a cut.
    void setWhole(bool whole) { m_whole = whole; }

    Status scan();

    QString xmlString() const { return m_xmlString; }
    // The command word the server echoed; null when the reply named none.
    QString command() const { return m_command; }
    // Null when the reply named no current directory.
    QString currentDirectory() const { return m_currentDirectory; }
    const QList<ListBlock>& listBlocks() const { return m_listBlocks; }
    // The reply held a login result (whatever its value): it came from the protocol's server.
    bool hasLoginResult() const { return m_hasLoginResult; }
    // The reply ended inside a block and was taken as cut short.
    bool isCutShort() const { return m_cutShort && !m_whole; }
    // The number of result blocks the reply announced (0 when it named none).
    qsizetype resultCount() const { return m_resultCount; }
    // Why the login or the command failed, when the server said so.
    const std::optional<ServerFailure>& failure() const { return m_failure; }
    // The largest upload the host accepts, when a successful reply named one.
    const std::optional<UploadLimit>& uploadLimit() const { return m_uploadLimit; }

private:
    // Skips to the opening tag and returns the text up to the closing tag (to the end when that
    // is missing), without the opening tag; null when the opening tag is not found.
    static QStringView valueAt(QStringView text, qsizetype& position, QStringView openTag, QStringView closeTag);
    // The same as a string of its own, never null when the opening tag was found.
    QString scanValue(qsizetype& position, QStringView openTag, QStringView closeTag) const;

    bool scanLoginResult(qsizetype& position);
    // Reads the command word and result; position ends after the result's closing tag.
    bool scanCommand(qsizetype& position);
    void scanCurrentDirectory(qsizetype& position);
    qsizetype scanResult(qsizetype& position);
    // The list blocks from position on, as the reply's blocks are read as they arrive.
    void scanListResults(qsizetype position, qsizetype count);
    bool scanRetrResult(qsizetype& position);

    QString m_xmlString;
    QString m_command;
    QString m_currentDirectory;
    QList<ListBlock> m_listBlocks;
    qsizetype m_resultCount = 0;
    bool m_whole = false;
    bool m_hasLoginResult = false;
    bool m_cutShort = false;
    std::optional<ServerFailure> m_failure;
    std::optional<UploadLimit> m_uploadLimit;
    QByteArray* m_contentReceiver;
};
