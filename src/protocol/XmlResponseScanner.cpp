/*
 * Scans one server reply in a fixed order, with a single position that each step advances: the
 * login result, the command word and result, then either the failure element or the upload limit,
 * current directory and result blocks. A missing opening tag moves the position to the end, so
 * every later item of that reply reads as absent. List blocks go through ListBlockScanner and are
 * gathered into ListBlocks. Retr blocks are decoded from Base64 into the content receiver. A reply
 * cut inside its blocks loses all blocks and decoded bytes of this scan.
 */
#include "protocol/XmlResponseScanner.h"

#include "protocol/ListBlockScanner.h"
#include "protocol/ProtocolLog.h"
#include "util/Base64.h"
#include "util/MyUtil.h"

namespace {

constexpr QStringView kTrue = u"TRUE";
constexpr QStringView kCommandResultClose = u"</command_result>";

} // namespace

XmlResponseScanner::XmlResponseScanner(QString xmlString, QByteArray* contentReceiver)
    : m_xmlString(std::move(xmlString))
    , m_contentReceiver(contentReceiver)
{ }

QStringView XmlResponseScanner::valueAt(QStringView text, qsizetype& position, QStringView openTag,
                                        QStringView closeTag)
{
    const qsizetype open = indexOfTag(text, openTag, position);
    if (open < 0) {
        position = text.size();
        return {};
    }
    const qsizetype start = open + openTag.size();
    qsizetype close = indexOfTag(text, closeTag, start);
    if (close < 0)
        close = text.size();
    position = close;
    return text.sliced(start, close - start);
}

QString XmlResponseScanner::scanValue(qsizetype& position, QStringView openTag, QStringView closeTag) const
{
    const QStringView value = valueAt(m_xmlString, position, openTag, closeTag);
    if (value.isNull())
        return {};
    // Never null, even when empty: the tag was there.
    return value.isEmpty() ? QString(QLatin1StringView("")) : value.toString();
}

XmlResponseScanner::Status XmlResponseScanner::scan()
{
    qsizetype position = 0;
    const bool loggedIn = scanLoginResult(position);
    const bool done = scanCommand(position);
    if (!loggedIn || !done) {
        // The reason, if any, follows the command result of a failed reply.
        m_failure = ServerFailure::readAt(m_xmlString, position);
        // A too_large failure means the host dropped the upload before the login could be checked,
        // so only the command counts as failed; any other failed login is LoginFailed.
        const bool uncheckedLogin = !loggedIn && m_failure && m_failure->code == u"too_large";
        return loggedIn || uncheckedLogin ? Status::CommandFailed : Status::LoginFailed;
    }
    m_uploadLimit = UploadLimit::readAt(m_xmlString, position);
    scanCurrentDirectory(position);
    // The receiver's size before this scan's blocks, so that a cut removes only the bytes appended
    // here and keeps whatever the receiver held before.
    const qsizetype received = m_contentReceiver ? m_contentReceiver->size() : 0;
    scanResult(position);
    if (!m_cutShort || m_whole)
        return Status::Done;
    // A reply cut short delivers nothing: neither the blocks before the cut nor their bytes.
    m_listBlocks.clear();
    if (m_contentReceiver)
        m_contentReceiver->truncate(received);
    return Status::LoginFailed;
}

bool XmlResponseScanner::scanLoginResult(qsizetype& position)
{
    const QString value = scanValue(position, u"<login_result>", u"</login_result>");
    m_hasLoginResult = !value.isNull();
    return value == kTrue;
}

bool XmlResponseScanner::scanCommand(qsizetype& position)
{
    m_command = scanValue(position, u"<command>", u"</command>");
    const bool done = scanValue(position, u"<command_result>", kCommandResultClose) == kTrue;
    // valueAt stops at the start of the closing tag. Stepping past it lets ServerFailure and
    // UploadLimit, which accept only white space before their element, find it directly after.
    if (QStringView(m_xmlString).mid(position).startsWith(kCommandResultClose, Qt::CaseInsensitive))
        position += kCommandResultClose.size();
    return done;
}

void XmlResponseScanner::scanCurrentDirectory(qsizetype& position)
{
    m_currentDirectory = scanValue(position, u"<current_dir>", u"</current_dir>");
}

qsizetype XmlResponseScanner::scanResult(qsizetype& position)
{
    const qsizetype count = MyUtil::leadingInteger(scanValue(position, u"<result_count>", u"</result_count>"));
    m_resultCount = count;
    // The echoed word, not the word that was sent, decides what the blocks are.
    if (m_command == u"CONN" || m_command == u"LIST") {
        scanListResults(position, count);
    } else if (m_command == u"RETR") {
        for (qsizetype i = 0; i < count; ++i) {
            if (!scanRetrResult(position))
                break;
        }
    }
    return count;
}

void XmlResponseScanner::scanListResults(qsizetype position, qsizetype count)
{
    ListBlockScanner blocks(count, m_command == u"CONN");
    QList<ListingEvent> events;
    blocks.scan(QStringView(m_xmlString).sliced(position), true, m_whole, events);
    m_cutShort = blocks.isCutShort();
    for (const ListingEvent& event : std::as_const(events)) {
        switch (event.kind) {
        case ListingEvent::Kind::Path:
            // Line and End events go to the most recent block, so they rely on a Path event having
            // started one.
            m_listBlocks.append({ event.text.toString(), {}, false });
            qCDebug(lcProtocol, "Processing = \"%s\"", qUtf8Printable(m_listBlocks.last().path));
            break;
        case ListingEvent::Kind::Line:
            m_listBlocks.last().lines.append(event.text);
            break;
        case ListingEvent::Kind::End:
            m_listBlocks.last().complete = true;
            break;
        }
    }
}

bool XmlResponseScanner::scanRetrResult(qsizetype& position)
{
    // The closing string includes the newline before </retr>, so a block ends only where "</retr>"
    // starts a line.
    const QString text = scanValue(position, u"<retr>", u"\n</retr>");
    if (text.isNull())
        return false;
    // Only a missing end string leaves the position at the end of the text.
    if (position == m_xmlString.size() && !m_whole) {
        m_cutShort = true;
        return false;
    }
    if (m_contentReceiver) {
        // Text that fails to decode adds no bytes, yet the block counts as read and the next one
        // is scanned.
        if (const auto bytes = Base64::decode(text.toUtf8()))
            m_contentReceiver->append(*bytes);
    }
    return true;
}
