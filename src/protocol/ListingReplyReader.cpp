#include "protocol/ListingReplyReader.h"

namespace {

// The items before the blocks, in the order the scanner reads them.
constexpr std::pair<QStringView, QStringView> kHeadItems[] = {
    { u"<login_result>", u"</login_result>" },     { u"<command>", u"</command>" },
    { u"<command_result>", u"</command_result>" }, { u"<current_dir>", u"</current_dir>" },
    { u"<result_count>", u"</result_count>" },
};
constexpr int kCommandResultItem = 2;
constexpr QLatin1StringView kUploadLimitOpen("<upload_limit");
constexpr QLatin1StringView kUploadLimitClose("</upload_limit>");
// A head this long without all its items is not waited on: the reply is read whole.
constexpr qsizetype kHeadLimit = 1 << 20;

struct Head
{
    qsizetype end = -1; // where the blocks begin
    qsizetype afterCommand = -1; // the end of the command result's closing tag
};

// Where the items before the blocks end, each found from where the previous one ended as the
// scanner finds them; none while the text so far does not hold them all.
std::optional<Head> headOf(QStringView text)
{
    Head head;
    qsizetype position = 0;
    for (int item = 0; item < int(std::size(kHeadItems)); ++item) {
        const auto& [open, close] = kHeadItems[item];
        const qsizetype start = indexOfTag(text, open, position);
        if (start < 0)
            return std::nullopt;
        const qsizetype end = indexOfTag(text, close, start + open.size());
        if (end < 0)
            return std::nullopt;
        position = end + close.size();
        if (item == kCommandResultItem)
            head.afterCommand = position;
    }
    head.end = position;
    return head;
}

// The upload limit a login's reply may name after its command result reads the same in the head
// alone as in the whole reply: it is absent, or it ends inside the head.
bool uploadLimitInside(QStringView text, const Head& head)
{
    qsizetype at = head.afterCommand;
    while (at < head.end && text.at(at).isSpace())
        ++at;
    if (!text.sliced(at).startsWith(kUploadLimitOpen, Qt::CaseInsensitive))
        return true;
    const qsizetype close = text.indexOf(kUploadLimitClose, at, Qt::CaseInsensitive);
    return close >= 0 && close + kUploadLimitClose.size() <= head.end;
}

} // namespace

ListingReplyReader::ListingReplyReader(ReplyEncoding encoding, Deliver deliver)
    : m_decoder(decoderFor(encoding))
    , m_deliver(std::move(deliver))
{ }

void ListingReplyReader::feed(QByteArrayView bytes)
{
    if (m_mode == Mode::Rest)
        return;
    const qsizetype held = m_text.size();
    m_text.resize(held + m_decoder.requiredSpace(bytes.size()));
    const QChar* end = m_decoder.appendToBuffer(m_text.data() + held, bytes);
    m_text.truncate(end - m_text.constData());
    if (m_mode == Mode::Head)
        readHead();
    if (m_mode == Mode::Blocks) {
        const qsizetype read = m_blocks->scan(m_text, false, false, m_events);
        deliver();
        m_text.remove(0, read);
    }
}

void ListingReplyReader::readHead()
{
    const std::optional<Head> head = headOf(m_text);
    if (!head) {
        if (m_text.size() > kHeadLimit)
            m_mode = Mode::Whole;
        return;
    }
    XmlResponseScanner scanner(m_text.first(head->end), nullptr);
    if (scanner.scan() != XmlResponseScanner::Status::Done || !uploadLimitInside(m_text, *head)) {
        // A failure's reason may run past the head: the reply is read whole.
        m_mode = Mode::Whole;
        return;
    }
    const bool lists = scanner.command() == u"CONN" || scanner.command() == u"LIST";
    if (!lists && scanner.command() == u"RETR") {
        // A file's blocks where none were asked for: read as ever, to tell a cut.
        m_mode = Mode::Whole;
        return;
    }
    m_scanner.emplace(std::move(scanner));
    m_text.remove(0, head->end);
    if (lists) {
        m_blocks.emplace(m_scanner->resultCount(), m_scanner->command() == u"CONN");
        m_mode = Mode::Blocks;
    } else {
        m_text.clear();
        m_mode = Mode::Rest;
    }
}

void ListingReplyReader::deliver()
{
    if (m_events.isEmpty())
        return;
    m_deliver(m_events);
    m_delivered = true;
    m_events.clear();
}

XmlResponseScanner::Status ListingReplyReader::finish(bool whole)
{
    switch (m_mode) {
    case Mode::Blocks:
        m_blocks->scan(m_text, true, whole, m_events);
        deliver();
        m_text.clear();
        m_cutShort = m_blocks->isCutShort();
        return m_cutShort ? XmlResponseScanner::Status::LoginFailed : XmlResponseScanner::Status::Done;
    case Mode::Rest:
        return XmlResponseScanner::Status::Done;
    case Mode::Head:
    case Mode::Whole:
        break;
    }
    m_scanner.emplace(std::move(m_text), nullptr);
    m_text.clear();
    m_scanner->setWhole(whole);
    const XmlResponseScanner::Status status = m_scanner->scan();
    m_cutShort = m_scanner->isCutShort();
    for (const XmlResponseScanner::ListBlock& block : m_scanner->listBlocks()) {
        m_events.append({ ListingEvent::Kind::Path, block.path });
        for (const QStringView line : block.lines)
            m_events.append({ ListingEvent::Kind::Line, line });
        if (block.complete)
            m_events.append({ ListingEvent::Kind::End, {} });
    }
    deliver();
    return status;
}
