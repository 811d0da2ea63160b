/*
 * Reads list blocks with a state machine that resumes in its stored state at the start of each new
 * text: SeekBlock finds a block's opening, InPath emits the directory, BetweenLines and InLine
 * emit lines until the close, SkipToClose drops what follows an empty line, and Done ignores the
 * rest. Whenever a state needs more text it returns how far it got, and the caller gives
 * everything after that offset again. m_blocksLeft stops the search after the announced number of
 * blocks, and m_searched spares a long kept value from being searched twice.
 */
#include "protocol/ListBlockScanner.h"

#include <algorithm>

namespace {

constexpr QStringView kListOpen = u"<list path=\"";
constexpr QStringView kListPathEnd = u"\">";
constexpr QStringView kListClose = u"</list>";
constexpr QStringView kPathOpen = u"<path>";
constexpr QStringView kPathClose = u"</path>";

} // namespace

// Only the first character is searched exactly; the assert holds because it matches the same in
// either case. At each hit, the rest of the tag is compared ignoring case, so "<LIST path=" is
// found at its '<'.
qsizetype indexOfTag(QStringView text, QStringView tag, qsizetype from)
{
    const QChar first = tag.front();
    Q_ASSERT(first.toLower() == first.toUpper());
    const QStringView rest = tag.sliced(1);
    for (qsizetype at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1)) {
        if (text.sliced(at + 1).startsWith(rest, Qt::CaseInsensitive))
            return at;
    }
    return -1;
}

ListBlockScanner::ListBlockScanner(qsizetype blocks, bool complete)
    : m_blocksLeft(blocks)
    , m_complete(complete)
{ }

// Each '<' is tried against the tags in their given order, so the earliest position wins and the
// first listed tag decides a tie; no '<' at all gives -1 and an empty view.
std::pair<qsizetype, QStringView> ListBlockScanner::firstTag(QStringView text, qsizetype from,
                                                             std::initializer_list<QStringView> tags)
{
    for (qsizetype at = text.indexOf(u'<', from); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = text.sliced(at);
        for (const QStringView tag : tags) {
            Q_ASSERT(tag.front() == u'<');
            if (rest.startsWith(tag, Qt::CaseInsensitive))
                return { at, tag };
        }
    }
    return { -1, {} };
}

// It returns 0, so the whole value comes again next time. Only the last longestTag-1 characters
// are searched again: for 10 kept characters and a 7-character tag, the next search starts at
// offset 4.
qsizetype ListBlockScanner::keepValue(QStringView text, qsizetype longestTag)
{
    // A tag split at the end of the text is searched again once the rest of it is there.
    m_searched = std::max<qsizetype>(0, text.size() - (longestTag - 1));
    return 0;
}

// Counting down m_blocksLeft is what lets SeekBlock stop after the announced blocks and not read
// any further "<list" text.
void ListBlockScanner::endBlock(QList<ListingEvent>& events)
{
    if (m_complete)
        events.append({ ListingEvent::Kind::End, {} });
    --m_blocksLeft;
    m_state = State::SeekBlock;
}

qsizetype ListBlockScanner::endInsideBlock(QStringView text, bool whole, QList<ListingEvent>& events)
{
    // A reply not known whole drops the partial value and emits nothing for it.
    if (!whole) {
        m_cutShort = true;
        m_state = State::Done;
        return text.size();
    }
    // The value under way runs to the end of the reply.
    if (m_state == State::InPath)
        events.append({ ListingEvent::Kind::Path, text });
    else if (m_state == State::InLine && !text.isEmpty())
        events.append({ ListingEvent::Kind::Line, text });
    endBlock(events);
    m_state = State::Done;
    // Returning the whole size means nothing has to be given again.
    return text.size();
}

qsizetype ListBlockScanner::scan(QStringView text, bool atEnd, bool whole, QList<ListingEvent>& events)
{
    qsizetype at = 0;
    for (;;) {
        switch (m_state) {
        case State::SeekBlock: {
            const qsizetype open = m_blocksLeft > 0 ? indexOfTag(text, kListOpen, at) : -1;
            if (open < 0) {
                if (m_blocksLeft > 0 && !atEnd)
                    return std::max(at, text.size() - (kListOpen.size() - 1));
                m_state = State::Done;
                break;
            }
            at = open + kListOpen.size();
            // m_searched is relative to the new value's start, so it must begin at zero.
            m_searched = 0;
            m_state = State::InPath;
            break;
        }
        case State::InPath: {
            const qsizetype end = indexOfTag(text, kListPathEnd, at + m_searched);
            if (end < 0) {
                if (atEnd)
                    return at + endInsideBlock(text.sliced(at), whole, events);
                return at + keepValue(text.sliced(at), kListPathEnd.size());
            }
            events.append({ ListingEvent::Kind::Path, text.sliced(at, end - at) });
            at = end + kListPathEnd.size();
            m_state = State::BetweenLines;
            break;
        }
        case State::BetweenLines: {
            const auto [tag, which] = firstTag(text, at, { kPathOpen, kListClose });
            if (tag < 0) {
                if (atEnd)
                    return at + endInsideBlock(text.sliced(at), whole, events);
                // No value is under way here, so only a possibly split tag is kept.
                return std::max(at, text.size() - (kListClose.size() - 1));
            }
            if (which == kListClose) {
                at = tag + kListClose.size();
                endBlock(events);
                break;
            }
            at = tag + kPathOpen.size();
            m_searched = 0;
            m_state = State::InLine;
            break;
        }
        case State::InLine: {
            // A line ends at its closing tag, or with its block when that comes first.
            const auto [tag, which] = firstTag(text, at + m_searched, { kPathClose, kListClose });
            if (tag < 0) {
                if (atEnd)
                    return at + endInsideBlock(text.sliced(at), whole, events);
                return at + keepValue(text.sliced(at), std::max(kPathClose.size(), kListClose.size()));
            }
            const QStringView line = text.sliced(at, tag - at);
            // An empty line is never emitted.
            if (!line.isEmpty())
                events.append({ ListingEvent::Kind::Line, line });
            if (which == kListClose) {
                at = tag + kListClose.size();
                endBlock(events);
            } else {
                // An empty line ends the block's lines.
                at = tag + kPathClose.size();
                m_state = line.isEmpty() ? State::SkipToClose : State::BetweenLines;
            }
            break;
        }
        case State::SkipToClose: {
            const qsizetype close = indexOfTag(text, kListClose, at);
            if (close < 0) {
                if (atEnd)
                    return at + endInsideBlock(text.sliced(at), whole, events);
                return std::max(at, text.size() - (kListClose.size() - 1));
            }
            at = close + kListClose.size();
            endBlock(events);
            break;
        }
        // Done reports all text read, so anything after the last block is dropped.
        case State::Done:
            return text.size();
        }
    }
}
